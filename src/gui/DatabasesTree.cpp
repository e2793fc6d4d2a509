/*
 * Presents the registered databases as a Qt item model. Each root row is a database; once its
 * schema is loaded it gets folders of procedures, functions, packages and triggers, and each
 * routine gets parameter folders beneath it. Nodes are owned through unique_ptr vectors, and each
 * QModelIndex carries a raw TNode pointer; a node's row is recovered by searching its siblings.
 * Callers keep the model in step with the registrations through AddDatabase, RemoveDatabase,
 * DatabaseChanged, AddObjectFolders and RemoveChildren, each wrapped in the matching begin/end
 * notifications. TStaticTextDelegate draws each node's dimmed secondary text after its caption.
 */
#include "gui/DatabasesTree.h"

#include "app/DBRegistration.h"
#include "schema/DBW_DBObjects.h"
#include "session/SessionValues.h"

#include <QApplication>
#include <QPainter>

// Children own their nodes, and Parent is a non-owning back link that is null for a database root.
// Text is the caption, StaticText the dimmed text drawn after it, and Hint the tooltip.
struct TDatabasesTreeModel::TNode
{
    DatabaseNodeData Data;
    TNode* Parent = nullptr;
    std::vector<std::unique_ptr<TNode>> Children;
    QString Text;
    QString StaticText;
    QString Hint;
    TImageIndex Image = TImageIndex::None;
};

namespace {

const QString ConnectedText = QStringLiteral("(connected)");

// The folders of a connected database, in this order, with their images;
// functions and packages only where the database has some.
struct TFolderKind
{
    TDBW_ObjectType Type;
    TImageIndex Image;
    bool WhenAny;
};
// A kind with WhenAny set is skipped when its list is empty; procedures and triggers always get a
// folder. Packages reuse the procedures folder image.
const TFolderKind FolderKinds[] = {
    {ObjectTypes::Procedure, TImageIndex::ProceduresFolder, false},
    {ObjectTypes::Function, TImageIndex::FunctionsFolder, true},
    {ObjectTypes::Module, TImageIndex::ProceduresFolder, true},
    {ObjectTypes::Trigger, TImageIndex::TriggersFolder, false},
};

// The folder's caption: the plural of the kind, a module being a package.
QString FolderText(TDBW_ObjectType type)
{
    // For example, Module gives 'Packages'; every other type takes the plural from
    // GetObjectTypeName.
    return type == ObjectTypes::Module ? QStringLiteral("Packages") : GetObjectTypeName(type, true);
}

// Adds a blank line, the heading, and one indented 'name: type' line for each item that is an
// IDBW_Parameter. An empty list adds nothing.
void AppendParameterLines(QStringList& lines, const QString& heading,
                          TDBW_InterfaceList& parameters)
{
    if (parameters.Count() == 0)
        return;
    lines << QString() << heading;
    for (int i = 0; i < parameters.Count(); ++i)
        if (auto* parameter = parameters.ItemAs<IDBW_Parameter>(i))
            lines << QStringLiteral("  %1: %2").arg(parameter->GetName(), parameter->GetTypeText());
}

} // namespace

TDatabasesTreeModel::TDatabasesTreeModel(TDBRegistrationManager& registrations, QObject* parent)
    : QAbstractItemModel(parent), FRegistrations(registrations)
{
    // Builds the roots at once, so the model is already filled when a view attaches.
    Reload();
}

TDatabasesTreeModel::~TDatabasesTreeModel() = default;

// For a procedure P with one input A whose type text is INTEGER, the lines are 'P', a blank line,
// 'Input:' and '  A: INTEGER'. For a function, the outputs are headed 'Returns:'. trimmed drops
// the outer whitespace.
QString TDatabasesTreeModel::ProcedureHint(IDBW_Routine& procedure)
{
    QStringList lines{procedure.GetName()};
    AppendParameterLines(lines, QStringLiteral("Input:"), procedure.GetInputParameters());
    if (dynamic_cast<IDBW_Function*>(&procedure))
        AppendParameterLines(lines, QStringLiteral("Returns:"), procedure.GetOutputParameters());
    else
        AppendParameterLines(lines, QStringLiteral("Output:"), procedure.GetOutputParameters());
    return lines.join(u'\n').trimmed();
}

void TDatabasesTreeModel::Reload()
{
    // A full reset invalidates every existing index. The database nodes are rebuilt without
    // children, so any object folders are gone until AddObjectFolders runs again.
    beginResetModel();
    FRoots.clear();
    for (int i = 0; i < FRegistrations.Count(); ++i)
        FRoots.push_back(MakeDatabaseNode(FRegistrations.Items(i)));
    endResetModel();
}

void TDatabasesTreeModel::AddDatabase(TDBRegistration* registration)
{
    const int row = static_cast<int>(FRoots.size());
    beginInsertRows(QModelIndex(), row, row);
    FRoots.push_back(MakeDatabaseNode(registration));
    endInsertRows();
}

void TDatabasesTreeModel::RemoveDatabase(TDBRegistration* registration)
{
    const QModelIndex index = DatabaseIndex(registration);
    if (!index.isValid())
        return;
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    // Erasing the unique_ptr frees the database node and its whole subtree, after views were
    // warned by beginRemoveRows.
    FRoots.erase(FRoots.begin() + index.row());
    endRemoveRows();
}

void TDatabasesTreeModel::DatabaseChanged(TDBRegistration* registration)
{
    const QModelIndex index = DatabaseIndex(registration);
    if (!index.isValid())
        return;
    // Only the database's own caption, state text and image are refreshed; its children are left
    // untouched.
    UpdateDatabaseNode(*NodeOf(index));
    emit dataChanged(index, index);
}

void TDatabasesTreeModel::AddObjectFolders(TDBRegistration* registration)
{
    const QModelIndex index = DatabaseIndex(registration);
    IDBW_SchemaEx* schema = registration->Schema();
    // Nothing happens for an unknown registration or for one without a loaded schema.
    if (!index.isValid() || schema == nullptr)
        return;
    TNode& database = *NodeOf(index);
    // Made before any row is announced: loading may fail, and then the tree
    // stays as it was.
    std::vector<std::unique_ptr<TNode>> folders;
    for (const TFolderKind& kind : FolderKinds) {
        TDBW_InterfaceList& list = schema->GetObjectList(kind.Type);
        // For example, a database without packages or functions gets only the Procedures and
        // Triggers folders.
        if (kind.WhenAny && list.Count() == 0)
            continue;
        folders.push_back(MakeFolderNode(database, NodeKind::ObjectFolder, FolderText(kind.Type),
                                         kind.Image, list));
    }
    // The old folders are removed under their own notification before the new rows are announced,
    // so views never see both sets.
    RemoveChildren(registration);
    // Announces rows 0 to n-1, so four folders give rows 0 to 3. Procedures and triggers are never
    // skipped, so the range always holds at least two rows.
    beginInsertRows(index, 0, static_cast<int>(folders.size()) - 1);
    database.Children = std::move(folders);
    endInsertRows();
}

void TDatabasesTreeModel::RemoveChildren(TDBRegistration* registration)
{
    const QModelIndex index = DatabaseIndex(registration);
    if (!index.isValid())
        return;
    TNode& database = *NodeOf(index);
    // There is nothing to remove, and beginRemoveRows needs at least one row.
    if (database.Children.empty())
        return;
    beginRemoveRows(index, 0, static_cast<int>(database.Children.size()) - 1);
    database.Children.clear();
    endRemoveRows();
}

std::unique_ptr<TDatabasesTreeModel::TNode>
TDatabasesTreeModel::MakeDatabaseNode(TDBRegistration* registration) const
{
    auto node = std::make_unique<TNode>();
    node->Data.Registration = registration;
    node->Data.Kind = NodeKind::Database;
    UpdateDatabaseNode(*node);
    return node;
}

void TDatabasesTreeModel::UpdateDatabaseNode(TNode& node) const
{
    const bool connected = node.Data.Registration->IsConnected();
    node.Text = node.Data.Registration->Alias();
    // A connected database shows '(connected)' after its alias and the connected image; otherwise
    // there is no static text.
    node.StaticText = connected ? ConnectedText : QString();
    node.Image = connected ? TImageIndex::DatabaseConnected : TImageIndex::DatabaseDisconnected;
}

std::unique_ptr<TDatabasesTreeModel::TNode> TDatabasesTreeModel::MakeChildNode(TNode& parent,
                                                                               NodeKind kind)
{
    auto node = std::make_unique<TNode>();
    node->Parent = &parent;
    // Every descendant carries its database's registration, so NodeData on any node reaches the
    // database.
    node->Data.Registration = parent.Data.Registration;
    node->Data.Kind = kind;
    return node;
}

std::unique_ptr<TDatabasesTreeModel::TNode>
TDatabasesTreeModel::MakeFolderNode(TNode& parent, NodeKind kind, const QString& text,
                                    TImageIndex image, TDBW_InterfaceList& list) const
{
    std::unique_ptr<TNode> folder = MakeChildNode(parent, kind);
    folder->Data.ObjectList = &list;
    folder->Text = text;
    folder->Image = image;
    // Object nodes are built eagerly for every item, so the whole subtree exists as soon as the
    // folder does.
    for (int i = 0; i < list.Count(); ++i)
        folder->Children.push_back(MakeObjectNode(*folder, *list.GetItem(i)));
    return folder;
}

std::unique_ptr<TDatabasesTreeModel::TNode>
TDatabasesTreeModel::MakeObjectNode(TNode& parent, IDBW_BaseInterface& object) const
{
    std::unique_ptr<TNode> node = MakeChildNode(parent, NodeKind::Object);
    node->Data.Object = &object;
    node->Text = object.GetName();
    if (auto* trigger = dynamic_cast<IDBW_Trigger*>(&object)) {
        // A trigger's caption is RELATION.NAME: trigger T1 on table ORDERS shows 'ORDERS.T1', with
        // its type text beside it.
        node->Text = trigger->GetRelationName() + u'.' + trigger->GetName();
        node->StaticText = trigger->GetTriggerTypeText();
        node->Image = TImageIndex::Trigger;
    } else if (auto* procedure = dynamic_cast<IDBW_Routine*>(&object)) {
        // A routine always gets both parameter folders, even when a list is empty. A function's
        // second folder is captioned Returns.
        const bool function = dynamic_cast<IDBW_Function*>(procedure) != nullptr;
        node->StaticText = ProcedureSignature(*procedure);
        node->Hint = ProcedureHint(*procedure);
        node->Image = function ? TImageIndex::Function : TImageIndex::Procedure;
        node->Children.push_back(MakeParameterFolder(
            *node, QStringLiteral("Input"), TImageIndex::Input, procedure->GetInputParameters()));
        node->Children.push_back(MakeParameterFolder(
            *node, function ? QStringLiteral("Returns") : QStringLiteral("Output"),
            TImageIndex::Output, procedure->GetOutputParameters()));
    } else if (auto* package = dynamic_cast<IDBW_Module*>(&object)) {
        // Its procedures, then its functions, each as a routine node.
        node->Image = TImageIndex::ProceduresFolder;
        // Each packaged routine goes through MakeObjectNode again, so it gets its own parameter
        // folders.
        for (TDBW_InterfaceList* list : {&package->GetProcedures(), &package->GetFunctions()})
            for (int i = 0; i < list->Count(); ++i)
                node->Children.push_back(MakeObjectNode(*node, *list->GetItem(i)));
    } else if (auto* parameter = dynamic_cast<IDBW_RoutineParameter*>(&object)) {
        node->StaticText = parameter->GetTypeText();
        // Any direction other than Input shows the output image.
        node->Image = parameter->GetDirection() == TDBW_ParameterDirection::Input
                          ? TImageIndex::Input
                          : TImageIndex::Output;
    }
    return node;
}

std::unique_ptr<TDatabasesTreeModel::TNode>
TDatabasesTreeModel::MakeParameterFolder(TNode& routine, const QString& caption, TImageIndex image,
                                         TDBW_InterfaceList& parameters) const
{
    std::unique_ptr<TNode> folder =
        MakeFolderNode(routine, NodeKind::ParameterFolder, caption, image, parameters);
    // The caption is kept in Data, which NodeData exposes, as well as in Text.
    folder->Data.Caption = caption;
    return folder;
}

QModelIndex TDatabasesTreeModel::DatabaseIndex(const TDBRegistration* registration) const
{
    // Linear search over the roots by registration pointer; an invalid index means the
    // registration is not in the tree.
    for (std::size_t row = 0; row < FRoots.size(); ++row)
        if (FRoots[row]->Data.Registration == registration)
            return createIndex(static_cast<int>(row), 0, FRoots[row].get());
    return QModelIndex();
}

const DatabaseNodeData* TDatabasesTreeModel::NodeData(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    return node ? &node->Data : nullptr;
}

TDatabasesTreeModel::TNode* TDatabasesTreeModel::NodeOf(const QModelIndex& index) const
{
    // internalPointer is the TNode given to createIndex. It is valid only while that node remains
    // in the tree.
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

int TDatabasesTreeModel::RowOf(const TNode* node) const
{
    // A root has no Parent, so its row is looked up in FRoots; -1 means the node was not found
    // among its siblings.
    const auto& siblings = node->Parent ? node->Parent->Children : FRoots;
    for (std::size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node)
            return static_cast<int>(row);
    return -1;
}

QModelIndex TDatabasesTreeModel::IndexOf(const TNode* node) const
{
    // A null node maps to the invisible root, which is how parent() reports top-level rows.
    return node ? createIndex(RowOf(node), 0, const_cast<TNode*>(node)) : QModelIndex();
}

QModelIndex TDatabasesTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists, and rows out of range give an invalid index.
    if (column != 0 || row < 0)
        return QModelIndex();
    const TNode* parentNode = NodeOf(parent);
    const auto& children = parentNode ? parentNode->Children : FRoots;
    if (row >= static_cast<int>(children.size()))
        return QModelIndex();
    return createIndex(row, column, children[static_cast<std::size_t>(row)].get());
}

QModelIndex TDatabasesTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TDatabasesTreeModel::rowCount(const QModelIndex& parent) const
{
    // In a tree model only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const TNode* node = NodeOf(parent);
    return static_cast<int>(node ? node->Children.size() : FRoots.size());
}

int TDatabasesTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TDatabasesTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    if (node == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return node->Text;
    case Qt::DecorationRole:
        return ImageListIcon(node->Image);
    case Qt::ToolTipRole:
        // An empty hint gives no tooltip rather than an empty one.
        return node->Hint.isEmpty() ? QVariant() : QVariant(node->Hint);
    case StaticTextRole:
        return node->StaticText;
    case ImageRole:
        // Exposes the raw TImageIndex as an int, which tells the node's kind apart from its
        // caption.
        return static_cast<int>(node->Image);
    default:
        return QVariant();
    }
}

// --- static text ----------------------------------------------------------------

namespace {

// Pixels on each side of the static text; paint and sizeHint both count it twice.
constexpr int StaticTextGap = 6;

} // namespace

void TStaticTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The normal item, icon and caption, is drawn first; the static text then goes into the space
    // to the right of the caption.
    QStyledItemDelegate::paint(painter, option, index);
    const QString staticText = index.data(TDatabasesTreeModel::StaticTextRole).toString();
    if (staticText.isEmpty())
        return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // A caption 80 pixels wide gives a textWidth of 92, so the static text starts 92 pixels into
    // the text rectangle.
    const int textWidth = item.fontMetrics.horizontalAdvance(item.text) + StaticTextGap * 2;
    QRect staticRect = textRect.adjusted(textWidth, 0, 0, 0);
    // Nothing is drawn when the caption already fills the text rectangle.
    if (staticRect.width() <= 0)
        return;
    painter->save();
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // Dimmed less when selected, so it stays readable on the highlight colour.
    painter->setOpacity(selected ? 0.85 : 0.55);
    painter->drawText(staticRect, Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(staticText, Qt::ElideRight, staticRect.width()));
    painter->restore();
}

QSize TStaticTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString staticText = index.data(TDatabasesTreeModel::StaticTextRole).toString();
    if (!staticText.isEmpty())
        size.rwidth() += option.fontMetrics.horizontalAdvance(staticText) + StaticTextGap * 2;
    return size;
}
