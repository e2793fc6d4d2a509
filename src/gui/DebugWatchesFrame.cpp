/*
 * Shows the watch snapshots it is given in a one-column list and turns popup and double-click
 * actions into id signals for the window to act on; the only watch state it holds is the model's
 * copy.
 */
#include "gui/DebugWatchesFrame.h"

#include "gui/ItemListPopup.h"

#include <QMenu>
#include <QPalette>
#include <QTreeView>

QString WatchText(const TWatchSnapshot& watch)
{
    // A disabled watch shows "<disabled>" whatever its Value holds.
    return watch.Expression + QStringLiteral(": ") +
           (watch.Enabled ? watch.Value : QStringLiteral("<disabled>"));
}

TWatchesModel::TWatchesModel(QObject* parent)
    : TSnapshotTableModel({{QStringLiteral("Watch"),
                            [](const TWatchSnapshot& watch, int role) -> QVariant {
                                // The same text serves as the tooltip, so a long value cut off by
                                // the column can still be read whole.
                                if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                    return WatchText(watch);
                                // Disabled watches are greyed with the palette's disabled text
                                // brush; every other role gives an empty QVariant.
                                if (role == Qt::ForegroundRole && !watch.Enabled)
                                    return QPalette().brush(QPalette::Disabled, QPalette::Text);
                                return QVariant();
                            }}},
                          parent)
{}

TfrmDebugWatchesFrame::TfrmDebugWatchesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvWatches(FillWith<QTreeView>("tvWatches")),
      FModel(new TWatchesModel(this))
{
    tvWatches->setModel(FModel);
    tvWatches->setRootIsDecorated(false);
    tvWatches->setUniformRowHeights(true);
    tvWatches->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The popup reads each row's id and enabled state through this function; its open item is
    // labelled "Edit..." and is forwarded as editRequested.
    FPopup = new TItemListPopup(*tvWatches, QStringLiteral("pmWatches"), QStringLiteral("Edit..."),
                                [this](int row) {
                                    const auto& item = FModel->Item(row);
                                    return TItemListPopup::TItem{item.Id, item.Enabled};
                                });
    connect(FPopup, &TItemListPopup::deleteRequested, this,
            &TfrmDebugWatchesFrame::deleteRequested);
    connect(FPopup, &TItemListPopup::enableRequested, this,
            &TfrmDebugWatchesFrame::enableRequested);
    connect(FPopup, &TItemListPopup::openRequested, this, &TfrmDebugWatchesFrame::editRequested);
    connect(FPopup, &TItemListPopup::deleteAllRequested, this,
            &TfrmDebugWatchesFrame::deleteAllRequested);
    connect(FPopup, &TItemListPopup::enableAllRequested, this,
            &TfrmDebugWatchesFrame::enableAllRequested);
    connect(tvWatches, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // The clicked row indexes the model's watches directly, because the view shows the model
        // with no sort proxy in between.
        if (index.isValid())
            emit editRequested(FModel->Watches()[static_cast<std::size_t>(index.row())].Id);
    });
}

void TfrmDebugWatchesFrame::SetAddWatchAction(QAction* action)
{
    // The window's action is placed just before Delete All in the popup's menu.
    FPopup->Menu->insertAction(FPopup->DeleteAll, action);
}

void TfrmDebugWatchesFrame::PreparePopup(int row)
{
    FPopup->Prepare(row);
}

void TfrmDebugWatchesFrame::RefreshWatches(const TWatchSnapshots& watches)
{
    FModel->SetWatches(watches);
}
