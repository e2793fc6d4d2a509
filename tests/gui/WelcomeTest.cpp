// The welcome page: the first-run question once and only without
// registrations, the registered databases as links (an alias shown as
// text, never as markup), and the page's commands reaching the main window:
// connect by id, register, help; a link to anywhere else goes nowhere.

#include "GuiTestSupport.h"

#include "gui/RegisterDatabase.h"
#include "gui/WelcomeFrame.h"

#include <QFile>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>

namespace {

using WelcomeTest = GuiTest;

// The exact text FAnswers is expected to record. The first-run test compares whole lists of texts,
// so any change in wording must also be made here.
const QString FirstRunQuestion =
    QStringLiteral("Welcome to Tamrin! To start debugging, you should register a database, do "
                   "you want to register a database now?");

// Overwrites the file at path with text as UTF-8 and drops any earlier content. A failed open is
// reported as a fatal failure and returns from this helper only.
void WritePage(const QString& path, const QString& text)
{
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    page.write(text.toUtf8());
}

} // namespace

TEST_F(WelcomeTest, TheFirstRunQuestionComesOnceAndOnlyWithoutRegistrations)
{
    // Each case gives three things: how many registrations exist before the window opens, whether
    // the page file is deleted first, and how many times the question is expected (0 or 1).
    struct TCase
    {
        int Registrations;
        bool PageMissing;
        int Questions;
    };
    // Traced: {0,false,1} asks once and shows the page. {1,false,0} asks nothing. {0,true,1} still
    // asks once while the browser stays empty, so the question does not depend on the page file.
    for (const TCase c : {TCase{0, false, 1}, TCase{1, false, 0}, TCase{0, true, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.Registrations << " registrations, page missing " << c.PageMissing);
        // The fixture is torn down and set up again so that each case starts without the previous
        // case's registrations, window or recorded answers.
        TearDown();
        SetUp();
        for (int i = 0; i < c.Registrations; ++i)
            RegisterDemo(QStringLiteral("Demo"));
        if (c.PageMissing)
            QFile::remove(TfrmWelcomeFrame::PageFileName());
        TfrmMain& window = OpenMainWindow();
        ProcessEvents();
        // QStringList(n, text) builds n copies. A count of 0 expects no question at all, and 1
        // expects exactly one, so a question asked twice fails.
        EXPECT_EQ(FAnswers->Texts(), QStringList(c.Questions, FirstRunQuestion));
        if (c.Questions) {
            EXPECT_EQ(FAnswers->Asked()[0].Buttons, TDialogButtons::YesNo);
        }
        // The browser's plain text is expected to be empty exactly when the page file was removed.
        EXPECT_EQ(window.WelcomeFrame()->browserWelcome->toPlainText().isEmpty(), c.PageMissing);
    }
}

TEST_F(WelcomeTest, YesToTheFirstRunQuestionOpensTheWizard)
{
    // The callback rejects the wizard as soon as it shows, so the test does not block in its modal
    // loop. shown is read afterwards to tell whether the wizard appeared.
    auto shown = WhenModal<TfrmRegisterDatabase>(
        *FContext, [](TfrmRegisterDatabase& wizard) { wizard.reject(); });
    // Queued before the window opens, so the first-run question is answered Yes.
    FAnswers->Answer(TModalResult::Yes);
    TfrmMain& window = OpenMainWindow();
    ProcessEvents();
    EXPECT_TRUE(*shown);
    Shot(window, QStringLiteral("welcome-page-first-run"));
}

TEST_F(WelcomeTest, TheLinksReachTheMainWindow)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    // The alias holds markup characters and an ampersand. It points at its own copy of the
    // database file, so the two registrations differ.
    RegisterDemo(QStringLiteral("<b>Bold</b> & co"), CopyDemoDatabase(QStringLiteral("b.fdb")));
    TfrmMain& window = OpenMainWindow();
    QTextBrowser& browser = *window.WelcomeFrame()->browserWelcome;
    // Shown as typed, not as markup.
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("<b>Bold</b> & co")))
        << browser.toPlainText().toStdString();
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Welcome to Tamrin for InterBase")));

    // The help link is recorded in FHelpPages instead of being opened.
    ClickLink(browser, QStringLiteral("#LOCAL_CMD_CALLHELP"));
    ASSERT_EQ(FHelpPages.size(), 1u);
    EXPECT_EQ(FHelpPages[0].toLocalFile(), DataFolder() + QStringLiteral("Help/index.htm"));

    auto registering = WhenModal<TfrmRegisterDatabase>(
        *FContext, [](TfrmRegisterDatabase& wizard) { wizard.reject(); });
    ClickLink(browser, QStringLiteral("#LOCAL_CMD_DB_REGISTER"));
    EXPECT_TRUE(*registering);

    // The connect link carries the registration's id text after the colon. The id, not the alias,
    // chooses which database connects.
    ClickLink(browser, QStringLiteral("#LOCAL_CMD_CONNECT_DB:") + demo->GetGUIDText());
    EXPECT_TRUE(demo->IsConnected());
    // Connecting selects the database's node in the tree and expands it.
    EXPECT_EQ(Named<QTreeView>(window, "treeDatabases")->currentIndex(), TreeIndex({"Demo"}));
    EXPECT_TRUE(Named<QTreeView>(window, "treeDatabases")->isExpanded(TreeIndex({"Demo"})));
    // The welcome page stays until a routine opens: connecting alone, or
    // failing to, leaves no empty tab behind.
    EXPECT_NE(window.WelcomeFrame(), nullptr);
    EXPECT_EQ(Tabs(window).tabText(0), QStringLiteral("Welcome"));
    // None of the clicks above raised a message box.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();
}

TEST_F(WelcomeTest, ALinkToAnywhereElseGoesNowhere)
{
    // This page is written before the window opens, so it replaces the frame's page. It holds
    // links outside the page's commands plus the two markers that PageText replaces.
    WritePage(TfrmWelcomeFrame::PageFileName(),
              QStringLiteral("<html><body><h1>#APP_NAME</h1>"
                             "<p><a href=\"https://example.com/\">outside</a></p>"
                             "<p><a href=\"file:///etc/passwd\">a file</a></p>"
                             "<table>#DATABASES_ROW</table></body></html>"));
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    QTextBrowser& browser = *window.WelcomeFrame()->browserWelcome;
    // Captured after loading, so the clicks are compared against the rendered page and not the
    // file.
    const QString before = browser.toHtml();

    ClickLink(browser, QStringLiteral("https://example.com/"));
    ClickLink(browser, QStringLiteral("file:///etc/passwd"));

    EXPECT_EQ(browser.toHtml(), before);
    // An empty source shows that the browser never navigated to either URL.
    EXPECT_TRUE(browser.source().isEmpty());
    EXPECT_TRUE(FHelpPages.empty());
    EXPECT_EQ(FAnswers->Count(), 0);
    // Item 0 is the only registration, and it must still be disconnected.
    EXPECT_FALSE(FRegistrations->Items(0)->IsConnected());
    EXPECT_NE(window.WelcomeFrame(), nullptr);
}

TEST_F(WelcomeTest, ThePageNamesTheProgramListsTheDatabasesAndFindsItsPictures)
{
    const QString page =
        QStringLiteral("#APP_NAME|#DATABASES_ROW|#DATABASES_ROW|#LOCALFILE\\x.png");
    // PageText is called directly, without a window. Each pair is an id text and an alias; the
    // aliases hold & and quotes to show HTML escaping.
    const QString text = TfrmWelcomeFrame::PageText(page, {{"{1}", "A&B"}, {"{2}", "\"C\""}});
    // The '|' separators survive replacement, so splitting gives one part per marker.
    const QStringList parts = text.split(u'|');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("Tamrin for InterBase"));
    EXPECT_EQ(parts[1],
              QStringLiteral("<tr><td colspan=\"2\"><h3>Connect to a registered database</h3><ul>"
                             "<li><a href=\"#LOCAL_CMD_CONNECT_DB:{1}\">A&amp;B</a></li>"
                             "<li><a href=\"#LOCAL_CMD_CONNECT_DB:{2}\">&quot;C&quot;</a></li>"
                             "</ul></td></tr>"));
    // Only the first marker is replaced.
    EXPECT_EQ(parts[2], QStringLiteral("#DATABASES_ROW"));
    // A #LOCALFILE marker with a backslash path becomes a file URL under the data folder's Welcome
    // folder, with forward slashes.
    EXPECT_EQ(QUrl(parts[3]).toLocalFile(), DataFolder() + QStringLiteral("Welcome/x.png"));
    // With no registrations, the databases marker is replaced by nothing, which leaves an empty
    // string.
    EXPECT_EQ(TfrmWelcomeFrame::PageText(QStringLiteral("#DATABASES_ROW"), {}), QString());
}
