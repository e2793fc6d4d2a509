#pragma once

// The parameters and variables of the current call: name, type and value,
// with an icon by kind. A dock panel of the main window; it shows the
// snapshot of the last stop and reads nothing of the debugger itself.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include <QAbstractTableModel>

#include <vector>

class QSortFilterProxyModel;
class QTreeView;

// The variables of one snapshot as rows: "Name", "Type", "Value".
class TVariablesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        NameColumn = 0,
        TypeColumn = 1,
        ValueColumn = 2,
    };

    using QAbstractTableModel::QAbstractTableModel;

    // scope names the call the variables belong to: when it is the call of
    // the rows before, the values that differ from theirs are marked as
    // changed. An empty scope keeps the one before (a value was modified).
    void SetVariables(const TVariableSnapshots& variables, const QString& scope = QString());
    const TVariableSnapshots& Variables() const { return FVariables; }
    bool IsChanged(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TVariableSnapshots FVariables;
    std::vector<bool> FChanged;
    QString FScope;
};

// The picture of a variable's kind.
TImageIndex VariableKindImage(TVariableKind kind);

class TfrmDebugVariablesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugVariablesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Input; }
    QString Caption() const override { return QStringLiteral("Parameters and Variables"); }

    void ShowVariables(const TVariableSnapshots& variables, const QString& scope = QString());
    void ClearVariables() { ShowVariables({}, QStringLiteral("-")); }
    TVariablesModel& Model() { return *FModel; }

    QTreeView* tvParameters;

signals:
    // A row was double-clicked: the variable's name.
    void variableActivated(const QString& name);

private:
    static constexpr int NameWidth = 120;
    static constexpr int TypeWidth = 80;

    TVariablesModel* FModel;
    QSortFilterProxyModel* FSorted;
};
