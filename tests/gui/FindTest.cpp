// Searching a routine's source in the window: "Find Text" with its options,
// Find Next, "Search All" and the quick-find bar (whose Shift+F must not
// take a capital F typed anywhere else); "Add Variable" on the source's
// popup, the mouse over the special variables, and what is refused while a
// run goes on.

#include "DebugFlowFixture.h"

#include "gui/DebugBreakpointProperties.h"
#include "gui/DebugBreakpointsFrame.h"
#include "gui/DebugEvaluate.h"
#include "gui/DebugViewsFeed.h"
#include "gui/DebugWatchProperties.h"
#include "gui/DebugWatchesFrame.h"
#include "gui/HistoryComboBox.h"
#include "gui/TextFindDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

const QString SessionRefused =
    QStringLiteral("The debugger is running; wait for it to stop or pause it.");

// A division by zero caught by WHEN ANY, then an update: SQLCODE, GDSCODE
// and ROW_COUNT all have values.
const QString CatchZero = QStringLiteral("create procedure CATCH_ZERO returns (R integer) as\n"
                                         "begin\n"
                                         "  R = 0;\n"
                                         "  begin\n"
                                         "    R = 1 / R;\n"
                                         "    when any do\n"
                                         "      R = -1;\n"
                                         "  end\n"
                                         "  update PRODUCT set NAME = NAME where ID <= 2;\n"
                                         "  R = ROW_COUNT;\n"
                                         "end");

class FindTest : public DebugFlowTest
{
protected:
    F& StartOrderLines()
    {
        ConnectDemo({CatchZero});
        FWindow->resize(1400, 900);
        DebugProcedure(QStringLiteral("ORDER_LINES"), [](TfrmEditProcedureParamValues& dialog) {
            Type(dialog, 0, QStringLiteral("1"));
        });
        EXPECT_EQ(State(), TSessionState::Paused);
        return *Active();
    }

    // Where the editor's selection is: its line and column, and its text.
    static std::tuple<int, int, QString> Selection(F& frame)
    {
        int line = 0;
        int column = 0;
        int lineTo = 0;
        int columnTo = 0;
        frame.memProcedure->getSelection(&line, &column, &lineTo, &columnTo);
        return {line, column, frame.memProcedure->selectedText()};
    }

    // Ctrl+F in the focused editor; act sets the dialog and closes it.
    std::shared_ptr<bool> Find(std::function<void(TfrmTextFindDialog&)> act)
    {
        auto acted = WhenModal<TfrmTextFindDialog>(*FContext, std::move(act));
        Key(Qt::Key_F, Qt::ControlModifier);
        ProcessEvents();
        return acted;
    }

    // The column where the n-th (0-based) occurrence of text stands in line.
    static int ColumnOf(F& frame, int line, const QString& text, int n)
    {
        const QString lineText = frame.memProcedure->text(line);
        int column = -1;
        for (int i = 0; i <= n; ++i)
            column = lineText.indexOf(text, column + 1, Qt::CaseInsensitive);
        return column;
    }
};

} // namespace

TEST_F(FindTest, FindTextSearchesWithItsOptionsAndFindNextGoesOn)
{
    F& frame = StartOrderLines();
    TfrmMain& window = *FWindow;

    // Find and Find Next belong to a focused source editor.
    Activate();
    Named<QTreeView>(window, "treeDatabases")->setFocus();
    ProcessEvents();
    EXPECT_FALSE(Enabled(TActionId::aSearchFind));
    EXPECT_FALSE(Enabled(TActionId::aSearchFindNext));
    PutCaret(frame, 0);
    ProcessEvents();
    EXPECT_TRUE(Enabled(TActionId::aSearchFind));
    EXPECT_TRUE(Enabled(TActionId::aSearchFindNext));

    struct Case
    {
        const char* caretAt; // the caret starts on this line, at column 2
        const char* text;
        TTextFindOptions options;
        const char* foundOn; // the line of the match; empty: not found
        const char* selected;
        int occurrence; // of selected on that line
    };
    const char* forSelect = "FOR SELECT";
    const char* suspend = "SUSPEND;";
    const char* running = "RUNNING_TOTAL = RUNNING_TOTAL + AMOUNT;";
    const std::vector<Case> cases = {
        {forSelect, "running_total", {}, running, "RUNNING_TOTAL", 0},
        {forSelect, "running_total", {.CaseSensitive = true}, "", "", 0},
        {forSelect, "ORDER", {}, "FROM ORDER_LINE", "ORDER", 0},
        {forSelect, "ORDER", {.WholeWords = true}, "ORDER BY P.ID", "ORDER", 0},
        {forSelect,
         ":[A-Z]+_ID\\b",
         {.RegularExpressions = true},
         "WHERE L.ORDER_ID",
         ":ORDER_ID",
         0},
        {forSelect, ":[A-Z]+_ID\\b", {}, "", "", 0},
        {suspend, "RUNNING_TOTAL", {.Backward = true}, running, "RUNNING_TOTAL", 1},
        {suspend, "RUNNING_TOTAL", {.EntireScope = true}, "RUNNING_TOTAL", "RUNNING_TOTAL", 0},
    };
    bool shot = false;
    for (const Case& step : cases) {
        SCOPED_TRACE(std::string(step.text) + " from " + step.caretAt);
        PutCaret(frame, LineOf(frame, QString::fromLatin1(step.caretAt)));
        const auto before = Selection(frame);
        FAnswers->Clear();
        const auto acted = Find([&](TfrmTextFindDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find Text"));
            dialog.SetText(QString::fromLatin1(step.text));
            TTextFindOptions options = step.options;
            dialog.SetOptions(options);
            if (!shot) {
                shot = true;
                dialog.cbRegularExpressions->setChecked(true);
                Shot(dialog, QStringLiteral("find-text-dialog"));
                dialog.cbRegularExpressions->setChecked(step.options.RegularExpressions);
            }
            dialog.btnOK->click();
        });
        ASSERT_TRUE(*acted);
        if (*step.foundOn == 0) {
            EXPECT_EQ(FAnswers->Texts(),
                      QStringList({QStringLiteral("Search string '%1' not found.")
                                       .arg(QString::fromLatin1(step.text))}));
            EXPECT_EQ(Selection(frame), before);
            continue;
        }
        EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();
        const int line = LineOf(frame, QString::fromLatin1(step.foundOn));
        const QString selected = QString::fromLatin1(step.selected);
        EXPECT_EQ(
            Selection(frame),
            std::make_tuple(line, ColumnOf(frame, line, selected, step.occurrence), selected));
    }

    // F3 searches again from the match, in the last direction; past the
    // last one it says so and the selection stays.
    PutCaret(frame, LineOf(frame, QStringLiteral("FOR SELECT")));
    const auto forward = Find([](TfrmTextFindDialog& dialog) {
        dialog.SetText(QStringLiteral("running_total"));
        dialog.SetOptions({});
        dialog.btnOK->click();
    });
    ASSERT_TRUE(*forward);
    const int line = LineOf(frame, QString::fromLatin1(running));
    EXPECT_EQ(std::get<1>(Selection(frame)), ColumnOf(frame, line, "RUNNING_TOTAL", 0));
    FAnswers->Clear();
    Key(Qt::Key_F3);
    EXPECT_EQ(Selection(frame), std::make_tuple(line, ColumnOf(frame, line, "RUNNING_TOTAL", 1),
                                                QStringLiteral("RUNNING_TOTAL")));
    Key(Qt::Key_F3);
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Search string 'running_total' not found."}));
    EXPECT_EQ(std::get<1>(Selection(frame)), ColumnOf(frame, line, "RUNNING_TOTAL", 1));

    // The texts looked for are the history, latest first, without repeats,
    // kept with the other histories.
    TfrmTextFindDialog dialog;
    EXPECT_EQ(dialog.cbText->History().mid(0, 4),
              QStringList({"running_total", "RUNNING_TOTAL", ":[A-Z]+_ID\\b", "ORDER"}));
    EXPECT_TRUE(ReadFile(DataFolder() + QStringLiteral("/MiscSettings.ini"))
                    .contains(QStringLiteral("Search.FindText")));
}

TEST_F(FindTest, ABlankTextIsRefusedAndSearchAllSelectsEveryOccurrence)
{
    F& frame = StartOrderLines();
    const int forSelect = LineOf(frame, QStringLiteral("FOR SELECT"));
    PutCaret(frame, forSelect);
    // The dialog starts with the word at the caret.
    frame.memProcedure->setCursorPosition(forSelect, 3);
    FAnswers->Clear();
    QStringList states;
    const auto acted = Find([&](TfrmTextFindDialog& dialog) {
        EXPECT_EQ(dialog.Text(), QStringLiteral("FOR"));
        EXPECT_TRUE(dialog.rbGlobal->isChecked());
        for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("qty")}) {
            dialog.cbText->setEditText(text);
            states << QStringLiteral("%1:%2")
                          .arg(dialog.btnOK->isEnabled())
                          .arg(dialog.btnSearchAll->isEnabled());
        }
        // Spaces only: OK says it cannot search for that, the dialog stays.
        dialog.cbText->setEditText(QStringLiteral("   "));
        dialog.btnOK->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.cbText->setEditText(QStringLiteral("qty"));
        dialog.btnSearchAll->click();
    });
    ASSERT_TRUE(*acted);
    EXPECT_EQ(states, QStringList({"0:0", "1:1", "1:1"}));
    EXPECT_EQ(FAnswers->Texts(), QStringList({"The search string can not be blank."}));

    // Every QTY of the text is selected, in order.
    const QString text = frame.memProcedure->text();
    const auto selections = TEditorFind::Selections(*frame.memProcedure);
    EXPECT_EQ(static_cast<int>(selections.size()),
              text.count(QStringLiteral("qty"), Qt::CaseInsensitive));
    for (const auto& [start, end] : selections)
        EXPECT_EQ(frame.memProcedure->text(start, end).toUpper(), QStringLiteral("QTY"));
    Shot(*FWindow, QStringLiteral("find-search-all"));

    // A selection becomes the text and the scope, searched from its start.
    const int where = LineOf(frame, QStringLiteral("WHERE L.ORDER_ID"));
    frame.memProcedure->setSelection(where, 0, where + 1, 0);
    frame.memProcedure->setFocus();
    const auto scoped = Find([&](TfrmTextFindDialog& dialog) {
        EXPECT_TRUE(dialog.rbSelectedText->isChecked());
        EXPECT_TRUE(dialog.rbEntireScope->isChecked());
        dialog.SetText(QStringLiteral("ORDER_ID"));
        dialog.btnOK->click();
    });
    ASSERT_TRUE(*scoped);
    EXPECT_EQ(Selection(frame), std::make_tuple(where, ColumnOf(frame, where, "ORDER_ID", 0),
                                                QStringLiteral("ORDER_ID")));
    // Find Next stays within the selection searched.
    Key(Qt::Key_F3);
    EXPECT_EQ(Selection(frame), std::make_tuple(where, ColumnOf(frame, where, "ORDER_ID", 1),
                                                QStringLiteral("ORDER_ID")));
    FAnswers->Clear();
    Key(Qt::Key_F3);
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Search string 'ORDER_ID' not found."}));
}

TEST_F(FindTest, TheQuickFindBarSearchesAsYouTypeAndShiftFIsOnlyItsOwnInTheSource)
{
    F& frame = StartOrderLines();
    TfrmMain& window = *FWindow;
    TQuickFindBar& bar = *Named<TQuickFindBar>(window, "pnlFindText");
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.btnFindClose->toolTip(), QStringLiteral("Close Find Text Bar"));

    // Shift+F in the source opens the bar with the focus in its box.
    const int forSelect = LineOf(frame, QStringLiteral("FOR SELECT"));
    PutCaret(frame, forSelect);
    Key(Qt::Key_F, Qt::ShiftModifier);
    ProcessEvents();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar.edFindText);

    // Typing searches from the caret, the match growing with the text.
    QTest::keyClicks(bar.edFindText, QStringLiteral("q"));
    EXPECT_EQ(Selection(frame),
              std::make_tuple(forSelect, ColumnOf(frame, forSelect, "Q", 0), QStringLiteral("Q")));
    QTest::keyClicks(bar.edFindText, QStringLiteral("ty"));
    const auto first = Selection(frame);
    EXPECT_EQ(first, std::make_tuple(forSelect, ColumnOf(frame, forSelect, "QTY", 0),
                                     QStringLiteral("QTY")));
    Shot(window, QStringLiteral("find-quick-find-bar"));
    bar.btnFindNext->click();
    const auto second = Selection(frame);
    EXPECT_EQ(std::get<2>(second), QStringLiteral("QTY"));
    EXPECT_GT(std::get<0>(second), forSelect);
    bar.btnFindPrevious->click();
    EXPECT_EQ(Selection(frame), first);

    // Blank, nothing happens. A missing text colours the box while typing
    // (a message box would take the next key); Next says it is missing.
    FAnswers->Clear();
    bar.edFindText->clear();
    QTest::keyClicks(bar.edFindText, QStringLiteral("   "));
    bar.btnFindNext->click();
    EXPECT_EQ(Selection(frame), first);
    EXPECT_EQ(FAnswers->Count(), 0);
    EXPECT_TRUE(bar.Found());
    bar.edFindText->clear();
    QTest::keyClicks(bar.edFindText, QStringLiteral("zzz"));
    EXPECT_EQ(FAnswers->Count(), 0);
    EXPECT_FALSE(bar.Found());
    EXPECT_EQ(bar.edFindText->text(), QStringLiteral("zzz"));
    Shot(window, QStringLiteral("find-quick-find-not-found"));
    bar.btnFindNext->click();
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Search string 'zzz' not found."}));
    EXPECT_EQ(Selection(frame), first);
    QTest::keyClick(bar.edFindText, Qt::Key_Backspace);
    QTest::keyClick(bar.edFindText, Qt::Key_Backspace);
    QTest::keyClick(bar.edFindText, Qt::Key_Backspace);
    QTest::keyClicks(bar.edFindText, QStringLiteral("amount"));
    EXPECT_TRUE(bar.Found());
    EXPECT_EQ(std::get<2>(Selection(frame)), QStringLiteral("AMOUNT"));

    QTest::mouseClick(bar.btnFindClose, Qt::LeftButton);
    EXPECT_FALSE(bar.isVisible());

    // A capital F typed anywhere else is a letter: in the Evaluate window,
    // in a watch's expression, in the bar's own box.
    TfrmDebugEvaluate* evaluate = window.findChild<TDebugViewsFeed*>()->OpenEvaluate(QString());
    ASSERT_NE(evaluate, nullptr);
    evaluate->edExpression->setFocus();
    QTest::keyClicks(evaluate->edExpression->lineEdit(), QStringLiteral("xF"));
    EXPECT_EQ(evaluate->edExpression->currentText(), QStringLiteral("xF"));
    evaluate->close();
    QString typed;
    const auto watched =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [&](TfrmDebugWatchProperties& dialog) {
            dialog.edExpression->setFocus();
            QTest::keyClick(dialog.edExpression->lineEdit(), 'F', Qt::ShiftModifier);
            typed = dialog.edExpression->currentText();
            dialog.reject();
        });
    frame.memProcedure->setFocus();
    frame.memProcedure->setCursorPosition(forSelect, 0);
    window.Action(TActionId::aDebugAddWatch)->trigger();
    ASSERT_TRUE(*watched);
    EXPECT_EQ(typed, QStringLiteral("F"));
    EXPECT_FALSE(bar.isVisible());
    Key(Qt::Key_F, Qt::ShiftModifier);
    ProcessEvents();
    ASSERT_TRUE(bar.isVisible());
    bar.edFindText->clear();
    QTest::keyClick(bar.edFindText, 'F', Qt::ShiftModifier);
    EXPECT_EQ(bar.edFindText->text(), QStringLiteral("F"));
}

TEST_F(FindTest, AddVariableNamesItByTheSelectionAndRefusesADuplicate)
{
    F& frame = StartOrderLines();
    const int from = LineOf(frame, QStringLiteral("FROM ORDER_LINE"));
    const int column = ColumnOf(frame, from, "ORDER_LINE", 0);
    // The popup offers it only with a selection.
    frame.memProcedure->setCursorPosition(from, column);
    emit frame.memProcedure->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(frame.aAddVariable->isEnabled());
    frame.pmEditor->hide();

    FAnswers->Clear();
    // The selection with a space on either side: the name is trimmed. The
    // server cannot evaluate a table's name, so the variable starts NULL,
    // without a declared type, in the view at once.
    frame.memProcedure->setSelection(from, column - 1, from, column + 11);
    emit frame.memProcedure->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(frame.aAddVariable->isEnabled());
    frame.aAddVariable->trigger();
    frame.pmEditor->hide();
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_EQ(Variable(QStringLiteral("ORDER_LINE")),
              QStringList({Variable(QStringLiteral("AMOUNT")).value(0), QString()}));
    Shot(*FWindow, QStringLiteral("inspect-add-variable"));

    // A step keeps it; a name the routine has is refused.
    Press(Qt::Key_F8);
    EXPECT_EQ(Variable(QStringLiteral("ORDER_LINE")).size(), 2);
    for (const QString& name : {QStringLiteral("ORDER_LINE"), QStringLiteral("QTY")}) {
        const int line = LineOf(frame, QStringLiteral("RETURNING_VALUES :AMOUNT"));
        const QString lineText = frame.memProcedure->text(name == "QTY" ? line : from);
        const int at = lineText.indexOf(name);
        frame.memProcedure->setSelection(name == "QTY" ? line : from, at,
                                         name == "QTY" ? line : from, at + name.size());
        FAnswers->Clear();
        frame.aAddVariable->trigger();
        EXPECT_EQ(FAnswers->Texts(),
                  QStringList({QStringLiteral("Variable with name \"%1\" already exists in "
                                              "this routine.")
                                   .arg(name)}));
    }
}

TEST_F(FindTest, TheMouseOverASpecialVariableShowsItsValue)
{
    ConnectDemo({CatchZero});
    DebugProcedure(QStringLiteral("CATCH_ZERO"));
    F& frame = *Active();
    PutCaret(frame, LineOf(frame, QStringLiteral("R = ROW_COUNT;")));
    EXPECT_EQ(Press(Qt::Key_F4).Reason, TStopReason::Line);
    const int rows = Count(QStringLiteral("select count(*) from PRODUCT where ID <= 2"));
    ASSERT_GT(rows, 0);

    // As written, then in upper case; shown as written.
    const std::vector<std::pair<QString, QString>> cases = {
        {"SQLCODE", "SQLCODE = -802"},
        {"sqlcode", "sqlcode = -802"},
        {"GDSCODE", "GDSCODE = 335544321"},
        {"ROW_COUNT", QStringLiteral("ROW_COUNT = %1").arg(rows)},
        {"R", "R = -1"},
        {"NOTHING", ""},
    };
    for (const auto& [word, hint] : cases)
        EXPECT_EQ(frame.HoverHint(word), hint) << word.toStdString();
}

TEST_F(FindTest, WhileARunGoesOnBreakpointsAndWatchesChangeAndTheRestIsRefused)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("SPIN"),
                   [](TfrmEditProcedureParamValues& dialog) { Type(dialog, 0, "100000000"); });
    F& spin = *Active();
    const int body = LineOf(spin, QStringLiteral("I = I + 1;"));
    // A disabled breakpoint in the loop, a watch, and the Evaluate window
    // on a variable.
    ClickGutter(spin, body);
    TfrmDebugBreakpointsFrame& breakpoints = *window.DebugViews().Breakpoints;
    breakpoints.PreparePopup(0);
    breakpoints.Popup().Enabled->trigger();
    const auto watched =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [](TfrmDebugWatchProperties& dialog) {
            dialog.edExpression->setEditText(QStringLiteral("I * 2"));
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    spin.memProcedure->setFocus();
    window.Action(TActionId::aDebugAddWatch)->trigger();
    ASSERT_TRUE(*watched);
    TfrmDebugEvaluate& evaluate = *window.findChild<TDebugViewsFeed*>()->OpenEvaluate("I");
    ASSERT_TRUE(evaluate.ModifyButton->isEnabled());
    ASSERT_EQ(window.Session().Breakpoints().size(), 1U);
    ASSERT_FALSE(window.Session().Breakpoints()[0].Enabled);
    ASSERT_EQ(window.Session().Watches().size(), 1U);

    Activate();
    spin.memProcedure->setFocus();
    Key(Qt::Key_F9);
    ASSERT_EQ(State(), TSessionState::Running);
    ProcessEvents();
    // Disabled: the Evaluate window's buttons, Evaluate, Add Variable.
    for (QPushButton* button : {evaluate.EvalButton, evaluate.ModifyButton, evaluate.btnAddWatch})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(Enabled(TActionId::aDebugEvaluate));
    spin.memProcedure->setSelection(body, 2, body, 3);
    emit spin.memProcedure->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(spin.aAddVariable->isEnabled());
    spin.pmEditor->hide();
    // Refused: whatever reaches the session some other way.
    try {
        window.Session().AddVariable(QStringLiteral("SPIN"), QStringLiteral("X"));
        ADD_FAILURE() << "added while running";
    } catch (const ESessionError& error) {
        EXPECT_EQ(error.Failure(), TSessionFailure::Refused);
        EXPECT_EQ(error.Message(), SessionRefused);
    }

    // The watch is edited and the breakpoint enabled from their views while
    // the loop runs: nothing is refused, and the run stops at the
    // breakpoint with the watch's new expression evaluated there.
    FAnswers->Clear();
    EXPECT_TRUE(Enabled(TActionId::aDebugAddWatch));
    const auto edited =
        WhenModal<TfrmDebugWatchProperties>(*FContext, [](TfrmDebugWatchProperties& dialog) {
            dialog.edExpression->setEditText(QStringLiteral("I * 3"));
            dialog.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    TfrmDebugWatchesFrame& watches = *window.DebugViews().Watches;
    watches.PreparePopup(0);
    watches.Popup().Open->trigger();
    ASSERT_TRUE(*edited);
    breakpoints.PreparePopup(0);
    breakpoints.Popup().Enabled->trigger();
    EXPECT_TRUE(window.Session().Breakpoints()[0].Enabled);
    const TStopSnapshot stop = Wait();
    EXPECT_EQ(FAnswers->Texts(), QStringList()) << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(stop.Position.Line, body);
    EXPECT_EQ(spin.ExecutionLine(), body);
    const long long i = Variable(QStringLiteral("I")).value(0).toLongLong();
    ASSERT_EQ(window.Session().Watches().size(), 1U);
    EXPECT_EQ(window.Session().Watches()[0].Value, QString::number(i * 3));
    EXPECT_EQ(window.DebugViews().Watches->Model().rowCount(), 1);
    EXPECT_EQ(window.DebugViews().Variables->Model().rowCount(), 2); // N and I, no third
    Shot(window, QStringLiteral("breakpoint-enabled-while-running"));
    for (QPushButton* button : {evaluate.EvalButton, evaluate.ModifyButton})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}
