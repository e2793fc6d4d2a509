#pragma once

// Every breakpoint of the debugging: line, routine, statement, condition and
// passes, with a check box that enables it. A dock panel of the main window;
// it shows the session's last breakpoint snapshot and asks the window for
// every change.

#include "gui/ItemListPopup.h"
#include "gui/SnapshotTableModel.h"
#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

class QAction;
class QMenu;
class QTreeView;

// The breakpoints as rows: "Line" (1-based), "Routine", "Statement",
// "Condition", "Passes" ("n of m" with a pass count, else n). The first
// column is checkable; a tick asks to enable, a cleared one to disable.
class TBreakpointsModel : public TSnapshotTableModel<TBreakpointSnapshot>
{
    Q_OBJECT

public:
    enum TColumn
    {
        LineColumn = 0,
        RoutineColumn = 1,
        StatementColumn = 2,
        ConditionColumn = 3,
        PassesColumn = 4,
    };

    explicit TBreakpointsModel(QObject* parent = nullptr);

    void SetBreakpoints(const TBreakpointSnapshots& breakpoints) { SetItems(breakpoints); }
    const TBreakpointSnapshots& Breakpoints() const { return Items(); }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void enableRequested(int id, bool enabled);
};

// "n of m" with a pass count, else the passes so far.
QString BreakpointPassesText(const TBreakpointSnapshot& breakpoint);

class TfrmDebugBreakpointsFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugBreakpointsFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Breakpoints; }
    QString Caption() const override { return QStringLiteral("Breakpoints"); }

    void RefreshBreakpoints(const TBreakpointSnapshots& breakpoints);
    TBreakpointsModel& Model() { return *FModel; }
    // The popup as it is shown for row (-1: no row under the mouse).
    void PreparePopup(int row);
    // Its items (Delete, Enabled, Open for the item's dialog, Delete All,
    // Disable All, Enable All) and its menu.
    TItemListPopup& Popup() const { return *FPopup; }

    QTreeView* tvBreakpoints;

signals:
    void enableRequested(int id, bool enabled);
    void deleteRequested(int id);
    void propertiesRequested(int id);
    void deleteAllRequested();
    void enableAllRequested(bool enabled);
    // A row was double-clicked: go to its line.
    void lineActivated(const QString& routine, int line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitColumns();
    TBreakpointsModel* FModel;
    TItemListPopup* FPopup;
};
