#include "gui/DebugBreakpointsFrame.h"

#include <QTreeView>

TfrmDebugBreakpointsFrame::TfrmDebugBreakpointsFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvBreakpoints(FillWith<QTreeView>("tvBreakpoints"))
{
    tvBreakpoints->setRootIsDecorated(false);
    tvBreakpoints->setUniformRowHeights(true);
}
