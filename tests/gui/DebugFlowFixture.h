#pragma once

// The fixture of the tests that debug in the window: the demo database with
// a few extra routines, connected in the main window, and the moves of a
// user (keys, the gutter, the input dialog) with what the views show.

#include "GuiTestSupport.h"

#include "../db/firebird/FbTestSupport.h"

#include "gui/DebugCallStackFrame.h"
#include "gui/DebugSessionFlow.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/EditProcedureParamValues.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <functional>

using F = TfrmDebugSingleProcedureFrame;

const QString Finished = QStringLiteral("Procedure Finished");

// Routines the demo database lacks, added to a test's copy.
const QStringList ExtraRoutines = {
    QStringLiteral("create procedure SPIN (N integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = 0;\n"
                   "  while (I < N) do\n"
                   "    I = I + 1;\n"
                   "end"),
    QStringLiteral("create procedure ECHO_BIG (B bigint, K integer = 42) returns (R bigint) as\n"
                   "begin\n"
                   "  R = B;\n"
                   "end"),
    QStringLiteral("create procedure ADD_THEN_FAIL returns (R integer) as\n"
                   "begin\n"
                   "  insert into ORDERS values (9, 'Doomed', '2024-01-01');\n"
                   "  R = 1;\n"
                   "  exception E_OUT_OF_STOCK;\n"
                   "end"),
    QStringLiteral("create procedure ECHO_TYPES (D date, T time, TS timestamp, B boolean,\n"
                   "  S varchar(20)) returns (R varchar(100)) as\n"
                   "begin\n"
                   "  R = D || '|' || T || '|' || TS || '|' || B || '|' || S;\n"
                   "end"),
    // The debugger does not take EXCEPTION ... USING: a parser error.
    QStringLiteral("create exception E_BROKEN 'Broken @1'"),
    QStringLiteral("create procedure BROKEN returns (X integer) as\n"
                   "begin\n"
                   "  X = 1;\n"
                   "  if (X = 2) then\n"
                   "    exception E_BROKEN using (X);\n"
                   "  X = 2;\n"
                   "end"),
};

class DebugFlowTest : public GuiTest
{
protected:
    // The demo database with the extra routines (and a test's own),
    // connected in the window.
    TfrmMain& ConnectDemo(const QStringList& more = {})
    {
        TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
        FDatabase = demo->Properties().Database();
        FbTest::Execute(*Attach(), ExtraRoutines + more);
        return OpenConnectedDemo();
    }

    // The window opened, "Demo" connected in it with its procedures shown.
    TfrmMain& OpenConnectedDemo()
    {
        TfrmMain& window = OpenMainWindow();
        DoubleClick(TreeIndex({"Demo"}));
        Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Procedures"}));
        Activate();
        return window;
    }

    std::unique_ptr<TFbAttachment> Attach() const
    {
        TFbConnectParams params;
        params.Database = FDatabase;
        params.UserName = QStringLiteral("SYSDBA");
        params.Password = FbTest::Password();
        auto attachment = std::make_unique<TFbAttachment>();
        attachment->Attach(params);
        return attachment;
    }

    // What a second connection sees.
    int Count(const QString& sql) const { return FbTest::QueryValue(*Attach(), sql).AsInteger(); }

    // Double-clicks the procedure, says Yes to the question, lets fill set
    // the input dialog and press OK, and waits for the start.
    void DebugProcedure(const QString& name,
                        std::function<void(TfrmEditProcedureParamValues&)> fill = {})
    {
        FAnswers->Answer(TModalResult::Yes);
        std::shared_ptr<bool> filled;
        if (fill)
            filled = WhenModal<TfrmEditProcedureParamValues>(
                *FContext, [fill](TfrmEditProcedureParamValues& dialog) {
                    fill(dialog);
                    if (dialog.isVisible())
                        dialog.pnlButtons->button(QDialogButtonBox::Ok)->click();
                });
        DoubleClick(TreeIndex({"Demo", "Procedures", name}));
        if (filled) {
            EXPECT_TRUE(*filled) << "no input dialog";
        }
        Wait();
    }

    static void Type(TfrmEditProcedureParamValues& dialog, int row, const QString& text)
    {
        auto* editor = qobject_cast<QLineEdit*>(dialog.ValueEditor(row));
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, text);
    }

    TStopSnapshot Wait() { return FWindow->Session().WaitForStop(); }

    // The window takes the keys, as the one the user works in; the dialogs
    // it showed had them before.
    void Activate()
    {
        FWindow->activateWindow();
        QApplication::setActiveWindow(FWindow.get());
    }

    // Presses a key in the window, as the user does, and waits for the move
    // it starts.
    TStopSnapshot Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Key(key, modifiers);
        return Wait();
    }

    // A key pressed in the focused control of the window.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Activate();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FWindow.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    F* Active() const { return FWindow->Flow().ActiveFrame(); }
    TSessionState State() const { return FWindow->Session().State(); }
    QString ActiveTabText() const { return Tabs(*FWindow).tabText(Tabs(*FWindow).currentIndex()); }

    static int LineOf(F& frame, const QString& text)
    {
        for (int line = 0; line < frame.memProcedure->lines(); ++line)
            if (frame.memProcedure->text(line).contains(text))
                return line;
        ADD_FAILURE() << "no line holds " << text.toStdString();
        return -1;
    }

    static void PutCaret(F& frame, int line)
    {
        frame.memProcedure->setFocus();
        frame.memProcedure->setCursorPosition(line, 2);
    }

    // A click in the gutter band of the statement marks, on line.
    static void ClickGutter(F& frame, int line, Qt::MouseButton button = Qt::LeftButton)
    {
        QsciScintilla& editor = *frame.memProcedure;
        editor.ensureLineVisible(line);
        const long position = editor.positionFromLineIndex(line, 0);
        const int y = static_cast<int>(editor.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION,
                                                            0UL, position)) +
                      editor.textHeight(line) / 2;
        const int x = editor.marginWidth(F::LineNumbers) + editor.marginWidth(F::StatementBand) / 2;
        QTest::mouseClick(editor.viewport(), button, {}, QPoint(x, y));
        ProcessEvents();
    }

    QStringList Variable(const QString& name) const
    {
        for (const TVariableSnapshot& variable :
             FWindow->DebugViews().Variables->Model().Variables())
            if (variable.Value.Name == name)
                return {variable.Value.Text, variable.Value.TypeText};
        return {};
    }

    QStringList CallStack() const
    {
        QStringList lines;
        for (const TFrameSnapshot& frame : FWindow->DebugViews().CallStack->Model().Frames())
            lines << frame.Caption;
        return lines;
    }

    bool Enabled(TActionId id) const { return FWindow->Action(id)->isEnabled(); }

    QString FDatabase;
};
