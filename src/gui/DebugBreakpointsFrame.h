#pragma once

// Every breakpoint of the debugging: line, routine, statement, condition and passes.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QTreeView;

class TfrmDebugBreakpointsFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugBreakpointsFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Breakpoints; }
    QString Caption() const override { return QStringLiteral("Breakpoints"); }

    QTreeView* tvBreakpoints;
};
