#include "gui/DebugMessagesFrame.h"

#include <QTreeView>

TfrmDebugMessagesFrame::TfrmDebugMessagesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvMessages(FillWith<QTreeView>("tvMessages"))
{
    tvMessages->setRootIsDecorated(false);
    tvMessages->setUniformRowHeights(true);
}
