#pragma once

// "Breakpoint Properties": the routine and line of a breakpoint, its pass
// count, its condition (with its history) and whether it is enabled.

#include "gui/TamrinForm.h"
#include "session/SessionTypes.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;
class TDebugSession;
class THistoryComboBox;

class TfrmDebugBreakpointProperties : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmDebugBreakpointProperties(QWidget* parent = nullptr);

    // Fills the boxes from breakpoint.
    void ShowBreakpoint(const TBreakpointSnapshot& breakpoint);
    // The boxes' values on breakpoint; the condition goes into its history.
    void StoreBreakpoint(TBreakpointSnapshot& breakpoint);

    QLineEdit* edProcedure;
    QLineEdit* edLine;
    QSpinBox* edPasscount;
    THistoryComboBox* edCondition;
    QCheckBox* cbEnabled;
    QDialogButtonBox* btnsOkCancel;
};

// The OK, Cancel and "&Help" buttons of the properties dialogs, wired to
// dialog.
QDialogButtonBox* PropertiesButtons(QDialog& dialog);

// Opens the dialog for the session's breakpoint id; on OK gives the session
// its pass count, condition and enabled state. True when OK was pressed.
bool EditBreakpointProperties(TDebugSession& session, int id, QWidget* parent);
