#include "gui/DebugCallStackFrame.h"

#include <QListView>

void TCallStackModel::SetFrames(const TFrameSnapshots& frames)
{
    beginResetModel();
    FFrames = frames;
    endResetModel();
}

int TCallStackModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FFrames.size());
}

QVariant TCallStackModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FFrames.size()))
        return QVariant();
    const TFrameSnapshot& frame = FFrames[static_cast<std::size_t>(index.row())];
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    // Where each call stands, as the source's line numbers count.
    if (frame.Line < 0)
        return frame.Caption;
    return QStringLiteral("%1  line %2").arg(frame.Caption).arg(frame.Line + 1);
}

TfrmDebugCallStackFrame::TfrmDebugCallStackFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), lbCallStack(FillWith<QListView>("lbCallStack")),
      FModel(new TCallStackModel(this))
{
    lbCallStack->setModel(FModel);
    lbCallStack->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(lbCallStack, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit frameActivated(FModel->Frames()[static_cast<std::size_t>(index.row())]);
    });
}

void TfrmDebugCallStackFrame::ShowCallStack(const TFrameSnapshots& frames)
{
    FModel->SetFrames(frames);
}
