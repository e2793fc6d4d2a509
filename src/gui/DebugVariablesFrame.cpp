#include "gui/DebugVariablesFrame.h"

#include <QTreeView>

TfrmDebugVariablesFrame::TfrmDebugVariablesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvParameters(FillWith<QTreeView>("tvParameters"))
{
    tvParameters->setRootIsDecorated(false);
    tvParameters->setUniformRowHeights(true);
}
