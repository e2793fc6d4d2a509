/*
 * Builds the Watch Properties dialog, runs it modally over a caller's expression and enabled flag,
 * and writes both back only when the user presses OK.
 */
#include "gui/DebugWatchProperties.h"

#include "gui/DebugBreakpointProperties.h"
#include "gui/HistoryComboBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

TfrmDebugWatchProperties::TfrmDebugWatchProperties(QWidget* parent)
    : TfrmTamrinForm(parent),
      edExpression(new THistoryComboBox(QStringLiteral("Debug.WatchExpression"), this)),
      cbEnabled(new QCheckBox(QStringLiteral("E&nabled"), this)),
      btnsOkCancel(PropertiesButtons(*this))
{
    setWindowTitle(QStringLiteral("Watch Properties"));
    edExpression->setObjectName(QStringLiteral("edExpression"));
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Expression"), edExpression);
    fields->addRow(QString(), cbEnabled);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(btnsOkCancel);
    setMinimumWidth(380);
}

bool EditWatchProperties(QString& expression, bool& enabled, QWidget* parent)
{
    // The dialog lives on the stack; the reference arguments are written only after it is
    // accepted, so Cancel leaves the caller's values as they were.
    TfrmDebugWatchProperties dialog(parent);
    dialog.edExpression->setEditText(expression);
    dialog.cbEnabled->setChecked(enabled);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    expression = dialog.edExpression->Text();
    enabled = dialog.cbEnabled->isChecked();
    // The expression enters the history only on OK, and as the user left it.
    dialog.edExpression->AddToHistory(expression);
    return true;
}
