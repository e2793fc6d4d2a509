#pragma once

// "Evaluate/Modify": a tool window that shows the value of an expression in
// the current call (a variable's own value, anything else as the server
// evaluates it with the variables' values) and sets a variable to a new
// value, converted as an assignment converts it; before the first step that
// is the value the routine starts with. Both boxes remember their entries.
// Every evaluation goes through the session, which refuses while a move
// runs.

#include "gui/TamrinForm.h"

class QPlainTextEdit;
class QPushButton;
class TDebugSession;
class THistoryComboBox;

class TfrmDebugEvaluate : public TfrmTamrinForm
{
    Q_OBJECT

public:
    TfrmDebugEvaluate(TDebugSession& session, QWidget* parent = nullptr);

    // Puts expression into its box and evaluates it.
    void EvaluateText(const QString& expression);
    // The handlers of "E&valuate" and "&Modify".
    void Evaluate();
    void Modify();

    THistoryComboBox* edExpression;
    QPlainTextEdit* ResultLine;
    THistoryComboBox* edNewValue;
    QPushButton* EvalButton;
    QPushButton* ModifyButton;
    QPushButton* btnAddWatch;
    QPushButton* HelpButton;
    QPushButton* CloseButton;

signals:
    // "&Add Watch" was pressed for an expression that evaluated; a dialog
    // asked about it opens over owner, this window, which stays on top.
    void addWatchRequested(const QString& expression, QWidget* owner);

protected:
    // While an evaluation waits for the server the window stays (its
    // handler is still on the way); it closes once the answer is in. A
    // close of the window comes here too.
    void done(int result) override;

private:
    void FocusExpression();
    void AllowModify(bool allow);
    void UpdateButtons();

    TDebugSession& FSession;
    bool FCanModify = false;
    bool FCanWatch = false;
    bool FCloseWhenAnswered = false;
};
