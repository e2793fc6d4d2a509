// The pieces every window shares: the switches of the command line, the
// shipped files installed where missing and never over the user's, the
// help pages by topic, the wait window, the message window and the about
// box.

#include "GuiTestSupport.h"

#include "gui/About.h"
#include "gui/MessageWindow.h"
#include "gui/RegisterDatabase.h"
#include "gui/StartUp.h"
#include "gui/WaitDialog.h"
#include "support/XMLFile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using SharedPiecesTest = GuiTest;

} // namespace

TEST_F(SharedPiecesTest, SwitchesAreWrittenWithADashTwoDashesOrASlashInAnyCase)
{
    // One parse case: the arguments, the flags they must set, and the arguments that must be left
    // over as not switches.
    struct TCase
    {
        QStringList Arguments;
        bool Debug;
        bool NoWaitDialog;
        bool Demo;
        QStringList Unknown;
    };
    // A switch is taken with -, -- or / in front and in any case; in the last case a bare word, a
    // lone dash and an unknown dashed name set no flag and all go to Unknown in their order.
    const TCase cases[] = {
        {{"-nowaitdialog"}, false, true, false, {}},
        {{"--nowaitdialog"}, false, true, false, {}},
        {{"/nowaitdialog"}, false, true, false, {}},
        {{"/NoWaitDialog"}, false, true, false, {}},
        {{"-debug", "--demo"}, true, false, true, {}},
        {{"nowaitdialog", "-", "-other"}, false, false, false, {"nowaitdialog", "-", "-other"}},
    };
    for (const TCase& c : cases) {
        // Tags any failure inside the loop with the case's arguments, so a failing row can be told
        // from the others.
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        const TProgramSwitches switches = ParseProgramSwitches(c.Arguments);
        EXPECT_EQ(switches.Debug, c.Debug);
        EXPECT_EQ(switches.NoWaitDialog, c.NoWaitDialog);
        EXPECT_EQ(switches.Demo, c.Demo);
        EXPECT_EQ(switches.Unknown, c.Unknown);
    }
}

TEST_F(SharedPiecesTest, SuppressedWaitWindowsAreNotShown)
{
    ShowWaitDialog(QString(), QStringLiteral("Connecting..."));
    ASSERT_NE(WaitDialog(), nullptr);
    EXPECT_TRUE(WaitDialog()->isVisible());
    SetWaitDialogText(QStringLiteral("Fetching metadata..."));
    EXPECT_EQ(WaitDialog()->Text(), QStringLiteral("Fetching metadata..."));
    EXPECT_EQ(WaitDialog()->windowTitle(), QStringLiteral("Please wait a moment..."));
    Shot(*WaitDialog(), QStringLiteral("wait-window"));
    // A second one while one is up is the same window.
    ShowWaitDialog(QString(), QStringLiteral("Other"));
    EXPECT_EQ(WaitDialog()->Text(), QStringLiteral("Fetching metadata..."));
    // Cancel asks; only Yes sets the flag.
    auto* cancel = WaitDialog()->findChild<QPushButton*>(QStringLiteral("btnCancel"));
    // No answer is queued yet, so the cancel question is asked but not answered Yes, and Cancelled
    // stays false.
    cancel->click();
    EXPECT_FALSE(WaitDialog()->Cancelled());
    FAnswers->Answer(TModalResult::Yes);
    cancel->click();
    // Once Yes confirms it, Cancelled is set and the button is disabled, so the question cannot be
    // asked a third time.
    EXPECT_TRUE(WaitDialog()->Cancelled());
    EXPECT_FALSE(cancel->isEnabled());
    // The question was asked once for each of the two clicks.
    EXPECT_EQ(
        FAnswers->Texts(),
        QStringList(2, QStringLiteral("Are you sure you want to cancel the current process?")));
    HideWaitDialog();
    // After hiding, WaitDialog() returns null, which is the sign that no wait window is up.
    EXPECT_EQ(WaitDialog(), nullptr);

    SetWaitDialogsSuppressed(true);
    ShowWaitDialog(QString(), QStringLiteral("Connecting..."));
    // While suppressed, showing a wait window creates none.
    EXPECT_EQ(WaitDialog(), nullptr);
    // The window connects without one.
    RegisterDemo(QStringLiteral("Demo"));
    OpenMainWindow();
    DoubleClick(TreeIndex({"Demo"}));
    // Suppression is switched off right after the connect, so later code shows wait windows again.
    SetWaitDialogsSuppressed(false);
    EXPECT_TRUE(FRegistrations->Items(0)->IsConnected());
    EXPECT_EQ(WaitDialog(), nullptr);
}

TEST_F(SharedPiecesTest, ShippedFilesAreInstalledWhereMissingAndTheUsersAreKept)
{
    // Each shipped file must be in the data folder after setup.
    for (const char* name :
         {"Welcome/index.htm", "Welcome/tamrin.png", "kw_interbase.txt", "ibtypes.ini",
          "Help/tamrin.ini", "Help/index.htm", "Help/register.htm", "Help/connect.htm",
          "Help/panels.htm", "Help/help.css"})
        EXPECT_TRUE(QFile::exists(DataFolder() + QString::fromLatin1(name))) << name;
    // The keyword list is one the highlighter can read.
    TpvXMLFile keywords;
    keywords.LoadFromFile(DataFolder() + QStringLiteral("kw_interbase.txt"));
    const TpvXMLNode* specs = keywords.FindNode(QStringLiteral("highlighter_specs"));
    ASSERT_NE(specs, nullptr);
    // Returns a list's words split at commas, or an empty list when the node is absent, so a
    // missing list fails the contains checks below.
    const auto words = [specs](const char* list) {
        const TpvXMLNode* node = specs->FindNode(QString::fromLatin1(list));
        return node ? node->FindAttribute(QStringLiteral("value"), true)->AsString().split(u',')
                    : QStringList();
    };
    EXPECT_TRUE(words("keywords").contains(QStringLiteral("SUSPEND")));
    EXPECT_TRUE(words("reserved").contains(QStringLiteral("SELECT")));
    EXPECT_TRUE(words("functions").contains(QStringLiteral("COALESCE")));

    const QString page = DataFolder() + QStringLiteral("Welcome/index.htm");
    {
        QFile mine(page);
        // A user's own copy of a shipped page, plus one shipped help page removed: the next
        // install must restore only the missing page and keep the user's text.
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mine.write("mine");
    }
    QFile::remove(DataFolder() + QStringLiteral("Help/connect.htm"));
    EXPECT_EQ(InstallDefaultFiles(), QStringList());
    EXPECT_EQ(ReadFile(page), QStringLiteral("mine"));
    EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("Help/connect.htm")));
}

TEST_F(SharedPiecesTest, HelpOpensThePageOfTheTopic)
{
    TfrmMain& window = OpenMainWindow();
    window.Action(TActionId::aMenuHelp)->trigger();
    ASSERT_EQ(FHelpPages.size(), 1u);
    EXPECT_EQ(FHelpPages[0].toLocalFile(), DataFolder() + QStringLiteral("Help/index.htm"));

    // The wizard's Help button opens its own topic, register.htm, and not the index.
    auto helped = WhenModal<TfrmRegisterDatabase>(*FContext, [](TfrmRegisterDatabase& wizard) {
        wizard.button(QWizard::HelpButton)->click();
        wizard.reject();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    EXPECT_TRUE(*helped);
    ASSERT_EQ(FHelpPages.size(), 2u);
    EXPECT_EQ(FHelpPages[1].toLocalFile(), DataFolder() + QStringLiteral("Help/register.htm"));

    // An unknown topic opens the index; a folder without a map is an error.
    EXPECT_EQ(TpvHelp::PageFor(TpvHelp::ApplicationHelpFile(), 4711),
              DataFolder() + QStringLiteral("Help/index.htm"));
    // Without tamrin.ini the help cannot map topics: an error is shown and no page opens, so the
    // count stays at 2.
    QFile::remove(DataFolder() + QStringLiteral("Help/tamrin.ini"));
    FAnswers->Clear();
    window.Action(TActionId::aMenuHelp)->trigger();
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Cannot find HelpContextMap file."}));
    EXPECT_EQ(FHelpPages.size(), 2u);
}

TEST_F(SharedPiecesTest, TheMessageWindowCopiesItsTextsAndCutsTheStatementOffAnError)
{
    // The text is trimmed and cut at "STATEMENT:": the example keeps only "violation of FOREIGN
    // KEY constraint".
    EXPECT_EQ(ExceptionMessageText(QStringLiteral(
                  "  violation of FOREIGN KEY constraint\nSTATEMENT: insert into T values (1)")),
              QStringLiteral("violation of FOREIGN KEY constraint"));
    EXPECT_EQ(ExceptionMessageText(QStringLiteral("no statement ")),
              QStringLiteral("no statement"));

    TfrmMessage window({{TMessageImage::Warning, QStringLiteral(" first ")},
                        {TMessageImage::Error, QStringLiteral("second\n")}});
    window.show();
    EXPECT_EQ(window.btnCopy->shortcut(), QKeySequence(QKeySequence::Copy));
    window.btnCopy->click();
    // Copy joins the rows with a newline and trims the whole text, not each row: " first " and
    // "second\n" become "first \nsecond", keeping the inner space.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first \nsecond"));
    Shot(window, QStringLiteral("message-window"));

    bool shown = false;
    auto closed = WhenModal<TfrmMessage>(*FContext, [&shown](TfrmMessage& single) {
        // A single Error row holding "boom", with the statement cut off as above, Cancel disabled
        // and the don't-show box hidden.
        shown = single.Rows().size() == 1 && single.Rows()[0].Kind == TMessageImage::Error &&
                single.Rows()[0].Text == QStringLiteral("boom") && !single.btnCancel->isEnabled() &&
                single.chkDontShow->isHidden();
        single.btnContinue->click();
    });
    ShowExceptionWindow(QStringLiteral("boom STATEMENT: select 1"));
    EXPECT_TRUE(*closed);
    EXPECT_TRUE(shown);
}

TEST_F(SharedPiecesTest, TheAboutBoxShowsTheVersionAndAClickClosesIt)
{
    TfrmMain& window = OpenMainWindow();
    QString version;
    auto closed = WhenModal<TfrmAbout>(*FContext, [&version](TfrmAbout& about) {
        version = about.lblVersion->text();
        Shot(about, QStringLiteral("about-box"));
        // A click anywhere inside the box closes it.
        QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(20, 20));
    });
    window.Action(TActionId::aMenuAbout)->trigger();
    EXPECT_TRUE(*closed);
    EXPECT_EQ(version, QStringLiteral("Version 1.5.2"));
    // The main window's title carries the same version number as the about box.
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Tamrin v1.5.2 - an InterBase Stored Routine Debugger"));
}
