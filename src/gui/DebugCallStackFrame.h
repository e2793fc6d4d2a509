#pragma once

// The calls on the stack, innermost first, each with its arguments. A dock
// panel of the main window; it shows the snapshot of the last stop.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include <QAbstractListModel>

class QListView;

class TCallStackModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void SetFrames(const TFrameSnapshots& frames);
    const TFrameSnapshots& Frames() const { return FFrames; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TFrameSnapshots FFrames;
};

class TfrmDebugCallStackFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugCallStackFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::CallStack; }
    QString Caption() const override { return QStringLiteral("Call Stack"); }

    void ShowCallStack(const TFrameSnapshots& frames);
    TCallStackModel& Model() { return *FModel; }

    QListView* lbCallStack;

signals:
    // A line was double-clicked: show where that call stands.
    void frameActivated(const TFrameSnapshot& frame);

private:
    TCallStackModel* FModel;
};
