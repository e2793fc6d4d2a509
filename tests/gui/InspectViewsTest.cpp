// The views a user inspects a debugging with, filled by a debugging of the
// demo's ORDER_LINES in the window: messages, breakpoints with their check
// boxes, popup and passes, the last statement with its plan, and the
// results of each routine in a tab of its own.

#include "DebugFlowFixture.h"

#include "../db/firebird/TcpRelay.h"

#include "gui/DebugBreakpointProperties.h"
#include "gui/DebugBreakpointsFrame.h"
#include "gui/DebugEvaluate.h"
#include "gui/DebugLastStatementFrame.h"
#include "gui/DebugMessagesFrame.h"
#include "gui/DebugResultsFrame.h"
#include "gui/DebugWatchProperties.h"
#include "gui/DebugWatchesFrame.h"
#include "gui/LoginDialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "gui/HistoryComboBox.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

class InspectViewsTest : public DebugFlowTest
{
protected:
    // The texts of a view's rows, one string per row, cells joined by "|".
    static QStringList Rows(const QAbstractItemModel& model)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    static QStringList Headers(const QAbstractItemModel& model, Qt::Orientation orientation)
    {
        QStringList headers;
        const int count = orientation == Qt::Horizontal ? model.columnCount() : model.rowCount();
        for (int section = 0; section < count; ++section)
            headers << model.headerData(section, orientation, Qt::DisplayRole).toString();
        return headers;
    }

    // The cells of column are in sight: inside the view, as wide as their
    // texts.
    static void ExpectInSight(QTreeView& view, int column)
    {
        const QHeaderView& header = *view.header();
        EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column),
                  view.viewport()->width())
            << column;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            const QString text = view.model()->index(row, column).data().toString();
            EXPECT_GE(header.sectionSize(column), view.fontMetrics().horizontalAdvance(text))
                << text.toStdString();
        }
    }

    static void DoubleClickRow(QTreeView& view, int row)
    {
        const QPoint at = view.visualRect(view.model()->index(row, 1)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        ProcessEvents();
    }

    // The message rows of a category.
    QStringList MessagesOf(const QString& category) const
    {
        QStringList rows;
        for (const QString& row : Rows(FWindow->DebugViews().Messages->Model()))
            if (row.section(u'|', 1, 1) == category)
                rows << row;
        return rows;
    }

    // The window with view's panel brought to the front.
    void ShotPanel(TfrmTamrinDockableFrame& view, const QString& name)
    {
        TfrmMain::PanelOf(&view)->raise();
        ProcessEvents();
        Shot(*FWindow, name);
    }

    // Evaluate/Modify from the menu, the active window; null when it does
    // not open.
    TfrmDebugEvaluate* OpenEvaluate()
    {
        FWindow->Action(TActionId::aDebugEvaluate)->trigger();
        auto* evaluate = FWindow->findChild<TfrmDebugEvaluate*>();
        if (evaluate != nullptr)
            QApplication::setActiveWindow(evaluate);
        return evaluate;
    }

    void StartOrderLines()
    {
        ConnectDemo();
        // Room for every panel to show its rows.
        FWindow->resize(1400, 900);
        DebugProcedure(QStringLiteral("ORDER_LINES"), [](TfrmEditProcedureParamValues& dialog) {
            Type(dialog, 0, QStringLiteral("1"));
        });
        ASSERT_EQ(State(), TSessionState::Paused);
    }
};

} // namespace

TEST_F(InspectViewsTest, OrderLinesFillsMessagesBreakpointsLastStatementAndResults)
{
    StartOrderLines();
    TfrmMain& window = *FWindow;
    F& orderLines = *Active();
    TfrmDebugBreakpointsFrame& breakpoints = *window.DebugViews().Breakpoints;
    TfrmDebugMessagesFrame& messages = *window.DebugViews().Messages;
    TfrmDebugResultsFrame& results = *window.DebugViews().Results;
    QPlainTextEdit& last = *window.DebugViews().LastStatement->memLastStatement;
    const int call = LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    const int suspend = LineOf(orderLines, QStringLiteral("SUSPEND;"));

    // Nothing returned yet.
    EXPECT_TRUE(results.TabCaptions().isEmpty());
    EXPECT_TRUE(results.lblNoResults->isVisibleTo(&results));
    EXPECT_EQ(results.lblNoResults->text(), QStringLiteral("<no results to display>"));

    // Two breakpoints from the gutter; the view lists them by line, each with
    // its statement's line as written.
    ClickGutter(orderLines, call);
    ClickGutter(orderLines, suspend);
    EXPECT_EQ(Headers(breakpoints.Model(), Qt::Horizontal),
              QStringList({"Line", "Routine", "Statement", "Condition", "Passes"}));
    ASSERT_EQ(breakpoints.Model().rowCount(), 2);
    EXPECT_EQ(
        Rows(breakpoints.Model()),
        QStringList({QStringLiteral("%1|ORDER_LINES|EXECUTE PROCEDURE LINE_PRICE :PRODUCT_ID, :QTY "
                                    "RETURNING_VALUES :AMOUNT;||0")
                         .arg(call + 1),
                     QStringLiteral("%1|ORDER_LINES|SUSPEND;||0").arg(suspend + 1)}));

    // Space on the second row clears its check box: the breakpoint is off
    // in the session and in the gutter.
    QTreeView& tree = *breakpoints.tvBreakpoints;
    tree.setFocus();
    tree.setCurrentIndex(breakpoints.Model().index(1, 0));
    QTest::keyClick(&tree, Qt::Key_Space);
    ProcessEvents();
    EXPECT_FALSE(window.Session().Breakpoints()[1].Enabled);
    EXPECT_EQ(breakpoints.Model().index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(orderLines.MarkedLines(F::DisabledBreakpointMark), QList<int>({suspend}));

    // F9 stops at the call: the FOR SELECT was the last statement, sent
    // with its plan. Without a pass count no passes are counted.
    TStopSnapshot stop = Press(Qt::Key_F9);
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(orderLines.ExecutionLine(), call);
    const QStringList lastLines = last.toPlainText().split(u'\n');
    ASSERT_GE(lastLines.size(), 6) << last.toPlainText().toStdString();
    EXPECT_EQ(lastLines[0], QStringLiteral("Statement:"));
    EXPECT_EQ(lastLines[1], QStringLiteral("----------"));
    EXPECT_TRUE(last.toPlainText().contains(QStringLiteral("ORDER_LINE L JOIN PRODUCT P"),
                                            Qt::CaseInsensitive))
        << last.toPlainText().toStdString();
    EXPECT_TRUE(lastLines.contains(QStringLiteral("Statement Plan:")));
    EXPECT_TRUE(lastLines.contains(QStringLiteral("---------------")));
    EXPECT_TRUE(last.toPlainText().contains(QStringLiteral("PLAN")));
    EXPECT_EQ(breakpoints.Model().index(0, TBreakpointsModel::PassesColumn).data().toString(),
              QStringLiteral("0"));
    ShotPanel(*window.DebugViews().LastStatement, QStringLiteral("inspect-last-statement"));

    // Into LINE_PRICE and out again: its output value at its end is its
    // result, in a tab of its own, on the row headed "End".
    Press(Qt::Key_F7);
    Press(Qt::Key_F8, Qt::ShiftModifier);
    Press(Qt::Key_F8);
    EXPECT_EQ(results.TabCaptions(), QStringList({"LINE_PRICE"}));
    EXPECT_EQ(Headers(results.Model(), Qt::Horizontal), QStringList({"AMOUNT"}));
    EXPECT_EQ(Headers(results.Model(), Qt::Vertical), QStringList({"End"}));
    EXPECT_EQ(Rows(results.Model()), QStringList({"28.50"}));
    EXPECT_TRUE(results.gridResultGridTable->isVisibleTo(&results));

    // The disabled breakpoint on SUSPEND is passed; the one on the call
    // stops with the second row: ORDER_LINES has returned one row.
    stop = Press(Qt::Key_F9);
    EXPECT_EQ(orderLines.ExecutionLine(), call);
    EXPECT_EQ(results.TabCaptions(), QStringList({"LINE_PRICE", "ORDER_LINES"}));
    EXPECT_EQ(results.tabProcedures->currentIndex(), 1);
    EXPECT_EQ(Headers(results.Model(), Qt::Horizontal),
              QStringList({"PRODUCT", "QTY", "AMOUNT", "RUNNING_TOTAL"}));
    EXPECT_EQ(Rows(results.Model()), QStringList({"'Wood screw 4x40'|250|28.50|28.50"}));
    EXPECT_EQ(Headers(results.Model(), Qt::Vertical), QStringList({"1"}));

    // The messages: the conditions evaluated and the SUSPEND, each with its
    // routine and line.
    EXPECT_EQ(Headers(messages.Model(), Qt::Horizontal),
              QStringList({"Line", "Type", "Message", "Routine"}));
    const QStringList suspends = MessagesOf(QStringLiteral("Suspend"));
    ASSERT_EQ(suspends.size(), 1) << Rows(messages.Model()).join(u'\n').toStdString();
    EXPECT_TRUE(suspends[0].startsWith(QString::number(suspend + 1) + u'|'));
    EXPECT_TRUE(suspends[0].endsWith(QStringLiteral("|ORDER_LINES")));
    EXPECT_TRUE(
        MessagesOf(QStringLiteral("Message"))
            .contains(QStringLiteral("%1|Message|Branching to IF.|LINE_PRICE")
                          .arg(LineOf(*FWindow->Flow().FrameOf(QStringLiteral("LINE_PRICE")),
                                      QStringLiteral("IF (QTY")) +
                               1)))
        << Rows(messages.Model()).join(u'\n').toStdString();
    ShotPanel(messages, QStringLiteral("inspect-messages"));
    ShotPanel(breakpoints, QStringLiteral("inspect-breakpoints"));

    // A double-click on the SUSPEND message goes to its line; one on the
    // first breakpoint to the call.
    const int suspendRow = [&] {
        const TSessionMessages& all = messages.Model().Messages();
        for (std::size_t row = 0; row < all.size(); ++row)
            if (all[row].Category == QStringLiteral("Suspend"))
                return static_cast<int>(row);
        return -1;
    }();
    PutCaret(orderLines, 0);
    DoubleClickRow(*messages.tvMessages, suspendRow);
    EXPECT_EQ(orderLines.CaretLine(), suspend);
    EXPECT_TRUE(orderLines.MarkedLines(F::HighlightLine).contains(suspend));
    DoubleClickRow(tree, 0);
    EXPECT_EQ(orderLines.CaretLine(), call);
    EXPECT_TRUE(orderLines.memProcedure->hasFocus());

    // Run to the end: the final values of ORDER_LINES come apart from its
    // rows.
    ClickGutter(orderLines, call);
    Press(Qt::Key_F9);
    ASSERT_EQ(State(), TSessionState::Finished);
    EXPECT_EQ(MessagesOf(QStringLiteral("Loop")),
              QStringList({QStringLiteral("%1|Loop|Loop executed 3 times.|ORDER_LINES")
                               .arg(LineOf(orderLines, QStringLiteral("FOR SELECT")) + 1)}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Suspend")).size(), 3);
    results.tabProcedures->setCurrentIndex(1);
    EXPECT_EQ(Headers(results.Model(), Qt::Vertical), QStringList({"1", "2", "3", "End"}));
    EXPECT_EQ(Rows(results.Model()).last(), Rows(results.Model())[2]);
    EXPECT_TRUE(Rows(results.Model())[2].endsWith(QStringLiteral("|45.30")));
    // The other tab shows LINE_PRICE's last end.
    results.tabProcedures->setCurrentIndex(0);
    EXPECT_EQ(Headers(results.Model(), Qt::Vertical), QStringList({"End"}));
    results.tabProcedures->setCurrentIndex(1);
    ShotPanel(results, QStringLiteral("inspect-results"));

    // Reset keeps the results; Stop clears every view.
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugReset)->trigger();
    ASSERT_EQ(State(), TSessionState::Idle);
    EXPECT_EQ(results.TabCaptions(), QStringList({"LINE_PRICE", "ORDER_LINES"}));
    EXPECT_EQ(results.Model().rowCount(), 4);
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugStop)->trigger();
    ProcessEvents();
    EXPECT_EQ(State(), TSessionState::NotDebugging);
    EXPECT_TRUE(results.TabCaptions().isEmpty());
    EXPECT_EQ(results.Model().rowCount(), 0);
    EXPECT_EQ(messages.Model().rowCount(), 0);
    EXPECT_EQ(breakpoints.Model().rowCount(), 0);
    EXPECT_TRUE(last.toPlainText().isEmpty());
}

TEST_F(InspectViewsTest, TheBreakpointsPopupDeletesDisablesAndEnablesAll)
{
    StartOrderLines();
    TfrmDebugBreakpointsFrame& view = *FWindow->DebugViews().Breakpoints;
    F& orderLines = *Active();
    const int call = LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    const int suspend = LineOf(orderLines, QStringLiteral("SUSPEND;"));
    const int total = LineOf(orderLines, QStringLiteral("RUNNING_TOTAL = RUNNING_TOTAL"));
    for (const int line : {call, total, suspend})
        ClickGutter(orderLines, line);
    ASSERT_EQ(view.Model().rowCount(), 3);

    // Without a row under the mouse only the commands for all are offered.
    view.PreparePopup(-1);
    EXPECT_FALSE(view.Popup().Delete->isVisible());
    EXPECT_FALSE(view.Popup().Open->isVisible());
    EXPECT_TRUE(view.Popup().DisableAll->isEnabled());

    struct Case
    {
        QAction* action;
        int row;
        QList<int> enabled;
        QList<int> disabled;
    };
    const std::vector<Case> cases = {
        {view.Popup().DisableAll, -1, {}, {call, total, suspend}},
        {view.Popup().EnableAll, -1, {call, total, suspend}, {}},
        {view.Popup().Enabled, 1, {call, suspend}, {total}},
        {view.Popup().Delete, 0, {suspend}, {total}},
        {view.Popup().DeleteAll, -1, {}, {}},
    };
    for (const Case& step : cases) {
        view.PreparePopup(step.row);
        if (step.action == view.Popup().Enabled)
            EXPECT_TRUE(view.Popup().Enabled->isChecked());
        step.action->trigger();
        ProcessEvents();
        EXPECT_EQ(orderLines.MarkedLines(F::BreakpointMark), step.enabled)
            << step.action->text().toStdString();
        EXPECT_EQ(orderLines.MarkedLines(F::DisabledBreakpointMark), step.disabled)
            << step.action->text().toStdString();
        EXPECT_EQ(view.Model().rowCount(), step.enabled.size() + step.disabled.size());
    }
    view.PreparePopup(-1);
    EXPECT_FALSE(view.Popup().DeleteAll->isEnabled());
}

TEST(ResultsModelTest, RowsLackingANameShowUndefinedAndTheEndRowComesLast)
{
    const auto value = [](const QString& name, const QString& text) {
        TSessionValue result;
        result.Name = name;
        result.Text = text;
        return result;
    };
    TRoutineResults results;
    results.Routine = QStringLiteral("R");
    results.Rows = {{value("A", "1")}, {value("B", "x"), value("A", "2")}};
    TProcedureResultsModel model;
    model.SetResults(results);
    EXPECT_EQ(model.FinalRow(), -1);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("[undefined]"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("x"));
    results.Final = {value("C", "9")};
    results.HasFinal = true;
    model.SetResults(results);
    EXPECT_EQ(model.FinalRow(), 2);
    EXPECT_EQ(model.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("End"));
    EXPECT_EQ(model.index(2, 2).data().toString(), QStringLiteral("9"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("[undefined]"));
}

TEST_F(InspectViewsTest, PassCountsAndConditionsSetInTheirDialogStopWhereTheySay)
{
    StartOrderLines();
    TfrmDebugBreakpointsFrame& view = *FWindow->DebugViews().Breakpoints;
    F& orderLines = *Active();
    const int call = LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    ClickGutter(orderLines, call);

    // The gutter's popup opens the dialog on a breakpoint's line only.
    ClickGutter(orderLines, call - 1, Qt::RightButton);
    EXPECT_FALSE(orderLines.miBreakpointProperties->isEnabled());
    orderLines.pmGutter->hide();

    // Passes count towards the pass count and start again at the stop.
    struct Case
    {
        bool fromGutter;
        int passCount;
        QString condition;
        QString stopsAt;      // PRODUCT_ID where the run stops; empty: it runs to the end
        QString passesAtStop; // as the view shows them there
        QString passesAtEnd;
    };
    const std::vector<Case> cases = {
        {true, 2, QString(), "2", "0 of 2", "1 of 2"},
        {false, 0, "QTY = 40", "2", "0", "0"},
        {false, 0, "QTY > 1000", QString(), QString(), "0"},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.condition.toStdString());
        QString shownLine;
        const auto edited = WhenModal<TfrmDebugBreakpointProperties>(
            *FContext, [&](TfrmDebugBreakpointProperties& dialog) {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Breakpoint Properties"));
                EXPECT_EQ(dialog.edProcedure->text(), QStringLiteral("ORDER_LINES"));
                shownLine = dialog.edLine->text();
                dialog.edPasscount->setValue(step.passCount);
                dialog.edCondition->setEditText(step.condition);
                if (step.fromGutter)
                    Shot(dialog, QStringLiteral("inspect-breakpoint-properties"));
                dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
            });
        if (step.fromGutter) {
            ClickGutter(orderLines, call, Qt::RightButton);
            ASSERT_TRUE(orderLines.miBreakpointProperties->isEnabled());
            orderLines.miBreakpointProperties->trigger();
            orderLines.pmGutter->hide();
        } else {
            view.PreparePopup(0);
            view.Popup().Open->trigger();
        }
        ASSERT_TRUE(*edited);
        // The line as the editor numbers it.
        EXPECT_EQ(shownLine, QString::number(call + 1));
        EXPECT_EQ(view.Model().index(0, TBreakpointsModel::ConditionColumn).data().toString(),
                  step.condition);

        const QModelIndex passes = view.Model().index(0, TBreakpointsModel::PassesColumn);
        if (!step.stopsAt.isEmpty()) {
            const TStopSnapshot stop = Press(Qt::Key_F9);
            EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
            EXPECT_EQ(Variable(QStringLiteral("PRODUCT_ID")).value(0), step.stopsAt);
            EXPECT_EQ(passes.data().toString(), step.passesAtStop);
            // The first layout shows condition, passes and the types whole.
            for (const int column :
                 {TBreakpointsModel::ConditionColumn, TBreakpointsModel::PassesColumn})
                ExpectInSight(*view.tvBreakpoints, column);
            // An empty condition leaves its room to the statement, which
            // then shows at least its first words.
            if (step.condition.isEmpty())
                EXPECT_GE(
                    view.tvBreakpoints->header()->sectionSize(TBreakpointsModel::StatementColumn),
                    view.tvBreakpoints->fontMetrics().horizontalAdvance(
                        QStringLiteral("EXECUTE PROCEDURE")));
            ExpectInSight(*FWindow->DebugViews().Variables->tvParameters,
                          TVariablesModel::TypeColumn);
            if (step.fromGutter)
                ShotPanel(view, QStringLiteral("inspect-breakpoint-passes"));
        }
        EXPECT_EQ(Press(Qt::Key_F9).Reason, TStopReason::End);
        EXPECT_EQ(passes.data().toString(), step.passesAtEnd);
        // Reset, and the routine starts again where execution begins (the
        // next F9 would go on from there at once).
        FAnswers->Answer(TModalResult::Yes);
        FWindow->Action(TActionId::aDebugReset)->trigger();
        ASSERT_EQ(State(), TSessionState::Idle);
        FWindow->Session().Start();
        EXPECT_EQ(Wait().Reason, TStopReason::Start);
    }

    // The conditions typed are the box's history, latest first, kept in
    // "MiscSettings.ini".
    TfrmDebugBreakpointProperties dialog;
    EXPECT_EQ(dialog.edCondition->History(), QStringList({"QTY > 1000", "QTY = 40"}));
    const QString settings = ReadFile(DataFolder() + QStringLiteral("/MiscSettings.ini"));
    EXPECT_TRUE(settings.contains(QStringLiteral("[MRU]"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("Debug.BreakpointProperties")));
}

TEST_F(InspectViewsTest, APassCountStopsEveryNthArrivalAndTheViewCountsStepsToo)
{
    ConnectDemo();
    DebugProcedure(QStringLiteral("SPIN"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "7"); });
    F& spin = *Active();
    const int body = LineOf(spin, QStringLiteral("I = I + 1;"));
    ClickGutter(spin, body);
    TfrmDebugBreakpointsFrame& view = *FWindow->DebugViews().Breakpoints;
    const auto edited = WhenModal<TfrmDebugBreakpointProperties>(
        *FContext, [](TfrmDebugBreakpointProperties& dialog) {
            dialog.edPasscount->setValue(3);
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    view.PreparePopup(0);
    view.Popup().Open->trigger();
    ASSERT_TRUE(*edited);
    const QModelIndex passes = view.Model().index(0, TBreakpointsModel::PassesColumn);

    // Runs stop at the 3rd and the 6th arrival (I as it stands before the
    // statement), counting again from 0 after each stop; the 7th arrival
    // is counted when the routine ends.
    for (const auto& [stopsAt, shown] :
         std::vector<std::pair<QString, QString>>{{"2", "0 of 3"}, {"5", "0 of 3"}}) {
        EXPECT_EQ(Press(Qt::Key_F9).Reason, TStopReason::Breakpoint);
        EXPECT_EQ(Variable(QStringLiteral("I")).value(0), stopsAt);
        EXPECT_EQ(passes.data().toString(), shown);
    }
    EXPECT_EQ(Press(Qt::Key_F9).Reason, TStopReason::End);
    EXPECT_EQ(passes.data().toString(), QStringLiteral("1 of 3"));

    // Stepping onto the line counts as well, and the view follows each step;
    // the step that makes the count due starts it again.
    FAnswers->Answer(TModalResult::Yes);
    FWindow->Action(TActionId::aDebugReset)->trigger();
    EXPECT_EQ(passes.data().toString(), QStringLiteral("0 of 3"));
    FWindow->Session().Start();
    EXPECT_EQ(Wait().Reason, TStopReason::Start);
    QStringList shown;
    for (int arrival = 0; arrival < 4; ++arrival) {
        for (int step = 0; step < 5 && Press(Qt::Key_F8).Position.Line != body; ++step) {
        }
        shown << passes.data().toString();
    }
    EXPECT_EQ(shown, QStringList({"1 of 3", "2 of 3", "0 of 3", "1 of 3"}));
}

namespace {

// Where the window system delivers a key: to the open popup (the history's
// list of earlier entries) when there is one, else to the box.
QWidget* KeyTarget(THistoryComboBox& box)
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr ? popup : box.lineEdit();
}

// Types text over the box's text, as a user does.
void TypeOver(THistoryComboBox& box, const QString& text)
{
    box.setFocus();
    box.lineEdit()->selectAll();
    for (const QChar c : text)
        QTest::keyClick(KeyTarget(box), c.toLatin1());
}

void PressKey(THistoryComboBox& box, Qt::Key key)
{
    QTest::keyClick(KeyTarget(box), key);
    QApplication::processEvents();
}

// Types text into a history box and presses Enter.
void Enter(THistoryComboBox& box, const QString& text)
{
    TypeOver(box, text);
    PressKey(box, Qt::Key_Return);
}

} // namespace

TEST_F(InspectViewsTest, EvaluateModifyShowsValuesAndChangesAnInputBeforeTheFirstStep)
{
    StartOrderLines();
    TfrmMain& window = *FWindow;
    TfrmDebugVariablesFrame& variables = *window.DebugViews().Variables;

    // A double-click on ORDER_ID in the variables view evaluates it at once.
    QTreeView& tree = *variables.tvParameters;
    const QModelIndex orderId =
        tree.model()->match(tree.model()->index(0, 0), Qt::DisplayRole, "ORDER_ID").value(0);
    ASSERT_TRUE(orderId.isValid());
    const QPoint at = tree.visualRect(orderId).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
    ProcessEvents();
    auto* evaluate = window.findChild<TfrmDebugEvaluate*>();
    ASSERT_NE(evaluate, nullptr);
    ASSERT_TRUE(evaluate->isVisible());
    EXPECT_EQ(evaluate->windowTitle(), QStringLiteral("Evaluate/Modify"));
    EXPECT_EQ(evaluate->edExpression->Text(), QStringLiteral("ORDER_ID"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("1"));
    EXPECT_TRUE(evaluate->ModifyButton->isEnabled());

    // A value that does not convert is refused with the server's reason;
    // the input keeps its value.
    Enter(*evaluate->edNewValue, QStringLiteral("'many'"));
    EXPECT_TRUE(evaluate->ResultLine->toPlainText().startsWith(
        QStringLiteral("Invalid Expression: 'many'")))
        << evaluate->ResultLine->toPlainText().toStdString();
    EXPECT_GT(evaluate->ResultLine->toPlainText().size(),
              QStringLiteral("Invalid Expression: 'many'").size());
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("1"));

    // Enter in the new-value box modifies: the routine starts with it.
    Enter(*evaluate->edNewValue, QStringLiteral("1 + 1"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("2"));
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("2"));
    Shot(*evaluate, QStringLiteral("inspect-evaluate-modify"));

    // Evaluations of a variable, an expression, a string, a text that
    // reads NULL and an invalid text.
    struct Case
    {
        QString expression;
        QString result; // the start of the result
        bool modify;
    };
    const std::vector<Case> cases = {
        {"ORDER_ID", "2", true},
        {"ORDER_ID * 10 + 1", "21", false},
        {"'Ham' || 'mer'", "'Hammer'", false},
        {"'NULL'", "NULL", false},
        {"ORDER_ID +", "Invalid Expression: ORDER_ID +\n", false},
    };
    for (const Case& step : cases) {
        Enter(*evaluate->edExpression, step.expression);
        const QString result = evaluate->ResultLine->toPlainText();
        EXPECT_TRUE(result.startsWith(step.result)) << result.toStdString();
        EXPECT_EQ(result == step.result, !result.startsWith(QStringLiteral("Invalid")));
        EXPECT_EQ(evaluate->ModifyButton->isEnabled(), step.modify) << result.toStdString();
        EXPECT_EQ(evaluate->edNewValue->isEnabled(), step.modify);
    }
    // The expressions are the box's history, latest first.
    EXPECT_EQ(evaluate->edExpression->History().mid(0, 2), QStringList({"ORDER_ID +", "'NULL'"}));
    EXPECT_TRUE(ReadFile(DataFolder() + QStringLiteral("/MiscSettings.ini"))
                    .contains(QStringLiteral("Debug.EvaluateExpression")));
    evaluate->CloseButton->click();
    ProcessEvents();
    EXPECT_EQ(window.findChild<TfrmDebugEvaluate*>(), nullptr);

    // Order 2 has no lines: the run returns no row, only its values at the
    // end.
    EXPECT_EQ(Press(Qt::Key_F9).Reason, TStopReason::End);
    EXPECT_EQ(window.DebugViews().Results->TabCaptions(), QStringList({"ORDER_LINES"}));
    EXPECT_EQ(Headers(window.DebugViews().Results->Model(), Qt::Vertical), QStringList({"End"}));

    // Ctrl+F7 evaluates the selection of the source.
    F& orderLines = *Active();
    const int first = LineOf(orderLines, QStringLiteral("RUNNING_TOTAL = 0;"));
    orderLines.memProcedure->setFocus();
    orderLines.memProcedure->setSelection(first, 2, first, 15);
    Key(Qt::Key_F7, Qt::ControlModifier);
    ProcessEvents();
    evaluate = window.findChild<TfrmDebugEvaluate*>();
    ASSERT_NE(evaluate, nullptr);
    EXPECT_EQ(evaluate->edExpression->Text(), QStringLiteral("RUNNING_TOTAL"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("0.00"));
    evaluate->close();
}

TEST_F(InspectViewsTest, WatchesOfEachTabShowTheirValuesThroughStepsAndAreEditedFromThePopup)
{
    StartOrderLines();
    TfrmMain& window = *FWindow;
    TfrmDebugWatchesFrame& view = *window.DebugViews().Watches;
    F& orderLines = *Active();
    const auto texts = [&view] {
        QStringList rows;
        for (int row = 0; row < view.Model().rowCount(); ++row)
            rows << view.Model().index(row, 0).data().toString();
        return rows;
    };
    // Ctrl+F5 opens "Watch Properties" with the selection, or with what is
    // typed.
    const auto addWatch = [&](const QString& typed) {
        const auto added = WhenModal<TfrmDebugWatchProperties>(
            *FContext, [typed](TfrmDebugWatchProperties& dialog) {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Watch Properties"));
                EXPECT_TRUE(dialog.cbEnabled->isChecked());
                if (!typed.isEmpty())
                    dialog.edExpression->setEditText(typed);
                dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
            });
        Key(Qt::Key_F5, Qt::ControlModifier);
        EXPECT_TRUE(*added);
    };
    const int first = LineOf(orderLines, QStringLiteral("RUNNING_TOTAL = 0;"));
    orderLines.memProcedure->setFocus();
    orderLines.memProcedure->setSelection(first, 2, first, 15);
    addWatch(QString());
    orderLines.memProcedure->setCursorPosition(first, 0);
    addWatch(QStringLiteral("ORDER_ID * 100"));
    addWatch(QStringLiteral("NO_SUCH_NAME + 1"));
    ASSERT_EQ(texts().size(), 3);
    EXPECT_EQ(texts()[0], QStringLiteral("RUNNING_TOTAL: <null>"));
    EXPECT_EQ(texts()[1], QStringLiteral("ORDER_ID * 100: 100"));
    EXPECT_TRUE(texts()[2].startsWith(QStringLiteral("NO_SUCH_NAME + 1: Invalid Expression: ")))
        << texts()[2].toStdString();

    // Through the steps the values follow.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    EXPECT_EQ(texts()[0], QStringLiteral("RUNNING_TOTAL: 0.00"));
    ShotPanel(view, QStringLiteral("inspect-watches"));

    // Disable All keeps the values but shows them disabled; Enable All
    // shows them again.
    view.PreparePopup(-1);
    view.Popup().DisableAll->trigger();
    ProcessEvents();
    EXPECT_EQ(texts()[0], QStringLiteral("RUNNING_TOTAL: <disabled>"));
    EXPECT_EQ(texts()[1], QStringLiteral("ORDER_ID * 100: <disabled>"));
    view.PreparePopup(-1);
    view.Popup().EnableAll->trigger();
    ProcessEvents();
    EXPECT_EQ(texts()[0], QStringLiteral("RUNNING_TOTAL: 0.00"));

    // The popup on a row: Enabled flips it, Delete removes it; a
    // double-click edits it.
    view.PreparePopup(1);
    EXPECT_TRUE(view.Popup().Enabled->isChecked());
    view.Popup().Enabled->trigger();
    ProcessEvents();
    EXPECT_EQ(texts()[1], QStringLiteral("ORDER_ID * 100: <disabled>"));
    view.PreparePopup(2);
    view.Popup().Delete->trigger();
    ProcessEvents();
    EXPECT_EQ(texts().size(), 2);
    const auto edited =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [](TfrmDebugWatchProperties& dialog) {
            EXPECT_EQ(dialog.edExpression->Text(), QStringLiteral("ORDER_ID * 100"));
            EXPECT_FALSE(dialog.cbEnabled->isChecked());
            dialog.edExpression->setEditText(QStringLiteral("ORDER_ID - 1"));
            dialog.cbEnabled->setChecked(true);
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    QTreeView& tree = *view.tvWatches;
    const QPoint at = tree.visualRect(view.Model().index(1, 0)).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
    ProcessEvents();
    EXPECT_TRUE(*edited);
    EXPECT_EQ(texts()[1], QStringLiteral("ORDER_ID - 1: 0"));

    // LINE_PRICE's tab has watches of its own.
    Press(Qt::Key_F8);
    Press(Qt::Key_F8);
    Press(Qt::Key_F7);
    ASSERT_EQ(ActiveTabText(), QStringLiteral("LINE_PRICE"));
    EXPECT_TRUE(texts().isEmpty());
    addWatch(QStringLiteral("QTY"));
    EXPECT_EQ(texts(), QStringList({"QTY: 250"}));
    Tabs(window).setCurrentIndex(0);
    EXPECT_EQ(texts().size(), 2);

    // Delete All empties this tab's list only.
    view.PreparePopup(-1);
    view.Popup().DeleteAll->trigger();
    ProcessEvents();
    EXPECT_TRUE(texts().isEmpty());
    Tabs(window).setCurrentIndex(1);
    EXPECT_EQ(texts(), QStringList({"QTY: 250"}));
    EXPECT_TRUE(ReadFile(DataFolder() + QStringLiteral("/MiscSettings.ini"))
                    .contains(QStringLiteral("Debug.WatchExpression")));
}

TEST_F(InspectViewsTest, PausedInsideLinePriceEveryPanelIsFilledAndTheMouseShowsValues)
{
    StartOrderLines();
    TfrmMain& window = *FWindow;
    F& orderLines = *Active();
    const int call = LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    ClickGutter(orderLines, call);
    // The mouse over a word of the source, as Scintilla reports it.
    const auto hover = [](F& frame, const QString& word) {
        const int line = LineOf(frame, word);
        const int column = static_cast<int>(frame.memProcedure->text(line).indexOf(word));
        const int position = frame.memProcedure->positionFromLineIndex(line, column + 1);
        QToolTip::hideText();
        emit frame.memProcedure->SCN_DWELLSTART(position, 10, 10);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    // The first call is traced to its end; the second is entered.
    Press(Qt::Key_F9);
    EXPECT_EQ(hover(orderLines, QStringLiteral("RUNNING_TOTAL")),
              QStringLiteral("RUNNING_TOTAL = 0.00"));
    // A word that names no variable shows nothing.
    EXPECT_EQ(orderLines.HoverHint(QStringLiteral("BEGIN")), QString());
    Press(Qt::Key_F7);
    Press(Qt::Key_F8, Qt::ShiftModifier);
    Press(Qt::Key_F8);
    F& linePrice = *window.Flow().FrameOf(QStringLiteral("LINE_PRICE"));
    // LINE_PRICE has returned: its values are of no running call.
    EXPECT_EQ(hover(linePrice, QStringLiteral("QTY")), QStringLiteral("No running instance."));
    Press(Qt::Key_F9);
    Press(Qt::Key_F7);
    ASSERT_EQ(Active(), &linePrice);
    Press(Qt::Key_F8);
    EXPECT_EQ(hover(linePrice, QStringLiteral("QTY")), QStringLiteral("QTY = 40"));
    EXPECT_EQ(hover(linePrice, QStringLiteral("PRICE")), QStringLiteral("PRICE = 0.05"));

    // A watch from Evaluate/Modify's "Add Watch", which evaluated first.
    const auto added =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [](TfrmDebugWatchProperties& dialog) {
            EXPECT_EQ(dialog.edExpression->Text(), QStringLiteral("PRICE * QTY"));
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    TfrmDebugEvaluate* evaluate = window.Action(TActionId::aDebugEvaluate)->isEnabled()
                                      ? (window.Action(TActionId::aDebugEvaluate)->trigger(),
                                         window.findChild<TfrmDebugEvaluate*>())
                                      : nullptr;
    ASSERT_NE(evaluate, nullptr);
    EXPECT_FALSE(evaluate->btnAddWatch->isEnabled());
    Enter(*evaluate->edExpression, QStringLiteral("PRICE *"));
    EXPECT_FALSE(evaluate->btnAddWatch->isEnabled());
    Enter(*evaluate->edExpression, QStringLiteral("PRICE * QTY"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("2.00"));
    ASSERT_TRUE(evaluate->btnAddWatch->isEnabled());
    evaluate->btnAddWatch->click();
    ProcessEvents();
    EXPECT_TRUE(*added);
    evaluate->close();
    // The source's popup offers "Add Watch" too.
    EXPECT_TRUE(linePrice.pmEditor->actions().contains(window.Action(TActionId::aDebugAddWatch)));

    // Every panel shows this stop.
    EXPECT_EQ(Variable(QStringLiteral("QTY")).value(0), QStringLiteral("40"));
    EXPECT_EQ(CallStack().size(), 2);
    EXPECT_EQ(window.DebugViews().Watches->Model().index(0, 0).data().toString(),
              QStringLiteral("PRICE * QTY: 2.00"));
    EXPECT_EQ(window.DebugViews().Breakpoints->Model().rowCount(), 1);
    EXPECT_GT(window.DebugViews().Messages->Model().rowCount(), 0);
    EXPECT_TRUE(window.DebugViews().LastStatement->memLastStatement->toPlainText().contains(
        QStringLiteral("PRODUCT"), Qt::CaseInsensitive));
    EXPECT_TRUE(window.DebugViews().LastStatement->memLastStatement->toPlainText().contains(
        QStringLiteral("Statement Plan:")));
    EXPECT_EQ(window.DebugViews().Results->TabCaptions(),
              QStringList({"LINE_PRICE", "ORDER_LINES"}));
    // The three panels that share a place, each in front once.
    ShotPanel(*window.DebugViews().Watches, QStringLiteral("inspect-line-price-watches"));
    ShotPanel(*window.DebugViews().LastStatement,
              QStringLiteral("inspect-line-price-last-statement"));
    ShotPanel(*window.DebugViews().Results, QStringLiteral("inspect-line-price-results"));

    // The messages' popup clears them.
    TfrmDebugMessagesFrame& messages = *window.DebugViews().Messages;
    ASSERT_EQ(messages.pmMessages->actions().value(0)->text(), QStringLiteral("Clear Messages"));
    messages.pmMessages->actions().value(0)->trigger();
    EXPECT_EQ(messages.Model().rowCount(), 0);
}

TEST_F(InspectViewsTest, AConditionThatCannotBeEvaluatedStopsAtItsBreakpointAndSaysWhy)
{
    StartOrderLines();
    F& orderLines = *Active();
    const int call = LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    ClickGutter(orderLines, call);
    const auto edited = WhenModal<TfrmDebugBreakpointProperties>(
        *FContext, [](TfrmDebugBreakpointProperties& dialog) {
            dialog.edCondition->setEditText(QStringLiteral("NO_SUCH_NAME = 1"));
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    FWindow->DebugViews().Breakpoints->PreparePopup(0);
    FWindow->DebugViews().Breakpoints->Popup().Open->trigger();
    ASSERT_TRUE(*edited);
    FAnswers->Clear();
    const TStopSnapshot stop = Press(Qt::Key_F9);
    // The run does not end silently: it stands at the breakpoint and the
    // server's reason is shown.
    EXPECT_NE(State(), TSessionState::Finished);
    EXPECT_EQ(orderLines.ExecutionLine(), call);
    ASSERT_EQ(FAnswers->Count(), 1) << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_TRUE(FAnswers->Texts()[0].contains(QStringLiteral("NO_SUCH_NAME")))
        << FAnswers->Texts()[0].toStdString();
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
    EXPECT_TRUE(stop.Failed);
}

// The history offers earlier entries and takes none unasked: a typed name
// that begins an earlier expression is evaluated, or given as a new value,
// as typed; an entry is taken when picked from the list.
TEST_F(InspectViewsTest, WhatIsTypedIsWhatIsEvaluatedAndModified)
{
    StartOrderLines();
    TfrmDebugEvaluate* evaluate = OpenEvaluate();
    ASSERT_NE(evaluate, nullptr);
    THistoryComboBox& expression = *evaluate->edExpression;

    Enter(expression, QStringLiteral("ORDER_ID + 1"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("2"));
    // Typing offers the earlier entry; the text stays as typed.
    TypeOver(expression, QStringLiteral("ORDER_ID"));
    QCompleter& offered = *expression.completer();
    ASSERT_NE(offered.popup(), nullptr) << "earlier entries are not offered in a list";
    EXPECT_TRUE(offered.popup()->isVisible()) << "the earlier entry is not offered";
    EXPECT_EQ(offered.currentCompletion(), QStringLiteral("ORDER_ID + 1"));
    EXPECT_EQ(expression.lineEdit()->text(), QStringLiteral("ORDER_ID"));
    PressKey(expression, Qt::Key_Return);
    EXPECT_FALSE(offered.popup()->isVisible());
    EXPECT_EQ(expression.Text(), QStringLiteral("ORDER_ID"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("1"));
    EXPECT_TRUE(evaluate->ModifyButton->isEnabled()) << "the variable was not evaluated";
    EXPECT_EQ(expression.History().mid(0, 2), QStringList({"ORDER_ID", "ORDER_ID + 1"}));
    Shot(*evaluate, QStringLiteral("inspect-evaluate-as-typed"));

    // A different case is a different text: 'hammer' is not 'HAMMER'.
    Enter(expression, QStringLiteral("'HAMMER'"));
    Enter(expression, QStringLiteral("'hammer'"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("'hammer'"));

    // Picked from the list with Down, the earlier entry is taken.
    TypeOver(expression, QStringLiteral("ORDER_ID +"));
    ASSERT_TRUE(offered.popup()->isVisible());
    PressKey(expression, Qt::Key_Down);
    PressKey(expression, Qt::Key_Return);
    EXPECT_EQ(expression.Text(), QStringLiteral("ORDER_ID + 1"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("2"));

    // The new value as typed, though an earlier value begins with it.
    Enter(expression, QStringLiteral("ORDER_ID"));
    Enter(*evaluate->edNewValue, QStringLiteral("3 + 4"));
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("7"));
    Enter(*evaluate->edNewValue, QStringLiteral("3"));
    EXPECT_EQ(Variable(QStringLiteral("ORDER_ID")).value(0), QStringLiteral("3"));
    EXPECT_EQ(evaluate->ResultLine->toPlainText(), QStringLiteral("3"));
    evaluate->close();
}

// Watch Properties, asked for from the stay-on-top Evaluate/Modify, opens
// over it, and the expression box has the focus again afterwards.
TEST_F(InspectViewsTest, AddWatchFromEvaluateOpensOverItAndGivesTheFocusBack)
{
    StartOrderLines();
    TfrmMain& window = *FWindow;
    TfrmDebugEvaluate* evaluate = OpenEvaluate();
    ASSERT_NE(evaluate, nullptr);
    Enter(*evaluate->edExpression, QStringLiteral("ORDER_ID * 100"));
    ASSERT_TRUE(evaluate->btnAddWatch->isEnabled());

    QWidget* parent = nullptr;
    QString shown;
    const auto added =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [&](TfrmDebugWatchProperties& dialog) {
            parent = dialog.parentWidget();
            shown = dialog.edExpression->Text();
            Shot(dialog, QStringLiteral("inspect-watch-properties-from-evaluate"));
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    // Alt+A, as the button's caption says.
    QTest::keyClick(evaluate, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *added; })) << "no Watch Properties";
    ProcessEvents();
    EXPECT_EQ(parent, evaluate) << "Watch Properties opens behind the Evaluate window";
    EXPECT_EQ(shown, QStringLiteral("ORDER_ID * 100"));
    EXPECT_EQ(QApplication::activeWindow(), evaluate);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == evaluate->edExpression || focused == evaluate->edExpression->lineEdit())
        << (focused ? focused->metaObject()->className() : "nothing has the focus");
    EXPECT_EQ(evaluate->edExpression->lineEdit()->selectedText(), QStringLiteral("ORDER_ID * 100"));
    EXPECT_EQ(window.DebugViews().Watches->Model().index(0, 0).data().toString(),
              QStringLiteral("ORDER_ID * 100: 100"));
    evaluate->close();
}

// Breakpoint Properties is worked with keys alone: it opens on the pass
// count, Tab goes through the fields in the order they are shown, each
// caption's letter reaches its field, and Enter on OK stores what was typed.
TEST_F(InspectViewsTest, BreakpointPropertiesIsWorkedWithKeys)
{
    StartOrderLines();
    TfrmDebugBreakpointsFrame& view = *FWindow->DebugViews().Breakpoints;
    F& orderLines = *Active();
    ClickGutter(orderLines, LineOf(orderLines, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE")));

    QStringList focusPath;
    const auto edited = WhenModal<TfrmDebugBreakpointProperties>(
        *FContext, [&](TfrmDebugBreakpointProperties& dialog) {
            QApplication::setActiveWindow(&dialog);
            const auto focused = [&dialog] {
                for (QWidget* field : std::initializer_list<QWidget*>{
                         dialog.edProcedure, dialog.edLine, dialog.edPasscount, dialog.edCondition,
                         dialog.cbEnabled, dialog.btnsOkCancel->button(QDialogButtonBox::Ok)})
                    if (field->hasFocus())
                        return field->objectName().isEmpty() ? QStringLiteral("OK")
                                                             : field->objectName();
                return QStringLiteral("?");
            };
            focusPath << focused();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusPath << focused();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusPath << focused();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusPath << focused();
            // Alt+O: the condition.
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
            focusPath << focused();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("QTY = 40"));
            Shot(dialog, QStringLiteral("inspect-breakpoint-properties-keys"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    view.PreparePopup(0);
    view.Popup().Open->trigger();
    ASSERT_TRUE(*edited);
    EXPECT_EQ(focusPath,
              QStringList({"edPasscount", "edCondition", "cbEnabled", "OK", "edCondition"}));
    EXPECT_EQ(view.Model().index(0, TBreakpointsModel::ConditionColumn).data().toString(),
              QStringLiteral("QTY = 40"));
    EXPECT_EQ(view.Model().index(0, TBreakpointsModel::PassesColumn).data().toString(),
              QStringLiteral("0 of 3"));
}

// A server far away: while Evaluate/Modify waits for its answer the window
// goes on (a timer ticks, the window paints, the status bar says what it
// waits for), the moves wait for the answer, the answer shows when it comes,
// and Evaluate/Modify closed meanwhile closes after it.
TEST_F(InspectViewsTest, TheWindowGoesOnWhileAFarServerEvaluates)
{
    FbTest::TScratchDatabase far(FbTest::TAccess::Tcp);
    FbTest::Execute(*far.Connect(), {ExtraRoutines.at(0)});
    TTcpRelay relay(FbTest::Port());
    std::unique_ptr<TDBRegistration> registration = FRegistrations->NewRegistration();
    registration->SetAlias(QStringLiteral("Demo"));
    registration->Properties().SetHostName(
        QStringLiteral("%1/%2").arg(FbTest::Host()).arg(relay.Port()));
    registration->Properties().SetProtocol(2);
    registration->Properties().SetDatabase(far.Path());
    registration->Properties().SetUserName(FbTest::User());
    registration->Properties().SetPromptForPassword(true);
    FRegistrations->Add(std::move(registration));
    const QString password = FbTest::Password();
    const auto loggedIn = WhenModal<TfrmLogin>(*FContext, [password](TfrmLogin& login) {
        login.edPassword->clear();
        QTest::keyClicks(login.edPassword, password);
        login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
    });
    TfrmMain& window = OpenConnectedDemo();
    ASSERT_TRUE(*loggedIn);
    window.resize(1200, 800);
    DebugProcedure(QStringLiteral("SPIN"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("6"));
    });
    ASSERT_EQ(State(), TSessionState::Paused);
    TfrmDebugEvaluate* evaluate = OpenEvaluate();
    ASSERT_NE(evaluate, nullptr);

    const TPosition before = window.Session().Position();
    relay.SetDelay(80);
    int ticks = 0;
    bool waited = false;
    QString status;
    bool stepEnabled = true;
    QString refusal;
    bool openWhileWaiting = false;
    QString shown;
    QObject::connect(evaluate->ResultLine, &QPlainTextEdit::textChanged,
                     [&] { shown = evaluate->ResultLine->toPlainText(); });
    const QPointer<TfrmDebugEvaluate> alive(evaluate);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (waited || !window.Session().IsWaitingForServer())
            return;
        waited = true;
        // The window paints meanwhile and says what it waits for; the moves
        // wait for the answer, and one asked for anyway is refused.
        window.repaint();
        Shot(window, QStringLiteral("inspect-evaluate-far-server-waiting"));
        status = window.statusBar()->currentMessage();
        stepEnabled = window.Action(TActionId::aDebugStepOver)->isEnabled();
        refusal = window.Session().IsWaitingForServer()
                      ? [&] {
                            try {
                                window.Session().StepOver();
                            } catch (const ESessionError& error) {
                                return error.Message();
                            }
                            return QString();
                        }()
                      : QString();
        // Closing waits for the answer: the window's handler is still on
        // the way.
        evaluate->close();
        openWhileWaiting = evaluate->isVisible();
    });
    timer.start(10);
    Enter(*evaluate->edExpression, QStringLiteral("(select N * 7 from RDB$DATABASE)"));
    timer.stop();
    relay.SetDelay(0);
    EXPECT_TRUE(waited) << "the evaluation did not wait on the worker";
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(shown, QStringLiteral("42"));
    EXPECT_TRUE(openWhileWaiting);
    // Then it closes, as asked.
    for (int turn = 0; turn < 100 && alive && alive->isVisible(); ++turn)
        ProcessEvents();
    EXPECT_TRUE(!alive || !alive->isVisible());
    EXPECT_EQ(status, QStringLiteral("Waiting for the server..."));
    EXPECT_FALSE(stepEnabled);
    EXPECT_TRUE(refusal.contains(QStringLiteral("waiting for the server")))
        << refusal.toStdString();
    EXPECT_TRUE(window.Action(TActionId::aDebugStepOver)->isEnabled());
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    // Still where it was: the step did not happen.
    EXPECT_EQ(State(), TSessionState::Paused);
    EXPECT_EQ(window.Session().Position().Line, before.Line);
}
