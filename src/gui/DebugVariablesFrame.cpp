#include "gui/DebugVariablesFrame.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

TImageIndex VariableKindImage(TVariableKind kind)
{
    switch (kind) {
    case TVariableKind::Local:
        return TImageIndex::LocalVariable;
    case TVariableKind::Input:
    case TVariableKind::Context:
        return TImageIndex::Input;
    case TVariableKind::Output:
    case TVariableKind::Result:
        return TImageIndex::Output;
    case TVariableKind::InputOutput:
        return TImageIndex::InputOutput;
    }
    return TImageIndex::None;
}

void TVariablesModel::SetVariables(const TVariableSnapshots& variables)
{
    beginResetModel();
    FVariables = variables;
    endResetModel();
}

int TVariablesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FVariables.size());
}

int TVariablesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TVariablesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FVariables.size()))
        return QVariant();
    const TVariableSnapshot& variable = FVariables[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn:
            return variable.Value.Name;
        case TypeColumn:
            return variable.Value.TypeText;
        case ValueColumn:
            return variable.Value.Text;
        }
    }
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return ImageListIcon(VariableKindImage(variable.Kind));
    return QVariant();
}

QVariant TVariablesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case TypeColumn:
        return QStringLiteral("Type");
    case ValueColumn:
        return QStringLiteral("Value");
    }
    return QVariant();
}

TfrmDebugVariablesFrame::TfrmDebugVariablesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvParameters(FillWith<QTreeView>("tvParameters")),
      FModel(new TVariablesModel(this)), FSorted(new QSortFilterProxyModel(this))
{
    FSorted->setSourceModel(FModel);
    FSorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    tvParameters->setModel(FSorted);
    tvParameters->setRootIsDecorated(false);
    tvParameters->setUniformRowHeights(true);
    tvParameters->setSortingEnabled(true);
    tvParameters->sortByColumn(TVariablesModel::NameColumn, Qt::AscendingOrder);
    tvParameters->header()->resizeSection(TVariablesModel::NameColumn, NameWidth);
    tvParameters->header()->resizeSection(TVariablesModel::TypeColumn, TypeWidth);
    tvParameters->header()->resizeSection(TVariablesModel::ValueColumn, 220);
    connect(tvParameters, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const QModelIndex source = FSorted->mapToSource(index);
        if (source.isValid())
            emit variableActivated(
                FModel->Variables()[static_cast<std::size_t>(source.row())].Value.Name);
    });
}

void TfrmDebugVariablesFrame::ShowVariables(const TVariableSnapshots& variables)
{
    FModel->SetVariables(variables);
    // Names and types in full; the value takes the rest.
    FitColumn(*tvParameters, TVariablesModel::NameColumn, NameWidth);
    FitColumn(*tvParameters, TVariablesModel::TypeColumn, TypeWidth);
}
