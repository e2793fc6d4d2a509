/*
 * Builds the Breakpoint Properties dialog and runs it for one breakpoint of a debug session.
 * EditBreakpointProperties finds the breakpoint by id among the session's snapshots and fills the
 * dialog with ShowBreakpoint. After OK it reads the pass count, condition and enabled state back
 * with StoreBreakpoint and hands them to the session. Routine and line are only shown, never sent
 * back. PropertiesButtons wires the OK, Cancel and Help buttons to whichever dialog it is given.
 */
#include "gui/DebugBreakpointProperties.h"

#include "gui/Help.h"
#include "gui/HistoryComboBox.h"
#include "session/DebugSession.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

QDialogButtonBox* PropertiesButtons(QDialog& dialog)
{
    // The box is parented to dialog, so the dialog deletes it with itself.
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
    buttons->setObjectName(QStringLiteral("btnsOkCancel"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Help opens the shared help without any context of this dialog.
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                     [] { TpvHelp::Instance().ShowHelp(); });
    return buttons;
}

// btnsOkCancel is made last in the initializer list, once the dialog object exists for
// PropertiesButtons to parent and connect to.
TfrmDebugBreakpointProperties::TfrmDebugBreakpointProperties(QWidget* parent)
    : TfrmTamrinForm(parent), edProcedure(new QLineEdit(this)), edLine(new QLineEdit(this)),
      edPasscount(new QSpinBox(this)),
      edCondition(new THistoryComboBox(QStringLiteral("Debug.BreakpointProperties"), this)),
      cbEnabled(new QCheckBox(QStringLiteral("&Enabled"), this)),
      btnsOkCancel(PropertiesButtons(*this))
{
    setWindowTitle(QStringLiteral("Breakpoint Properties"));
    edProcedure->setObjectName(QStringLiteral("edProcedure"));
    edProcedure->setReadOnly(true);
    edLine->setObjectName(QStringLiteral("edLine"));
    edLine->setReadOnly(true);
    edPasscount->setObjectName(QStringLiteral("edPasscount"));
    // Zero is allowed and is the value for which the Passes column shows only the hits, as for a
    // breakpoint without a pass count.
    edPasscount->setRange(0, std::numeric_limits<int>::max());
    edPasscount->setGroupSeparatorShown(true);
    edCondition->setObjectName(QStringLiteral("edCondition"));
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));

    auto* group = new QGroupBox(QStringLiteral("Breakpoint Properties"), this);
    auto* fields = new QFormLayout(group);
    fields->addRow(QStringLiteral("&Procedure"), edProcedure);
    fields->addRow(QStringLiteral("&Line"), edLine);
    fields->addRow(QStringLiteral("Pass &count"), edPasscount);
    fields->addRow(QStringLiteral("C&ondition"), edCondition);
    fields->addRow(QString(), cbEnabled);
    // The fields in the order they are shown; the first one that can be
    // changed takes the focus.
    setTabOrder(edProcedure, edLine);
    setTabOrder(edLine, edPasscount);
    setTabOrder(edPasscount, edCondition);
    setTabOrder(edCondition, cbEnabled);
    setTabOrder(cbEnabled, btnsOkCancel);
    edPasscount->setFocus();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(btnsOkCancel);
    setMinimumWidth(380);
}

void TfrmDebugBreakpointProperties::ShowBreakpoint(const TBreakpointSnapshot& breakpoint)
{
    edProcedure->setText(breakpoint.Routine);
    // Numbered as the editor numbers its lines.
    edLine->setText(QString::number(breakpoint.Line + 1));
    edPasscount->setValue(breakpoint.PassCount);
    edCondition->setEditText(breakpoint.Condition);
    cbEnabled->setChecked(breakpoint.Enabled);
}

void TfrmDebugBreakpointProperties::StoreBreakpoint(TBreakpointSnapshot& breakpoint)
{
    // The condition is stored exactly as typed, then added to the box's history.
    breakpoint.Condition = edCondition->Text();
    edCondition->AddToHistory(breakpoint.Condition);
    breakpoint.PassCount = edPasscount->value();
    breakpoint.Enabled = cbEnabled->isChecked();
}

bool EditBreakpointProperties(TDebugSession& session, int id, QWidget* parent)
{
    // Each snapshot is copied into breakpoint, so the dialog edits a copy. The session learns of
    // the edits only through the two calls below.
    for (TBreakpointSnapshot breakpoint : session.Breakpoints()) {
        if (breakpoint.Id != id)
            continue;
        TfrmDebugBreakpointProperties dialog(parent);
        dialog.ShowBreakpoint(breakpoint);
        // On Cancel nothing is sent to the session.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        dialog.StoreBreakpoint(breakpoint);
        // The pass count and condition go in one call and the enabled state in a second one, in
        // this order.
        session.ChangeBreakpoint(id, breakpoint.PassCount, breakpoint.Condition);
        session.EnableBreakpoint(id, breakpoint.Enabled);
        return true;
    }
    // With no breakpoint of that id, no dialog opens and the result is false.
    return false;
}
