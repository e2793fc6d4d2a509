#pragma once

// Help as plain HTML pages in the help folder of the application data
// folder, opened with the desktop's browser. The "*.ini" files of the
// folder map help topic numbers to page names; an unknown topic opens the
// index page.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;

class QWidget;

// Opens a page; false when it could not. The program's opener is the
// desktop's browser; a test's records the address.
using THelpOpener = std::function<bool(const QUrl&)>;

class TpvHelp
{
public:
    // The help topic of a widget: a window or a control that has one sets it.
    static inline const char* const TopicProperty = "helpTopic";
    // The help file of a window that has its own.
    static inline const char* const FileProperty = "helpFile";

    static TpvHelp& Instance();

    // Shows topic of file. An empty file is the active window's help file,
    // else the program's; topic 0 is the topic of the focused control or of
    // its nearest parent that has one, else the active window's. Raises
    // "Cannot find HelpContextMap file." when the folder has no map.
    void ShowHelp(const QString& file = QString(), int topic = 0);

    // The program's help file: "index.htm" in the help folder of the
    // application data folder.
    static QString ApplicationHelpFile();

    // The page a topic opens, for a help file.
    static QString PageFor(const QString& file, int topic);

    // Replaces the opener; an empty one restores the desktop's browser.
    // Returns the one it replaced.
    THelpOpener SetOpener(THelpOpener opener);

private:
    TpvHelp() = default;

    // Shows page in the program's own help window.
    void ShowHelpWindow(const QUrl& page);

    THelpOpener FOpener;
    QPointer<QTextBrowser> FWindow;
};

// Sets the help topic of a widget (see TpvHelp::ShowHelp).
void SetHelpTopic(QWidget* widget, int topic);
