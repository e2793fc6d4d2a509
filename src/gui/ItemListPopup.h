#pragma once

// The popup of the lists whose items can be enabled, opened and deleted
// (breakpoints, watches): Delete, Enabled and the item's own dialog for the
// item under the mouse, then Delete All, Disable All and Enable All. What
// each does is the list's; which items show, and whether Enabled is
// ticked, is the same everywhere.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QTreeView;

class TItemListPopup : public QObject
{
    Q_OBJECT

public:
    // The id of a row's item and whether it is enabled.
    struct TItem
    {
        int Id = 0;
        bool Enabled = true;
    };
    using TItemOfRow = std::function<TItem(int row)>;

    // The popup of view, named objectName; openCaption names the item's own
    // dialog ("Properties", "Edit..."); itemOf tells the item of a row.
    TItemListPopup(QTreeView& view, const QString& objectName, const QString& openCaption,
                   TItemOfRow itemOf);

    // The popup as it is shown for row (-1: no row under the mouse).
    void Prepare(int row);

    QMenu* const Menu;
    QAction* const Delete;
    QAction* const Enabled;
    QAction* const Open;
    QAction* const DeleteAll;
    QAction* const DisableAll;
    QAction* const EnableAll;

signals:
    // For the item under the mouse.
    void deleteRequested(int id);
    void enableRequested(int id, bool enabled);
    void openRequested(int id);
    // For the whole list.
    void deleteAllRequested();
    void enableAllRequested(bool enabled);

private:
    QTreeView& FView;
    TItemOfRow FItemOf;
    int FRow = -1;
};
