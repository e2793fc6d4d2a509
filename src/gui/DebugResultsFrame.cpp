/*
 * Shows the results of each routine of the debugging. A tab bar along the bottom picks a routine,
 * and a stacked page shows either its rows in a table or a "no results" label. ShowResults copies
 * the session's results, adds tabs for results beyond the existing tab count and shows the
 * selected tab. ShowRoutine loads that routine into the single TProcedureResultsModel, which
 * rebuilds its columns on each load. Tab i always shows results i, so each update has to keep
 * earlier routines at their positions.
 */
#include "gui/DebugResultsFrame.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Column widths are fitted on the 1st, 11th, 21st... row, and on every
// update once the routine has ended.
constexpr int RefitEvery = 10;

const QString Undefined = QStringLiteral("[undefined]");

} // namespace

void TProcedureResultsModel::SetResults(const TRoutineResults& results)
{
    beginResetModel();
    FResults = results;
    FColumns.clear();
    // Columns are the names in order of first appearance across the rows, then across the final
    // values. Rows {A, B} and {B, C} give columns A, B, C.
    const auto collect = [this](const TSessionValues& row) {
        for (const TSessionValue& value : row)
            if (!FColumns.contains(value.Name))
                FColumns << value.Name;
    };
    for (const TSessionValues& row : FResults.Rows)
        collect(row);
    if (FResults.HasFinal)
        collect(FResults.Final);
    endResetModel();
}

int TProcedureResultsModel::FinalRow() const
{
    // The final row comes after all SUSPEND rows. With 3 rows and final values, it is row 3, the
    // fourth.
    return FResults.HasFinal ? static_cast<int>(FResults.Rows.size()) : -1;
}

const TSessionValues& TProcedureResultsModel::Row(int row) const
{
    return row == FinalRow() ? FResults.Final : FResults.Rows[static_cast<std::size_t>(row)];
}

int TProcedureResultsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(FResults.Rows.size()) + (FResults.HasFinal ? 1 : 0);
}

int TProcedureResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TProcedureResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    // The final row is set apart in italics.
    if (role == Qt::FontRole && index.row() == FinalRow()) {
        QFont font;
        font.setItalic(true);
        return font;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const QString& name = FColumns[index.column()];
    // Values are found by name, not by position, so a row that lacks a column's name shows
    // [undefined] there.
    for (const TSessionValue& value : Row(index.row()))
        if (value.Name == name)
            return value.Text;
    return Undefined;
}

QVariant TProcedureResultsModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return FColumns.value(section);
    // Row headers count from 1, and the final row is headed End instead.
    return section == FinalRow() ? QStringLiteral("End") : QString::number(section + 1);
}

TfrmDebugResultsFrame::TfrmDebugResultsFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), gridResultGridTable(new QTableView(this)),
      lblNoResults(new QLabel(QStringLiteral("<no results to display>"), this)),
      tabProcedures(new QTabBar(this)), FModel(new TProcedureResultsModel(this)),
      FPages(new QStackedWidget(this))
{
    gridResultGridTable->setObjectName(QStringLiteral("gridResultGridTable"));
    gridResultGridTable->setModel(FModel);
    gridResultGridTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridResultGridTable->setSortingEnabled(false);
    gridResultGridTable->horizontalHeader()->setSectionsMovable(false);
    // One line of text a row, as a grid of values reads best.
    gridResultGridTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridResultGridTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    lblNoResults->setObjectName(QStringLiteral("lblNoResults"));
    lblNoResults->setAlignment(Qt::AlignCenter);
    lblNoResults->setTextFormat(Qt::PlainText);
    lblNoResults->setAutoFillBackground(true);
    lblNoResults->setBackgroundRole(QPalette::Base);
    // The label is added as the first page and the table as the second; ShowRoutine switches
    // between them by widget.
    FPages->addWidget(lblNoResults);
    FPages->addWidget(gridResultGridTable);
    tabProcedures->setObjectName(QStringLiteral("tabProcedures"));
    tabProcedures->setShape(QTabBar::RoundedSouth);
    tabProcedures->setExpanding(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FPages, 1);
    layout->addWidget(tabProcedures);
    // ShowResults and ClearResults block this signal while they rebuild the tabs, and they call
    // ShowRoutine themselves.
    connect(tabProcedures, &QTabBar::currentChanged, this, [this](int tab) { ShowRoutine(tab); });
}

QStringList TfrmDebugResultsFrame::TabCaptions() const
{
    QStringList captions;
    for (int tab = 0; tab < tabProcedures->count(); ++tab)
        captions << tabProcedures->tabText(tab);
    return captions;
}

void TfrmDebugResultsFrame::ShowResults(const std::vector<TRoutineResults>& results,
                                        const QString& changed)
{
    FResults = results;
    // Blocked, adding the first tab cannot run ShowRoutine before the selection is settled.
    const QSignalBlocker blocker(tabProcedures);
    // The selection starts at the current tab and moves to the tab of changed when a routine of
    // that name is found.
    int selected = tabProcedures->currentIndex();
    for (std::size_t index = 0; index < FResults.size(); ++index) {
        const int tab = static_cast<int>(index);
        if (tab >= tabProcedures->count())
            tabProcedures->addTab(FResults[index].Routine);
        if (FResults[index].Routine == changed)
            selected = tab;
    }
    tabProcedures->setCurrentIndex(selected);
    ShowRoutine(selected);
}

void TfrmDebugResultsFrame::ShowRoutine(int tab)
{
    // An index out of range, such as -1 with no tabs, empties the model and shows the label.
    if (tab < 0 || tab >= static_cast<int>(FResults.size())) {
        FModel->SetResults(TRoutineResults());
        FPages->setCurrentWidget(lblNoResults);
        return;
    }
    FModel->SetResults(FResults[static_cast<std::size_t>(tab)]);
    const int rows = FModel->rowCount();
    FPages->setCurrentWidget(rows > 0 ? static_cast<QWidget*>(gridResultGridTable)
                                      : static_cast<QWidget*>(lblNoResults));
    if (rows == 0)
        return;
    // Widths are refitted at 1, 11, 21... rows, or whenever the final row is there. At 11 rows,
    // (11 - 1) % 10 is 0 and they refit; at 12 they do not.
    if ((rows - 1) % RefitEvery == 0 || FModel->FinalRow() >= 0)
        gridResultGridTable->resizeColumnsToContents();
    // The newest row is selected and scrolled to, so each SUSPEND's values come into view.
    gridResultGridTable->selectRow(rows - 1);
    gridResultGridTable->scrollToBottom();
}

void TfrmDebugResultsFrame::ClearResults()
{
    FResults.clear();
    const QSignalBlocker blocker(tabProcedures);
    // Tabs go with signals blocked; ShowRoutine(-1) then empties the model and shows the label.
    while (tabProcedures->count() > 0)
        tabProcedures->removeTab(0);
    ShowRoutine(-1);
}
