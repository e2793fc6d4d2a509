/*
 * Shows the session's call stack as a one-column list and reports a double-clicked frame. Each row
 * shows the frame's caption, followed by its 1-based line when the frame has one. ShowCallStack
 * replaces all the frames at once.
 */
#include "gui/DebugCallStackFrame.h"

#include <QListView>

TCallStackModel::TCallStackModel(QObject* parent)
    : TSnapshotTableModel(
          {{QStringLiteral("Call"),
            [](const TFrameSnapshot& frame, int role) -> QVariant {
                if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
                    return QVariant();
                // Where each call stands, as the source's line
                // numbers count.
                if (frame.Line < 0)
                    return frame.Caption;
                return QStringLiteral("%1  line %2").arg(frame.Caption).arg(frame.Line + 1);
            }}},
          parent)
{}

TfrmDebugCallStackFrame::TfrmDebugCallStackFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), lbCallStack(FillWith<QListView>("lbCallStack")),
      FModel(new TCallStackModel(this))
{
    lbCallStack->setModel(FModel);
    lbCallStack->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(lbCallStack, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        // The row comes from this model, so it indexes the frames the list shows.
        if (index.isValid())
            emit frameActivated(FModel->Frames()[static_cast<std::size_t>(index.row())]);
    });
}

void TfrmDebugCallStackFrame::ShowCallStack(const TFrameSnapshots& frames)
{
    FModel->SetFrames(frames);
}
