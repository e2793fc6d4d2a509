// The shell around the debugging, as a user meets it: the program ends when
// the window closes (floating panels or not, and on a termination signal),
// every command of a debugging is reachable from the keyboard, the first
// key after a reset is not spent, a run again starts with its own results
// and the values last used, the status bar says where the debugging stands.

#include "GuiTestSupport.h"

#include "../db/firebird/FbTestSupport.h"

#include "gui/DebugMessagesFrame.h"
#include "gui/DebugResultsFrame.h"
#include "gui/DebugSessionFlow.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/EditProcedureParamValues.h"
#include "gui/Help.h"
#include "session/DebugSession.h"
#include "support/TerminationSignals.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolTip>
#include <QTreeView>

#include <csignal>
#include <map>
#include <set>

#include "DebugFlowFixture.h"

namespace {

// Added to the demo database next to the fixture's routines. The keyboard test debugs ADD_ORDER
// and, after committing, counts its inserted row by ID.
const QStringList ShellRoutines = {
    QStringLiteral("create procedure ADD_ORDER (ID integer) as\n"
                   "begin\n"
                   "  insert into ORDERS values (:ID, 'Kept', '2024-01-01');\n"
                   "end"),
};

// Counts the mouse presses the application sees.
class TMouseWatch : public QObject
{
public:
    // Installed on the application object, the filter sees events for every object. The destructor
    // removes it so that later tests are not counted.
    TMouseWatch() { qApp->installEventFilter(this); }
    ~TMouseWatch() override { qApp->removeEventFilter(this); }
    int Presses = 0;

protected:
    // Returning false lets every event through. Only presses and double clicks are counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            ++Presses;
        return false;
    }
};

// Runs the application's event loop as the program does, until it is
// asked to quit; 2 when it was not asked within the time given.
int RunProgramLoop(std::function<void()> act, int seconds = 60)
{
    // The action is queued on a zero timer so that it runs only after exec() has started the loop.
    // An exit requested before the loop runs would have no effect.
    QTimer::singleShot(0, qApp, std::move(act));
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The watchdog ends the loop with code 2, so a program that never quits fails the test instead
    // of hanging. The tests expect 0 from a normal end.
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    watchdog.start(seconds * 1000);
    return QCoreApplication::exec();
}

} // namespace

class WindowShellTest : public DebugFlowTest
{
protected:
    QString State() const { return Named<TElidedLabel>(*FWindow, "lblDebugState")->text(); }

    // The program ends and starts again: the window closes, the connection
    // goes with the program, and the new window connects "Demo" again.
    TfrmMain& RestartProgram(TDBRegistration& demo)
    {
        // The window is closed and the registration disconnected before OpenConnectedDemo builds a
        // fresh window, so nothing from the old window carries over except what was saved to disk.
        CloseMainWindow();
        demo.Disconnect();
        return OpenConnectedDemo();
    }

    // The rows Results shows for the routine on show, the End row as "End".
    QStringList ResultRows() const
    {
        QStringList rows;
        // Vertical header labels are read instead of cell data, because the End row is told apart
        // by its header text.
        const TProcedureResultsModel& model = FWindow->DebugViews().Results->Model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
        return rows;
    }
};

TEST_F(WindowShellTest, ExitWithAFloatingPanelEndsTheProgram)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    TTerminationSignals termination;
    // The window is hooked so that closing it ends the event loop, with termination signals routed
    // to it.
    window.EndProgramOnClose(termination);
    // PanelOf gives the dock widget holding the messages view. It is made floating and visible so
    // the test shows that a top-level floating panel does not keep the program running.
    QDockWidget* messages = TfrmMain::PanelOf(window.DebugViews().Messages);
    messages->setFloating(true);
    messages->show();
    ProcessEvents();
    ASSERT_TRUE(messages->isFloating());
    ASSERT_TRUE(messages->isVisible());

    const int code = RunProgramLoop([this] {
        // Yes is queued for the quit confirmation before Ctrl+Q asks it.
        FAnswers->Answer(TModalResult::Yes);
        Key(Qt::Key_Q, Qt::ControlModifier);
    });
    // 0 means the loop quit by itself; 2 would mean the watchdog ended it.
    EXPECT_EQ(code, 0) << "the program did not end with its window";
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({QStringLiteral("Are you sure you want to quit the application?")}));
    EXPECT_FALSE(messages->isVisible());
    // The floating panel is saved where it was, for the next start.
    EXPECT_TRUE(QFileInfo::exists(DataFolder() + QStringLiteral("/DockingSettings.ini")));
    // The fixture's window is released after the loop has ended.
    FWindow.reset();
}

TEST_F(WindowShellTest, TerminationSignalPausesTheRunRollsBackAndEnds)
{
    TfrmMain& window = ConnectDemo(ShellRoutines);
    TTerminationSignals termination;
    window.EndProgramOnClose(termination);
    // 100000000 is typed as the first parameter, and after F9 the session is asserted to be
    // Running, so the signal below arrives during a run and not while paused.
    DebugProcedure(QStringLiteral("SPIN"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "100000000"); });
    ASSERT_EQ(window.Session().State(), TSessionState::Paused);
    Key(Qt::Key_F9);
    ASSERT_EQ(window.Session().State(), TSessionState::Running);
    EXPECT_EQ(State(), QStringLiteral("Running..."));

    // Cleared so that the count below reflects only what the signal caused.
    FAnswers->Clear();
    // raise delivers SIGTERM to this process from inside the running loop. The test expects the
    // window to close with no question asked and the loop to return 0.
    const int code = RunProgramLoop([] { ::raise(SIGTERM); });
    EXPECT_EQ(code, 0) << "the program did not end on SIGTERM";
    // Nobody was asked; the run was paused and the debugging ended.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'|').toStdString();
    EXPECT_FALSE(window.Session().IsDebugging());
    EXPECT_TRUE(QFileInfo::exists(DataFolder() + QStringLiteral("/DockingSettings.ini")));
    FWindow.reset();
}

TEST_F(WindowShellTest, TheProgramEndsOnSigtermAndReleasesItsDatabase)
{
    // The real program, started as a user starts it, ended as a session
    // manager ends it.
    const QString home = FFolder->path() + QStringLiteral("/xdg");
    // A private XDG data folder keeps the child's settings and demo database apart from the
    // user's, and lets the test find them. The offscreen platform lets the child run without a
    // display.
    QDir().mkpath(home);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // The child's standard error is forwarded to the test's output, while its standard output
    // stays with the QProcess object.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // TAMRIN_GUI must expand to a string literal, because QStringLiteral accepts nothing else.
    program.start(QStringLiteral(TAMRIN_GUI), {QStringLiteral("-demo")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString folder = home + QStringLiteral("/Tamrin for InterBase/");
    const QString database = folder + QStringLiteral("demo.fdb");
    QElapsedTimer waited;
    waited.start();
    // The demo database is made before the window shows; a signal that
    // comes before the event loop runs waits for it.
    while (!QFileInfo::exists(database) && waited.elapsed() < 120000 &&
           program.state() == QProcess::Running)
        QTest::qWait(100);
    ASSERT_TRUE(QFileInfo::exists(database)) << "no demo database made";
    QTest::qWait(500);
    ASSERT_EQ(program.state(), QProcess::Running);

    // On Unix, terminate() sends SIGTERM.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running after SIGTERM";
    // NormalExit with code 0 shows that the program handled the signal and returned, instead of
    // being killed by it.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("DockingSettings.ini")));

    // The embedded engine of this process opens the file at once.
    TFbConnectParams params;
    params.Database = database;
    params.UserName = QStringLiteral("SYSDBA");
    params.Password = FbTest::Password();
    TFbAttachment attachment;
    // A failed attach throws, so no throw shows that the child left the database file free to
    // open.
    EXPECT_NO_THROW(attachment.Attach(params));
}

TEST_F(WindowShellTest, EveryDebuggingCommandHasAMenuEntryAndAShortcutOfItsOwn)
{
    TfrmMain& window = OpenMainWindow();
    // Collects every entry of each top-level menu and one level of submenus. Deeper submenus are
    // not searched.
    std::set<QAction*> inMenus;
    for (QAction* menu : window.menuBar()->actions()) {
        ASSERT_NE(menu->menu(), nullptr);
        // Each top-level menu title must contain '&', which gives it an Alt mnemonic.
        EXPECT_TRUE(menu->text().contains(u'&')) << menu->text().toStdString();
        for (QAction* entry : menu->menu()->actions()) {
            inMenus.insert(entry);
            if (entry->menu())
                for (QAction* sub : entry->menu()->actions())
                    inMenus.insert(sub);
        }
    }
    std::map<QString, QString> owners;
    // Invisible actions are skipped. Each visible one must be in a menu, and if it has a shortcut
    // it must own that shortcut alone. owners maps each key text to the first action that took it,
    // and emplace returns false on a second claim.
    for (const TActionSpec& spec : MainActionSpecs()) {
        QAction* action = window.Action(spec.Id);
        if (!action->isVisible())
            continue;
        EXPECT_TRUE(inMenus.count(action)) << spec.Name << " is in no menu";
        const QString keys = action->shortcut().toString();
        if (keys.isEmpty())
            continue;
        const auto [owner, fresh] = owners.emplace(keys, QString::fromLatin1(spec.Name));
        EXPECT_TRUE(fresh) << spec.Name << " takes " << keys.toStdString() << " from "
                           << owner->second.toStdString();
    }
    // These seven commands must each have a shortcut, and their tooltip must show it in native
    // text form.
    for (const TActionId id :
         {TActionId::aCommit, TActionId::aRollback, TActionId::aSQLEditor, TActionId::aDebugPause,
          TActionId::aDebugStop, TActionId::aRoutineDebug, TActionId::aDebugRestart}) {
        EXPECT_FALSE(window.Action(id)->shortcut().isEmpty())
            << window.Action(id)->objectName().toStdString();
        // The tool bars' tips tell the key.
        EXPECT_TRUE(window.Action(id)->toolTip().contains(
            window.Action(id)->shortcut().toString(QKeySequence::NativeText)));
    }
}

TEST_F(WindowShellTest, FromConnectToCommitWithTheKeyboardAlone)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    // The demo database path is set so that Attach reaches it. The extra and shell routines are
    // created there before the window opens.
    FDatabase = demo->Properties().Database();
    FbTest::Execute(*Attach(), ExtraRoutines + ShellRoutines);
    // Created before the window, so any mouse press during the test is counted. The count must
    // still be 0 at the end.
    TMouseWatch mouse;
    TfrmMain& window = OpenMainWindow();
    Activate();
    QTreeView& tree = *Named<QTreeView>(window, "treeDatabases");
    tree.setFocus();
    // Before each key, press activates the main window. It then processes events so that the key's
    // effects land before the next check.
    const auto press = [this](QWidget& target, int key, Qt::KeyboardModifiers modifiers = {}) {
        // Wait windows come and go: the keys go to the main window again.
        Activate();
        QTest::keyClick(&target, static_cast<Qt::Key>(key), modifiers);
        ProcessEvents();
    };
    // Enter on the database connects it; the arrows open its procedures.
    press(tree, Qt::Key_Home);
    // Home selects the first node, the database, before Return connects it.
    press(tree, Qt::Key_Return);
    ASSERT_TRUE(demo->IsConnected());
    // The database node is expanded by a call, so that Down reaches its Procedures node and Right
    // opens it.
    tree.expand(tree.currentIndex());
    press(tree, Qt::Key_Down);
    ASSERT_EQ(tree.currentIndex().data().toString(), QStringLiteral("Procedures"));
    press(tree, Qt::Key_Right);
    // Typing the leading letters uses the tree's keyboard search to select ADD_ORDER.
    QTest::keyClicks(&tree, QStringLiteral("ADD_O"));
    ProcessEvents();
    ASSERT_EQ(tree.currentIndex().data().toString(), QStringLiteral("ADD_ORDER"));

    // Ctrl+Shift+D debugs it; the value is typed and Enter starts.
    FAnswers->Answer(TModalResult::Yes);
    const auto typed = WhenModal<TfrmEditProcedureParamValues>(
        *FContext, [](TfrmEditProcedureParamValues& dialog) {
            // The window manager gives the dialog the keys; offscreen, the
            // test does.
            QApplication::setActiveWindow(&dialog);
            QWidget* focused = QApplication::focusWidget();
            // The first value editor must have focus when the dialog opens. If nothing has focus,
            // the keys go to the dialog itself so the test can still go on.
            EXPECT_EQ(focused, dialog.ValueEditor(0));
            QWidget* target = focused ? focused : &dialog;
            QTest::keyClicks(target, QStringLiteral("77"));
            QTest::keyClick(target, Qt::Key_Return);
            // If Return did not close the dialog, it is rejected so the test does not hang in its
            // modal loop.
            if (dialog.isVisible())
                dialog.reject();
        });
    EXPECT_TRUE(Enabled(TActionId::aRoutineDebug));
    press(tree, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    Wait();
    ASSERT_TRUE(*typed) << FAnswers->Texts().join(u'|').toStdString();
    F* frame = Active();
    ASSERT_NE(frame, nullptr);
    // The keys act on the source from the start; Tab leaves it and comes
    // back to it.
    EXPECT_EQ(window.focusWidget(), frame->memProcedure);
    // Tab must move focus out of the source instead of being typed into it, and Shift+Backtab must
    // bring focus back.
    press(*frame->memProcedure, Qt::Key_Tab);
    ASSERT_NE(window.focusWidget(), nullptr);
    EXPECT_NE(window.focusWidget(), frame->memProcedure);
    press(*window.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window.focusWidget(), frame->memProcedure);

    // F9 runs to the end at once; the step keys rest until a reset.
    Press(Qt::Key_F9);
    EXPECT_EQ(window.Session().State(), TSessionState::Finished);
    EXPECT_EQ(State(), QStringLiteral("Finished"));
    // After a run to the end, the step and run commands are disabled while reset and commit stay
    // enabled.
    EXPECT_FALSE(Enabled(TActionId::aDebugStepOver));
    EXPECT_FALSE(Enabled(TActionId::aDebugRun));
    EXPECT_TRUE(Enabled(TActionId::aDebugReset));
    ASSERT_TRUE(Enabled(TActionId::aCommit));
    // Ctrl+Alt+C commits. The state text and the row count confirm that the insert of ID 77
    // reached the database.
    Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(State(), QStringLiteral("Transaction committed"));
    EXPECT_FALSE(Enabled(TActionId::aCommit));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDERS where ID = 77")), 1);
    Shot(window, QStringLiteral("keyboard-committed"));
    // Zero presses shows that every step was done with keys.
    EXPECT_EQ(mouse.Presses, 0);
}

TEST_F(WindowShellTest, AfterResetTheFirstKeyRunsAndTheResultsStartAgain)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    F* orderLines = Active();
    ASSERT_NE(orderLines, nullptr);
    // One F8 step leaves the session paused. The state text gives the line one-based, while
    // ExecutionLine() is zero-based.
    Press(Qt::Key_F8);
    EXPECT_EQ(State(),
              QStringLiteral("Paused at ORDER_LINES line %1").arg(orderLines->ExecutionLine() + 1));
    Press(Qt::Key_F9);
    ASSERT_EQ(window.Session().State(), TSessionState::Finished);
    const QStringList firstRun = ResultRows();
    ASSERT_GE(firstRun.size(), 2);
    // A full run must leave exactly one End row.
    EXPECT_EQ(firstRun.count(QStringLiteral("End")), 1) << firstRun.join(u'|').toStdString();

    // Yes is queued before the reset key, so a confirmation, if one is asked, goes ahead.
    FAnswers->Answer(TModalResult::Yes);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ProcessEvents();
    ASSERT_EQ(window.Session().State(), TSessionState::Idle);
    // Until the routine starts again the last run's rows stay on show.
    EXPECT_EQ(ResultRows(), firstRun);
    // The first key after the reset is F9, and it must start a run that reaches Finished instead
    // of being spent. The matching rows show the results were rebuilt, not appended to.
    const TStopSnapshot stop = Press(Qt::Key_F9);
    EXPECT_FALSE(stop.Failed) << stop.Error.toStdString();
    EXPECT_EQ(window.Session().State(), TSessionState::Finished);
    EXPECT_EQ(ResultRows(), firstRun);
    Shot(window, QStringLiteral("results-after-reset"));
}

TEST_F(WindowShellTest, RestartAsksOnlyForTheValuesFilledWithTheLastOnesAlsoAfterARestart)
{
    TfrmMain& window = ConnectDemo();
    TDBRegistration* demo = window.SelectedRegistration();
    ASSERT_NE(demo, nullptr);
    DebugProcedure(QStringLiteral("ECHO_BIG"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "5"); });
    Press(Qt::Key_F9);
    ASSERT_EQ(window.Session().State(), TSessionState::Finished);

    FAnswers->Clear();
    QString shown;
    // Both values are captured in the modal callback. wasNull starts true, so a dialog that never
    // shows fails the check below.
    bool wasNull = true;
    const auto restarted = WhenModal<TfrmEditProcedureParamValues>(
        *FContext, [&](TfrmEditProcedureParamValues& dialog) {
            shown = qobject_cast<QLineEdit*>(dialog.ValueEditor(0))->text();
            wasNull = dialog.NullBox(0)->isChecked();
            Shot(dialog, QStringLiteral("restart-values-prefilled"));
            Type(dialog, 0, "6");
            // Clicking Ok accepts 6 for the restarted run.
            dialog.pnlButtons->button(QDialogButtonBox::Ok)->click();
        });
    Key(Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    Wait();
    ASSERT_TRUE(*restarted);
    // Ctrl+Shift+F2 must ask no question and open only the values dialog.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'|').toStdString();
    FAnswers->Clear();
    // The dialog was filled with the previous run's 5, not left null.
    EXPECT_EQ(shown, QStringLiteral("5"));
    EXPECT_FALSE(wasNull);
    Press(Qt::Key_F9);
    ASSERT_EQ(window.Session().State(), TSessionState::Finished);
    // The first result's first final value echoes the 6 just entered.
    EXPECT_EQ(window.Session().Results().front().Final.front().Text, QStringLiteral("6"));

    // The next start of the program remembers the values.
    RestartProgram(*demo);
    QString remembered;
    // After the restart, the tree must still list ECHO_BIG under Demo before it is debugged again.
    ASSERT_TRUE(TreeIndex({"Demo", "Procedures", "ECHO_BIG"}).isValid());
    DebugProcedure(QStringLiteral("ECHO_BIG"), [&](TfrmEditProcedureParamValues& dialog) {
        remembered = qobject_cast<QLineEdit*>(dialog.ValueEditor(0))->text();
    });
    EXPECT_EQ(remembered, QStringLiteral("6")) << FAnswers->Texts().join(u'|').toStdString();
}

TEST_F(WindowShellTest, AnExceptionThatEndsTheRoutineIsShownWhereItWasRaised)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("ADD_THEN_FAIL"));
    F* frame = Active();
    ASSERT_NE(frame, nullptr);
    // LineOf returns a zero-based line, so the state text uses raise + 1.
    const int raise = LineOf(*frame, QStringLiteral("exception E_OUT_OF_STOCK"));
    Press(Qt::Key_F9);
    ASSERT_EQ(window.Session().State(), TSessionState::Finished);
    // After finishing, the execution line stays on the line that raised the exception.
    EXPECT_EQ(frame->ExecutionLine(), raise);
    const QString state = QStringLiteral("Exception E_OUT_OF_STOCK at line %1").arg(raise + 1);
    EXPECT_EQ(State(), state);
    ProcessEvents();
    Shot(window, QStringLiteral("exception-at-raising-line"));

    // The status bar shows the whole state; one longer than the narrowest
    // window's status bar is cut with an ellipsis, and its tip has it whole.
    TElidedLabel& label = *Named<TElidedLabel>(window, "lblDebugState");
    EXPECT_EQ(label.ShownText(), state);
    // At the window's normal width, the label is wide enough for the whole state text.
    EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(state));
    // 120 'x' characters appended in parentheses make a text longer than the label can show at the
    // narrowest width.
    const QString longState = state + QStringLiteral(" (%1)").arg(QString(120, u'x'));
    label.setText(longState);
    // Shrinking to the width of minimumSizeHint narrows the status bar, so the long text must be
    // elided.
    window.resize(window.minimumSizeHint().width(), window.height());
    ProcessEvents();
    const QString cut = label.ShownText();
    // U+2026 is the horizontal ellipsis. The cut text must end with it and still begin with the
    // full state.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(state)) << cut.toStdString();
    // A ToolTip event sent at (4,4) makes the label show its tip, which QToolTip::text then reads.
    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), label.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&label, &hover);
    EXPECT_EQ(QToolTip::text(), longState);
    Shot(window, QStringLiteral("exception-state-in-a-narrow-window"));
}

TEST_F(WindowShellTest, WithoutABrowserHelpOpensInAWindowOfItsOwn)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    // No desktop browser takes the page.
    const THelpOpener recording = TpvHelp::Instance().SetOpener([](const QUrl&) { return false; });
    Activate();
    Key(Qt::Key_F1);
    ProcessEvents();
    // Finds a visible top-level widget named frmHelp. qobject_cast gives null if it is not a
    // QTextBrowser, which fails the assertion below.
    auto* help = qobject_cast<QTextBrowser*>([] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmHelp") && top->isVisible())
                return top;
        return static_cast<QWidget*>(nullptr);
    }());
    ASSERT_NE(help, nullptr) << "no help window";
    EXPECT_EQ(help->source().toLocalFile(), DataFolder() + QStringLiteral("Help/index.htm"));
    EXPECT_FALSE(help->toPlainText().isEmpty());
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'|').toStdString();
    Shot(*help, QStringLiteral("help-window"));
    help->close();
    ProcessEvents();
    TpvHelp::Instance().SetOpener(recording);
    // Closing the help window leaves the main window open.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowShellTest, TabsAndBreakpointsComeBackAtTheNextDebuggingOfTheDatabase)
{
    TfrmMain& window = ConnectDemo();
    TDBRegistration* demo = window.SelectedRegistration();
    ASSERT_NE(demo, nullptr);
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    window.Flow().OpenAdditionalRoutine(QStringLiteral("LINE_PRICE"));
    F* linePrice = window.Flow().FrameOf(QStringLiteral("LINE_PRICE"));
    ASSERT_NE(linePrice, nullptr);
    const int select = LineOf(*linePrice, QStringLiteral("SELECT PRICE"));
    const TBreakpointSnapshot conditional =
        window.Session().SetBreakpoint(QStringLiteral("LINE_PRICE"), select, 2, "QTY > 1");
    F* orderLines = window.Flow().FrameOf(QStringLiteral("ORDER_LINES"));
    ASSERT_NE(orderLines, nullptr);
    const int suspend = LineOf(*orderLines, QStringLiteral("SUSPEND;"));
    const TBreakpointSnapshot off =
        window.Session().SetBreakpoint(QStringLiteral("ORDER_LINES"), suspend, 0, QString());
    window.Session().EnableBreakpoint(off.Id, false);
    ASSERT_TRUE(conditional.Enabled);

    // The program ends; at its next start the same database is debugged.
    TfrmMain& again = RestartProgram(*demo);
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    // Both tabs come back in the order they were opened, with the debugged routine's tab active.
    EXPECT_EQ(again.Flow().TabRoutines(), QStringList({"ORDER_LINES", "LINE_PRICE"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    const TBreakpointSnapshots restored = again.Session().Breakpoints();
    ASSERT_EQ(restored.size(), 2u);
    QStringList described;
    // Each breakpoint becomes routine:line:enabled:passcount:condition, for example
    // LINE_PRICE:7:1:2:QTY > 1. The bool prints as 1 or 0. Sorting makes the comparison
    // independent of the order Breakpoints returns.
    for (const TBreakpointSnapshot& breakpoint : restored)
        described << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(breakpoint.Routine)
                         .arg(breakpoint.Line)
                         .arg(breakpoint.Enabled)
                         .arg(breakpoint.PassCount)
                         .arg(breakpoint.Condition);
    described.sort();
    EXPECT_EQ(described, QStringList({QStringLiteral("LINE_PRICE:%1:1:2:QTY > 1").arg(select),
                                      QStringLiteral("ORDER_LINES:%1:0:0:").arg(suspend)}));
    Shot(again, QStringLiteral("debugging-remembered"));
}

TEST_F(WindowShellTest, StepsLeaveTheRememberedSetupUnwrittenABreakpointWritesIt)
{
    TfrmMain& window = ConnectDemo();
    TDBRegistration* demo = window.SelectedRegistration();
    ASSERT_NE(demo, nullptr);
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    F* frame = Active();
    ASSERT_NE(frame, nullptr);
    // The settings file that holds the remembered tabs. Its existence shows the start already
    // wrote it.
    const QString file = DataFolder() + QStringLiteral("MiscSettings.ini");
    ASSERT_TRUE(QFileInfo::exists(file)) << "the start remembered no tabs";
    // The file's time is set back; a write makes it now again.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const auto backdate = [&file, &longAgo] {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::ReadWrite));
        // setFileTime needs the file open, so it is opened read-write first.
        ASSERT_TRUE(settings.setFileTime(longAgo, QFileDevice::FileModificationTime));
    };
    const auto written = [&file, &longAgo] { return QFileInfo(file).lastModified() != longAgo; };
    backdate();
    ASSERT_FALSE(written());

    // Over the first statement, into the loop's body, over the call: the
    // variables and the position change, the tabs and breakpoints do not.
    for (const int key : {Qt::Key_F8, Qt::Key_F7, Qt::Key_F8}) {
        const TStopSnapshot stop = Press(key);
        ASSERT_FALSE(stop.Failed) << stop.Error.toStdString();
        EXPECT_FALSE(written()) << "written on the step of "
                                << QKeySequence(key).toString().toStdString() << " to line "
                                << stop.Position.Line + 1;
    }
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES"}));

    const int suspend = LineOf(*frame, QStringLiteral("SUSPEND;"));
    // F5 with the caret on SUSPEND sets a breakpoint there. The file must then be rewritten and
    // hold Line= with the zero-based line.
    PutCaret(*frame, suspend);
    Key(Qt::Key_F5);
    ProcessEvents();
    ASSERT_EQ(window.Session().Breakpoints().size(), 1u);
    EXPECT_TRUE(written()) << "the new breakpoint was not remembered";
    EXPECT_TRUE(ReadFile(file).contains(QStringLiteral("Line=%1").arg(suspend)))
        << ReadFile(file).toStdString();

    // A run that stops at the breakpoint changes nothing remembered.
    backdate();
    const TStopSnapshot arrived = Press(Qt::Key_F9);
    EXPECT_EQ(arrived.Position.Line, suspend);
    EXPECT_FALSE(written()) << "written on arriving at the breakpoint";

    // The breakpoint comes back at the next debugging of the database.
    RestartProgram(*demo);
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    // FWindow now refers to the window built by the restart.
    const TBreakpointSnapshots restored = FWindow->Session().Breakpoints();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().Routine, QStringLiteral("ORDER_LINES"));
    EXPECT_EQ(restored.front().Line, suspend);
}
