#include "gui/EditProcedureParamValues.h"

#include "gui/MessageDialog.h"
#include "schema/DBW_DBDatatypeStrings.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

constexpr int MinimumHeight = 353;
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss.zzz");

// A check box centred in a table cell.
QWidget* CenteredBox(QCheckBox*& box, const QString& name)
{
    auto* cell = new QWidget;
    box = new QCheckBox(cell);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(box);
    return cell;
}

QString Quoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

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

TfrmEditProcedureParamValues::TfrmEditProcedureParamValues(const QString& objectKindName,
                                                           std::vector<TParameterRow> rows,
                                                           TValuesCheck check, QWidget* parent)
    : TfrmTamrinForm(parent), grdParameters(new QTableWidget(this)),
      pnlButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      FRows(std::move(rows)), FCheck(std::move(check))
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
        auto* name = new QTableWidgetItem(parameter.Name);
        name->setFlags(Qt::ItemIsEnabled);
        grdParameters->setItem(row, NameColumn, name);
        auto* type = new QTableWidgetItem(parameter.TypeText);
        type->setFlags(Qt::ItemIsEnabled);
        grdParameters->setItem(row, TypeColumn, type);

        QWidget* editor = nullptr;
        switch (ValueEditorKindOf(parameter.DataType)) {
        case TValueEditorKind::Date: {
            auto* date = new QDateEdit(QDate::currentDate());
            date->setDisplayFormat(DateFormat);
            date->setCalendarPopup(true);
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
            // Numbers are typed as text: the conversion of the session is
            // the one judge of what the server takes, and names the
            // parameter when it refuses.
            auto* line = new QLineEdit;
            connect(line, &QLineEdit::textEdited, this, [this, row] { ValueEdited(row); });
            editor = line;
            break;
        }
        }
        editor->setObjectName(QStringLiteral("edValue_") + parameter.Name);
        FEditors.push_back(editor);
        grdParameters->setCellWidget(row, ValueColumn, editor);

        QCheckBox* null = nullptr;
        grdParameters->setCellWidget(row, NullColumn,
                                     CenteredBox(null, QStringLiteral("cbNull_") + parameter.Name));
        QCheckBox* useDefault = nullptr;
        if (!parameter.DefaultText.isEmpty()) {
            grdParameters->setCellWidget(
                row, DefaultColumn,
                CenteredBox(useDefault, QStringLiteral("cbDefault_") + parameter.Name));
            useDefault->setToolTip(parameter.DefaultText);
            useDefault->setChecked(true);
            connect(useDefault, &QCheckBox::toggled, this, [null](bool on) {
                if (on)
                    null->setChecked(false);
            });
        } else {
            null->setChecked(true);
        }
        connect(null, &QCheckBox::toggled, this, [useDefault](bool on) {
            if (on && useDefault)
                useDefault->setChecked(false);
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdParameters);
    layout->addWidget(pnlButtons);
    connect(pnlButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pnlButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pnlButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    if (!FEditors.empty())
        FEditors.front()->setFocus();
}

QWidget* TfrmEditProcedureParamValues::ValueEditor(int row) const
{
    return FEditors.at(static_cast<std::size_t>(row));
}

QCheckBox* TfrmEditProcedureParamValues::NullBox(int row) const
{
    return grdParameters->cellWidget(row, NullColumn)->findChild<QCheckBox*>();
}

QCheckBox* TfrmEditProcedureParamValues::DefaultBox(int row) const
{
    QWidget* cell = grdParameters->cellWidget(row, DefaultColumn);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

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
    if (auto* stamp = qobject_cast<QDateTimeEdit*>(editor))
        return stamp->dateTime().toString(DateFormat + u' ' + TimeFormat);
    return QString();
}

QString TfrmEditProcedureParamValues::InputText(int row) const
{
    if (NullBox(row)->isChecked())
        return QStringLiteral("NULL");
    if (QCheckBox* useDefault = DefaultBox(row); useDefault && useDefault->isChecked())
        return QStringLiteral("DEFAULT");
    const QString text = EditorText(row);
    const TValueEditorKind kind = ValueEditorKindOf(FRows[static_cast<std::size_t>(row)].DataType);
    if (kind == TValueEditorKind::Text)
        return Quoted(text);
    if (kind == TValueEditorKind::Date || kind == TValueEditorKind::Time ||
        kind == TValueEditorKind::DateTime)
        return Quoted(text);
    return text.trimmed();
}

TInputTexts TfrmEditProcedureParamValues::InputTexts() const
{
    TInputTexts texts;
    for (int row = 0; row < RowCount(); ++row)
        texts.emplace_back(FRows[static_cast<std::size_t>(row)].Name, InputText(row));
    return texts;
}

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
