/*
 * Lets the user pick one row of a table from a read-only grid. BrowseTableSQL builds the query
 * from the relation's name and primary key. The dialog runs it in a transaction of its own while
 * being constructed, filling the grid and keeping the column names. CurrentRow then reads the
 * chosen row back from the grid, telling NULL apart from text by a flag stored under Qt::UserRole.
 */
#include "gui/BrowseRowValues.h"

#include "db/DB.h"
#include "schema/DBW_DBObjects.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shows the wait cursor while it lives.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that no copy can restore the cursor a second time.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

QStringList KeyColumnsSQL(IDBW_Relation& relation)
{
    QStringList key;
    for (const QString& column : relation.GetPrimaryKeyColumns())
        key << SQLIdentifier(column);
    return key;
}

QString BrowseTableSQL(IDBW_Relation& relation)
{
    const QStringList key = KeyColumnsSQL(relation);
    // The trailing space separates the table name from the order by clause. For key columns A and
    // B, as SQLIdentifier renders them, the text ends with 'order by', a line break and 'A, B'.
    // With no key the text stays unordered.
    QString sql = QStringLiteral("select * from ") + SQLIdentifier(relation.GetName()) + u' ';
    if (!key.isEmpty())
        sql += QStringLiteral("order by\n  ") + key.join(QStringLiteral(", "));
    return sql;
}

TfrmBrowseRowValues::TfrmBrowseRowValues(TDBW_Connection& connection, const QString& table,
                                         const QString& sql, QWidget* parent)
    : QDialog(parent), grdRows(new QTableWidget(this)),
      pnlButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("frmBrowseRowValues"));
    setWindowTitle(QStringLiteral("Browse For Row Values - ") + table);
    resize(640, 400);
    grdRows->setObjectName(QStringLiteral("grdRows"));
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRows->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRows->verticalHeader()->hide();

    {
        const TWaitCursor wait;
        std::unique_ptr<TDBW_Transaction> transaction = connection.CreateTransaction();
        std::unique_ptr<TDBW_Cursor> cursor = connection.CreateCursor();
        // The cursor is bound to the transaction before it starts. Both are destroyed at the end
        // of this block, whether the read succeeds or throws.
        cursor->SetTransaction(transaction.get());
        transaction->StartTransaction();
        try {
            cursor->SetSQLText(sql);
            cursor->Open();
            // Column names come from the open cursor, so the grid matches whatever columns sql
            // returns.
            for (int field = 0; field < cursor->GetFieldCount(); ++field)
                FColumns << cursor->GetFieldName(field);
            grdRows->setColumnCount(static_cast<int>(FColumns.size()));
            grdRows->setHorizontalHeaderLabels(FColumns);
            for (; !cursor->GetEof(); cursor->Next()) {
                const int row = grdRows->rowCount();
                grdRows->insertRow(row);
                for (int field = 0; field < FColumns.size(); ++field) {
                    // A NULL field is marked, apart from an empty string.
                    auto* item = new QTableWidgetItem;
                    if (cursor->FieldIsNull(field)) {
                        // CurrentRow reads this flag. The '<null>' text alone could not be told
                        // apart from a string holding that value.
                        item->setData(Qt::UserRole, true);
                        item->setForeground(Qt::gray);
                        item->setText(QStringLiteral("<null>"));
                    } else {
                        item->setText(cursor->FieldAsString(field));
                    }
                    grdRows->setItem(row, field, item);
                }
            }
            cursor->Close();
            transaction->Commit();
        } catch (...) {
            transaction->RollbackQuietly();
            throw;
        }
    }
    grdRows->resizeColumnsToContents();
    // Selecting the first row means OK picks row 0 unless the user moves. An empty result leaves
    // no current row.
    if (grdRows->rowCount() > 0)
        grdRows->setCurrentCell(0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdRows);
    layout->addWidget(pnlButtons);
    connect(pnlButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pnlButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click (or Enter) on a row picks it.
    connect(grdRows, &QTableWidget::cellActivated, this, &QDialog::accept);
}

// Fills Values with the cell text, or an empty string for NULL, and marks each one in Nulls, in
// column order. This relies on every cell having an item, which the constructor sets for each
// field.
bool TfrmBrowseRowValues::CurrentRow(TBrowsedRow& row) const
{
    const int current = grdRows->currentRow();
    if (current < 0)
        return false;
    row.Columns = FColumns;
    row.Values.clear();
    row.Nulls.clear();
    for (int field = 0; field < FColumns.size(); ++field) {
        const QTableWidgetItem* item = grdRows->item(current, field);
        const bool null = item->data(Qt::UserRole).toBool();
        row.Values << (null ? QString() : item->text());
        row.Nulls.push_back(null);
    }
    return true;
}

bool BrowseForRowValues(QWidget* parent, TDBW_Connection& connection, IDBW_Relation& relation,
                        TBrowsedRow& row)
{
    TfrmBrowseRowValues browser(connection, relation.GetName(), BrowseTableSQL(relation), parent);
    // CurrentRow is only consulted after OK; with no rows there is no current row, so the result
    // is false.
    return browser.exec() == QDialog::Accepted && browser.CurrentRow(row);
}
