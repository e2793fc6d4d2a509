#pragma once

// The watches of the active routine with their values.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QTreeView;

class TfrmDebugWatchesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugWatchesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Watches; }
    QString Caption() const override { return QStringLiteral("Watches"); }

    QTreeView* tvWatches;
};
