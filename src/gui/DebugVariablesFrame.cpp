#include "gui/DebugVariablesFrame.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>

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

void TVariablesModel::SetVariables(const TVariableSnapshots& variables, const QString& scope)
{
    beginResetModel();
    const bool sameCall = scope.isEmpty() || scope == FScope;
    std::vector<bool> changed(variables.size(), false);
    if (sameCall)
        for (std::size_t row = 0; row < variables.size(); ++row) {
            const TSessionValue& value = variables[row].Value;
            const auto before =
                std::find_if(FVariables.begin(), FVariables.end(), [&value](const auto& old) {
                    return old.Value.Name == value.Name;
                });
            changed[row] = before != FVariables.end() && before->Value.Text != value.Text;
        }
    if (!scope.isEmpty())
        FScope = scope;
    FVariables = variables;
    FChanged = std::move(changed);
    endResetModel();
}

bool TVariablesModel::IsChanged(int row) const
{
    return row >= 0 && row < static_cast<int>(FChanged.size()) &&
           FChanged[static_cast<std::size_t>(row)];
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
    // What the last step changed stands out.
    if (IsChanged(index.row()) && index.column() != TypeColumn) {
        if (role == Qt::ForegroundRole)
            return QColor(0xC0, 0x00, 0x00);
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
    }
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

void TfrmDebugVariablesFrame::ShowVariables(const TVariableSnapshots& variables,
                                            const QString& scope)
{
    FModel->SetVariables(variables, scope);
    // Names and types in full; the value takes the rest.
    FitColumn(*tvParameters, TVariablesModel::NameColumn, NameWidth);
    FitColumn(*tvParameters, TVariablesModel::TypeColumn, TypeWidth);
}
