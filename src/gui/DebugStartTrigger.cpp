/*
 * Builds the dialog that gathers the row a trigger is debugged with and turns it into named input
 * texts. The constructor fills the operation choice from the trigger's operation bits, builds an
 * old and a new grid through CreateGrid from the same column list, and wires the buttons;
 * OperationChanged then shows only the grids the chosen operation uses. Grid rows are matched by
 * column name everywhere (copying, filling from a browsed row, the value editor, Literal), since
 * the new grid leaves out computed columns and its rows need not line up with the old grid's. On
 * OK, InputTexts turns each visible row into a name and an SQL literal, and accept hands them to
 * the check before closing.
 */
#include "gui/DebugStartTrigger.h"

#include "gui/EditProcedureParamValues.h"
#include "gui/MessageDialog.h"
#include "schema/DBW_DBObjects.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int MinimumWidth = 640;
constexpr int MinimumHeight = 420;

// Wraps text in quote and doubles any quote inside: with a single quote the text it's becomes
// 'it''s', and with a double quote the column name ID becomes "ID".
QString Quoted(const QString& text, QChar quote)
{
    return quote + QString(text).replace(quote, QString(2, quote)) + quote;
}

// The row must have its NULL item; CreateGrid gives one to every row it adds.
bool IsNull(const QTableWidget& grid, int row)
{
    return grid.item(row, TfrmDebugStartTrigger::NullColumn)->checkState() == Qt::Checked;
}

// Linear search of the name cells: the first match wins, and -1 means the grid has no row for that
// column, as for a computed column looked up in the new values grid.
int RowNamed(const QTableWidget& grid, const QString& name)
{
    for (int row = 0; row < grid.rowCount(); ++row)
        if (grid.item(row, TfrmDebugStartTrigger::NameColumn)->text() == name)
            return row;
    return -1;
}

// Sets a grid row's value and NULL box.
void SetRow(QTableWidget& grid, int row, const QString& value, bool null)
{
    // The order matters: setting the text fires itemChanged, and ValueChanged clears the box for
    // non-empty text, so copying a NULL row whose text is not empty would end up unchecked if the
    // box were set first.
    grid.item(row, TfrmDebugStartTrigger::ValueColumn)->setText(value);
    grid.item(row, TfrmDebugStartTrigger::NullColumn)
        ->setCheckState(null ? Qt::Checked : Qt::Unchecked);
}

// The value editor of a grid: a number column takes only what has a
// number's form.
class TValueDelegate : public QStyledItemDelegate
{
public:
    using TKindOf = std::function<TValueEditorKind(int row)>;
    // kindOf maps a view row to its editor kind and is asked each time an editor opens, so a row's
    // kind follows its name cell and not its position in the column list.
    TValueDelegate(TKindOf kindOf, QObject* parent)
        : QStyledItemDelegate(parent), FKindOf(std::move(kindOf))
    {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a line edit gets a validator, chosen by NumberValidator from the kind that kindOf
        // gives for the row.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setValidator(NumberValidator(FKindOf(index.row()), line));
        return editor;
    }

private:
    TKindOf FKindOf;
};

} // namespace

TfrmDebugStartTrigger::TfrmDebugStartTrigger(const IDBW_Trigger& trigger,
                                             std::vector<TTriggerColumnRow> columns,
                                             TValuesCheck check, TRowBrowser browser,
                                             QWidget* parent)
    : TfrmTamrinForm(parent), cbFireTiming(new QComboBox(this)),
      cbFireOperation(new QComboBox(this)), FColumns(std::move(columns)), FCheck(std::move(check)),
      FBrowser(std::move(browser))
{
    setObjectName(QStringLiteral("frmDebugStartTrigger"));
    setWindowTitle(QStringLiteral("Debug Trigger Details"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    // Both grids side by side with room for their values.
    resize(2 * MinimumWidth - 280, MinimumHeight + 40);
    cbFireTiming->setObjectName(QStringLiteral("cbFireTiming"));
    cbFireOperation->setObjectName(QStringLiteral("cbFireOperation"));

    // The timing is the trigger's: shown, not chosen.
    cbFireTiming->addItems({QStringLiteral("Before"), QStringLiteral("After")});
    // Index 0 (Before) when the trigger's timing has the Before bit, otherwise 1 (After).
    cbFireTiming->setCurrentIndex((trigger.GetTiming() & TriggerTiming::Before) ? 0 : 1);
    cbFireTiming->setEnabled(false);

    const struct
    {
        unsigned Bit;
        const char* Caption;
        TTriggerOperation Operation;
    } operations[] = {{TriggerOperation::Insert, "Insert", TTriggerOperation::Insert},
                      {TriggerOperation::Update, "Update", TTriggerOperation::Update},
                      {TriggerOperation::Delete, "Delete", TTriggerOperation::Delete}};
    // Only the operations the trigger fires on are offered, each carrying its TTriggerOperation as
    // item data for Operation() to read back; a trigger on insert and delete offers two items, one
    // on insert alone a single item.
    for (const auto& operation : operations)
        if (trigger.GetOperations() & operation.Bit)
            cbFireOperation->addItem(QString::fromLatin1(operation.Caption),
                                     static_cast<int>(operation.Operation));
    // With a single operation there is nothing to choose, so the box is disabled but still shows
    // it.
    cbFireOperation->setEnabled(cbFireOperation->count() > 1);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Fire timing"), cbFireTiming);
    top->addRow(QStringLiteral("Fire operation"), cbFireOperation);

    // CreateGrid assigns the grid and button members through its reference parameters, so they
    // exist only from here on; the object names and SetSqlEditorBrowser below rely on that.
    pnlOldValues = CreateGrid(QStringLiteral("Old Values"), grdOldValues, btnCopyFromNew,
                              QStringLiteral("Copy values from \"new values\""), btnBrowseOld,
                              btnSqlEditorOld, false);
    pnlNewValues = CreateGrid(QStringLiteral("New Values"), grdNewValues, btnCopyFromOld,
                              QStringLiteral("Copy values from \"old values\""), btnBrowseNew,
                              btnSqlEditorNew, true);
    grdOldValues->setObjectName(QStringLiteral("grdOldValues"));
    grdNewValues->setObjectName(QStringLiteral("grdNewValues"));
    btnCopyFromNew->setObjectName(QStringLiteral("btnCopyFromNew"));
    btnCopyFromOld->setObjectName(QStringLiteral("btnCopyFromOld"));
    btnBrowseOld->setObjectName(QStringLiteral("btnBrowseOld"));
    btnBrowseNew->setObjectName(QStringLiteral("btnBrowseNew"));
    btnSqlEditorOld->setObjectName(QStringLiteral("btnSqlEditorOld"));
    btnSqlEditorNew->setObjectName(QStringLiteral("btnSqlEditorNew"));
    // Starts without an SQL editor browser, which disables both SQL editor buttons until the owner
    // gives one.
    SetSqlEditorBrowser({});

    auto* grids = new QHBoxLayout;
    grids->addWidget(pnlOldValues);
    grids->addWidget(pnlNewValues);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    btnOk = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grids, 1);
    layout->addWidget(buttons);

    connect(cbFireOperation, &QComboBox::currentIndexChanged, this,
            Guarded([this] { OperationChanged(); }));
    connect(btnCopyFromNew, &QPushButton::clicked, this,
            Guarded([this] { CopyValues(*grdNewValues, *grdOldValues); }));
    connect(btnCopyFromOld, &QPushButton::clicked, this,
            Guarded([this] { CopyValues(*grdOldValues, *grdNewValues); }));
    connect(btnBrowseOld, &QPushButton::clicked, this,
            Guarded([this] { Browse(*grdOldValues, FBrowser); }));
    connect(btnBrowseNew, &QPushButton::clicked, this,
            Guarded([this] { Browse(*grdNewValues, FBrowser); }));
    connect(btnSqlEditorOld, &QPushButton::clicked, this,
            Guarded([this] { Browse(*grdOldValues, FSqlEditorBrowser); }));
    connect(btnSqlEditorNew, &QPushButton::clicked, this,
            Guarded([this] { Browse(*grdNewValues, FSqlEditorBrowser); }));
    // Needed by hand: the operation items were added before the connect above, so no change signal
    // ran OperationChanged for the operation the box starts on.
    OperationChanged();
}

// A trigger without a relation yields no columns, list items that are not columns are skipped, and
// the data type is narrowed to one byte.
std::vector<TTriggerColumnRow> TfrmDebugStartTrigger::ColumnsOf(const IDBW_Trigger& trigger)
{
    std::vector<TTriggerColumnRow> rows;
    IDBW_Relation* relation = trigger.GetRelation();
    if (relation == nullptr)
        return rows;
    TDBW_InterfaceList& columns = relation->GetColumns();
    for (int index = 0; index < columns.Count(); ++index)
        if (auto* column = columns.ItemAs<IDBW_Column>(index))
            rows.push_back({column->GetName(), column->GetTypeText(),
                            static_cast<std::uint8_t>(column->GetDataType()),
                            column->IsComputed()});
    return rows;
}

// Builds one titled panel with a four-column grid and three buttons, handing the grid and buttons
// back through the reference parameters; with newValues computed columns are left out, so the two
// grids can differ in rows.
QGroupBox* TfrmDebugStartTrigger::CreateGrid(const QString& caption, QTableWidget*& grid,
                                             QPushButton*& copy, const QString& copyCaption,
                                             QPushButton*& browse, QPushButton*& sqlEditor,
                                             bool newValues)
{
    auto* panel = new QGroupBox(caption, this);
    grid = new QTableWidget(panel);
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Datatype"),
                                     QStringLiteral("Value"), QStringLiteral("NULL")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    grid->horizontalHeader()->resizeSection(NullColumn, 45);
    for (const TTriggerColumnRow& column : FColumns) {
        // A computed column has no value to give: NEW has no row for it.
        if (newValues && column.Computed)
            continue;
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, NameColumn, FixedItem(column.Name));
        grid->setItem(row, TypeColumn, FixedItem(column.TypeText));
        grid->setItem(row, ValueColumn, new QTableWidgetItem);
        grid->setItem(row, NullColumn, NullItem());
    }
    // Name and type fit their text, while the value column stretches and NULL stays 45 pixels
    // wide.
    grid->resizeColumnToContents(NameColumn);
    grid->resizeColumnToContents(TypeColumn);
    // The delegate finds the column through the row's name cell rather than its row number, so
    // skipped computed rows do not shift it; a name not in the list gets a text editor.
    QTableWidget* target = grid;
    grid->setItemDelegateForColumn(ValueColumn,
                                   new TValueDelegate(
                                       [this, target](int row) {
                                           const TTriggerColumnRow* column =
                                               ColumnNamed(target->item(row, NameColumn)->text());
                                           return column ? ValueEditorKindOf(column->DataType)
                                                         : TValueEditorKind::Text;
                                       },
                                       grid));
    // itemChanged fires for every cell, the NULL box included, and also for text set by code; only
    // value cells go on to ValueChanged. It is connected after the rows are filled, so filling the
    // grid triggers nothing.
    connect(grid, &QTableWidget::itemChanged, this, Guarded([this, target](QTableWidgetItem* item) {
                if (item->column() == ValueColumn)
                    ValueChanged(*target, item->row());
            }));

    copy = new QPushButton(copyCaption, panel);
    browse = new QPushButton(QStringLiteral("Browse Table for Data"), panel);
    sqlEditor = new QPushButton(QStringLiteral("SQL Editor to browse for values"), panel);
    // Not auto-default, so a focused button among these does not take Enter from the dialog's OK.
    for (QPushButton* button : {copy, browse, sqlEditor})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sqlEditor);
    buttons->addWidget(browse);
    buttons->addWidget(copy);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    return panel;
}

TTriggerOperation TfrmDebugStartTrigger::Operation() const
{
    // Reads back the TTriggerOperation stored as item data in the constructor.
    return static_cast<TTriggerOperation>(cbFireOperation->currentData().toInt());
}

void TfrmDebugStartTrigger::OperationChanged()
{
    const TTriggerOperation operation = Operation();
    // Insert has no old row and delete no new row, so each hides the panel it lacks; update shows
    // both.
    pnlOldValues->setVisible(operation != TTriggerOperation::Insert);
    pnlNewValues->setVisible(operation != TTriggerOperation::Delete);
    // Copying needs both rows: only an update has them.
    btnCopyFromNew->setEnabled(operation == TTriggerOperation::Update);
    btnCopyFromOld->setEnabled(operation == TTriggerOperation::Update);
}

// Only a non-empty value clears NULL; emptying the text leaves the box as it was.
void TfrmDebugStartTrigger::ValueChanged(QTableWidget& grid, int row)
{
    // A value typed is no longer NULL.
    if (!grid.item(row, ValueColumn)->text().isEmpty())
        grid.item(row, NullColumn)->setCheckState(Qt::Unchecked);
}

void TfrmDebugStartTrigger::CopyValues(const QTableWidget& source, QTableWidget& target)
{
    // Works by column name: source rows without a match in target are skipped, so copying old
    // values into the new grid passes over computed columns.
    for (int row = 0; row < source.rowCount(); ++row) {
        const int to = RowNamed(target, source.item(row, NameColumn)->text());
        if (to >= 0)
            SetRow(target, to, source.item(row, ValueColumn)->text(), IsNull(source, row));
    }
}

void TfrmDebugStartTrigger::FillFromRow(QTableWidget& grid, const TBrowsedRow& row)
{
    // Columns, Values and Nulls are read by the same index, so Values and Nulls must be at least
    // as long as Columns. A NULL column gets an empty value with the box checked; columns the grid
    // has no row for are passed over.
    for (int index = 0; index < row.Columns.size(); ++index) {
        const int to = RowNamed(grid, row.Columns[index]);
        if (to < 0)
            continue;
        const bool null = row.Nulls[static_cast<std::size_t>(index)];
        SetRow(grid, to, null ? QString() : row.Values[index], null);
    }
}

void TfrmDebugStartTrigger::SetSqlEditorBrowser(TRowBrowser browser)
{
    FSqlEditorBrowser = std::move(browser);
    // An empty std::function converts to false, so clearing the browser disables both buttons.
    btnSqlEditorOld->setEnabled(static_cast<bool>(FSqlEditorBrowser));
    btnSqlEditorNew->setEnabled(static_cast<bool>(FSqlEditorBrowser));
}

void TfrmDebugStartTrigger::Browse(QTableWidget& grid, const TRowBrowser& browser)
{
    // Without a browser nothing happens, not even the raise below.
    if (!browser)
        return;
    TBrowsedRow row;
    if (browser(this, row))
        FillFromRow(grid, row);
    // Brings the dialog back to the front whether or not a row was picked, as the browser may have
    // shown other windows over it.
    raise();
    activateWindow();
}

// Returns a pointer into FColumns for the first column of that name, nullptr when none; it stays
// valid as long as FColumns is not changed.
const TTriggerColumnRow* TfrmDebugStartTrigger::ColumnNamed(const QString& name) const
{
    for (const TTriggerColumnRow& column : FColumns)
        if (column.Name == name)
            return &column;
    return nullptr;
}

QString TfrmDebugStartTrigger::Literal(const QTableWidget& grid, int row) const
{
    if (IsNull(grid, row))
        return QStringLiteral("NULL");
    const QString text = grid.item(row, ValueColumn)->text();
    const TTriggerColumnRow* column = ColumnNamed(grid.item(row, NameColumn)->text());
    // A name not in FColumns is treated as text and quoted.
    const TValueEditorKind kind =
        column ? ValueEditorKindOf(column->DataType) : TValueEditorKind::Text;
    // Numbers and truth values are literals as typed; the rest are strings
    // that the server converts to the column's type.
    if (kind == TValueEditorKind::Integer || kind == TValueEditorKind::Number ||
        kind == TValueEditorKind::Boolean)
        return text.trimmed();
    // Every other kind becomes a quoted string with inner single quotes doubled, while NULL above
    // stays a bare keyword.
    return Quoted(text, u'\'');
}

TInputTexts TfrmDebugStartTrigger::InputTexts() const
{
    TInputTexts texts;
    const TTriggerOperation operation = Operation();
    // Each row becomes a pair of its qualified name and its literal, such as OLD."ID" with 42, in
    // grid row order.
    const auto add = [&](const QTableWidget& grid, const QString& prefix) {
        for (int row = 0; row < grid.rowCount(); ++row)
            texts.emplace_back(prefix + Quoted(grid.item(row, NameColumn)->text(), u'"'),
                               Literal(grid, row));
    };
    // Only the grids the operation shows are read: insert gives NEW pairs only, delete OLD pairs
    // only, and update the old pairs first, then the new.
    if (operation != TTriggerOperation::Insert)
        add(*grdOldValues, QStringLiteral("OLD."));
    if (operation != TTriggerOperation::Delete)
        add(*grdNewValues, QStringLiteral("NEW."));
    return texts;
}

void TfrmDebugStartTrigger::accept()
{
    // taken is set only after the check returns; if the check raises, the lambda stops before it
    // and the form is not accepted, keeping the values as typed. Without a check the values are
    // taken as they are.
    bool taken = false;
    RunGuarded([&] {
        if (FCheck)
            FCheck(Operation(), InputTexts());
        taken = true;
    });
    if (taken)
        TfrmTamrinForm::accept();
}
