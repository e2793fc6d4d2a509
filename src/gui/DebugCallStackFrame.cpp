#include "gui/DebugCallStackFrame.h"

#include <QListView>

TfrmDebugCallStackFrame::TfrmDebugCallStackFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), lbCallStack(FillWith<QListView>("lbCallStack"))
{}
