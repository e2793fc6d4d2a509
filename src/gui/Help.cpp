/*
 * Finds and opens the help page for a topic. ShowHelp picks a help file and a topic from its
 * arguments, the active window or the focused control. PageFor then reads the topic map beside
 * that file to name the page. The page goes to the replaceable opener or the desktop's browser.
 * When neither opens it, the singleton's own QTextBrowser window shows it, and that window is
 * built again after it has been closed.
 */
#include "gui/Help.h"

#include "schema/interbase/IBVersion.h"
#include "support/Exceptions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextBrowser>
#include <QWidget>

#include <map>

namespace {

// The topic of w or its nearest parent that has one; 0 when none has.
int TopicOf(const QWidget* w)
{
    for (; w != nullptr; w = w->parentWidget()) {
        bool ok = false;
        // A missing property, or one that is not a number, leaves ok false, so the walk goes on to
        // the parent.
        const int topic = w->property(TpvHelp::TopicProperty).toInt(&ok);
        if (ok && topic != 0)
            return topic;
    }
    return 0;
}

// Topic number = page name, from every "*.ini" of folder, in name order;
// a later file's entry wins.
std::map<int, QString> ReadTopicMap(const QString& folder)
{
    std::map<int, QString> topics;
    bool anyRead = false;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        QSettings map(dir.filePath(name), QSettings::IniFormat);
        if (map.status() != QSettings::NoError)
            continue;
        anyRead = true;
        for (const QString& key : map.allKeys()) {
            bool ok = false;
            // Only the last part of a key counts, so "Map/1040" and a bare "1040" are both topic
            // 1040; keys that do not end in a number are skipped.
            const int topic = key.section(u'/', -1).toInt(&ok);
            if (ok)
                topics[topic] = map.value(key).toString().trimmed();
        }
    }
    // Files that exist but fail to read count as none, so a folder holding only unreadable maps
    // throws as well.
    if (!anyRead)
        throw Exception(QStringLiteral("Cannot find HelpContextMap file."));
    return topics;
}

} // namespace

TpvHelp& TpvHelp::Instance()
{
    static TpvHelp help;
    return help;
}

QString TpvHelp::ApplicationHelpFile()
{
    return ApplicationDataFolder() + QStringLiteral("Help/index.htm");
}

QString TpvHelp::PageFor(const QString& file, int topic)
{
    const QString folder = QFileInfo(file).absolutePath();
    const std::map<int, QString> topics = ReadTopicMap(folder);
    const auto found = topics.find(topic);
    // A topic with no entry, or with an empty name, opens the index. For example, topic 5 mapped
    // to "procs" gives folder/procs.htm.
    const QString page =
        found != topics.end() && !found->second.isEmpty() ? found->second : QStringLiteral("index");
    return QDir(folder).filePath(page + QStringLiteral(".htm"));
}

void TpvHelp::ShowHelp(const QString& file, int topic)
{
    QString helpFile = file;
    const QWidget* window = QApplication::activeWindow();
    if (helpFile.isEmpty() && window != nullptr)
        helpFile = window->property(FileProperty).toString();
    if (helpFile.isEmpty())
        helpFile = ApplicationHelpFile();
    if (topic == 0)
        topic = TopicOf(QApplication::focusWidget());
    if (topic == 0)
        topic = TopicOf(window);
    const QUrl page = QUrl::fromLocalFile(PageFor(helpFile, topic));
    const bool opened = FOpener ? FOpener(page) : QDesktopServices::openUrl(page);
    if (!opened)
        ShowHelpWindow(page);
}

void TpvHelp::ShowHelpWindow(const QUrl& page)
{
    // Without a browser the desktop can start, the pages are shown here:
    // they are plain HTML with links between them.
    if (!QFileInfo::exists(page.toLocalFile()))
        throw Exception(QStringLiteral("Cannot open the help page \"%1\".")
                            .arg(QDir::toNativeSeparators(page.toLocalFile())));
    // With WA_DeleteOnClose a closed window is deleted and the QPointer turns null, so the next
    // call builds a new window.
    if (!FWindow) {
        FWindow = new QTextBrowser;
        FWindow->setObjectName(QStringLiteral("frmHelp"));
        FWindow->setAttribute(Qt::WA_DeleteOnClose);
        FWindow->setOpenLinks(true);
        FWindow->setOpenExternalLinks(true);
        FWindow->resize(720, 560);
    }
    FWindow->setSource(page);
    FWindow->setWindowTitle(FWindow->documentTitle().isEmpty()
                                ? QStringLiteral("Help")
                                : FWindow->documentTitle());
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

THelpOpener TpvHelp::SetOpener(THelpOpener opener)
{
    THelpOpener previous = std::move(FOpener);
    FOpener = std::move(opener);
    return previous;
}

void SetHelpTopic(QWidget* widget, int topic)
{
    widget->setProperty(TpvHelp::TopicProperty, topic);
}
