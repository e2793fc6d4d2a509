#pragma once

// The parameters and variables of the current call: name, type and value.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QTreeView;

class TfrmDebugVariablesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugVariablesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Input; }
    QString Caption() const override { return QStringLiteral("Parameters and Variables"); }

    QTreeView* tvParameters;
};
