#pragma once

// "Edit Procedure Parameters": the values a procedure starts with, one row
// per input parameter with its data type, an editor of the type's kind, a
// NULL box and, for a parameter with a declared default, a Default box.
// The dialog gives its values as the texts the session takes (SQL
// literals, NULL, DEFAULT); on OK it hands them to a check that converts
// them as the server converts them, and stays open when that refuses one.
//
// Given a value history, the pane "Parameter History" below the grid shows
// its entries, newest first, one column per parameter name; choosing an
// entry puts its values into the grid. The history goes to and comes from
// ".pvh" files in the value text form of tamrin-cli (SQL literals).

#include "app/InputValues.h"
#include "gui/TamrinForm.h"
#include "session/SessionTypes.h"

#include <functional>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTableWidgetItem;
class QTreeWidgetItem;
class QValidator;
class QWidget;
class TParamValuesCache;
class TParamValuesEntry;

// One input parameter as the dialog shows it.
struct TParameterRow
{
    QString Name;
    QString TypeText;
    std::uint8_t DataType = 0;
    QString DefaultText; // the declared default; empty when it has none
};

// How a data type is edited.
enum class TValueEditorKind
{
    Text,
    Integer,
    Number,
    Date,
    Time,
    DateTime,
    Boolean,
};
TValueEditorKind ValueEditorKindOf(std::uint8_t dataType);

// A grid cell that shows text and takes no typing.
QTableWidgetItem* FixedItem(const QString& text);
// A grid cell with a NULL box, ticked.
QTableWidgetItem* NullItem();

// What may be typed for a number: an optional sign and digits, for Number
// with one decimal point and an exponent; "1..2" or "12a" cannot be typed.
// Null for the kinds that are no numbers.
QValidator* NumberValidator(TValueEditorKind kind, QObject* parent);

class TfrmEditProcedureParamValues : public TfrmTamrinForm
{
    Q_OBJECT

public:
    enum TColumn
    {
        NameColumn = 0,
        TypeColumn = 1,
        ValueColumn = 2,
        NullColumn = 3,
        DefaultColumn = 4,
    };
    // Raises when the values cannot be used; the dialog then stays open.
    using TValuesCheck = std::function<void(const TInputTexts&)>;

    // Without history the history pane is hidden.
    TfrmEditProcedureParamValues(const QString& objectKindName, std::vector<TParameterRow> rows,
                                 TValuesCheck check, TParamValuesCache* history = nullptr,
                                 QWidget* parent = nullptr);

    int RowCount() const { return static_cast<int>(FRows.size()); }
    // The value's editor of a row, of the kind its data type asks for.
    QWidget* ValueEditor(int row) const;
    QCheckBox* NullBox(int row) const;
    // Null for a parameter without a declared default.
    QCheckBox* DefaultBox(int row) const;
    // The value text of a row as the session takes it: NULL, DEFAULT, or a
    // literal (text types in quotes).
    QString InputText(int row) const;
    TInputTexts InputTexts() const;
    // The values as the history keeps them.
    std::vector<TParamValue> CurrentValues() const;

    // The history entry a row of lvParamCache shows.
    TParamValuesEntry* HistoryEntry(const QTreeWidgetItem* item) const;

    QTableWidget* grdParameters;
    QDialogButtonBox* pnlButtons;
    QGroupBox* pnlHistory;
    QTreeWidget* lvParamCache;
    QPushButton* btnDeleteHistory;
    QPushButton* btnLoadValues;
    QPushButton* btnSaveValues;

protected:
    void accept() override;

private:
    void ValueEdited(int row);
    QString EditorText(int row) const;
    // Puts a value text as the history keeps it into the editor of row.
    void SetEditorValue(int row, const QString& literal);
    int RowNamed(const QString& name) const;

    QWidget* CreateHistoryPane();
    void ChooseLatestValues();
    void FillHistory();
    void HistoryRowChosen(QTreeWidgetItem* item);
    void DeleteHistoryEntry();
    void LoadHistory();
    void SaveHistory();

    std::vector<TParameterRow> FRows;
    TParamValuesCache* FHistory;
    std::vector<QWidget*> FEditors;
    TValuesCheck FCheck;
};
