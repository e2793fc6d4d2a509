#pragma once

// "Debug Trigger Details": what a trigger starts with. Its fire timing, the
// operation (one of those it fires on), and the row: the OLD values (update
// and delete) and the NEW values (insert and update), one grid row per
// column with its data type, the value as typed and a NULL box. Values go
// from one grid to the other by column name, and a row of the table can be
// picked to fill a grid ("Browse Table for Data").

#include "app/InputValues.h"
#include "gui/TamrinForm.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class IDBW_Trigger;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

// A column of the trigger's table as the grids show it.
struct TTriggerColumnRow
{
    QString Name;
    QString TypeText;
    std::uint8_t DataType = 0;
    bool Computed = false; // no NEW value
};

// A row picked from the table: the columns it has, with their values as
// text and whether each is NULL.
struct TBrowsedRow
{
    QStringList Columns;
    QStringList Values;
    std::vector<bool> Nulls;
};

class TfrmDebugStartTrigger : public TfrmTamrinForm
{
    Q_OBJECT

public:
    enum TColumn
    {
        NameColumn = 0,
        TypeColumn = 1,
        ValueColumn = 2,
        NullColumn = 3,
    };
    // Asks for a row of the table; false when the user picked none.
    using TRowBrowser = std::function<bool(QWidget* parent, TBrowsedRow& row)>;
    // Raises when the values cannot be used; the dialog then stays open.
    using TValuesCheck = std::function<void(TTriggerOperation, const TInputTexts&)>;

    TfrmDebugStartTrigger(const IDBW_Trigger& trigger, std::vector<TTriggerColumnRow> columns,
                          TValuesCheck check, TRowBrowser browser, QWidget* parent = nullptr);

    // The columns of the trigger's table, computed ones marked.
    static std::vector<TTriggerColumnRow> ColumnsOf(const IDBW_Trigger& trigger);

    TTriggerOperation Operation() const;
    // The rows of the grids the operation uses, named OLD."COLUMN" and
    // NEW."COLUMN", each NULL or an SQL literal of the column's type.
    TInputTexts InputTexts() const;

    // What "SQL Editor to browse for values" asks for a row with; without
    // one the buttons are disabled.
    void SetSqlEditorBrowser(TRowBrowser browser);

    // Fills grid from a browsed row: every grid row whose column the row has.
    void FillFromRow(QTableWidget& grid, const TBrowsedRow& row);
    // Copies value and NULL from every row of source to the row of target
    // with the same column name.
    static void CopyValues(const QTableWidget& source, QTableWidget& target);

    QComboBox* cbFireTiming;
    QComboBox* cbFireOperation;
    QGroupBox* pnlOldValues;
    QGroupBox* pnlNewValues;
    QTableWidget* grdOldValues;
    QTableWidget* grdNewValues;
    QPushButton* btnCopyFromNew; // into the old values
    QPushButton* btnCopyFromOld; // into the new values
    QPushButton* btnBrowseOld;
    QPushButton* btnBrowseNew;
    QPushButton* btnSqlEditorOld;
    QPushButton* btnSqlEditorNew;
    QPushButton* btnOk;

protected:
    void accept() override;

private:
    QGroupBox* CreateGrid(const QString& caption, QTableWidget*& grid, QPushButton*& copy,
                          const QString& copyCaption, QPushButton*& browse, QPushButton*& sqlEditor,
                          bool newValues);
    void OperationChanged();
    void ValueChanged(QTableWidget& grid, int row);
    void Browse(QTableWidget& grid, const TRowBrowser& browser);
    QString Literal(const QTableWidget& grid, int row) const;
    const TTriggerColumnRow* ColumnNamed(const QString& name) const;

    std::vector<TTriggerColumnRow> FColumns;
    TValuesCheck FCheck;
    TRowBrowser FBrowser;
    TRowBrowser FSqlEditorBrowser;
};
