/*
 * Shows a routine's variables in a sorted tree view and marks those whose value changed since the
 * last snapshot of the same call. TVariablesModel keeps one row per variable with a changed flag,
 * which SetVariables works out by comparing the new snapshot with the rows it replaces; each of
 * its three columns answers the roles through a lambda. The frame puts a case-insensitive sort
 * proxy between model and view and maps a double-clicked row back through the proxy to report the
 * variable's name.
 */
#include "gui/DebugVariablesFrame.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>

// Context variables share the input image and results the output image; a value outside the listed
// kinds gets None.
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

namespace {

// What the last step changed stands out.
QVariant ChangedLook(const TVariableRow& row, int role)
{
    // Unchanged rows keep the default look; changed ones get dark red bold text in the Name and
    // Value columns, never in Type.
    if (!row.Changed)
        return QVariant();
    if (role == Qt::ForegroundRole)
        return QColor(0xC0, 0x00, 0x00);
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return QVariant();
}

} // namespace

TVariablesModel::TVariablesModel(QObject* parent)
    : TSnapshotTableModel({{QStringLiteral("Name"),
                            [](const TVariableRow& row, int role) -> QVariant {
                                if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                    return row.Variable.Value.Name;
                                if (role == Qt::DecorationRole)
                                    return ImageListIcon(VariableKindImage(row.Variable.Kind));
                                return ChangedLook(row, role);
                            }},
                           {QStringLiteral("Type"),
                            [](const TVariableRow& row, int role) -> QVariant {
                                if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                    return row.Variable.Value.TypeText;
                                return QVariant();
                            }},
                           {QStringLiteral("Value"),
                            [](const TVariableRow& row, int role) -> QVariant {
                                if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                    return row.Variable.Value.Text;
                                return ChangedLook(row, role);
                            }}},
                          parent)
{}

void TVariablesModel::SetVariables(const TVariableSnapshots& variables, const QString& scope)
{
    // An empty scope counts as the same call as before, so flags are still worked out; a new scope
    // is another call and nothing is marked.
    const bool sameCall = scope.isEmpty() || scope == FScope;
    std::vector<TVariableRow> rows;
    for (const TVariableSnapshot& variable : variables) {
        const TSessionValue& value = variable.Value;
        // Matches by name against the rows still shown, so this must run before SetItems replaces
        // them; a variable with no earlier row is not marked. Example: X was 1 and is now 2 in the
        // same scope, so X is marked; under a new scope it is not.
        const auto before = std::find_if(Items().begin(), Items().end(), [&value](const auto& old) {
            return old.Variable.Value.Name == value.Name;
        });
        rows.push_back({variable, sameCall && before != Items().end() &&
                                      before->Variable.Value.Text != value.Text});
    }
    // An empty scope keeps the previous one, so the next snapshot with a scope is compared against
    // it.
    if (!scope.isEmpty())
        FScope = scope;
    SetItems(std::move(rows));
}

TVariableSnapshots TVariablesModel::Variables() const
{
    TVariableSnapshots variables;
    for (const TVariableRow& row : Items())
        variables.push_back(row.Variable);
    return variables;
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
    // The clicked row is in sorted order, so it is mapped back to the model's row before its
    // variable is picked; a click on any column reports the same name.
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
