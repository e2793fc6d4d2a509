#pragma once

// The parameters and variables of the current call: name, type and value,
// with an icon by kind. A dock panel of the main window; it shows the
// snapshot of the last stop and reads nothing of the debugger itself.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include "gui/SnapshotTableModel.h"

#include <vector>

class QSortFilterProxyModel;
class QTreeView;

// A variable as a row, marked when the last step changed it.
struct TVariableRow
{
    TVariableSnapshot Variable;
    bool Changed = false;
};

// The variables of one snapshot as rows: "Name", "Type", "Value".
class TVariablesModel : public TSnapshotTableModel<TVariableRow>
{
public:
    enum TColumn
    {
        NameColumn = 0,
        TypeColumn = 1,
        ValueColumn = 2,
    };

    explicit TVariablesModel(QObject* parent = nullptr);

    // scope names the call the variables belong to: when it is the call of
    // the rows before, the values that differ from theirs are marked as
    // changed. An empty scope keeps the one before (a value was modified).
    void SetVariables(const TVariableSnapshots& variables, const QString& scope = QString());
    TVariableSnapshots Variables() const;
    bool IsChanged(int row) const { return row >= 0 && row < rowCount() && Item(row).Changed; }

private:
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
