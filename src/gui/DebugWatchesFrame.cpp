#include "gui/DebugWatchesFrame.h"

#include <QMenu>
#include <QPalette>
#include <QTreeView>

QString WatchText(const TWatchSnapshot& watch)
{
    return watch.Expression + QStringLiteral(": ") +
           (watch.Enabled ? watch.Value : QStringLiteral("<disabled>"));
}

void TWatchesModel::SetWatches(const TWatchSnapshots& watches)
{
    beginResetModel();
    FWatches = watches;
    endResetModel();
}

int TWatchesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FWatches.size());
}

QVariant TWatchesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FWatches.size()))
        return QVariant();
    const TWatchSnapshot& watch = FWatches[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return WatchText(watch);
    if (role == Qt::ForegroundRole && !watch.Enabled)
        return QPalette().brush(QPalette::Disabled, QPalette::Text);
    return QVariant();
}

QVariant TWatchesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Watch");
    return QVariant();
}

TfrmDebugWatchesFrame::TfrmDebugWatchesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvWatches(FillWith<QTreeView>("tvWatches")),
      pmWatches(new QMenu(this)), FModel(new TWatchesModel(this))
{
    tvWatches->setModel(FModel);
    tvWatches->setRootIsDecorated(false);
    tvWatches->setUniformRowHeights(true);
    tvWatches->setEditTriggers(QAbstractItemView::NoEditTriggers);

    pmWatches->setObjectName(QStringLiteral("pmWatches"));
    const auto current = [this] { return FModel->Watches()[static_cast<std::size_t>(FPopupRow)]; };
    miDelete = pmWatches->addAction(QStringLiteral("Delete"), this,
                                    [this, current] { emit deleteRequested(current().Id); });
    miEnabled = pmWatches->addAction(QStringLiteral("Enabled"), this, [this, current] {
        emit enableRequested(current().Id, !current().Enabled);
    });
    miEnabled->setCheckable(true);
    miEdit = pmWatches->addAction(QStringLiteral("Edit..."), this,
                                  [this, current] { emit editRequested(current().Id); });
    FAddSeparator = pmWatches->addSeparator();
    miDeleteAll = pmWatches->addAction(QStringLiteral("Delete All"), this,
                                       &TfrmDebugWatchesFrame::deleteAllRequested);
    miDisableAll = pmWatches->addAction(QStringLiteral("Disable All"), this,
                                        [this] { emit enableAllRequested(false); });
    miEnableAll = pmWatches->addAction(QStringLiteral("Enable All"), this,
                                       [this] { emit enableAllRequested(true); });
    tvWatches->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvWatches, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        PreparePopup(tvWatches->indexAt(at).row());
        pmWatches->popup(tvWatches->viewport()->mapToGlobal(at));
    });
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
    FPopupRow = row;
    const bool onRow = row >= 0 && row < FModel->rowCount();
    for (QAction* action : {miDelete, miEnabled, miEdit})
        action->setVisible(onRow);
    if (onRow)
        miEnabled->setChecked(FModel->Watches()[static_cast<std::size_t>(row)].Enabled);
    const bool any = FModel->rowCount() > 0;
    for (QAction* action : {miDeleteAll, miDisableAll, miEnableAll})
        action->setEnabled(any);
}

void TfrmDebugWatchesFrame::RefreshWatches(const TWatchSnapshots& watches)
{
    FModel->SetWatches(watches);
}
