#pragma once

// The rows each routine returned, one tab per routine in the order they
// first returned something: the rows of its SUSPENDs, then, apart on a row
// headed "End", its output values when it ended. A dock panel of the main
// window; it keeps copies of the session's results and no pointer into the
// engine, so a Reset leaves them as they were; the end of the debugging
// clears them.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include <QAbstractTableModel>

class QLabel;
class QStackedWidget;
class QTableView;
class QTabBar;

// One routine's results: a column per output name in the order names first
// appear; "[undefined]" where a row lacks the name.
class TProcedureResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetResults(const TRoutineResults& results);
    const TRoutineResults& Results() const { return FResults; }
    const QStringList& ColumnNames() const { return FColumns; }
    // The row of the values at the end; -1 while the routine has not ended.
    int FinalRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TSessionValues& Row(int row) const;

    TRoutineResults FResults;
    QStringList FColumns;
};

class TfrmDebugResultsFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugResultsFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Results; }
    QString Caption() const override { return QStringLiteral("Results"); }

    // Takes the results as they stand; the tab of changed (a routine's
    // name, empty for none) is selected and shown.
    void ShowResults(const std::vector<TRoutineResults>& results, const QString& changed);
    void ClearResults();
    TProcedureResultsModel& Model() { return *FModel; }
    QStringList TabCaptions() const;

    QTableView* gridResultGridTable;
    QLabel* lblNoResults;
    QTabBar* tabProcedures;

private:
    void ShowRoutine(int tab);

    std::vector<TRoutineResults> FResults;
    TProcedureResultsModel* FModel;
    QStackedWidget* FPages;
};
