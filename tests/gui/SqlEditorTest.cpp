// The SQL editor as the user works it: in the debug transaction, beside the
// debugged routine (what the routine did is seen there and nowhere else
// until committed; statements run on the session's worker and hold the
// debugger while they run), and in row-pick mode from "Debug Trigger
// Details".

#include "DebugFlowFixture.h"

#include "gui/DebugStartTrigger.h"
#include "gui/EditSQLSimple.h"
#include "gui/MainActions.h"

#include "app/DataFolder.h"
#include <QAction>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QSplitter>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

namespace {

using E = TfrmEditSQLSimple;

// ADD_LINE adds this line: order 2, product 1, ten pieces.
const QString OrderTwoLines = QStringLiteral("select count(*) from ORDER_LINE where ORDER_ID = 2");

class SqlEditorTest : public DebugFlowTest
{
protected:
    // ADD_LINE debugged up to its end, its line not committed.
    void RunAddLine()
    {
        DebugProcedure(QStringLiteral("ADD_LINE"), [](TfrmEditProcedureParamValues& dialog) {
            Type(dialog, 0, QStringLiteral("2"));
            Type(dialog, 1, QStringLiteral("1"));
            Type(dialog, 2, QStringLiteral("10"));
        });
        Press(Qt::Key_F9);
        ASSERT_EQ(State(), TSessionState::Finished);
    }

    E& OpenEditor()
    {
        FWindow->Action(TActionId::aSQLEditor)->trigger();
        E* editor = FWindow->Flow().SqlEditor();
        EXPECT_NE(editor, nullptr);
        ActivateEditor(*editor);
        return *editor;
    }

    // The editor beside a finished ADD_LINE, its text count lines "-- line
    // N", N from 1.
    E& EditorWithCommentLines(int count)
    {
        ConnectDemo();
        RunAddLine();
        E& editor = OpenEditor();
        QStringList lines;
        for (int line = 1; line <= count; ++line)
            lines << QStringLiteral("-- line %1").arg(line);
        editor.memSingle->setText(lines.join(u'\n'));
        return editor;
    }

    static void ActivateEditor(E& editor)
    {
        editor.activateWindow();
        QApplication::setActiveWindow(&editor);
        editor.memSingle->setFocus();
    }

    // A key pressed in the SQL text, as the user presses it.
    static void PressIn(E& editor, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ActivateEditor(editor);
        QTest::keyClick(editor.memSingle, static_cast<Qt::Key>(key), modifiers);
    }

    // Types sql, presses F9 and waits for the statement to end.
    void RunSql(E& editor, const QString& sql)
    {
        editor.memSingle->setText(sql);
        PressIn(editor, Qt::Key_F9);
        FWindow->Session().WaitForSql();
        ProcessEvents();
    }

    static QStringList GridRow(const E& editor, int row)
    {
        QStringList cells;
        for (int column = 0; column < editor.grdData->columnCount(); ++column)
            cells << editor.grdData->item(row, column)->text();
        return cells;
    }

    static QStringList HistoryTexts(const E& editor)
    {
        QStringList texts;
        for (int item = 0; item < editor.lvHistory->topLevelItemCount(); ++item)
            texts << editor.lvHistory->topLevelItem(item)->text(1);
        return texts;
    }
};

// What the routine did is in the debug transaction: the editor sees its
// line, a second connection does not. A statement the server refuses shows
// its error in red. The same text run twice is one history entry.
TEST_F(SqlEditorTest, TheEditorSeesTheRoutinesUncommittedRowAndShowsErrorsInRed)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("SQL Editor: Demo (")))
        << editor.windowTitle().toStdString();
    EXPECT_FALSE(editor.isModal());

    const QString line =
        QStringLiteral("select ORDER_ID, PRODUCT_ID, QTY from ORDER_LINE where ORDER_ID = 2");
    RunSql(editor, line);
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    ASSERT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(GridRow(editor, 0), QStringList({"2", "1", "10"}));
    EXPECT_EQ(Count(OrderTwoLines), 0) << "a second connection sees uncommitted work";
    EXPECT_TRUE(editor.lblMessage->text().contains(QStringLiteral("rows fetched: 1")))
        << editor.lblMessage->text().toStdString();
    EXPECT_TRUE(editor.MessagesText().contains(QStringLiteral("PLAN")))
        << editor.MessagesText().toStdString();
    // The grid shows; it does not edit: no cell editor, no insert, delete,
    // refresh or "Set to NULL".
    EXPECT_EQ(editor.grdData->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (const char* name : {"aDatasetInsert", "aDatasetDelete", "aDatasetRefresh"})
        EXPECT_EQ(editor.findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(editor.aDatasetNext->isEnabled());
    Shot(editor, QStringLiteral("sql-editor-result"));

    // Again the same text, with Ctrl+E: still one entry.
    editor.grdData->clear();
    editor.grdData->setRowCount(0);
    PressIn(editor, Qt::Key_E, Qt::ControlModifier);
    FWindow->Session().WaitForSql();
    EXPECT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(HistoryTexts(editor), QStringList({line}));

    RunSql(editor, QStringLiteral("selec * from ORDER_LINE"));
    EXPECT_TRUE(editor.LastResult().Failed);
    EXPECT_TRUE(editor.MessagesText().contains(QStringLiteral("Token unknown")))
        << editor.MessagesText().toStdString();
    editor.memMessages->moveCursor(QTextCursor::Start);
    EXPECT_EQ(editor.memMessages->textColor(), QColor(Qt::red));
    EXPECT_EQ(editor.pcResult->currentWidget(), editor.tsResult);
    EXPECT_EQ(editor.grdData->rowCount(), 0);
    Shot(editor, QStringLiteral("sql-editor-error"));

    // Without duplicates the history lists each text once.
    RunSql(editor, line);
    EXPECT_EQ(HistoryTexts(editor).size(), 3);
    editor.cbNoDuplicates->setChecked(true);
    EXPECT_EQ(HistoryTexts(editor), QStringList({line, QStringLiteral("selec * from ORDER_LINE")}));
    // A double-click copies an entry into the editor.
    editor.memSingle->clear();
    QTreeWidgetItem* first = editor.lvHistory->topLevelItem(0);
    emit editor.lvHistory->itemDoubleClicked(first, 1);
    EXPECT_EQ(editor.memSingle->text(), line);
}

// A statement with a parameter is prepared first; its value is given in the
// "Parameters" tab and the next Run executes it. The values go to the
// history, which the next prepare of these parameters offers.
TEST_F(SqlEditorTest, AParameterisedQueryIsPreparedThenRunWithTheValueGiven)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    RunSql(editor, QStringLiteral("select NAME from PRODUCT where ID = :ID"));
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    EXPECT_TRUE(editor.IsPrepared());
    EXPECT_TRUE(editor.aPrepare->isChecked());
    EXPECT_EQ(editor.pcResult->currentWidget(), editor.tsParameters);
    ASSERT_EQ(editor.grdParams->rowCount(), 1);
    EXPECT_EQ(editor.grdParams->item(0, E::ParamNameColumn)->text(), QStringLiteral("ID"));
    EXPECT_EQ(editor.grdParams->item(0, E::ParamTypeColumn)->text(), QStringLiteral("Integer"));
    EXPECT_EQ(editor.grdParams->item(0, E::ParamNullColumn)->checkState(), Qt::Checked);
    EXPECT_EQ(editor.grdData->rowCount(), 0) << "nothing is executed yet";

    editor.grdParams->item(0, E::ParamValueColumn)->setText(QStringLiteral("3"));
    EXPECT_EQ(editor.grdParams->item(0, E::ParamNullColumn)->checkState(), Qt::Unchecked);
    PressIn(editor, Qt::Key_F9);
    FWindow->Session().WaitForSql();
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    ASSERT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(GridRow(editor, 0), QStringList({"Hammer"}));

    // A value that is no integer is the server's statement's error, shown.
    editor.grdParams->item(0, E::ParamValueColumn)->setText(QStringLiteral("three"));
    PressIn(editor, Qt::Key_F9);
    FWindow->Session().WaitForSql();
    EXPECT_TRUE(editor.LastResult().Failed);
    EXPECT_TRUE(editor.MessagesText().contains(QStringLiteral("is not an integer")))
        << editor.MessagesText().toStdString();

    // Ctrl+F9 prepares again: the history offers the value used.
    PressIn(editor, Qt::Key_F9, Qt::ControlModifier);
    FWindow->Session().WaitForSql();
    ASSERT_TRUE(editor.IsPrepared());
    ASSERT_GE(editor.lvParamCache->topLevelItemCount(), 1);
    editor.grdParams->item(0, E::ParamValueColumn)->setText(QString());
    editor.grdParams->item(0, E::ParamNullColumn)->setCheckState(Qt::Checked);
    QTreeWidgetItem* used = nullptr;
    for (int item = 0; item < editor.lvParamCache->topLevelItemCount(); ++item)
        if (editor.lvParamCache->topLevelItem(item)->text(0) == QStringLiteral("3"))
            used = editor.lvParamCache->topLevelItem(item);
    ASSERT_NE(used, nullptr);
    editor.lvParamCache->setCurrentItem(used);
    EXPECT_EQ(editor.grdParams->item(0, E::ParamValueColumn)->text(), QStringLiteral("3"));
    EXPECT_EQ(editor.grdParams->item(0, E::ParamNullColumn)->checkState(), Qt::Unchecked);
    // Ctrl+F9 again unprepares.
    PressIn(editor, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_FALSE(editor.IsPrepared());
    EXPECT_EQ(editor.lblMessage->text(), QStringLiteral("Statement unprepared!"));
}

// A BLOB parameter's value is the content of the file named.
TEST_F(SqlEditorTest, ABlobParameterTakesTheContentOfAFile)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    const QString file = FFolder->filePath(QStringLiteral("content.bin"));
    QFile content(file);
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(QByteArray(1234, '\x07'));
    content.close();
    RunSql(editor, QStringLiteral("select octet_length(cast(:B as blob sub_type binary)) from "
                                  "RDB$DATABASE"));
    ASSERT_TRUE(editor.IsPrepared()) << editor.MessagesText().toStdString();
    ASSERT_EQ(editor.grdParams->rowCount(), 1);
    EXPECT_EQ(editor.grdParams->item(0, E::ParamTypeColumn)->text(), QStringLiteral("BLOB"));
    editor.grdParams->item(0, E::ParamValueColumn)->setText(file);
    PressIn(editor, Qt::Key_F9);
    FWindow->Session().WaitForSql();
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    ASSERT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(GridRow(editor, 0), QStringList({"1234"}));
}

// Closing the editor leaves the debug transaction alone: the routine's line
// stays for Commit, which makes it visible to others.
TEST_F(SqlEditorTest, ClosingTheEditorKeepsTheRoutinesWorkForCommit)
{
    TfrmMain& window = ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    RunSql(editor, QStringLiteral("update PRODUCT set NAME = 'Big hammer' where ID = 3"));
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    EXPECT_TRUE(editor.lblMessage->text().startsWith(QStringLiteral("1 rows affected - ")))
        << editor.lblMessage->text().toStdString();
    const QPointer<E> closed(&editor);
    // The typed statement is not kept.
    FAnswers->Answer(TModalResult::No);
    EXPECT_TRUE(editor.close());
    ProcessEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the closed editor is gone";
    EXPECT_EQ(window.Flow().SqlEditor(), nullptr);

    EXPECT_EQ(Count(OrderTwoLines), 0);
    ASSERT_TRUE(Enabled(TActionId::aCommit));
    window.Action(TActionId::aCommit)->trigger();
    EXPECT_EQ(Count(OrderTwoLines), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PRODUCT where NAME = 'Big hammer'")), 1);
}

// The editor ends the debug transaction only when the routine is not inside
// a call: not started or reset, or finished. Ending it there ends it for the
// main window too.
TEST_F(SqlEditorTest, CommitAndRollbackFollowTheRoutine)
{
    TfrmMain& window = ConnectDemo();
    DebugProcedure(QStringLiteral("ADD_LINE"), [](TfrmEditProcedureParamValues& dialog) {
        Type(dialog, 0, QStringLiteral("2"));
        Type(dialog, 1, QStringLiteral("1"));
        Type(dialog, 2, QStringLiteral("10"));
    });
    ASSERT_EQ(State(), TSessionState::Paused);
    E& editor = OpenEditor();
    // Paused inside the routine: its blocks' savepoints are in the
    // transaction.
    RunSql(editor, QStringLiteral("select count(*) from ORDERS"));
    EXPECT_FALSE(editor.aCommit->isEnabled());
    EXPECT_FALSE(editor.aRollback->isEnabled());
    EXPECT_FALSE(Enabled(TActionId::aCommit));

    Activate();
    Press(Qt::Key_F9);
    ASSERT_EQ(State(), TSessionState::Finished);
    EXPECT_TRUE(editor.aCommit->isEnabled());
    EXPECT_TRUE(editor.aRollback->isEnabled());
    editor.aCommit->trigger();
    EXPECT_EQ(Count(OrderTwoLines), 1);
    EXPECT_FALSE(Enabled(TActionId::aCommit)) << "the main window knows it is committed";
    EXPECT_FALSE(editor.aCommit->isEnabled());

    // After a reset, work of the editor alone can be ended there, and the
    // main window offers it too.
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugReset)->trigger();
    ASSERT_EQ(State(), TSessionState::Idle);
    RunSql(editor, QStringLiteral("delete from ORDER_LINE where ORDER_ID = 2"));
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    EXPECT_TRUE(editor.aRollback->isEnabled());
    EXPECT_TRUE(Enabled(TActionId::aRollback));
    editor.aRollback->trigger();
    EXPECT_EQ(Count(OrderTwoLines), 1) << "the delete was rolled back";
    EXPECT_FALSE(Enabled(TActionId::aRollback));
}

// A statement that takes a while: the window stays usable, the debugger's
// moves are refused, and the editor cannot be closed until it ends.
TEST_F(SqlEditorTest, ClosingWhileAStatementRunsIsRefused)
{
    TfrmMain& window = ConnectDemo();
    RunAddLine();
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDebugReset)->trigger();
    E& editor = OpenEditor();
    editor.memSingle->setText(QStringLiteral("execute procedure SPIN 3000000"));
    PressIn(editor, Qt::Key_F9);
    ASSERT_TRUE(editor.IsRunning());
    EXPECT_TRUE(window.Session().IsExecutingSql());
    EXPECT_FALSE(editor.aRun->isEnabled());
    EXPECT_FALSE(Enabled(TActionId::aDebugStepOver));
    EXPECT_FALSE(Enabled(TActionId::aDebugRun));
    EXPECT_FALSE(Enabled(TActionId::aDebugReset));
    try {
        window.Session().StepOver();
        ADD_FAILURE() << "a move while a statement runs";
    } catch (const ESessionError& error) {
        EXPECT_EQ(error.Failure(), TSessionFailure::Refused);
    }

    FAnswers->Clear();
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"A statement is running. Cannot close this SQL Editor."}));
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Warning);
    EXPECT_TRUE(editor.isVisible());

    window.Session().WaitForSql();
    ProcessEvents();
    EXPECT_FALSE(editor.IsRunning());
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    EXPECT_TRUE(Enabled(TActionId::aDebugStepOver));
    FAnswers->Answer(TModalResult::No);
    EXPECT_TRUE(editor.close());
}

// Pages keep their own texts; a file is saved and opened in the encoding
// chosen, from and to the last used folder; New asks before clearing.
TEST_F(SqlEditorTest, PagesAndFilesWithTheirEncoding)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    const QString first = QStringLiteral("select 'Grüße' from RDB$DATABASE");
    editor.memSingle->setText(first);
    editor.aPageAdd->trigger();
    ASSERT_EQ(editor.PageCount(), 2);
    EXPECT_EQ(editor.tcPages->tabText(1), QStringLiteral("&2 -Unnamed-"));
    EXPECT_TRUE(editor.memSingle->text().isEmpty());
    editor.memSingle->setText(QStringLiteral("select 2 from RDB$DATABASE"));
    editor.tcPages->setCurrentIndex(0);
    EXPECT_EQ(editor.memSingle->text(), first);

    // Saved as UTF-16 LE in a folder of the test's; the folder is the last
    // used one from then on.
    const QString file = FFolder->filePath(QStringLiteral("greeting.sql"));
    editor.cbEncoding->setCurrentText(QStringLiteral("UTF-16 LE"));
    FFileToChoose = file;
    editor.aSaveAs->trigger();
    ASSERT_FALSE(FFileDialogs.empty());
    EXPECT_TRUE(FFileDialogs.back().Save);
    EXPECT_EQ(FFileDialogs.back().DefaultSuffix, QStringLiteral("sql"));
    EXPECT_TRUE(FFileDialogs.back().Filter.startsWith(
        QStringLiteral("All SQL & Script Files (*.sql *.ddl *.dml)")));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringDecoder utf16(QStringConverter::Utf16LE);
    EXPECT_EQ(QString(utf16.decode(saved.readAll())), first);
    EXPECT_EQ(GetLastUsedFolder(), FFolder->path() + u'/');
    EXPECT_EQ(editor.tcPages->tabText(0), QStringLiteral("&1 greeting.sql"));

    // New asks; No keeps the text.
    FAnswers->Clear();
    FAnswers->Answer(TModalResult::No);
    editor.aNew->trigger();
    EXPECT_EQ(FAnswers->Texts(), QStringList({"Clear current SQL?"}));
    EXPECT_EQ(editor.memSingle->text(), first);
    FAnswers->Answer(TModalResult::Yes);
    editor.aNew->trigger();
    EXPECT_TRUE(editor.memSingle->text().isEmpty());

    // Opened in the same encoding, the text comes back; the dialog opens in
    // the last used folder.
    editor.aOpen->trigger();
    EXPECT_EQ(FFileDialogs.back().Folder, FFolder->path() + u'/');
    EXPECT_EQ(editor.memSingle->text(), first);
    EXPECT_FALSE(editor.memSingle->isModified());

    editor.aPageDelete->trigger();
    EXPECT_EQ(editor.PageCount(), 1);
    EXPECT_EQ(editor.memSingle->text(), QStringLiteral("select 2 from RDB$DATABASE"));
    EXPECT_FALSE(editor.aPageDelete->isEnabled());
}

// "SQL Editor to browse for values": the editor opens modally on the table
// in key order; closing it with a row selected and Yes fills the grid.
TEST_F(SqlEditorTest, ARowPickedInTheEditorFillsTheTriggerGrid)
{
    ConnectDemo();
    FAnswers->Answer(TModalResult::Yes);
    bool picked = false;
    const auto shown =
        WhenModal<TfrmDebugStartTrigger>(*FContext, [this, &picked](TfrmDebugStartTrigger& dialog) {
            EXPECT_TRUE(dialog.btnSqlEditorNew->isEnabled());
            WhenModal<E>(*FContext, [this, &picked](E& editor) {
                EXPECT_EQ(editor.Mode(), E::TMode::RowPick);
                EXPECT_EQ(
                    editor.memSingle->text(),
                    QStringLiteral("select * \nfrom ORDER_LINE\norder by ORDER_ID, PRODUCT_ID"));
                EXPECT_FALSE(editor.memSingle->isModified());
                EXPECT_FALSE(editor.aCommit->isVisible());
                // The rows to choose from have the larger part.
                EXPECT_GT(editor.spEditor->sizes().value(1), editor.spEditor->sizes().value(0));
                editor.aRun->trigger();
                ASSERT_EQ(editor.grdData->rowCount(), 3);
                editor.grdData->setCurrentCell(1, 0);
                Shot(editor, QStringLiteral("sql-editor-row-pick"));
                EXPECT_EQ(GridRow(editor, 1), QStringList({"1", "2", "40"}));
                FAnswers->Answer(TModalResult::Yes);
                picked = editor.close();
            });
            dialog.btnSqlEditorNew->click();
            EXPECT_EQ(FAnswers->Texts().value(1),
                      QStringLiteral("Use currently selected row as data?"));
            QStringList values;
            for (int row = 0; row < dialog.grdNewValues->rowCount(); ++row)
                values
                    << dialog.grdNewValues->item(row, TfrmDebugStartTrigger::ValueColumn)->text();
            EXPECT_EQ(values, QStringList({"1", "2", "40"}));
            dialog.btnOk->click();
        });
    Named<QTreeView>(*FWindow, "treeDatabases")->expand(TreeIndex({"Demo", "Triggers"}));
    DoubleClick(TreeIndex({"Demo", "Triggers", "ORDER_LINE.ORDER_LINE_STOCK"}));
    EXPECT_TRUE(*shown) << "no trigger dialog";
    EXPECT_TRUE(picked);
    Wait();
    bool found = false;
    for (const TSessionValue& input : FWindow->Session().StartValues().Inputs)
        found = found || (input.Name.contains(QStringLiteral("QTY")) && input.Text == "40");
    EXPECT_TRUE(found) << "the trigger starts with the picked row";
}

} // namespace

// Shift+Ctrl+F9 prepares the statement of the lines around the caret up to
// the blank ones; Shift+F9 runs it, as F9 runs the whole text.
TEST_F(SqlEditorTest, TheStatementAroundTheCaretIsPreparedAndRun)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    const QString lines = QStringLiteral("select ORDER_ID, PRODUCT_ID, QTY\n"
                                         "from ORDER_LINE\n"
                                         "where ORDER_ID = 2");
    editor.memSingle->setText(QStringLiteral("select 1 from RDB$DATABASE\n\n") + lines +
                              QStringLiteral("\n  \nselect 3 from RDB$DATABASE"));
    editor.memSingle->setCursorPosition(3, 4);

    PressIn(editor, Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    FWindow->Session().WaitForSql();
    ProcessEvents();
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    EXPECT_TRUE(editor.IsPrepared());
    EXPECT_TRUE(editor.aPrepare->isChecked());
    EXPECT_EQ(editor.History().last(), lines);
    EXPECT_EQ(editor.grdData->rowCount(), 0) << "prepared only";

    PressIn(editor, Qt::Key_F9, Qt::ShiftModifier);
    FWindow->Session().WaitForSql();
    ProcessEvents();
    ASSERT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    ASSERT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(GridRow(editor, 0), QStringList({"2", "1", "10"}));
    EXPECT_EQ(editor.History().count(lines), 1) << "the prepared statement ran";

    // The last block, after a line of blanks.
    editor.memSingle->setCursorPosition(6, 0);
    PressIn(editor, Qt::Key_F9, Qt::ShiftModifier);
    FWindow->Session().WaitForSql();
    ProcessEvents();
    EXPECT_EQ(editor.History().last(), QStringLiteral("select 3 from RDB$DATABASE"));
    ASSERT_EQ(editor.grdData->rowCount(), 1);
    EXPECT_EQ(GridRow(editor, 0), QStringList({"3"}));

    // The debug transaction is started by the session, never here.
    EXPECT_EQ(editor.aStartTransaction->toolTip(), QStringLiteral("Start Transaction"));
    EXPECT_TRUE(editor.aCommit->isEnabled());
    EXPECT_FALSE(editor.aStartTransaction->isEnabled());
    editor.aCommit->trigger();
    EXPECT_FALSE(editor.aCommit->isEnabled());
    EXPECT_FALSE(editor.aStartTransaction->isEnabled());
}

// The editor's popup offers the main window's Find and Find Next, and Goto
// Line Number, whose dialog moves the caret to the line given.
TEST_F(SqlEditorTest, ThePopupOffersFindAndGotoLine)
{
    E& editor = EditorWithCommentLines(40);
    editor.memSingle->setCursorPosition(0, 0);

    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10));
    QApplication::sendEvent(editor.memSingle, &menuKey);
    ProcessEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no popup";
    const QList<QAction*> offered = menu->actions();
    EXPECT_TRUE(offered.contains(FWindow->Action(TActionId::aSearchFind)));
    EXPECT_TRUE(offered.contains(FWindow->Action(TActionId::aSearchFindNext)));
    ASSERT_TRUE(offered.contains(editor.aGotoLine));

    std::shared_ptr<bool> asked = WhenModal<QInputDialog>(*FContext, [](QInputDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Goto Line Number"));
        EXPECT_EQ(dialog.intMaximum(), 40);
        auto* spin = dialog.findChild<QSpinBox*>();
        ASSERT_NE(spin, nullptr);
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("25"));
        QTest::keyClick(spin, Qt::Key_Return);
    });
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(editor.aGotoLine).center());
    ProcessEvents();
    EXPECT_TRUE(*asked) << "no line number dialog";
    int line = 0;
    int index = 0;
    editor.memSingle->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 24);
    EXPECT_EQ(index, 0);
}

// Typing a keyword's beginning offers the keyword; Ctrl+Space offers it
// again; Home in column 0 of an indented line goes to its text.
TEST_F(SqlEditorTest, CompletionOffersKeywordsAndHomeIsSmart)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    editor.memSingle->clear();
    ActivateEditor(editor);
    QTest::keyClicks(editor.memSingle, QStringLiteral("SEL"));
    EXPECT_TRUE(editor.memSingle->isListActive()) << "no completion after two letters";
    PressIn(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor.memSingle->isListActive());
    PressIn(editor, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(editor.memSingle->isListActive()) << "Ctrl+Space offers nothing";
    PressIn(editor, Qt::Key_Return);
    EXPECT_EQ(editor.memSingle->text(), QStringLiteral("SELECT"));

    editor.memSingle->setText(QStringLiteral("select *\n    from ORDERS"));
    editor.memSingle->setCursorPosition(1, 0);
    PressIn(editor, Qt::Key_Home);
    int line = 0;
    int index = 0;
    editor.memSingle->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 4) << "Home in column 0 goes to the first non-blank character";
    editor.memSingle->setCursorPosition(1, 8);
    PressIn(editor, Qt::Key_Home);
    editor.memSingle->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 0) << "elsewhere Home goes to the line's start";
}

// Every page keeps where the editor stood: caret, selection and the first
// line shown.
TEST_F(SqlEditorTest, APageKeepsCaretSelectionAndTopLine)
{
    E& editor = EditorWithCommentLines(200);
    // Selected upwards: the caret is at the selection's start.
    editor.memSingle->setCursorPosition(120, 6);
    ActivateEditor(editor);
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(editor.memSingle, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(editor.memSingle, Qt::Key_End, Qt::ShiftModifier);
    editor.memSingle->setFirstVisibleLine(100);
    const QString selected = editor.memSingle->selectedText();
    ASSERT_FALSE(selected.isEmpty());

    editor.aPageAdd->trigger();
    editor.memSingle->setText(QStringLiteral("select 2 from RDB$DATABASE"));
    editor.memSingle->setCursorPosition(0, 3);
    editor.tcPages->setCurrentIndex(0);

    int line = 0;
    int index = 0;
    editor.memSingle->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 117);
    EXPECT_EQ(index, 11);
    EXPECT_EQ(editor.memSingle->selectedText(), selected);
    EXPECT_EQ(editor.memSingle->firstVisibleLine(), 100);

    editor.tcPages->setCurrentIndex(1);
    editor.memSingle->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(editor.memSingle->hasSelectedText());
}

// Closing asks about text changed since it was opened or saved: Cancel
// keeps the window, Yes saves through the file dialog (a cancelled dialog
// keeps the window too), No lets the text go. Unchanged text closes at
// once.
TEST_F(SqlEditorTest, ClosingAsksToSaveAChangedText)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    // Nothing typed: no question.
    {
        const QPointer<E> closed(&editor);
        FAnswers->Clear();
        EXPECT_TRUE(editor.close());
        EXPECT_EQ(FAnswers->Count(), 0);
        ProcessEvents();
        EXPECT_TRUE(closed.isNull());
    }
    E& second = OpenEditor();
    const QString sql = QStringLiteral("select 1 from RDB$DATABASE");
    for (const QChar c : sql)
        QTest::keyClick(second.memSingle, c.toLatin1());
    if (second.memSingle->isListActive())
        QTest::keyClick(second.memSingle, Qt::Key_Escape);
    ASSERT_EQ(second.memSingle->text(), sql);
    const QString question =
        QStringLiteral("The SQL text of page 1 \"-Unnamed-\" has changed. Save it?");

    FAnswers->Clear();
    FAnswers->Answer(TModalResult::Cancel);
    EXPECT_FALSE(second.close());
    EXPECT_EQ(FAnswers->Texts(), QStringList({question}));
    EXPECT_EQ(FAnswers->Asked()[0].Buttons, TDialogButtons::YesNoCancel);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.memSingle->text(), sql);

    // Yes, and the file dialog cancelled: still open.
    FFileToChoose.clear();
    FAnswers->Answer(TModalResult::Yes);
    EXPECT_FALSE(second.close());
    ASSERT_EQ(FFileDialogs.size(), 1u);
    EXPECT_TRUE(FFileDialogs[0].Save);
    EXPECT_TRUE(second.isVisible());

    // Yes with a file: saved, and closed.
    const QString file = FFolder->filePath(QStringLiteral("kept.sql"));
    FFileToChoose = file;
    FAnswers->Answer(TModalResult::Yes);
    const QPointer<E> closed(&second);
    EXPECT_TRUE(second.close());
    EXPECT_EQ(ReadFile(file), sql);
    ProcessEvents();
    EXPECT_TRUE(closed.isNull());

    // Opened from the file and left unchanged: no question. Changed on
    // another page: asked about that page; No lets it go.
    E& third = OpenEditor();
    FFileToChoose = file;
    third.aOpen->trigger();
    third.aPageAdd->trigger();
    third.memSingle->setText(QStringLiteral("select 2 from RDB$DATABASE"));
    third.tcPages->setCurrentIndex(0);
    FAnswers->Clear();
    FAnswers->Answer(TModalResult::No);
    EXPECT_TRUE(third.close());
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"The SQL text of page 2 \"-Unnamed-\" has changed. Save it?"}));
}

// The tool bar fits the window as it opens, the text has the larger part
// of it and the caret's line a quiet tint; the split left by the user is
// the next window's. Completion closes when a statement runs.
TEST_F(SqlEditorTest, TheWindowOpensWithRoomForTheTextAndKeepsTheSplit)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    ProcessEvents();
    auto* more = editor.tbMain->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isVisible()) << "tool bar buttons hide behind the extension button";
    const QList<int> sizes = editor.spEditor->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(sizes[0] * 100.0 / (sizes[0] + sizes[1]), 60, 5);
    // Scintilla's colours are BGR.
    const auto caretLine =
        static_cast<int>(editor.memSingle->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACK));
    const QColor tint(caretLine & 0xff, (caretLine >> 8) & 0xff, (caretLine >> 16) & 0xff);
    EXPECT_GT(tint.lightness(), 215) << tint.name().toStdString();
    EXPECT_LT(tint.hsvSaturation(), 60) << tint.name().toStdString();

    // Typing offers completion; Run closes it.
    editor.memSingle->setText(QStringLiteral("select 1 from RDB$DATABASE "));
    editor.memSingle->setCursorPosition(0, 27);
    ActivateEditor(editor);
    QTest::keyClicks(editor.memSingle, QStringLiteral("SE"));
    ASSERT_TRUE(editor.memSingle->isListActive());
    PressIn(editor, Qt::Key_F9);
    EXPECT_FALSE(editor.memSingle->isListActive()) << "completion stays open after Run";
    FWindow->Session().WaitForSql();
    ProcessEvents();
    EXPECT_FALSE(editor.LastResult().Failed) << editor.LastResult().Error.toStdString();
    Shot(editor, QStringLiteral("sql-editor-opened"));

    // The user drags the split down.
    QSplitterHandle* handle = editor.spEditor->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 60));
    const QList<int> dragged = editor.spEditor->sizes();
    EXPECT_GT(dragged[0], sizes[0]) << "the drag did not move the split";
    FAnswers->Answer(TModalResult::No);
    EXPECT_TRUE(editor.close());
    ProcessEvents();
    E& again = OpenEditor();
    ProcessEvents();
    EXPECT_EQ(again.spEditor->sizes(), dragged);
}

// A statement the server refuses at a position has the position marked in
// the text and the caret on it, counted from where the statement starts:
// the whole text after its blank lines, or the selection.
TEST_F(SqlEditorTest, AnErrorMarksItsPositionInTheText)
{
    ConnectDemo();
    RunAddLine();
    E& editor = OpenEditor();
    const auto marked = [&editor] {
        QString text;
        const QString all = editor.memSingle->text();
        QByteArray bytes = all.toUtf8();
        for (int position = 0; position < bytes.size(); ++position)
            if (editor.memSingle->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                                editor.ErrorIndicator(), position) != 0)
                text += QChar::fromLatin1(bytes[position]);
        return text;
    };
    const auto caret = [&editor] {
        int line = 0;
        int index = 0;
        editor.memSingle->getCursorPosition(&line, &index);
        return QStringLiteral("%1:%2").arg(line).arg(index);
    };

    RunSql(editor,
           QStringLiteral("\n\nselect ORDER_ID\n  from ORDER_LINE\n where NO_SUCH_COLUMN = 2"));
    ASSERT_TRUE(editor.LastResult().Failed);
    EXPECT_TRUE(editor.LastResult().Error.contains(QStringLiteral("line 3, column 8")))
        << editor.LastResult().Error.toStdString();
    EXPECT_EQ(marked(), QStringLiteral("NO_SUCH_COLUMN"));
    EXPECT_EQ(caret(), QStringLiteral("4:7"));
    EXPECT_TRUE(editor.memSingle->hasFocus());
    Shot(editor, QStringLiteral("sql-editor-error-position"));

    // A statement that runs clears the mark.
    RunSql(editor, QStringLiteral("select 1 from RDB$DATABASE"));
    ASSERT_FALSE(editor.LastResult().Failed);
    EXPECT_EQ(marked(), QString());

    // The selection's first line counts from the selection's column.
    editor.memSingle->setText(
        QStringLiteral("select 1 from RDB$DATABASE;\n-- x\n   select 1 from NO_SUCH_TABLE"));
    editor.memSingle->setSelection(2, 3, 2, 30);
    ActivateEditor(editor);
    QTest::keyClick(editor.memSingle, Qt::Key_F9);
    FWindow->Session().WaitForSql();
    ProcessEvents();
    ASSERT_TRUE(editor.LastResult().Failed);
    EXPECT_EQ(marked(), QStringLiteral("NO_SUCH_TABLE")) << editor.LastResult().Error.toStdString();
    EXPECT_EQ(caret(), QStringLiteral("2:17"));
}
