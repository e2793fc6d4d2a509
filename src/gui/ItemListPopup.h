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
    struct THandlers
    {
        // For the row under the mouse.
        std::function<void(int row)> Delete;
        std::function<void(int row)> ToggleEnabled;
        std::function<void(int row)> Open;
        std::function<bool(int row)> IsEnabled;
        // For the whole list.
        std::function<void()> DeleteAll;
        std::function<void(bool enabled)> EnableAll;
    };

    // The popup of view, named objectName; openCaption names the item's own
    // dialog ("Properties", "Edit...").
    TItemListPopup(QTreeView& view, const QString& objectName, const QString& openCaption,
                   THandlers handlers);

    // The popup as it is shown for row (-1: no row under the mouse).
    void Prepare(int row);

    QMenu* const Menu;
    QAction* const Delete;
    QAction* const Enabled;
    QAction* const Open;
    QAction* const DeleteAll;
    QAction* const DisableAll;
    QAction* const EnableAll;

private:
    QTreeView& FView;
    THandlers FHandlers;
    int FRow = -1;
};
