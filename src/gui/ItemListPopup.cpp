/*
 * Builds one context menu for a tree view of items that can be enabled, opened and deleted, and
 * turns its actions into signals that carry item ids. The view's custom context menu request calls
 * Prepare with the row under the mouse, which stores it in FRow and chooses which actions show.
 * Each item action asks the itemOf callback for that row's id and state only when it is triggered.
 */
#include "gui/ItemListPopup.h"

#include <QMenu>
#include <QTreeView>

// The actions are made in menu order inside the member initialisers, which works because Menu is
// declared before them; the comma expression adds the separator just before Delete All.
TItemListPopup::TItemListPopup(QTreeView& view, const QString& objectName,
                               const QString& openCaption, TItemOfRow itemOf)
    : QObject(&view), Menu(new QMenu(&view)), Delete(Menu->addAction(QStringLiteral("Delete"))),
      Enabled(Menu->addAction(QStringLiteral("Enabled"))), Open(Menu->addAction(openCaption)),
      DeleteAll((Menu->addSeparator(), Menu->addAction(QStringLiteral("Delete All")))),
      DisableAll(Menu->addAction(QStringLiteral("Disable All"))),
      EnableAll(Menu->addAction(QStringLiteral("Enable All"))), FView(view),
      FItemOf(std::move(itemOf))
{
    Menu->setObjectName(objectName);
    Enabled->setCheckable(true);
    connect(Delete, &QAction::triggered, this, [this] { emit deleteRequested(FItemOf(FRow).Id); });
    connect(Enabled, &QAction::triggered, this, [this] {
        const TItem item = FItemOf(FRow);
        // The request asks for the opposite of the item's current state: a ticked item asks to be
        // disabled.
        emit enableRequested(item.Id, !item.Enabled);
    });
    connect(Open, &QAction::triggered, this, [this] { emit openRequested(FItemOf(FRow).Id); });
    connect(DeleteAll, &QAction::triggered, this, &TItemListPopup::deleteAllRequested);
    connect(DisableAll, &QAction::triggered, this, [this] { emit enableAllRequested(false); });
    connect(EnableAll, &QAction::triggered, this, [this] { emit enableAllRequested(true); });
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        Prepare(FView.indexAt(at).row());
        Menu->popup(FView.viewport()->mapToGlobal(at));
    });
}

void TItemListPopup::Prepare(int row)
{
    const int count = FView.model() ? FView.model()->rowCount() : 0;
    // Only top-level rows count. A row past the model's count is treated like -1 from empty space:
    // row 5 of a three-row model hides Delete, Enabled and Open.
    const bool onRow = row >= 0 && row < count;
    FRow = onRow ? row : -1;
    for (QAction* action : {Delete, Enabled, Open})
        action->setVisible(onRow);
    if (onRow)
        Enabled->setChecked(FItemOf(row).Enabled);
    // The list-wide actions always stay in the menu; they are only greyed out while the list has
    // no rows.
    for (QAction* action : {DeleteAll, DisableAll, EnableAll})
        action->setEnabled(count > 0);
}
