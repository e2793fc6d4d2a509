// Debugging a routine in the window, driven as a user drives it: a
// double-click on a procedure, the input dialog, the keys of the debug
// actions, the gutter, the routine tabs, the variables and call stack
// views, the end of the routine with Commit and Rollback, Reset and Stop,
// and what is refused while a move runs.

#include "GuiTestSupport.h"

#include "../db/firebird/FbTestSupport.h"

#include "gui/DebugCallStackFrame.h"
#include "gui/DebugMessagesFrame.h"
#include "gui/DebugSessionFlow.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/DebugStartTrigger.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/EditProcedureParamValues.h"
#include "gui/MessageWindow.h"
#include "gui/SQLKeywords.h"
#include "gui/SelectObjects.h"
#include "gui/StartUp.h"
#include "gui/SyntaxEditor.h"
#include "schema/interbase/IBVersion.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

#include "DebugFlowFixture.h"

// Follows one debugging session of ORDER_LINES from start to Rollback. Each check relies on the
// stop that the keys before it reached, so moving or dropping a step changes the expected lines
// and values.
TEST_F(DebugFlowTest, OrderLinesStepsIntoLinePriceAndBackRunsToBreakpointsAndFinishes)
{
    TfrmMain& window = ConnectDemo();
    // The lambda fills the parameter dialog. ORDER_ID is its only row and has no declared default,
    // so it has no default box and starts ticked as NULL.
    DebugProcedure(QStringLiteral("ORDER_LINES"), [](TfrmEditProcedureParamValues& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Procedure Parameters"));
        ASSERT_EQ(dialog.RowCount(), 1);
        EXPECT_EQ(dialog.grdParameters->item(0, 0)->text(), QStringLiteral("ORDER_ID"));
        EXPECT_EQ(dialog.grdParameters->item(0, 1)->text(), QStringLiteral("INTEGER"));
        EXPECT_TRUE(dialog.NullBox(0)->isChecked());
        EXPECT_EQ(dialog.DefaultBox(0), nullptr);
        Type(dialog, 0, QStringLiteral("1"));
        // A typed value is no longer NULL.
        EXPECT_FALSE(dialog.NullBox(0)->isChecked());
    });
    // FAnswers records each dialog the window raised. So far the only one is the confirmation
    // asked before debugging begins.
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Do you want to debug \"ORDER_LINES\"?"}));
    ASSERT_EQ(State(), TSessionState::Paused);
    F* orderLines = Active();
    ASSERT_NE(orderLines, nullptr);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    EXPECT_TRUE(orderLines->tvMessages->isHidden());
    // Before the first statement: every statement line is marked.
    const int first = LineOf(*orderLines, QStringLiteral("RUNNING_TOTAL = 0;"));
    // LineOf gives the zero-based editor line that holds the text, so these values compare
    // directly with ExecutionLine, CaretLine and the marked-line lists.
    const int call = LineOf(*orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    const int total = LineOf(*orderLines, QStringLiteral("RUNNING_TOTAL = RUNNING_TOTAL + AMOUNT"));
    const int suspend = LineOf(*orderLines, QStringLiteral("SUSPEND;"));
    EXPECT_TRUE(orderLines->MarkedLines(F::ExecutableLineMark).contains(first));
    EXPECT_TRUE(orderLines->MarkedLines(F::ExecutableLineMark).contains(suspend));
    // Execution stands at the routine itself, before its first statement.
    const int start = orderLines->ExecutionLine();
    EXPECT_EQ(start, window.Session().Position().Line);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, first);
    // Exactly one line carries the execution point mark, and it is the line the session reports as
    // its position.
    EXPECT_EQ(orderLines->MarkedLines(F::ExecutionPointMark), QList<int>({start}));
    // Variable returns a row of the variables view as value then type, so value(0) in later checks
    // reads the value alone.
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")), QStringList({"1", "INTEGER"}));
    EXPECT_EQ(CallStack(), QStringList({"ORDER_LINES(1)"}));
    // Commit stays off until the routine has finished; it turns on only at the end below.
    EXPECT_FALSE(Enabled(TActionId::aCommit));
    Shot(window, QStringLiteral("debug-order-lines-started"));

    // F8 goes to the first statement, executes it, then fetches the first
    // row.
    Press(Qt::Key_F8);
    EXPECT_EQ(orderLines->ExecutionLine(), first);
    Press(Qt::Key_F8);
    // The second F8 executed RUNNING_TOTAL = 0, which is shown with the two decimals of its
    // numeric type.
    EXPECT_EQ(Variable(QStringLiteral("RUNNING_TOTAL")).value(0), QStringLiteral("0.00"));
    // The row is fetched: execution stands at the loop's block, then at
    // the call.
    Press(Qt::Key_F8);
    // call - 1 relies on the line above the call holding the start of the loop body's block in the
    // demo source.
    EXPECT_EQ(orderLines->ExecutionLine(), call - 1);
    Press(Qt::Key_F8);
    EXPECT_EQ(orderLines->ExecutionLine(), call);
    // PRODUCT_ID holds the first fetched row's value before the call on this line runs.
    EXPECT_EQ(Variable(QStringLiteral("PRODUCT_ID")).value(0), QStringLiteral("1"));

    // F7 enters LINE_PRICE: a tab of its own, two calls on the stack.
    Press(Qt::Key_F7);
    // TabRoutines lists the tabs in the order they opened, so the caller comes first and the
    // callee second.
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES", "LINE_PRICE"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("LINE_PRICE"));
    F* linePrice = Active();
    ASSERT_NE(linePrice, nullptr);
    EXPECT_EQ(linePrice->RoutineName(), QStringLiteral("LINE_PRICE"));
    EXPECT_EQ(linePrice->ExecutionLine(), LineOf(*linePrice, QStringLiteral("SELECT PRICE")));
    // The call stack lists the innermost call first, so row 0 is LINE_PRICE and row 1 its caller.
    // The prefix check leaves anything after the argument list unchecked.
    ASSERT_EQ(CallStack().size(), 2);
    EXPECT_TRUE(CallStack()[0].startsWith(QStringLiteral("LINE_PRICE(1, 250)")))
        << CallStack().join(u'|').toStdString();
    EXPECT_EQ(Variable(QStringLiteral("QTY")).value(0), QStringLiteral("250"));
    // The execution point is in the callee's tab only.
    EXPECT_EQ(orderLines->ExecutionLine(), -1);
    // A double-click on the caller's call shows the line it calls from.
    QListView& stack = *window.DebugViews().CallStack->lbCallStack;
    // The single click selects row 1, the caller ORDER_LINES. The double-click then moves that
    // tab's caret to the calling line and highlights it, while the execution point stays in
    // LINE_PRICE.
    const QPoint caller = stack.visualRect(stack.model()->index(1, 0)).center();
    QTest::mouseClick(stack.viewport(), Qt::LeftButton, {}, caller);
    QTest::mouseDClick(stack.viewport(), Qt::LeftButton, {}, caller);
    ProcessEvents();
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    EXPECT_EQ(orderLines->CaretLine(), call);
    EXPECT_EQ(orderLines->MarkedLines(F::HighlightLine), QList<int>({call}));

    // Shift+F8 runs LINE_PRICE to its end and returns to the caller's tab,
    // after the call.
    const TStopSnapshot out = Press(Qt::Key_F8, Qt::ShiftModifier);
    // The snapshot returned by Shift+F8 places execution back in the caller. AtEnd false shows
    // that the debugged routine itself has not finished.
    EXPECT_FALSE(out.Position.AtEnd);
    EXPECT_EQ(out.Position.Routine, QStringLiteral("ORDER_LINES"));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    EXPECT_EQ(linePrice->ExecutionLine(), -1);
    EXPECT_EQ(CallStack(), QStringList({"ORDER_LINES(1)"}));
    // Execution stands on total, the line after the call, and AMOUNT already holds what LINE_PRICE
    // gave for the first row.
    EXPECT_EQ(orderLines->ExecutionLine(), total);
    EXPECT_EQ(Variable(QStringLiteral("AMOUNT")).value(0), QStringLiteral("28.50"));

    // A breakpoint by F5 on the caret's line, one by a click in the gutter.
    PutCaret(*orderLines, suspend);
    // F5 toggles a breakpoint on the caret's line and the gutter click toggles one on the clicked
    // line, which gives two breakpoints.
    Key(Qt::Key_F5);
    ClickGutter(*orderLines, call);
    ASSERT_EQ(window.Session().Breakpoints().size(), 2u);
    // The list reads {call, suspend} even though the breakpoint on suspend was set first.
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({call, suspend}));
    // On a line with a breakpoint, the breakpoint mark takes the place of the executable-line
    // mark.
    EXPECT_FALSE(orderLines->MarkedLines(F::ExecutableLineMark).contains(suspend));
    // A click on a line without a statement sets the breakpoint on the next
    // line where one begins, and the status bar says why; a second click
    // there removes it.
    const TRoutineSource source = window.Session().Source(QStringLiteral("ORDER_LINES"));
    ASSERT_FALSE(source.Lines.front().Statement);
    int next = 0;
    while (!source.Lines[static_cast<std::size_t>(next)].Statement)
        ++next;
    ClickGutter(*orderLines, 0);
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({next, call, suspend}));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("No statement begins on line 1; the breakpoint is on line %1, "
                             "where the next one does.")
                  .arg(next + 1));
    ClickGutter(*orderLines, 0);
    EXPECT_EQ(window.Session().Breakpoints().size(), 2u);
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({call, suspend}));

    // F9 stops at SUSPEND, then at the call of the next row.
    TStopSnapshot stop = Press(Qt::Key_F9);
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(orderLines->ExecutionLine(), suspend);
    Shot(window, QStringLiteral("debug-order-lines-at-breakpoint-with-line-price-tab"));
    // This stop comes after one more loop iteration, so PRODUCT_ID now holds 2, the second row's
    // value.
    stop = Press(Qt::Key_F9);
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(orderLines->ExecutionLine(), call);
    EXPECT_EQ(Variable(QStringLiteral("PRODUCT_ID")).value(0), QStringLiteral("2"));

    // The gutter click again removes its breakpoint; F4 runs to the caret.
    ClickGutter(*orderLines, call);
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({suspend}));
    PutCaret(*orderLines, total);
    // With the call's breakpoint gone, F4 runs through the call unseen to the caret's line, and
    // the stop reason is Line rather than Breakpoint.
    stop = Press(Qt::Key_F4);
    EXPECT_EQ(stop.Reason, TStopReason::Line);
    EXPECT_EQ(orderLines->ExecutionLine(), total);

    // Without breakpoints F9 runs to the end: finished once, Commit and
    // Rollback possible.
    PutCaret(*orderLines, suspend);
    // F5 on SUSPEND again toggles its breakpoint off and leaves none, so the next F9 meets nothing
    // before the end.
    Key(Qt::Key_F5);
    EXPECT_TRUE(window.Session().Breakpoints().empty());
    FAnswers->Clear();
    // FAnswers was cleared just before, so the single Finished text is the end notice, and it is
    // shown as an information dialog.
    stop = Press(Qt::Key_F9);
    EXPECT_EQ(stop.Reason, TStopReason::End);
    EXPECT_EQ(FAnswers->Texts(), QStringList({Finished}));
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Information);
    EXPECT_EQ(State(), TSessionState::Finished);
    EXPECT_TRUE(Enabled(TActionId::aCommit));
    EXPECT_TRUE(Enabled(TActionId::aRollback));
    // 45.30 is the running total after every row of order 1 was added.
    EXPECT_EQ(Variable(QStringLiteral("RUNNING_TOTAL")).value(0), QStringLiteral("45.30"));
    Shot(window, QStringLiteral("debug-order-lines-finished"));
    // Rollback turns off both Commit and Rollback and raises no further dialog, as the unchanged
    // FAnswers texts show.
    window.Action(TActionId::aRollback)->trigger();
    EXPECT_FALSE(Enabled(TActionId::aCommit));
    EXPECT_FALSE(Enabled(TActionId::aRollback));
    EXPECT_EQ(FAnswers->Texts(), QStringList({Finished}));
}

// The count query reads 0 before Commit and 1 after it. A second debug start is first refused by
// No and then accepted by Yes, and that routine ends in an exception that rolls its work back.
TEST_F(DebugFlowTest, CommitMakesTheRowsVisibleToOthersAndAnExceptionRollsBackWithAWarning)
{
    TfrmMain& window = ConnectDemo();
    const QString lines = QStringLiteral("select count(*) from ORDER_LINE where ORDER_ID = 2");
    // The three parameters are typed by row: 2, 1 and 10.
    DebugProcedure(QStringLiteral("ADD_LINE"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("2"));
        Type(dialog, 1, QStringLiteral("1"));
        Type(dialog, 2, QStringLiteral("10"));
    });
    FAnswers->Clear();
    // With no breakpoints, F9 from the first stop runs straight to the end.
    Press(Qt::Key_F9);
    EXPECT_EQ(FAnswers->Texts(), QStringList({Finished}));
    EXPECT_EQ(Variable(QStringLiteral("RESULT")).value(0),
              QStringLiteral("'added after 1 attempt(s)'"));
    // Before Commit the new line is not counted. After Commit it is, and Commit turns itself off.
    EXPECT_EQ(Count(lines), 0);
    window.Action(TActionId::aCommit)->trigger();
    EXPECT_EQ(Count(lines), 1);
    EXPECT_FALSE(Enabled(TActionId::aCommit));

    // Another routine while this one is debugged: asked first; No keeps it.
    FAnswers->Clear();
    // The queued No answers the warning about stopping the current debugging, so ADD_LINE stays
    // the session's routine and keeps the only tab.
    FAnswers->Answer(TModalResult::No);
    Named<QTreeView>(window, "treeDatabases")
        ->setCurrentIndex(TreeIndex({"Demo", "Procedures", "ADD_THEN_FAIL"}));
    window.Action(TActionId::aRoutineDebug)->trigger();
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Do you want to stop debugging the current routine?"}));
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Warning);
    EXPECT_EQ(window.Session().RoutineName(), QStringLiteral("ADD_LINE"));
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ADD_LINE"}));

    // Yes: the new one is debugged; its exception rolls back with a warning.
    FAnswers->Clear();
    // Two Yes answers are queued: one for the stop question and one for the confirmation to debug
    // the new routine.
    FAnswers->Answer(TModalResult::Yes);
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aRoutineDebug)->trigger();
    // Wait lets the new session reach its first stop before the tabs are read. The old routine's
    // tab has been replaced, not kept.
    Wait();
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ADD_THEN_FAIL"}));
    Press(Qt::Key_F8);
    // After one step nothing for ORDERS ID 9 is counted. After the exception it is still zero,
    // because the changes were rolled back.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDERS where ID = 9")), 0);
    FAnswers->Clear();
    Press(Qt::Key_F9);
    // The exception raises exactly one dialog: a warning whose text carries the raised message
    // after a blank line.
    ASSERT_EQ(FAnswers->Count(), 1);
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Warning);
    EXPECT_EQ(FAnswers->Asked()[0].Text,
              QStringLiteral("Procedure was aborted because of an exception, changes have been "
                             "rolled back.\n\nException message:\nNot enough stock for this "
                             "order line"));
    // The rollback has already happened, so neither Commit nor Rollback is offered.
    EXPECT_FALSE(Enabled(TActionId::aCommit));
    EXPECT_FALSE(Enabled(TActionId::aRollback));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDERS where ID = 9")), 0);
    // The Messages view says what was raised, at its line.
    const TSessionMessages& messages = window.DebugViews().Messages->Model().Messages();
    // Each session message has a category, a text and an editor line. The first message whose
    // category is Exception is looked up here.
    const auto raised =
        std::find_if(messages.begin(), messages.end(), [](const TSessionMessage& message) {
            return message.Category == QStringLiteral("Exception");
        });
    ASSERT_NE(raised, messages.end());
    EXPECT_EQ(raised->Text, QStringLiteral("Exception E_OUT_OF_STOCK raised: Not enough stock for "
                                           "this order line"));
    // The message's line is the zero-based line, in the active tab, of the statement that raises
    // the exception.
    EXPECT_EQ(raised->Line, LineOf(*Active(), QStringLiteral("exception E_OUT_OF_STOCK;")));
}

// Steps into LINE_PRICE, then resets and stops. Reset keeps tabs, breakpoints and the last
// variable values but clears the stack and the execution point; Stop clears all of it.
TEST_F(DebugFlowTest, ResetKeepsBreakpointsAndTabsAndStopEndsTheDebugging)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    F* orderLines = Active();
    ASSERT_NE(orderLines, nullptr);
    const int start = orderLines->ExecutionLine();
    const int suspend = LineOf(*orderLines, QStringLiteral("SUSPEND;"));
    PutCaret(*orderLines, suspend);
    // One breakpoint goes on SUSPEND. As in the first test, four F8 steps reach the call of
    // LINE_PRICE, and F7 enters it.
    Press(Qt::Key_F5);
    for (int step = 0; step < 4; ++step)
        Press(Qt::Key_F8);
    Press(Qt::Key_F7);
    ASSERT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES", "LINE_PRICE"}));

    // Reset asks; No changes nothing.
    FAnswers->Clear();
    FAnswers->Answer(TModalResult::No);
    // The reset question is answered No, so both calls stay on the stack.
    window.Action(TActionId::aDebugReset)->trigger();
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Reset execution?"}));
    EXPECT_EQ(CallStack().size(), 2);

    // This time Ctrl+F2 is sent with Yes queued, and afterwards the state is Idle. ProcessEvents
    // lets the window update before the checks.
    FAnswers->Answer(TModalResult::Yes);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(State(), TSessionState::Idle);
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES", "LINE_PRICE"}));
    // After the reset the first routine's tab is active again, and the LINE_PRICE tab stays open.
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    EXPECT_EQ(window.Session().Breakpoints().size(), 1u);
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({suspend}));
    EXPECT_TRUE(CallStack().isEmpty());
    EXPECT_EQ(orderLines->ExecutionLine(), -1);
    // The gutter's popup disables and enables the breakpoint of its line.
    ClickGutter(*orderLines, suspend, Qt::RightButton);
    // A right click in the gutter on SUSPEND opens pmGutter. Its item reads Disable Breakpoint
    // while the breakpoint is on, and triggering it turns off the session's breakpoint and swaps
    // the mark. The menu is hidden by hand after each use.
    ASSERT_TRUE(orderLines->pmGutter->isVisible());
    EXPECT_EQ(orderLines->miEnableBreakpoint->text(), QStringLiteral("Disable Breakpoint"));
    orderLines->miEnableBreakpoint->trigger();
    orderLines->pmGutter->hide();
    EXPECT_FALSE(window.Session().Breakpoints()[0].Enabled);
    EXPECT_EQ(orderLines->MarkedLines(F::DisabledBreakpointMark), QList<int>({suspend}));
    // On suspend - 1, which has no breakpoint, the item is disabled and reads Enable Breakpoint.
    ClickGutter(*orderLines, suspend - 1, Qt::RightButton);
    EXPECT_FALSE(orderLines->miEnableBreakpoint->isEnabled());
    EXPECT_EQ(orderLines->miEnableBreakpoint->text(), QStringLiteral("Enable Breakpoint"));
    orderLines->pmGutter->hide();
    // Back on SUSPEND the item offers Enable, and triggering it brings back the plain breakpoint
    // mark.
    ClickGutter(*orderLines, suspend, Qt::RightButton);
    EXPECT_EQ(orderLines->miEnableBreakpoint->text(), QStringLiteral("Enable Breakpoint"));
    orderLines->miEnableBreakpoint->trigger();
    orderLines->pmGutter->hide();
    EXPECT_EQ(orderLines->MarkedLines(F::BreakpointMark), QList<int>({suspend}));
    // The start values stand in the variables view.
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("1"));

    // The next F8 starts and steps at once, as the first F8 after the
    // start did: to the first statement, not yet executed.
    const TStopSnapshot stop = Press(Qt::Key_F8);
    EXPECT_EQ(stop.Reason, TStopReason::Step);
    EXPECT_EQ(orderLines->ExecutionLine(),
              LineOf(*orderLines, QStringLiteral("RUNNING_TOTAL = 0;")));
    // The F8 from Idle does not stop at the line where the first start stood, which lies before
    // the first statement.
    EXPECT_NE(orderLines->ExecutionLine(), start);
    // RUNNING_TOTAL is <null> because its assignment has not run in the new execution, while
    // ORDER_ID arrives as input.
    EXPECT_EQ(Variable(QStringLiteral("RUNNING_TOTAL")).value(0), QStringLiteral("<null>"));

    // Stop asks first: No keeps the debugging, Yes ends it; the tabs go, the
    // first page is empty again, the actions off.
    FAnswers->Clear();
    // The first Stop is answered No and debugging goes on; the second is answered Yes.
    FAnswers->Answer(TModalResult::No);
    window.Action(TActionId::aDebugStop)->trigger();
    ProcessEvents();
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Do you want to stop debugging the current routine?"}));
    EXPECT_TRUE(window.Session().IsDebugging());
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugStop)->trigger();
    ProcessEvents();
    EXPECT_FALSE(window.Session().IsDebugging());
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList());
    // With no routine left, one placeholder tab named (routine) remains, and the nothing-to-debug
    // label shows.
    EXPECT_EQ(Tabs(window).count(), 1);
    EXPECT_EQ(Tabs(window).tabText(0), QStringLiteral("(routine)"));
    EXPECT_FALSE(Named<QLabel>(window, "lblNothingToDebugYet")->isHidden());
    EXPECT_FALSE(Enabled(TActionId::aDebugStepOver));
    EXPECT_TRUE(CallStack().isEmpty());
    EXPECT_EQ(window.DebugViews().Variables->Model().rowCount(), 0);
    // No override cursor is left set once debugging has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// SPIN is given 100000000 iterations so that a run lasts while the window is checked. It is then
// paused twice.
TEST_F(DebugFlowTest, PauseStopsALongLoopWhileTheWindowRefusesEverythingElse)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("SPIN"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "100000000"); });
    F* spin = Active();
    ASSERT_NE(spin, nullptr);
    const int body = LineOf(*spin, QStringLiteral("I = I + 1;"));
    const int loop = LineOf(*spin, QStringLiteral("while (I < N)"));

    // F9 is sent without waiting for a stop, and the state right after is Running.
    Key(Qt::Key_F9);
    ASSERT_EQ(State(), TSessionState::Running);
    // While it runs only Pause is live, the window repaints, and every path
    // to the debugger is refused.
    ProcessEvents();
    // The ProcessEvents just before lets the window handle events during the run, so these enabled
    // states are the ones it shows while running.
    EXPECT_TRUE(Enabled(TActionId::aDebugPause));
    // On a failure, the action's object name is printed to show which one was wrongly enabled.
    for (const TActionId id :
         {TActionId::aDebugStepOver, TActionId::aDebugRun, TActionId::aDebugReset,
          TActionId::aDebugStop, TActionId::aOpen, TActionId::aRoutineDebug})
        EXPECT_FALSE(Enabled(id)) << window.Action(id)->objectName().toStdString();
    // Breakpoints and watches change while it runs.
    EXPECT_TRUE(Enabled(TActionId::aDebugToggleBreakpoint));
    EXPECT_TRUE(Enabled(TActionId::aDebugAddWatch));
    Shot(window, QStringLiteral("debug-spin-running"));
    FAnswers->Clear();
    // Three attempts are made while running: a double-click on a procedure, disconnecting the
    // database and closing the window. Each gets the same refusal, and none takes effect.
    DoubleClick(TreeIndex({"Demo", "Procedures", "LINE_PRICE"}));
    window.DisconnectDatabase(FRegistrations->Items(0));
    window.close();
    EXPECT_TRUE(window.isVisible());
    const QString refused = QStringLiteral("The debugger is running: pause it first.");
    EXPECT_EQ(FAnswers->Texts(), QStringList({refused, refused, refused}))
        << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_TRUE(FRegistrations->Items(0)->IsConnected());
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"SPIN"}));
    EXPECT_EQ(State(), TSessionState::Running);

    // Pause stops before a statement of the loop; F9 goes on from there.
    window.Action(TActionId::aDebugPause)->trigger();
    // Wait returns the stop that Pause caused. The loop runs only its condition and I = I + 1, so
    // the stop lies on one of those two lines.
    TStopSnapshot stop = Wait();
    EXPECT_EQ(stop.Reason, TStopReason::Pause);
    EXPECT_TRUE(stop.Position.Line == body || stop.Position.Line == loop) << stop.Position.Line;
    EXPECT_EQ(spin->ExecutionLine(), stop.Position.Line);
    const long long before = Variable(QStringLiteral("I")).value(0).toLongLong();
    EXPECT_GT(before, 0);
    EXPECT_FALSE(Enabled(TActionId::aDebugPause));
    EXPECT_TRUE(Enabled(TActionId::aDebugStepOver));

    Key(Qt::Key_F9);
    ASSERT_EQ(State(), TSessionState::Running);
    window.Action(TActionId::aDebugPause)->trigger();
    stop = Wait();
    EXPECT_EQ(stop.Reason, TStopReason::Pause);
    EXPECT_GE(Variable(QStringLiteral("I")).value(0).toLongLong(), before);
    // No override cursor is left once execution has paused.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The input dialog rejects a letter in an INTEGER editor and refuses an out-of-range value by
// naming its parameter. A BIGINT above 2^53 keeps every digit.
TEST_F(DebugFlowTest, InputValuesConvertAsTheServerDoesAndARefusedOneNamesItsParameter)
{
    TfrmMain& window = ConnectDemo();
    // An INTEGER takes no letter; one beyond its range is refused by name
    // and the dialog stays open.
    int tries = 0;
    // tries counts how often the dialog callback ran. A count of one shows that the refused value
    // kept the same dialog open rather than a new one being shown.
    DebugProcedure(QStringLiteral("ORDER_LINES"), [&](TfrmEditProcedureParamValues& dialog) {
        // The letter never reaches the editor, whose text stays 12.
        Type(dialog, 0, QStringLiteral("12x"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.ValueEditor(0))->text(), QStringLiteral("12"));
        // 99999999999 is above 2147483647, the largest INTEGER, so Ok is refused.
        Type(dialog, 0, QStringLiteral("99999999999"));
        dialog.pnlButtons->button(QDialogButtonBox::Ok)->click();
        ++tries;
        EXPECT_TRUE(dialog.isVisible());
        // FAnswers holds two dialogs, the debug confirmation and then the error. The error quotes
        // the parameter name and repeats the typed value.
        ASSERT_EQ(FAnswers->Count(), 2);
        EXPECT_EQ(FAnswers->Asked()[1].Type, TDialogType::Error);
        EXPECT_TRUE(FAnswers->Asked()[1].Text.contains(QStringLiteral("\"ORDER_ID\"")))
            << FAnswers->Asked()[1].Text.toStdString();
        EXPECT_TRUE(FAnswers->Asked()[1].Text.contains(QStringLiteral("99999999999")))
            << FAnswers->Asked()[1].Text.toStdString();
        // 2 is in range, so the dialog can be accepted, and ORDER_ID arrives as 2.
        Type(dialog, 0, QStringLiteral("2"));
    });
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("2"));
    // StopDebugging is called on the window directly to end the session before the next routine
    // starts.
    window.StopDebugging();

    // A BIGINT beyond 2^53 arrives exactly; a declared default is offered
    // and taken.
    FAnswers->Clear();
    // Row 0 is a BIGINT without a default. Row 1 has a declared default whose box starts ticked,
    // with NULL unticked.
    DebugProcedure(QStringLiteral("ECHO_BIG"), [](TfrmEditProcedureParamValues& dialog) {
        ASSERT_EQ(dialog.RowCount(), 2);
        EXPECT_EQ(dialog.grdParameters->item(0, 1)->text(), QStringLiteral("BIGINT"));
        ASSERT_NE(dialog.DefaultBox(1), nullptr);
        EXPECT_TRUE(dialog.DefaultBox(1)->isChecked());
        EXPECT_FALSE(dialog.NullBox(1)->isChecked());
        EXPECT_EQ(dialog.DefaultBox(0), nullptr);
        // 9007199254740993 is 2^53 + 1, which a double would round to 2^53, so B and later R must
        // show it digit for digit.
        Type(dialog, 0, QStringLiteral("9007199254740993"));
        Shot(dialog, QStringLiteral("debug-input-values"));
    });
    EXPECT_EQ(Variable(QStringLiteral("B")).value(0), QStringLiteral("9007199254740993"));
    // K was left on its default box and arrives as 42.
    EXPECT_EQ(Variable(QStringLiteral("K")).value(0), QStringLiteral("42"));
    // After two F8 steps R holds the same exact value that B came in with.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("R")).value(0), QStringLiteral("9007199254740993"));
}

// Starts a routine the parser cannot read. The error message window is answered by its Continue
// button, and the tab stays open with the parser's messages.
TEST_F(DebugFlowTest, ARoutineWithParserErrorsOpensWithItsMessagesAndCannotStart)
{
    TfrmMain& window = ConnectDemo();
    QString shown;
    // WhenModal registers a handler for the next TfrmMessage shown modally. The handler records
    // the text and presses Continue, and the returned flag tells whether it ran.
    const auto closed = WhenModal<TfrmMessage>(*FContext, [&shown](TfrmMessage& message) {
        shown = message.AllText();
        message.btnContinue->click();
    });
    // Yes answers the debug confirmation; the parser failure comes after it, in the message
    // window.
    FAnswers->Answer(TModalResult::Yes);
    DoubleClick(TreeIndex({"Demo", "Procedures", "BROKEN"}));
    EXPECT_TRUE(*closed);
    EXPECT_TRUE(shown.startsWith(QStringLiteral(
        "An error occurred during starting the debugger, debugging cannot continue. The error "
        "was: \nParser found errors, this routine cannot be debugged.")))
        << shown.toStdString();
    // Debugging did not start, yet the BROKEN tab is open with its messages list showing.
    EXPECT_FALSE(window.Session().IsDebugging());
    F* broken = Active();
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("BROKEN"));
    EXPECT_FALSE(broken->tvMessages->isHidden());
    EXPECT_TRUE(broken->HasParserErrors());
    ASSERT_GE(broken->tvMessages->topLevelItemCount(), 1);
    QTreeWidgetItem* item = broken->tvMessages->topLevelItem(0);
    const int line = LineOf(*broken, QStringLiteral("exception E_BROKEN using"));
    // Column 1 of the message item holds a one-based line, so the raising line at editor line N
    // reads N + 1.
    EXPECT_EQ(item->text(1), QString::number(line + 1));
    // Choosing the message goes to its line.
    broken->tvMessages->setCurrentItem(nullptr);
    // Clearing the current item first makes this call a real change even if the first message was
    // already current. Choosing the message puts the caret on its line.
    broken->tvMessages->setCurrentItem(item);
    EXPECT_EQ(broken->CaretLine(), line);
    EXPECT_FALSE(Enabled(TActionId::aDebugStepOver));
    Shot(window, QStringLiteral("debug-parser-errors"));

    // The next routine takes the tab's place without a question about the
    // refused one.
    FAnswers->Clear();
    // ORDER_LINES replaces the refused routine's tab, and only the usual debug confirmation is
    // asked.
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Do you want to debug \"ORDER_LINES\"?"}));
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES"}));
}

// Opens extra routines of the debugged database by dialog and by the tree. It then shows that the
// other database's routines cannot join, and that F4 and breakpoints work in a callee's tab.
TEST_F(DebugFlowTest, AdditionalRoutinesOpenFromSelectObjectsAndTheTreeOfTheSameDatabaseOnly)
{
    // A second registration named Other uses a copy of the demo database file, so it has the same
    // procedure names.
    TDBRegistration* other =
        RegisterDemo(QStringLiteral("Other"), CopyDemoDatabase(QStringLiteral("other.fdb")));
    TfrmMain& window = ConnectDemo();
    // The double-click on Other connects it, and expanding its Procedures folder makes its nodes
    // reachable by TreeIndex later.
    DoubleClick(TreeIndex({"Other"}));
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Other", "Procedures"}));
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });

    // "Select Objects": the filter narrows the list, the ticked ones open.
    const auto selected = WhenModal<TfrmSelectObjects>(*FContext, [](TfrmSelectObjects& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Objects"));
        // Typing price and applying the filter leaves one object. Its tick is kept when the filter
        // is cleared, so Selection ends with both ticked names.
        QTest::keyClicks(dialog.edFilter, QStringLiteral("price"));
        dialog.ApplyFilter();
        ASSERT_EQ(dialog.lbObjects->count(), 1);
        EXPECT_EQ(dialog.lbObjects->item(0)->text(), QStringLiteral("LINE_PRICE"));
        dialog.lbObjects->item(0)->setCheckState(Qt::Checked);
        dialog.edFilter->clear();
        dialog.ApplyFilter();
        EXPECT_EQ(dialog.lbObjects->item(0)->text(), QStringLiteral("ADD_LINE"));
        dialog.lbObjects->item(0)->setCheckState(Qt::Checked);
        EXPECT_EQ(dialog.Selection(), QStringList({"LINE_PRICE", "ADD_LINE"}));
        Shot(dialog, QStringLiteral("debug-select-objects"));
        dialog.pnlButtons->button(QDialogButtonBox::Ok)->click();
    });
    // aOpen shows the Select Objects dialog. Each selected routine gets a tab after ORDER_LINES,
    // and the last one opened is active.
    window.Action(TActionId::aOpen)->trigger();
    EXPECT_TRUE(*selected);
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_LINES", "LINE_PRICE", "ADD_LINE"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ADD_LINE"));

    // A double-click on an open one activates its tab; on another of this
    // database opens it; the other database's asks to stop this debugging.
    FAnswers->Clear();
    // Neither double-click asks anything: LINE_PRICE's existing tab is activated and SPIN gets a
    // new tab.
    DoubleClick(TreeIndex({"Demo", "Procedures", "LINE_PRICE"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("LINE_PRICE"));
    DoubleClick(TreeIndex({"Demo", "Procedures", "SPIN"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("SPIN"));
    EXPECT_EQ(FAnswers->Count(), 0);
    // One the parser cannot read opens with its messages, and says so.
    DoubleClick(TreeIndex({"Demo", "Procedures", "BROKEN"}));
    // BROKEN still opens in a tab, and the notice about parser errors is the only dialog; the
    // session is unaffected.
    EXPECT_EQ(ActiveTabText(), QStringLiteral("BROKEN"));
    EXPECT_TRUE(Active()->HasParserErrors());
    EXPECT_FALSE(Active()->tvMessages->isHidden());
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Parser found errors, this routine cannot be debugged."}));
    FAnswers->Clear();
    // A procedure of the other database raises the stop question. The session keeps ORDER_LINES
    // and the demo registration, and Other stays connected.
    DoubleClick(TreeIndex({"Other", "Procedures", "LINE_PRICE"}));
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Do you want to stop debugging the current routine?"}));
    EXPECT_EQ(window.Session().RoutineName(), QStringLiteral("ORDER_LINES"));
    EXPECT_NE(window.DebugRegistration(), other);
    EXPECT_TRUE(other->IsConnected());

    // Run To Cursor with the caret in another routine's tab runs to that
    // routine's line; a breakpoint set there stops a run in the next call.
    F* linePrice = window.Flow().FrameOf(QStringLiteral("LINE_PRICE"));
    // FrameOf finds the open tab of a routine by its name.
    ASSERT_NE(linePrice, nullptr);
    Tabs(window).setCurrentWidget(linePrice);
    const int amount = LineOf(*linePrice, QStringLiteral("AMOUNT = PRICE * QTY"));
    const int discount = LineOf(*linePrice, QStringLiteral("AMOUNT = AMOUNT * 0.95"));
    PutCaret(*linePrice, amount);
    // F4 with the caret in LINE_PRICE's tab runs until LINE_PRICE reaches that line. That can only
    // happen inside a call from ORDER_LINES, so the stack holds two calls.
    TStopSnapshot stop = Press(Qt::Key_F4);
    EXPECT_EQ(stop.Position.Routine, QStringLiteral("LINE_PRICE"));
    EXPECT_EQ(stop.Position.Line, amount);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("LINE_PRICE"));
    EXPECT_EQ(linePrice->ExecutionLine(), amount);
    EXPECT_EQ(CallStack().size(), 2);
    // The gutter click sets a breakpoint in LINE_PRICE's own tab, and F9 stops there with reason
    // Breakpoint; QTY shows the argument of the call stopped in.
    ClickGutter(*linePrice, discount);
    stop = Press(Qt::Key_F9);
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(stop.Position.Routine, QStringLiteral("LINE_PRICE"));
    EXPECT_EQ(stop.Position.Line, discount);
    EXPECT_EQ(Variable(QStringLiteral("QTY")).value(0), QStringLiteral("250"));
    // Show Execution Point brings back the tab of the current routine.
    Tabs(window).setCurrentIndex(0);
    // Tab 0 is ORDER_LINES. Show Execution Point switches back to LINE_PRICE, where execution
    // stands.
    window.Action(TActionId::aDebugShowExecutionPoint)->trigger();
    EXPECT_EQ(ActiveTabText(), QStringLiteral("LINE_PRICE"));
}

// Checks that each parameter type gets its own kind of editor and that the typed values reach the
// routine unchanged.
TEST_F(DebugFlowTest, EachDataTypeHasItsEditorAndItsValueArrivesAsTyped)
{
    ConnectDemo();
    DebugProcedure(QStringLiteral("ECHO_TYPES"), [](TfrmEditProcedureParamValues& dialog) {
        ASSERT_EQ(dialog.RowCount(), 5);
        // QDateEdit and QTimeEdit both derive from QDateTimeEdit, so row 2 is also checked not to
        // cast to QDateEdit; otherwise a date-only editor would pass as the timestamp's.
        auto* date = qobject_cast<QDateEdit*>(dialog.ValueEditor(0));
        auto* time = qobject_cast<QTimeEdit*>(dialog.ValueEditor(1));
        auto* stamp = qobject_cast<QDateTimeEdit*>(dialog.ValueEditor(2));
        auto* boolean = qobject_cast<QCheckBox*>(dialog.ValueEditor(3));
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        ASSERT_NE(stamp, nullptr);
        ASSERT_NE(boolean, nullptr);
        EXPECT_EQ(qobject_cast<QDateEdit*>(dialog.ValueEditor(2)), nullptr);
        date->setDate(QDate(2024, 2, 29));
        time->setTime(QTime(13, 45, 10, 500));
        stamp->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
        boolean->setChecked(true);
        // Row 4 is a text parameter typed by keys, and the quote inside the value stays as typed.
        Type(dialog, 4, QStringLiteral("O'Brien"));
        // Each edit took the row off NULL.
        for (int row = 0; row < 5; ++row)
            EXPECT_FALSE(dialog.NullBox(row)->isChecked()) << row;
        // Ticking NULL again makes the row NULL whatever its editor shows.
        dialog.NullBox(3)->setChecked(true);
        // InputText gives the text sent for a row. With NULL ticked it is NULL, whatever state the
        // checkbox shows.
        EXPECT_EQ(dialog.InputText(3), QStringLiteral("NULL"));
        dialog.NullBox(3)->setChecked(false);
    });
    // Two F8 steps run the routine's first statement, after which R joins the five values with
    // '|'. Half a second shows as .5000 with four decimals, and the ticked box shows as TRUE.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("R")).value(0),
              QStringLiteral("'2024-02-29|13:45:10.5000|2024-03-01 08:00:00.0000|TRUE|O'Brien'"));
}

// A breakpoint condition that cannot be evaluated makes the run fail with an error, and the
// session can still be reset and run to the end.
TEST_F(DebugFlowTest, ARunThatCannotGoOnSaysWhyAndCanBeReset)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("ORDER_LINES"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "1"); });
    F* orderLines = Active();
    ASSERT_NE(orderLines, nullptr);
    const int suspend = LineOf(*orderLines, QStringLiteral("SUSPEND;"));
    PutCaret(*orderLines, suspend);
    Key(Qt::Key_F5);
    ASSERT_EQ(window.Session().Breakpoints().size(), 1u);
    // A condition the server cannot evaluate.
    window.Session().ChangeBreakpoint(window.Session().Breakpoints()[0].Id, 0,
                                      QStringLiteral("NO_SUCH_NAME = 1"));
    FAnswers->Clear();
    // The condition set on the only breakpoint names something the routine does not have. The run
    // fails: stop.Failed is set, one error dialog names the unknown name, and the session returns
    // to Paused with Reset available.
    const TStopSnapshot stop = Press(Qt::Key_F9);
    EXPECT_TRUE(stop.Failed);
    ASSERT_EQ(FAnswers->Count(), 1);
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
    EXPECT_TRUE(FAnswers->Asked()[0].Text.contains(QStringLiteral("NO_SUCH_NAME")))
        << FAnswers->Asked()[0].Text.toStdString();
    EXPECT_EQ(State(), TSessionState::Paused);
    EXPECT_TRUE(Enabled(TActionId::aDebugReset));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Reset with Yes queued brings the session to Idle. With all breakpoints removed, F8 restarts
    // and F9 runs to the end.
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugReset)->trigger();
    EXPECT_EQ(State(), TSessionState::Idle);
    window.Session().RemoveAllBreakpoints();
    Press(Qt::Key_F8);
    FAnswers->Clear();
    Press(Qt::Key_F9);
    EXPECT_EQ(FAnswers->Texts(), QStringList({Finished}));
}

// Sets up a temporary data folder, prepares an editor for the InterBase kind, colours one text and
// reads the style at the start of each part.
TEST(SyntaxEditorTest, KeywordsFunctionsCommentsStringsAndNumbersHaveTheirStyles)
{
    QTemporaryDir folder;
    // The folder path gets a trailing slash, and the test expects PrepareDataFolders to report
    // nothing.
    SetApplicationDataFolder(folder.path() + QStringLiteral("/"));
    ASSERT_EQ(PrepareDataFolders(), QStringList());
    // ForgetReservedWords is called here and again at the end after the folder is cleared, so both
    // calls bracket the test's use of the temporary folder.
    ForgetReservedWords();
    QsciScintilla editor;
    SetupEditor(InterBaseServerKind, editor, true);
    const QString text = QStringLiteral("BEGIN -- note\n  X = upper('a') + 12; /* c */ \"Q\"\nEND");
    editor.setText(text);
    // SCI_COLOURISE from 0 to -1 styles the whole text at once, so styles can be read without
    // waiting for a paint.
    editor.SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
    // styleOf reads the style at the first occurrence of the part. The text is ASCII, so the
    // character index from indexOf equals the byte position Scintilla takes. Each part is chosen
    // so that its first occurrence is the one meant; END, for example, does not occur inside
    // BEGIN.
    const auto styleOf = [&](const QString& part) {
        return static_cast<int>(editor.SendScintilla(
            QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(text.indexOf(part))));
    };
    EXPECT_EQ(styleOf(QStringLiteral("BEGIN")), TSQLLexer::Keyword);
    EXPECT_EQ(styleOf(QStringLiteral("END")), TSQLLexer::Keyword);
    // A comment of two dashes, as Firebird writes them.
    EXPECT_EQ(styleOf(QStringLiteral("-- note")), TSQLLexer::Comment);
    // The comment style holds inside the comment, not only at its dashes.
    EXPECT_EQ(styleOf(QStringLiteral("note")), TSQLLexer::Comment);
    EXPECT_EQ(styleOf(QStringLiteral("/* c")), TSQLLexer::Comment);
    EXPECT_EQ(styleOf(QStringLiteral("upper")), TSQLLexer::Function);
    EXPECT_EQ(styleOf(QStringLiteral("'a'")), TSQLLexer::String);
    EXPECT_EQ(styleOf(QStringLiteral("12")), TSQLLexer::Number);
    EXPECT_EQ(styleOf(QStringLiteral("\"Q\"")), TSQLLexer::QuotedIdentifier);
    // X is a plain identifier and keeps the default style.
    EXPECT_EQ(styleOf(QStringLiteral("X")), TSQLLexer::Default);
    EXPECT_TRUE(editor.isReadOnly());
    SetApplicationDataFolder(QString());
    ForgetReservedWords();
}

// Starts a trigger from the tree. Its row-values dialog is cancelled, so the trigger runs with
// NULL values and ends with a notice that names it a trigger.
TEST_F(DebugFlowTest, ATriggerIsDebuggedForTheFirstOperationItFiresOnWithItsRowValuesNull)
{
    TfrmMain& window = ConnectDemo();
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Triggers"}));
    // failure stays empty only if no message window was shown, because the handler writes that
    // window's text into it.
    QString failure;
    WhenModal<TfrmMessage>(*FContext, [&failure](TfrmMessage& message) {
        failure = message.AllText();
        message.btnContinue->click();
    });
    // The trigger dialog cancelled: the values stay NULL.
    const auto details = WhenModal<TfrmDebugStartTrigger>(
        *FContext, [](TfrmDebugStartTrigger& dialog) { dialog.reject(); });
    // Yes answers the debug confirmation; the trigger dialog, whose handler rejects it, is shown
    // as part of the start.
    FAnswers->Answer(TModalResult::Yes);
    DoubleClick(TreeIndex({"Demo", "Triggers", "ORDER_LINE.ORDER_LINE_STOCK"}));
    EXPECT_TRUE(*details);
    Wait();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Do you want to debug \"ORDER_LINE_STOCK\"?"}));
    EXPECT_EQ(State(), TSessionState::Paused);
    ASSERT_EQ(window.Flow().TabRoutines().size(), 1);
    // The tab names the trigger with its table before a dot, while the confirmation named the
    // trigger alone.
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINE.ORDER_LINE_STOCK"));
    EXPECT_EQ(Variable(QStringLiteral("NEW.QTY")).value(0), QStringLiteral("<null>"));
    FAnswers->Clear();
    Press(Qt::Key_F9);
    // The end names the routine's kind.
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Trigger Finished"}));
}

// A database with stored functions and packages shows them in folders of
// their own, with signatures as procedures have; a package's function is
// debugged from the tree as a procedure is, and what it returns is its
// output RETURN.
TEST_F(DebugFlowTest, FunctionsAndPackagesHaveFoldersAndDebugAsProceduresDo)
{
    // The demo is registered, and the function and package are created through a direct attachment
    // before the main window opens, so the tree shows them once Demo is connected.
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    FDatabase = demo->Properties().Database();
    FbTest::Execute(*Attach(),
                    {QStringLiteral("create function HALF (N integer) returns numeric(9, 1) as\n"
                                    "begin\n"
                                    "  return N / 2.0;\n"
                                    "end"),
                     QStringLiteral("create package SHOP as begin\n"
                                    "  procedure ADD_ONE (N integer) returns (R integer);\n"
                                    "  function TWICE (N integer) returns integer;\n"
                                    "end"),
                     QStringLiteral("create package body SHOP as begin\n"
                                    "  procedure ADD_ONE (N integer) returns (R integer) as\n"
                                    "  begin\n"
                                    "    R = TWICE(N) + 1;\n"
                                    "  end\n"
                                    "  function TWICE (N integer) returns integer as\n"
                                    "  declare variable D integer;\n"
                                    "  begin\n"
                                    "    D = N * 2;\n"
                                    "    return D;\n"
                                    "  end\n"
                                    "end")});
    TfrmMain& window = OpenMainWindow();
    DoubleClick(TreeIndex({"Demo"}));
    // After connecting, the folders appear in this order.
    EXPECT_EQ(ChildTexts(TreeIndex({"Demo"})),
              QStringList({"Procedures", "Functions", "Packages", "Triggers"}));
    const QModelIndex half = TreeIndex({"Demo", "Functions", "HALF"});
    ASSERT_TRUE(half.isValid());
    // StaticText is the signature shown beside a node, and the tooltip spells out the inputs and
    // the RETURN output.
    EXPECT_EQ(StaticText(half), QStringLiteral("(N INTEGER) returns NUMERIC(9, 1)"));
    EXPECT_EQ(half.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::Function));
    EXPECT_EQ(half.data(Qt::ToolTipRole).toString(),
              QStringLiteral("HALF\n\nInput:\n  N: INTEGER\n\nReturns:\n  RETURN: NUMERIC(9, 1)"));
    // A function node has Input and Returns children, and its return value appears as an output
    // named RETURN.
    EXPECT_EQ(ChildTexts(half), QStringList({"Input", "Returns"}));
    EXPECT_EQ(StaticText(TreeIndex({"Demo", "Functions", "HALF", "Returns", "RETURN"})),
              QStringLiteral("NUMERIC(9, 1)"));
    EXPECT_EQ(ChildTexts(TreeIndex({"Demo", "Packages", "SHOP"})),
              QStringList({"ADD_ONE", "TWICE"}));
    EXPECT_EQ(StaticText(TreeIndex({"Demo", "Packages", "SHOP", "ADD_ONE"})),
              QStringLiteral("(N INTEGER) returns (R INTEGER)"));
    EXPECT_EQ(StaticText(TreeIndex({"Demo", "Packages", "SHOP", "TWICE"})),
              QStringLiteral("(N INTEGER) returns INTEGER"));
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Functions"}));
    Named<QTreeView>(window, "treeDatabases")->expand(half);
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Packages"}));
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Packages", "SHOP"}));
    Named<QTreeView>(window, "treeDatabases")
        ->setCurrentIndex(TreeIndex({"Demo", "Packages", "SHOP", "TWICE"}));
    Shot(window, QStringLiteral("tree-functions-and-packages"));

    // Yes answers the confirmation, and the input dialog handler types 21 and accepts.
    FAnswers->Answer(TModalResult::Yes);
    const std::shared_ptr<bool> filled = WhenModal<TfrmEditProcedureParamValues>(
        *FContext, [](TfrmEditProcedureParamValues& dialog) {
            ASSERT_EQ(dialog.RowCount(), 1);
            EXPECT_EQ(dialog.grdParameters->item(0, 0)->text(), QStringLiteral("N"));
            Type(dialog, 0, QStringLiteral("21"));
            dialog.pnlButtons->button(QDialogButtonBox::Ok)->click();
        });
    // The tree node of a package routine; its question and tab use package.routine as the name.
    DoubleClick(TreeIndex({"Demo", "Packages", "SHOP", "TWICE"}));
    EXPECT_TRUE(*filled) << "no input dialog";
    Wait();
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Do you want to debug \"SHOP.TWICE\"?"}));
    ASSERT_EQ(State(), TSessionState::Paused);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("SHOP.TWICE"));
    F* twice = Active();
    ASSERT_NE(twice, nullptr);
    // The return line carries the executable-line mark like any other statement.
    const int returning = LineOf(*twice, QStringLiteral("return D;"));
    EXPECT_TRUE(twice->MarkedLines(F::ExecutableLineMark).contains(returning));
    // Two F8 steps execute D = N * 2, so D = 21 * 2 = 42. RETURN stays <null> until the return
    // statement runs.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("D")), QStringList({"42", "integer"}));
    EXPECT_EQ(Variable(QStringLiteral("RETURN")).value(0), QStringLiteral("<null>"));
    Shot(window, QStringLiteral("debugging-package-function"));
    // F9 finishes, and the single output RETURN in the end snapshot carries 42.
    Press(Qt::Key_F9);
    const TEndSnapshot& end = window.Session().End();
    EXPECT_FALSE(end.Exception);
    ASSERT_EQ(end.Outputs.size(), 1u);
    EXPECT_EQ(end.Outputs[0].Name, QStringLiteral("RETURN"));
    EXPECT_EQ(end.Outputs[0].Text, QStringLiteral("42"));
}

// F7 on a loop reading a procedure's rows enters the procedure in its tab;
// Shift+F8 there goes back to the loop with the row, and the run ends with
// what the procedure gave.
TEST_F(DebugFlowTest, F7EntersTheProcedureALoopReads)
{
    // ConnectDemo takes extra statements to run. ORDER_SUM adds up the AMOUNT rows that
    // ORDER_LINES gives for one order.
    TfrmMain& window = ConnectDemo(
        {QStringLiteral("create procedure ORDER_SUM (ORDER_ID integer)\n"
                        "returns (TOTAL numeric(18,2), LINES integer) as\n"
                        "declare AMOUNT numeric(18,2);\n"
                        "begin\n"
                        "  TOTAL = 0;\n"
                        "  LINES = 0;\n"
                        "  for select AMOUNT from ORDER_LINES(:ORDER_ID) into :AMOUNT do\n"
                        "  begin\n"
                        "    TOTAL = TOTAL + AMOUNT;\n"
                        "    LINES = LINES + 1;\n"
                        "  end\n"
                        "end")});
    DebugProcedure(QStringLiteral("ORDER_SUM"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("1"));
    });
    ASSERT_EQ(State(), TSessionState::Paused);
    F* outer = Active();
    ASSERT_NE(outer, nullptr);
    const int loop = LineOf(*outer, QStringLiteral("for select AMOUNT"));
    // F8 is pressed until the loop line is reached, at most five times, so a changed stepping path
    // fails the assert instead of looping on.
    for (int steps = 0; outer->ExecutionLine() != loop && steps < 5; ++steps)
        Press(Qt::Key_F8);
    ASSERT_EQ(outer->ExecutionLine(), loop);

    // F7 on the for-select line enters ORDER_LINES, called with the loop's argument 1.
    Press(Qt::Key_F7);
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"ORDER_SUM", "ORDER_LINES"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_LINES"));
    ASSERT_EQ(CallStack().size(), 2);
    EXPECT_TRUE(CallStack()[0].startsWith(QStringLiteral("ORDER_LINES(1)")))
        << CallStack().join(u'|').toStdString();
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    Shot(window, QStringLiteral("debug-loop-reads-procedure"));

    // Execution lands one line below the loop head, inside the loop body, and AMOUNT is filled
    // from the row just read.
    Press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("ORDER_SUM"));
    EXPECT_EQ(CallStack().size(), 1);
    EXPECT_EQ(outer->ExecutionLine(), loop + 1);
    EXPECT_FALSE(Variable(QStringLiteral("AMOUNT")).value(0).isEmpty());

    Press(Qt::Key_F9);
    const TEndSnapshot& end = window.Session().End();
    EXPECT_FALSE(end.Exception);
    ASSERT_EQ(end.Outputs.size(), 2u);
    // 45.30 is the same total that ORDER_LINES(1) reached in the first test, summed over 3 rows.
    EXPECT_EQ(end.Outputs[0].Text, QStringLiteral("45.30"));
    EXPECT_EQ(end.Outputs[1].Text, QStringLiteral("3"));
}

// A routine's sub-procedure is entered by F7 in a tab of its own, named
// after the routine, with its own variables and a second call on the stack;
// its sub-function gives its value to the expression that calls it.
TEST_F(DebugFlowTest, F7EntersASubProcedureInATabOfItsOwn)
{
    TfrmMain& window = ConnectDemo(
        {QStringLiteral("create procedure WITH_SUBS (N integer) returns (R integer) as\n"
                        "declare function TRIPLE (X integer) returns integer as\n"
                        "begin\n"
                        "  return X * 3;\n"
                        "end\n"
                        "declare procedure BUMP (X integer) returns (Y integer) as\n"
                        "declare STEP integer = 1;\n"
                        "begin\n"
                        "  Y = X + STEP;\n"
                        "end\n"
                        "begin\n"
                        "  R = TRIPLE(N) + 1;\n"
                        "  execute procedure BUMP (R) returning_values :R;\n"
                        "end")});
    DebugProcedure(QStringLiteral("WITH_SUBS"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("2"));
    });
    ASSERT_EQ(State(), TSessionState::Paused);
    F* outer = Active();
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->tvMessages->isHidden());
    const int call = LineOf(*outer, QStringLiteral("execute procedure BUMP"));
    // Two F8 steps run R = TRIPLE(N) + 1 without entering TRIPLE: 2 * 3 + 1 = 7.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(outer->ExecutionLine(), call);
    EXPECT_EQ(Variable(QStringLiteral("R")).value(0), QStringLiteral("7"));

    Press(Qt::Key_F7);
    // The sub-procedure's tab is named with the routine, a dot and the sub-procedure, and its
    // editor holds the sub-procedure's body.
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"WITH_SUBS", "WITH_SUBS.BUMP"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("WITH_SUBS.BUMP"));
    F* bump = Active();
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(bump->memProcedure->text().contains(QStringLiteral("Y = X + STEP;")));
    ASSERT_EQ(CallStack().size(), 2);
    EXPECT_TRUE(CallStack()[0].startsWith(QStringLiteral("WITH_SUBS.BUMP(7)")))
        << CallStack().join(u'|').toStdString();
    EXPECT_EQ(Variable(QStringLiteral("X")).value(0), QStringLiteral("7"));
    // Two steps into BUMP show STEP at its declared 1.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("STEP")).value(0), QStringLiteral("1"));
    Shot(window, QStringLiteral("debug-sub-procedure"));

    // F9 finishes, and R = BUMP(7) = 7 + 1 = 8 is the only output.
    Press(Qt::Key_F9);
    const TEndSnapshot& end = window.Session().End();
    EXPECT_FALSE(end.Exception);
    ASSERT_EQ(end.Outputs.size(), 1u);
    EXPECT_EQ(end.Outputs[0].Text, QStringLiteral("8"));
}

// F7 on an assignment that calls a stored function enters the function in a
// tab of its own, with a call stack line and its argument; Shift+F8 goes
// back to the line, which has not run yet and says what the function gave,
// and the next F8 runs it with that result. F8 alone never enters.
TEST_F(DebugFlowTest, F7EntersTheFunctionAnAssignmentCalls)
{
    // DOUBLED and USES_DOUBLED are created before connecting; N will be 5.
    TfrmMain& window = ConnectDemo(
        {QStringLiteral("create function DOUBLED (X integer) returns integer as\n"
                        "begin\n"
                        "  return X * 2;\n"
                        "end"),
         QStringLiteral("create procedure USES_DOUBLED (N integer) returns (V integer) as\n"
                        "begin\n"
                        "  V = 0;\n"
                        "  V = DOUBLED(N) + 1;\n"
                        "  V = DOUBLED(V);\n"
                        "end")});
    DebugProcedure(QStringLiteral("USES_DOUBLED"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("5"));
    });
    ASSERT_EQ(State(), TSessionState::Paused);
    F* outer = Active();
    ASSERT_NE(outer, nullptr);
    const int calling = LineOf(*outer, QStringLiteral("V = DOUBLED(N) + 1;"));
    // Stepping to the calling line is bounded to five presses so that a changed path fails the
    // assert.
    for (int steps = 0; outer->ExecutionLine() != calling && steps < 5; ++steps)
        Press(Qt::Key_F8);
    ASSERT_EQ(outer->ExecutionLine(), calling);

    // F7 enters DOUBLED, with N = 5 passed as its argument.
    Press(Qt::Key_F7);
    EXPECT_EQ(window.Flow().TabRoutines(), QStringList({"USES_DOUBLED", "DOUBLED"}));
    EXPECT_EQ(ActiveTabText(), QStringLiteral("DOUBLED"));
    ASSERT_EQ(CallStack().size(), 2);
    EXPECT_TRUE(CallStack()[0].startsWith(QStringLiteral("DOUBLED(5)")))
        << CallStack().join(u'|').toStdString();
    EXPECT_EQ(Variable(QStringLiteral("X")).value(0), QStringLiteral("5"));
    Shot(window, QStringLiteral("debug-trace-into-function"));

    // Shift+F8 returns to the same line, which has not run yet. V is still 0 from the line before,
    // and a Function message at that line reports 10.
    Press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(ActiveTabText(), QStringLiteral("USES_DOUBLED"));
    EXPECT_EQ(CallStack().size(), 1);
    EXPECT_EQ(outer->ExecutionLine(), calling);
    EXPECT_EQ(Variable(QStringLiteral("V")).value(0), QStringLiteral("0"));
    const TSessionMessages& messages = window.DebugViews().Messages->Model().Messages();
    const auto returned =
        std::find_if(messages.begin(), messages.end(), [](const TSessionMessage& message) {
            return message.Category == QStringLiteral("Function");
        });
    ASSERT_NE(returned, messages.end());
    EXPECT_EQ(returned->Text,
              QStringLiteral("DOUBLED returned 10; the line goes on at the next step."));
    EXPECT_EQ(returned->Line, calling);
    Shot(window, QStringLiteral("debug-back-from-function"));
    // The next F8 finishes the line with the value returned: 10 + 1 = 11.
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("V")).value(0), QStringLiteral("11"));
    // Step Over runs the next call unseen.
    Press(Qt::Key_F8);
    // The stack stays at one call, and V = DOUBLED(11) = 22.
    EXPECT_EQ(CallStack().size(), 1);
    EXPECT_EQ(Variable(QStringLiteral("V")).value(0), QStringLiteral("22"));
    // F9 finishes, and the end snapshot carries V's 22 as its only output.
    Press(Qt::Key_F9);
    const TEndSnapshot& end = window.Session().End();
    EXPECT_FALSE(end.Exception);
    ASSERT_EQ(end.Outputs.size(), 1u);
    EXPECT_EQ(end.Outputs[0].Text, QStringLiteral("22"));
}
