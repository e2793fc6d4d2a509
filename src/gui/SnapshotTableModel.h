#pragma once

// A table of value snapshots for the debug views: one row per item, one
// column per entry of a column table, which names the column and says what
// it shows of an item for each role (text, tooltip, alignment, colour, check
// state...). The items are replaced whole, appended or cleared; the views
// never hold pointers into the engine.

#include <QAbstractTableModel>

#include <functional>
#include <utility>
#include <vector>

template <class TItem> class TSnapshotTableModel : public QAbstractTableModel
{
public:
    struct TColumnSpec
    {
        QString Header;
        // What the column shows of item for role; nothing (an invalid
        // QVariant) for a role it leaves alone.
        std::function<QVariant(const TItem& item, int role)> Data;
    };

    explicit TSnapshotTableModel(std::vector<TColumnSpec> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), FColumns(std::move(columns))
    {}

    void SetItems(std::vector<TItem> items)
    {
        beginResetModel();
        FItems = std::move(items);
        endResetModel();
    }
    void Append(const TItem& item)
    {
        const int row = static_cast<int>(FItems.size());
        beginInsertRows(QModelIndex(), row, row);
        FItems.push_back(item);
        endInsertRows();
    }
    void Clear() { SetItems({}); }
    const std::vector<TItem>& Items() const { return FItems; }
    const TItem& Item(int row) const { return FItems[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FItems.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
            return QVariant();
        return FColumns[static_cast<std::size_t>(index.column())].Data(Item(index.row()), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= columnCount())
            return QVariant();
        return FColumns[static_cast<std::size_t>(section)].Header;
    }

private:
    std::vector<TColumnSpec> FColumns;
    std::vector<TItem> FItems;
};
