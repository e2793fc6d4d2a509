#pragma once

// "Watch Properties": a watch's expression (with its history) and whether
// it is enabled.

#include "gui/TamrinForm.h"

class QCheckBox;
class QDialogButtonBox;
class THistoryComboBox;

class TfrmDebugWatchProperties : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmDebugWatchProperties(QWidget* parent = nullptr);

    THistoryComboBox* edExpression;
    QCheckBox* cbEnabled;
    QDialogButtonBox* btnsOkCancel;
};

// Shows the dialog with expression and enabled; on OK they hold what the
// user left, the expression is in the history, and true is returned.
bool EditWatchProperties(QString& expression, bool& enabled, QWidget* parent);
