#include "gui/DebugWatchesFrame.h"

#include <QTreeView>

TfrmDebugWatchesFrame::TfrmDebugWatchesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvWatches(FillWith<QTreeView>("tvWatches"))
{
    tvWatches->setRootIsDecorated(false);
    tvWatches->setUniformRowHeights(true);
}
