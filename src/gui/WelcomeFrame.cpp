/*
 * Shows the welcome page in a text browser and turns its links into signals. Load reads the page
 * file, PageText replaces its markers (program name, database list, local file prefix), and the
 * browser shows the result. Links never navigate. LinkClicked looks for a command marker in the
 * link's text and emits the matching signal. A connect link carries the registration id after the
 * marker and a colon.
 */
#include "gui/WelcomeFrame.h"

#include "schema/interbase/IBVersion.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The page's links carry these markers. LinkClicked looks for each one anywhere in the decoded
// link.
const QString RegisterCommand = QStringLiteral("#LOCAL_CMD_DB_REGISTER");
const QString HelpCommand = QStringLiteral("#LOCAL_CMD_CALLHELP");
const QString ConnectCommand = QStringLiteral("#LOCAL_CMD_CONNECT_DB");

// An empty list gives an empty string, so the marker vanishes and the page has no database
// section.
QString DatabasesRow(const std::vector<TfrmWelcomeFrame::TDatabaseLink>& databases)
{
    if (databases.empty())
        return QString();
    QString row =
        QStringLiteral("<tr><td colspan=\"2\"><h3>Connect to a registered database</h3><ul>");
    // An alias is the user's text: it is shown, never read as markup.
    for (const auto& database : databases)
        row +=
            QStringLiteral("<li><a href=\"%1:%2\">%3</a></li>")
                .arg(ConnectCommand, database.Id.toHtmlEscaped(), database.Alias.toHtmlEscaped());
    return row + QStringLiteral("</ul></td></tr>");
}

} // namespace

TfrmWelcomeFrame::TfrmWelcomeFrame(QWidget* parent)
    : TfrmTamrinFrame(parent), browserWelcome(new QTextBrowser(this))
{
    browserWelcome->setObjectName(QStringLiteral("browserWelcome"));
    browserWelcome->setOpenLinks(false);
    browserWelcome->setOpenExternalLinks(false);
    browserWelcome->setFrameShape(QFrame::NoFrame);
    connect(browserWelcome, &QTextBrowser::anchorClicked, this, &TfrmWelcomeFrame::LinkClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browserWelcome);
}

QString TfrmWelcomeFrame::PageFileName()
{
    return ApplicationDataFolder() + QStringLiteral("Welcome/index.htm");
}

QString TfrmWelcomeFrame::PageText(const QString& page, const std::vector<TDatabaseLink>& databases)
{
    QString text = page;
    text.replace(QStringLiteral("#APP_NAME"), QStringLiteral("Tamrin for InterBase"));
    // Only the first "#DATABASES_ROW" is replaced; any later one stays as written.
    const qsizetype row = text.indexOf(QStringLiteral("#DATABASES_ROW"));
    if (row >= 0)
        text.replace(row, QStringLiteral("#DATABASES_ROW").size(), DatabasesRow(databases));
    const QString localFiles =
        QUrl::fromLocalFile(ApplicationDataFolder() + QStringLiteral("Welcome/")).toString();
    // "#LOCALFILE\logo.png" becomes the file URL of the Welcome folder followed by "logo.png".
    text.replace(QStringLiteral("#LOCALFILE\\"), localFiles);
    return text;
}

void TfrmWelcomeFrame::Load(const std::vector<TDatabaseLink>& databases)
{
    // Cleared first, so a page that fails to open leaves nothing of the previous one.
    browserWelcome->clear();
    QFile file(PageFileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    browserWelcome->setHtml(PageText(QString::fromUtf8(file.readAll()), databases));
}

void TfrmWelcomeFrame::LinkClicked(const QUrl& url)
{
    // Register and Help are tested before Connect. For "#LOCAL_CMD_CONNECT_DB:7", mid skips the
    // marker and its colon, giving "7".
    const QString target = QUrl::fromPercentEncoding(url.toEncoded());
    const qsizetype connect = target.indexOf(ConnectCommand + u':');
    if (target.contains(RegisterCommand))
        emit registerRequested();
    else if (target.contains(HelpCommand))
        emit helpRequested();
    else if (connect >= 0)
        emit connectRequested(target.mid(connect + ConnectCommand.size() + 1));
}
