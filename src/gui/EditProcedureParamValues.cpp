/*
 * A dialog that collects a value for each parameter of a routine before it runs, and keeps a
 * history of earlier value sets. Each row gets an editor picked by the parameter's data type, a
 * NULL box and, when the parameter has a default, a Default box; the boxes and the editor keep
 * each other consistent. InputText turns a row into SQL text: NULL, DEFAULT, a quoted literal or a
 * bare number. With a history cache, a lower pane lists earlier entries newest first, choosing one
 * fills the editors, and the latest entry for these names is chosen on opening.
 */
#include "gui/EditProcedureParamValues.h"

#include "app/DataFolder.h"
#include "app/ParamValuesCache.h"
#include "gui/FileDialogs.h"
#include "gui/MessageDialog.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "tokenizer/SQLTokenizer.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The dialog never gets shorter than this and opens at this height.
constexpr int MinimumHeight = 353;
// These formats serve for display as well as for the texts EditorText writes and SetEditorValue
// reads, so the two agree.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss.zzz");

// A check box centred in a table cell.
QWidget* CenteredBox(QCheckBox*& box, const QString& name)
{
    // The cell owns the box as its parent; box is returned through the reference so the caller can
    // wire it, and the cell is what goes into the table.
    auto* cell = new QWidget;
    box = new QCheckBox(cell);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(box);
    return cell;
}

const QString HistoryFilter = QStringLiteral("Parameter Values History (*.pvh)");
const QString HistorySuffix = QStringLiteral("pvh");
constexpr int HistoryColumnWidth = 128;

// The text inside an SQL string literal; other texts as they are.
QString Unquoted(const QString& literal)
{
    const QString text = literal.trimmed();
    // Only a text enclosed in single quotes is changed, and doubled quotes inside become one:
    // 'it''s' gives it's. A lone ' has length 1 and is kept as it is.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

// A date or time literal without its type word: DATE '2024-01-31' gives
// 2024-01-31.
QString DateTimeText(const QString& literal)
{
    QString text = literal.trimmed();
    // The type word is matched in any case, and only when a space or a quote follows it, so
    // TIMESTAMP '...' does not match TIME, because an S follows.
    for (const char* word : {"TIMESTAMP", "DATE", "TIME"}) {
        const QString prefix = QString::fromLatin1(word);
        if (text.startsWith(prefix, Qt::CaseInsensitive) && text.size() > prefix.size() &&
            (text[prefix.size()].isSpace() || text[prefix.size()] == u'\'')) {
            // DATE '2024-01-31': character 4 is a space, so the text becomes " '2024-01-31'", and
            // Unquoted trims and unquotes it to 2024-01-31.
            text = text.mid(prefix.size());
            break;
        }
    }
    return Unquoted(text);
}

} // namespace

// Maps a data type code to its editor kind; any code not listed falls to a plain Text editor.
TValueEditorKind ValueEditorKindOf(std::uint8_t dataType)
{
    switch (dataType) {
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
        return TValueEditorKind::Integer;
    case DataTypes::Decimal:
    case DataTypes::Numeric:
    case DataTypes::Float:
    case DataTypes::DoublePrecision:
        return TValueEditorKind::Number;
    case DataTypes::Date:
        return TValueEditorKind::Date;
    case DataTypes::Time:
        return TValueEditorKind::Time;
    case DataTypes::DateTime:
    case DataTypes::Timestamp:
        return TValueEditorKind::DateTime;
    case DataTypes::Boolean:
        return TValueEditorKind::Boolean;
    default:
        return TValueEditorKind::Text;
    }
}

QTableWidgetItem* FixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Only enabled, neither selectable nor editable, so the name and type cells are read-only.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem* NullItem()
{
    auto* item = new QTableWidgetItem;
    // Starts checked, with the check box as its only content.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    return item;
}

QValidator* NumberValidator(TValueEditorKind kind, QObject* parent)
{
    // Integer takes an optional sign and digits. Number also takes a decimal point with digits on
    // either side and an exponent, so 1., .5 and -2e10 pass while a bare . does not. Other kinds
    // get no validator.
    switch (kind) {
    case TValueEditorKind::Integer:
        return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?\\d+")),
                                               parent);
    case TValueEditorKind::Number:
        return new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?")),
            parent);
    default:
        return nullptr;
    }
}

TfrmEditProcedureParamValues::TfrmEditProcedureParamValues(const QString& objectKindName,
                                                           std::vector<TParameterRow> rows,
                                                           TValuesCheck check,
                                                           TParamValuesCache* history,
                                                           QWidget* parent)
    : TfrmTamrinForm(parent), grdParameters(new QTableWidget(this)),
      pnlButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      FRows(std::move(rows)), FHistory(history), FCheck(std::move(check))
{
    setObjectName(QStringLiteral("frmEditProcedureParamValues"));
    setWindowTitle(QStringLiteral("Edit %1 Parameters").arg(objectKindName));
    setMinimumHeight(MinimumHeight);
    resize(620, MinimumHeight);
    grdParameters->setObjectName(QStringLiteral("grdParameters"));
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));

    grdParameters->setColumnCount(5);
    grdParameters->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter Name"), QStringLiteral("Datatype"),
         QStringLiteral("Parameter Value"), QStringLiteral("NULL"), QStringLiteral("Default")});
    grdParameters->setRowCount(RowCount());
    grdParameters->verticalHeader()->hide();
    grdParameters->setSelectionMode(QAbstractItemView::NoSelection);
    grdParameters->horizontalHeader()->resizeSection(NameColumn, 150);
    grdParameters->horizontalHeader()->resizeSection(TypeColumn, 120);
    grdParameters->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    grdParameters->horizontalHeader()->resizeSection(NullColumn, 50);
    grdParameters->horizontalHeader()->resizeSection(DefaultColumn, 60);

    for (int row = 0; row < RowCount(); ++row) {
        const TParameterRow& parameter = FRows[static_cast<std::size_t>(row)];
        grdParameters->setItem(row, NameColumn, FixedItem(parameter.Name));
        grdParameters->setItem(row, TypeColumn, FixedItem(parameter.TypeText));

        QWidget* editor = nullptr;
        switch (ValueEditorKindOf(parameter.DataType)) {
        case TValueEditorKind::Date: {
            // Date editors start at today, time editors at midnight, and timestamp editors at
            // today's midnight.
            auto* date = new QDateEdit(QDate::currentDate());
            date->setDisplayFormat(DateFormat);
            date->setCalendarPopup(true);
            // Every editor reports its changes through ValueEdited, with its row captured by
            // value.
            connect(date, &QDateEdit::dateChanged, this, [this, row] { ValueEdited(row); });
            editor = date;
            break;
        }
        case TValueEditorKind::Time: {
            auto* time = new QTimeEdit(QTime(0, 0));
            time->setDisplayFormat(TimeFormat);
            connect(time, &QTimeEdit::timeChanged, this, [this, row] { ValueEdited(row); });
            editor = time;
            break;
        }
        case TValueEditorKind::DateTime: {
            auto* stamp = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)));
            stamp->setDisplayFormat(DateFormat + u' ' + TimeFormat);
            stamp->setCalendarPopup(true);
            connect(stamp, &QDateTimeEdit::dateTimeChanged, this,
                    [this, row] { ValueEdited(row); });
            editor = stamp;
            break;
        }
        case TValueEditorKind::Boolean: {
            auto* box = new QCheckBox;
            connect(box, &QCheckBox::toggled, this, [this, row] { ValueEdited(row); });
            editor = box;
            break;
        }
        case TValueEditorKind::Integer:
        case TValueEditorKind::Number:
        case TValueEditorKind::Text: {
            // Numbers are typed as text that has a number's form; the
            // conversion of the session judges the range and names the
            // parameter when it refuses.
            auto* line = new QLineEdit;
            // The kind is computed again from the data type; for Text the validator is null, which
            // leaves input free. The line edit becomes the validator's parent.
            line->setValidator(NumberValidator(ValueEditorKindOf(parameter.DataType), line));
            // textEdited fires only on user typing, not on setText, so text set from the history
            // does not clear the NULL and Default boxes.
            connect(line, &QLineEdit::textEdited, this, [this, row] { ValueEdited(row); });
            editor = line;
            break;
        }
        }
        // Object names carry the parameter name, so each row's widgets can be found by name.
        editor->setObjectName(QStringLiteral("edValue_") + parameter.Name);
        FEditors.push_back(editor);
        grdParameters->setCellWidget(row, ValueColumn, editor);

        QCheckBox* null = nullptr;
        grdParameters->setCellWidget(row, NullColumn,
                                     CenteredBox(null, QStringLiteral("cbNull_") + parameter.Name));
        QCheckBox* useDefault = nullptr;
        // A parameter with a default starts on Default; one without a default starts on NULL.
        if (!parameter.DefaultText.isEmpty()) {
            grdParameters->setCellWidget(
                row, DefaultColumn,
                CenteredBox(useDefault, QStringLiteral("cbDefault_") + parameter.Name));
            useDefault->setToolTip(parameter.DefaultText);
            useDefault->setChecked(true);
            // Checking Default clears NULL, and checking NULL (below) clears Default; unchecking
            // either leaves the other alone, so both may be off.
            connect(useDefault, &QCheckBox::toggled, this, [null](bool on) {
                if (on)
                    null->setChecked(false);
            });
        } else {
            null->setChecked(true);
        }
        // useDefault is null for rows without a default, hence the check inside.
        connect(null, &QCheckBox::toggled, this, [useDefault](bool on) {
            if (on && useDefault)
                useDefault->setChecked(false);
        });
    }

    auto* layout = new QVBoxLayout(this);
    // The grid and the history pane share the height 3 to 2.
    layout->addWidget(grdParameters, 3);
    layout->addWidget(CreateHistoryPane(), 2);
    layout->addWidget(pnlButtons);
    // Without a history cache the pane is still built but stays hidden, and no history is filled
    // or chosen.
    pnlHistory->setVisible(FHistory != nullptr);
    if (FHistory) {
        FillHistory();
        // This runs after FillHistory, because it searches the list's items for the latest entry.
        ChooseLatestValues();
    }
    connect(pnlButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pnlButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pnlButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    if (!FEditors.empty())
        FEditors.front()->setFocus();
}

QWidget* TfrmEditProcedureParamValues::ValueEditor(int row) const
{
    // at() throws for a row that is out of range.
    return FEditors.at(static_cast<std::size_t>(row));
}

QCheckBox* TfrmEditProcedureParamValues::NullBox(int row) const
{
    // Every row has a NULL cell, so the box is found for any valid row.
    return grdParameters->cellWidget(row, NullColumn)->findChild<QCheckBox*>();
}

QCheckBox* TfrmEditProcedureParamValues::DefaultBox(int row) const
{
    QWidget* cell = grdParameters->cellWidget(row, DefaultColumn);
    // Rows without a default have no widget in this column, so null comes back.
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

// An edit that leaves the text empty, such as clearing a line edit, changes no box. A check box
// editor always reads TRUE or FALSE, so toggling it clears both boxes.
void TfrmEditProcedureParamValues::ValueEdited(int row)
{
    // A value typed is neither NULL nor the default.
    if (EditorText(row).isEmpty())
        return;
    NullBox(row)->setChecked(false);
    if (QCheckBox* useDefault = DefaultBox(row))
        useDefault->setChecked(false);
}

QString TfrmEditProcedureParamValues::EditorText(int row) const
{
    QWidget* editor = ValueEditor(row);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return box->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (auto* date = qobject_cast<QDateEdit*>(editor))
        return date->date().toString(DateFormat);
    if (auto* time = qobject_cast<QTimeEdit*>(editor))
        return time->time().toString(TimeFormat);
    // QDateEdit and QTimeEdit derive from QDateTimeEdit, so this cast comes last; placed earlier
    // it would also catch date-only and time-only editors.
    if (auto* stamp = qobject_cast<QDateTimeEdit*>(editor))
        return stamp->dateTime().toString(DateFormat + u' ' + TimeFormat);
    return QString();
}

// NULL wins over Default, and Default wins over the editor's value. Text, date and time values are
// passed to QuoteText; numbers and booleans go out bare and trimmed, so a typed " 42 " gives 42.
QString TfrmEditProcedureParamValues::InputText(int row) const
{
    if (NullBox(row)->isChecked())
        return QStringLiteral("NULL");
    if (QCheckBox* useDefault = DefaultBox(row); useDefault && useDefault->isChecked())
        return QStringLiteral("DEFAULT");
    const QString text = EditorText(row);
    const TValueEditorKind kind = ValueEditorKindOf(FRows[static_cast<std::size_t>(row)].DataType);
    if (kind == TValueEditorKind::Text)
        return QuoteText(text);
    if (kind == TValueEditorKind::Date || kind == TValueEditorKind::Time ||
        kind == TValueEditorKind::DateTime)
        return QuoteText(text);
    return text.trimmed();
}

TInputTexts TfrmEditProcedureParamValues::InputTexts() const
{
    TInputTexts texts;
    // Name and input text pairs, in the order of the rows.
    for (int row = 0; row < RowCount(); ++row)
        texts.emplace_back(FRows[static_cast<std::size_t>(row)].Name, InputText(row));
    return texts;
}

// taken turns true only when FCheck returns, or when there is no check, so the dialog stays open
// when the check does not run to its end.
void TfrmEditProcedureParamValues::accept()
{
    bool taken = false;
    RunGuarded([&] {
        if (FCheck)
            FCheck(InputTexts());
        taken = true;
    });
    if (taken)
        TfrmTamrinForm::accept();
}

// Each row's name and input text go through ParseInputText; SaveHistory stores the result as a
// history entry.
std::vector<TParamValue> TfrmEditProcedureParamValues::CurrentValues() const
{
    std::vector<TParamValue> values;
    for (const auto& [name, text] : InputTexts())
        values.push_back(ParseInputText(name, text));
    return values;
}

int TfrmEditProcedureParamValues::RowNamed(const QString& name) const
{
    // Names are compared exactly, as the history compares them.
    for (int row = 0; row < RowCount(); ++row)
        if (FRows[static_cast<std::size_t>(row)].Name == name)
            return row;
    // -1 when no row has that name.
    return -1;
}

void TfrmEditProcedureParamValues::SetEditorValue(int row, const QString& literal)
{
    QWidget* editor = ValueEditor(row);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const TValueEditorKind kind =
            ValueEditorKindOf(FRows[static_cast<std::size_t>(row)].DataType);
        // Text rows take the literal without its quotes, and number rows take it trimmed.
        line->setText(kind == TValueEditorKind::Text ? Unquoted(literal) : literal.trimmed());
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        // Only TRUE, in any case, checks the box; anything else, the empty text included, unchecks
        // it.
        box->setChecked(literal.trimmed().compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) ==
                        0);
    } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
        date->setDate(QDate::fromString(DateTimeText(literal), DateFormat));
    } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
        const QString text = DateTimeText(literal);
        QTime value = QTime::fromString(text, TimeFormat);
        // Without milliseconds the first form fails, so HH:mm:ss is tried next: 13:05:00 works as
        // well as 13:05:00.000.
        if (!value.isValid())
            value = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        time->setTime(value);
    } else if (auto* stamp = qobject_cast<QDateTimeEdit*>(editor)) {
        const QString text = DateTimeText(literal);
        QDateTime value = QDateTime::fromString(text, DateFormat + u' ' + TimeFormat);
        // The full form is tried first, then one without milliseconds, then a date alone at
        // midnight, so TIMESTAMP '2024-01-31' gives 2024-01-31 00:00:00.000.
        if (!value.isValid())
            value = QDateTime::fromString(text, DateFormat + QStringLiteral(" HH:mm:ss"));
        if (!value.isValid())
            value = QDateTime(QDate::fromString(text, DateFormat), QTime(0, 0));
        stamp->setDateTime(value);
    }
}

QWidget* TfrmEditProcedureParamValues::CreateHistoryPane()
{
    // This sets the pane's member pointers, which FillHistory and the slots use, so the
    // constructor builds the pane before any history is filled.
    pnlHistory = new QGroupBox(QStringLiteral("Parameter History"), this);
    pnlHistory->setObjectName(QStringLiteral("pnlHistory"));
    lvParamCache = new QTreeWidget(pnlHistory);
    lvParamCache->setObjectName(QStringLiteral("lvParamCache"));
    lvParamCache->setRootIsDecorated(false);
    lvParamCache->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvParamCache->setAllColumnsShowFocus(true);

    btnDeleteHistory = new QPushButton(QStringLiteral("Delete"), pnlHistory);
    btnDeleteHistory->setObjectName(QStringLiteral("btnDeleteHistory"));
    btnDeleteHistory->setToolTip(QStringLiteral("Delete Values from History"));
    // Delete stays disabled until a row with an entry is chosen.
    btnDeleteHistory->setEnabled(false);
    btnLoadValues = new QPushButton(QStringLiteral("Load..."), pnlHistory);
    btnLoadValues->setObjectName(QStringLiteral("btnLoadValues"));
    btnLoadValues->setToolTip(QStringLiteral("Load Param Values from Disk"));
    btnSaveValues = new QPushButton(QStringLiteral("Save..."), pnlHistory);
    btnSaveValues->setObjectName(QStringLiteral("btnSaveValues"));
    btnSaveValues->setToolTip(QStringLiteral("Save Parameter Values to Disk"));
    // Enter in the history chooses; it does not press OK.
    for (QPushButton* button : {btnDeleteHistory, btnLoadValues, btnSaveValues})
        button->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnDeleteHistory);
    buttons->addWidget(btnLoadValues);
    buttons->addWidget(btnSaveValues);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(pnlHistory);
    layout->addWidget(lvParamCache, 1);
    layout->addLayout(buttons);

    // Choosing a history row, by mouse or by keyboard, fills the grid.
    connect(lvParamCache, &QTreeWidget::currentItemChanged, this,
            Guarded([this](QTreeWidgetItem* item) { HistoryRowChosen(item); }));
    connect(btnDeleteHistory, &QPushButton::clicked, this,
            Guarded([this] { DeleteHistoryEntry(); }));
    connect(btnLoadValues, &QPushButton::clicked, this, Guarded([this] { LoadHistory(); }));
    connect(btnSaveValues, &QPushButton::clicked, this, Guarded([this] { SaveHistory(); }));
    return pnlHistory;
}

void TfrmEditProcedureParamValues::ChooseLatestValues()
{
    // The values last used for these parameters come filled in, as if
    // their history row had been chosen: running again with one value
    // changed is one edit, not all of them.
    QStringList names;
    for (const TParameterRow& row : FRows)
        names << row.Name;
    // The dialog's own parameter names are passed; with no matching entry nothing is chosen, and
    // the editors keep their starting values.
    const TParamValuesEntry* latest = FHistory->FindLatest(names);
    if (latest == nullptr)
        return;
    for (int index = 0; index < lvParamCache->topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = lvParamCache->topLevelItem(index);
        // Items are matched by entry address; making the item current fires currentItemChanged,
        // and HistoryRowChosen then fills the grid.
        if (HistoryEntry(item) == latest) {
            lvParamCache->setCurrentItem(item);
            return;
        }
    }
}

void TfrmEditProcedureParamValues::FillHistory()
{
    // Signals are blocked, so clearing and refilling do not call HistoryRowChosen; the grid keeps
    // its values, and Delete is disabled because no row is current.
    const QSignalBlocker quiet(lvParamCache);
    lvParamCache->clear();
    btnDeleteHistory->setEnabled(false);
    const QStringList names = FHistory->ParameterNames();
    // The columns follow the cache's ParameterNames; HistoryRowChosen matches them to rows by
    // name.
    lvParamCache->setColumnCount(static_cast<int>(names.size()));
    lvParamCache->setHeaderLabels(names);
    for (int column = 0; column < names.size(); ++column)
        lvParamCache->setColumnWidth(column, HistoryColumnWidth);
    // Newest first: the cache runs from the oldest entry to the newest.
    for (int index = FHistory->Count(); index-- > 0;) {
        const TParamValuesEntry* entry = FHistory->Entry(index);
        auto* item = new QTreeWidgetItem(lvParamCache);
        // Each item keeps its entry's address in UserRole on column 0, and HistoryEntry turns that
        // address back into the entry.
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
        for (int column = 0; column < names.size(); ++column) {
            const QString text = entry->Value(names[column]);
            // The Empty marker shows as a blank cell; other values show as they are stored.
            item->setText(column, text == ParamValueTexts::Empty ? QString() : text);
        }
    }
}

TParamValuesEntry* TfrmEditProcedureParamValues::HistoryEntry(const QTreeWidgetItem* item) const
{
    if (item == nullptr || FHistory == nullptr)
        return nullptr;
    // The stored address is used only once it is found among the cache's current entries, so an
    // item whose entry is gone gives null.
    const auto* wanted =
        reinterpret_cast<const TParamValuesEntry*>(item->data(0, Qt::UserRole).value<quintptr>());
    for (int index = 0; index < FHistory->Count(); ++index)
        if (FHistory->Entry(index) == wanted)
            return FHistory->Entry(index);
    return nullptr;
}

void TfrmEditProcedureParamValues::HistoryRowChosen(QTreeWidgetItem* item)
{
    const TParamValuesEntry* entry = HistoryEntry(item);
    // Delete is enabled only while the current row maps to an entry.
    btnDeleteHistory->setEnabled(entry != nullptr);
    if (entry == nullptr)
        return;
    // Every column of the list sets the parameter of its name; one the entry
    // has no line for gets an empty value, neither NULL nor the default.
    for (int column = 0; column < lvParamCache->columnCount(); ++column) {
        const QString name = lvParamCache->headerItem()->text(column);
        // History columns with no matching parameter are skipped; parameters that have no column
        // keep their values.
        const int row = RowNamed(name);
        if (row < 0)
            continue;
        const QString text = entry->Value(name);
        QCheckBox* null = NullBox(row);
        QCheckBox* useDefault = DefaultBox(row);
        // A NULL or DEFAULT marker empties the editor and checks the matching box; on a row
        // without a Default box, a DEFAULT marker just leaves NULL unchecked.
        if (text == ParamValueTexts::Null || text == ParamValueTexts::Default) {
            // The editor is set before the boxes, because date, time and check editors report a
            // change through ValueEdited, which clears the boxes.
            SetEditorValue(row, QString());
            null->setChecked(text == ParamValueTexts::Null);
            if (useDefault)
                useDefault->setChecked(text == ParamValueTexts::Default);
        } else {
            SetEditorValue(row, text == ParamValueTexts::Empty ? QString() : text);
            null->setChecked(false);
            if (useDefault)
                useDefault->setChecked(false);
        }
    }
    grdParameters->viewport()->update();
}

void TfrmEditProcedureParamValues::DeleteHistoryEntry()
{
    QTreeWidgetItem* item = lvParamCache->currentItem();
    TParamValuesEntry* entry = HistoryEntry(item);
    if (entry == nullptr)
        return;
    // The history changes only when the user confirms.
    if (!Confirm(QStringLiteral("Are you sure you want to delete these values from the history?"),
                 TDialogButtons::YesNoCancel))
        return;
    // The entry leaves the cache before the list that holds its address is rebuilt.
    FHistory->Remove(entry);
    FillHistory();
}

void TfrmEditProcedureParamValues::LoadHistory()
{
    const QString fileName =
        ChooseFileToOpen(this, {QStringLiteral("Load Param Values from Disk"), GetLastUsedFolder(),
                                HistoryFilter, false, HistorySuffix});
    // An empty name means the file dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // A damaged file raises before the history changes.
    FHistory->LoadFromFile(fileName);
    // When the load raises, the folder is not remembered and the list is not refilled.
    SetLastUsedFolder(fileName);
    FillHistory();
}

void TfrmEditProcedureParamValues::SaveHistory()
{
    // What the grid holds now is saved too, as the newest entry.
    FHistory->StoreValues(CurrentValues());
    // The list is refilled before the file dialog opens, so the new entry shows, and stays in the
    // cache, even when saving is cancelled.
    FillHistory();
    const QString fileName =
        ChooseFileToSave(this, {QStringLiteral("Save Parameter Values to Disk"),
                                GetLastUsedFolder(), HistoryFilter, true, HistorySuffix});
    if (fileName.isEmpty())
        return;
    // The whole cache is written, then the folder is remembered for the next file dialog.
    FHistory->SaveToFile(fileName);
    SetLastUsedFolder(fileName);
}
