#pragma once

// The calls on the stack, innermost first, each with its arguments. A dock
// panel of the main window; it shows the snapshot of the last stop.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include "gui/SnapshotTableModel.h"

class QListView;

class TCallStackModel : public TSnapshotTableModel<TFrameSnapshot>
{
public:
    explicit TCallStackModel(QObject* parent = nullptr);

    void SetFrames(const TFrameSnapshots& frames) { SetItems(frames); }
    const TFrameSnapshots& Frames() const { return Items(); }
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
