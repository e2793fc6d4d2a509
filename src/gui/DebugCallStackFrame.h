#pragma once

// The calls on the stack, innermost first, each with its arguments.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QListView;

class TfrmDebugCallStackFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugCallStackFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::CallStack; }
    QString Caption() const override { return QStringLiteral("Call Stack"); }

    QListView* lbCallStack;
};
