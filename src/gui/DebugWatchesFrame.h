#pragma once

// The watches of the routine whose tab is shown, each as "expression:
// value", or "<disabled>" for one that is off. A dock panel of the main
// window; it shows the session's watch snapshots and asks the window for
// every change.

#include "gui/ItemListPopup.h"
#include "gui/SnapshotTableModel.h"
#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

class QAction;
class QMenu;
class QTreeView;

class TWatchesModel : public TSnapshotTableModel<TWatchSnapshot>
{
public:
    explicit TWatchesModel(QObject* parent = nullptr);

    void SetWatches(const TWatchSnapshots& watches) { SetItems(watches); }
    const TWatchSnapshots& Watches() const { return Items(); }
};

// "expression: value", or "expression: <disabled>".
QString WatchText(const TWatchSnapshot& watch);

class TfrmDebugWatchesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugWatchesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Watches; }
    QString Caption() const override { return QStringLiteral("Watches"); }

    void RefreshWatches(const TWatchSnapshots& watches);
    TWatchesModel& Model() { return *FModel; }
    // The popup as it is shown for row (-1: no row under the mouse), with
    // the window's "Add Watch" action among its items.
    void PreparePopup(int row);
    // Its items (Delete, Enabled, Open for the item's dialog, Delete All,
    // Disable All, Enable All) and its menu.
    TItemListPopup& Popup() const { return *FPopup; }
    void SetAddWatchAction(QAction* action);

    QTreeView* tvWatches;

signals:
    void deleteRequested(int id);
    void enableRequested(int id, bool enabled);
    void editRequested(int id);
    void deleteAllRequested();
    void enableAllRequested(bool enabled);

private:
    TWatchesModel* FModel;
    TItemListPopup* FPopup;
};
