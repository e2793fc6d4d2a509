/*
 * Lists the debug session's breakpoints in a five-column tree view and turns the user's actions
 * into signals instead of changing breakpoints itself. TBreakpointsModel gives each column a
 * function from a snapshot and a role to a value. Ticking the Line column emits enableRequested,
 * the popup forwards delete, enable and properties requests, and a double-click asks to go to the
 * line. RefreshBreakpoints replaces the whole snapshot; FitColumns recomputes the column widths
 * after every refresh and every show.
 */
#include "gui/DebugBreakpointsFrame.h"

#include "gui/ItemListPopup.h"

#include <algorithm>
#include <iterator>

#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QTreeView>

QString BreakpointPassesText(const TBreakpointSnapshot& breakpoint)
{
    // With a pass count of 5 and 2 hits this gives "2 of 5"; with a pass count of 0 it gives just
    // "2".
    if (breakpoint.PassCount > 0)
        return QStringLiteral("%1 of %2").arg(breakpoint.Hits).arg(breakpoint.PassCount);
    return QString::number(breakpoint.Hits);
}

namespace {

// What every column shows of a breakpoint besides its text: greyed when it
// is off.
QVariant BreakpointLook(const TBreakpointSnapshot& breakpoint, int role)
{
    // Only the foreground is set. Every other role gets an empty variant, which leaves the view's
    // default look.
    if (role == Qt::ForegroundRole && !breakpoint.Enabled)
        return QPalette().brush(QPalette::Disabled, QPalette::Text);
    return QVariant();
}

// A column that shows text (its tooltip too).
std::function<QVariant(const TBreakpointSnapshot&, int)>
BreakpointText(QString (*text)(const TBreakpointSnapshot&))
{
    // text is a plain function pointer captured by value; the captureless lambdas below convert to
    // it. Display and tooltip show the same string.
    return [text](const TBreakpointSnapshot& breakpoint, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return text(breakpoint);
        return BreakpointLook(breakpoint, role);
    };
}

} // namespace

TBreakpointsModel::TBreakpointsModel(QObject* parent)
    : TSnapshotTableModel(
          {{QStringLiteral("Line"),
            [](const TBreakpointSnapshot& breakpoint, int role) -> QVariant {
                // Check state, icon, right alignment and the number are the Line column's own.
                // Every other role falls through to BreakpointLook, so a disabled row is grey here
                // too.
                switch (role) {
                case Qt::CheckStateRole:
                    return breakpoint.Enabled ? Qt::Checked : Qt::Unchecked;
                case Qt::DecorationRole:
                    return ImageListIcon(breakpoint.Enabled ? TImageIndex::BreakpointEnabled
                                                            : TImageIndex::BreakpointDisabled);
                case Qt::TextAlignmentRole:
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                case Qt::DisplayRole:
                case Qt::ToolTipRole:
                    return QString::number(breakpoint.Line + 1);
                }
                return BreakpointLook(breakpoint, role);
            }},
           {QStringLiteral("Routine"), BreakpointText([](const TBreakpointSnapshot& breakpoint) {
                return breakpoint.Routine;
            })},
           {QStringLiteral("Statement"), BreakpointText([](const TBreakpointSnapshot& breakpoint) {
                // Statement and condition lose their leading and trailing whitespace, for the
                // column and the tooltip alike.
                return breakpoint.Statement.trimmed();
            })},
           {QStringLiteral("Condition"), BreakpointText([](const TBreakpointSnapshot& breakpoint) {
                return breakpoint.Condition.trimmed();
            })},
           {QStringLiteral("Passes"), BreakpointText(BreakpointPassesText)}},
          parent)
{}

bool TBreakpointsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only a check-state edit of the Line column is acted on; every other edit is refused.
    if (role != Qt::CheckStateRole || index.column() != LineColumn || !index.isValid())
        return false;
    // The snapshot changes when the session reports the change.
    emit enableRequested(Item(index.row()).Id, value.value<Qt::CheckState>() == Qt::Checked);
    // False tells the view that nothing was stored: the box keeps the snapshot's state until a new
    // snapshot comes in.
    return false;
}

Qt::ItemFlags TBreakpointsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the Line column is user-checkable; the others keep the base flags.
    if (index.column() == LineColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

TfrmDebugBreakpointsFrame::TfrmDebugBreakpointsFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvBreakpoints(FillWith<QTreeView>("tvBreakpoints")),
      FModel(new TBreakpointsModel(this))
{
    tvBreakpoints->setModel(FModel);
    tvBreakpoints->setRootIsDecorated(false);
    tvBreakpoints->setUniformRowHeights(true);
    // No cell is edited in place. The check box still works, because toggling it goes through
    // setData and not through an editor.
    tvBreakpoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView& header = *tvBreakpoints->header();
    // Passes, the last column, takes whatever width is left over.
    header.setStretchLastSection(true);
    FitColumns();
    connect(FModel, &TBreakpointsModel::enableRequested, this,
            &TfrmDebugBreakpointsFrame::enableRequested);

    // For a row, the popup is given the breakpoint's id and enabled state; its "Properties" item
    // arrives as openRequested and becomes propertiesRequested.
    FPopup = new TItemListPopup(*tvBreakpoints, QStringLiteral("pmBreakpoint"),
                                QStringLiteral("Properties"), [this](int row) {
                                    const auto& item = FModel->Item(row);
                                    return TItemListPopup::TItem{item.Id, item.Enabled};
                                });
    connect(FPopup, &TItemListPopup::deleteRequested, this,
            &TfrmDebugBreakpointsFrame::deleteRequested);
    connect(FPopup, &TItemListPopup::enableRequested, this,
            &TfrmDebugBreakpointsFrame::enableRequested);
    connect(FPopup, &TItemListPopup::openRequested, this,
            &TfrmDebugBreakpointsFrame::propertiesRequested);
    connect(FPopup, &TItemListPopup::deleteAllRequested, this,
            &TfrmDebugBreakpointsFrame::deleteAllRequested);
    connect(FPopup, &TItemListPopup::enableAllRequested, this,
            &TfrmDebugBreakpointsFrame::enableAllRequested);
    connect(tvBreakpoints, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // The line is emitted 0-based, as the snapshot holds it, not as the column shows it.
        const TBreakpointSnapshot& breakpoint =
            FModel->Breakpoints()[static_cast<std::size_t>(index.row())];
        emit lineActivated(breakpoint.Routine, breakpoint.Line);
    });
}

void TfrmDebugBreakpointsFrame::PreparePopup(int row)
{
    FPopup->Prepare(row);
}

void TfrmDebugBreakpointsFrame::RefreshBreakpoints(const TBreakpointSnapshots& breakpoints)
{
    FModel->SetBreakpoints(breakpoints);
    // New texts may need other widths.
    FitColumns();
}

void TfrmDebugBreakpointsFrame::FitColumns()
{
    // Every column as wide as its texts and at least its usual width. When
    // the panel is narrower than that, every column gives up its spare room
    // (an empty condition keeps only its header's), then the statement its
    // text, so that condition and passes stay in sight.
    using M = TBreakpointsModel;
    // Usual widths in column order: Line, Routine, Statement, Condition, Passes. ColumnCount comes
    // from this array, so it must match the model's five columns.
    constexpr int UsualWidths[] = {70, 100, 150, 100, 50};
    constexpr int ColumnCount = static_cast<int>(std::size(UsualWidths));
    constexpr int NarrowestStatement = 40;
    int narrow[ColumnCount] = {};
    int total = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        // narrow holds each column's width for its texts alone; total sums the widths with the
        // usual minimums.
        narrow[column] = FitColumn(*tvBreakpoints, column, 0);
        total += FitColumn(*tvBreakpoints, column, UsualWidths[column]);
    }
    const int room = tvBreakpoints->viewport()->width();
    // A zero or negative viewport width, or a total that fits, leaves the widths as FitColumn gave
    // them.
    if (room <= 0 || total <= room)
        return;
    int others = 0;
    for (int column = 0; column < ColumnCount; ++column)
        if (column != M::StatementColumn)
            others += narrow[column];
    // The statement gets the room the other columns leave, at least 40 and at most its text's
    // width. Example: room 400 with narrow {50, 80, 300, 60, 45} gives others 235 and statement
    // 165; room 250 gives 15, raised to 40. The upper bound goes through max, so clamp's lower
    // bound never exceeds it even when the statement text is narrower than 40.
    narrow[M::StatementColumn] =
        std::clamp(room - others, NarrowestStatement,
                   std::max(NarrowestStatement, narrow[M::StatementColumn]));
    QHeaderView& header = *tvBreakpoints->header();
    for (int column = 0; column < ColumnCount; ++column)
        header.resizeSection(column, narrow[column]);
}

void TfrmDebugBreakpointsFrame::showEvent(QShowEvent* event)
{
    TfrmTamrinDockableFrame::showEvent(event);
    // Fitted after the base show handling.
    FitColumns();
}
