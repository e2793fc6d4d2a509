#pragma once

// The rows each routine returned, one tab per routine, in a grid.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QTableView;
class QTabBar;

class TfrmDebugResultsFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugResultsFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Results; }
    QString Caption() const override { return QStringLiteral("Results"); }

    QTableView* gridResultGridTable;
    QTabBar* tabProcedures;
};
