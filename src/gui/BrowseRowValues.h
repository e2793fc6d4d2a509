#pragma once

// "Browse For Row Values": the rows of a table in a read-only grid, to pick
// one whose values a trigger starts with. The rows are read in a
// transaction of their own on the database's connection, apart from the
// debug transaction, and in the order of the table's primary key when it
// has one.

#include "gui/DebugStartTrigger.h"

#include <QDialog>

class IDBW_Relation;
class QDialogButtonBox;
class QTableWidget;
class TDBW_Connection;

// The primary key columns of relation in their SQL form; empty when it has
// no primary key.
QStringList KeyColumnsSQL(IDBW_Relation& relation);

// "select * from TABLE", ordered by the primary key columns when there are
// any; names in their SQL form.
QString BrowseTableSQL(IDBW_Relation& relation);

class TfrmBrowseRowValues : public QDialog
{
    Q_OBJECT

public:
    // Reads every row sql returns; the caption names table.
    TfrmBrowseRowValues(TDBW_Connection& connection, const QString& table, const QString& sql,
                        QWidget* parent = nullptr);

    // The row under the cursor; false when there is none.
    bool CurrentRow(TBrowsedRow& row) const;

    QTableWidget* grdRows;
    QDialogButtonBox* pnlButtons;

private:
    QStringList FColumns;
};

// Shows the rows of relation and gives the one picked; false when the user
// cancelled or the table has no rows.
bool BrowseForRowValues(QWidget* parent, TDBW_Connection& connection, IDBW_Relation& relation,
                        TBrowsedRow& row);
