#include "gui/DebugWatchesFrame.h"

#include "gui/ItemListPopup.h"

#include <QMenu>
#include <QPalette>
#include <QTreeView>

QString WatchText(const TWatchSnapshot& watch)
{
    return watch.Expression + QStringLiteral(": ") +
           (watch.Enabled ? watch.Value : QStringLiteral("<disabled>"));
}

TWatchesModel::TWatchesModel(QObject* parent)
    : TSnapshotTableModel({{QStringLiteral("Watch"),
                            [](const TWatchSnapshot& watch, int role) -> QVariant {
                                if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                    return WatchText(watch);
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

    const auto id = [this](int row) { return FModel->Watches()[static_cast<std::size_t>(row)].Id; };
    const auto enabled = [this](int row) {
        return FModel->Watches()[static_cast<std::size_t>(row)].Enabled;
    };
    FPopup = new TItemListPopup(
        *tvWatches, QStringLiteral("pmWatches"), QStringLiteral("Edit..."),
        {[this, id](int row) { emit deleteRequested(id(row)); },
         [this, id, enabled](int row) { emit enableRequested(id(row), !enabled(row)); },
         [this, id](int row) { emit editRequested(id(row)); }, enabled,
         [this] { emit deleteAllRequested(); }, [this](bool on) { emit enableAllRequested(on); }});
    pmWatches = FPopup->Menu;
    miDelete = FPopup->Delete;
    miEnabled = FPopup->Enabled;
    miEdit = FPopup->Open;
    miDeleteAll = FPopup->DeleteAll;
    miDisableAll = FPopup->DisableAll;
    miEnableAll = FPopup->EnableAll;
    connect(tvWatches, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit editRequested(FModel->Watches()[static_cast<std::size_t>(index.row())].Id);
    });
}

void TfrmDebugWatchesFrame::SetAddWatchAction(QAction* action)
{
    pmWatches->insertAction(miDeleteAll, action);
}

void TfrmDebugWatchesFrame::PreparePopup(int row)
{
    FPopup->Prepare(row);
}

void TfrmDebugWatchesFrame::RefreshWatches(const TWatchSnapshots& watches)
{
    FModel->SetWatches(watches);
}
