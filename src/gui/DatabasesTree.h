#pragma once

// The databases tree of the main window: one root node per registration,
// and under a connected database its procedures and triggers, a
// procedure's input and output parameters in two folders. Each node keeps
// the texts, the image and the hint it shows, taken from the schema when
// the node is made, so that painting never reads the schema.

#include "gui/ImageList.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class IDBW_BaseInterface;
class IDBW_Routine;
class TDBRegistration;
class TDBRegistrationManager;
class TDBW_InterfaceList;

enum class NodeKind
{
    Database = 0,
    Object = 2,
    ObjectFolder = 3,
    ParameterFolder = 4,
};

struct DatabaseNodeData
{
    // The database the node belongs to (every node of its branch).
    TDBRegistration* Registration = nullptr;
    // Object nodes: the routine, trigger or parameter.
    IDBW_BaseInterface* Object = nullptr;
    // Object folders: the list of one kind of object.
    TDBW_InterfaceList* ObjectList = nullptr;
    // Parameter folders: "Input", "Output", "Returns".
    QString Caption;
    NodeKind Kind = NodeKind::Database;
};

class TDatabasesTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum TRole
    {
        // The grey text beside a node's text: "(connected)", a signature, a
        // trigger's type, a parameter's data type.
        StaticTextRole = Qt::UserRole + 1,
        // The node's image in the shared image list, as its number.
        ImageRole,
    };

    explicit TDatabasesTreeModel(TDBRegistrationManager& registrations, QObject* parent = nullptr);
    ~TDatabasesTreeModel() override;

    // One root node per registration, in registration order, all without
    // children.
    void Reload();
    void AddDatabase(TDBRegistration* registration);
    void RemoveDatabase(TDBRegistration* registration);
    // The registration's alias or connection changed.
    void DatabaseChanged(TDBRegistration* registration);
    // Adds the object folders of the connected registration's schema; the
    // object lists are loaded here.
    void AddObjectFolders(TDBRegistration* registration);
    void RemoveChildren(TDBRegistration* registration);

    QModelIndex DatabaseIndex(const TDBRegistration* registration) const;
    // Null for an invalid index.
    const DatabaseNodeData* NodeData(const QModelIndex& index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "LINE_PRICE\n\nInput:\n  PRODUCT_ID: INTEGER\n..." for a procedure.
    static QString ProcedureHint(IDBW_Routine& procedure);

private:
    struct TNode;

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TNode* node) const;
    int RowOf(const TNode* node) const;
    std::unique_ptr<TNode> MakeDatabaseNode(TDBRegistration* registration) const;
    // A node under parent, of its database.
    static std::unique_ptr<TNode> MakeChildNode(TNode& parent, NodeKind kind);
    // A folder with the objects of list.
    std::unique_ptr<TNode> MakeFolderNode(TNode& parent, NodeKind kind, const QString& text,
                                          TImageIndex image, TDBW_InterfaceList& list) const;
    std::unique_ptr<TNode> MakeObjectNode(TNode& parent, IDBW_BaseInterface& object) const;
    std::unique_ptr<TNode> MakeParameterFolder(TNode& routine, const QString& caption,
                                               TImageIndex image,
                                               TDBW_InterfaceList& parameters) const;
    void UpdateDatabaseNode(TNode& node) const;

    TDBRegistrationManager& FRegistrations;
    std::vector<std::unique_ptr<TNode>> FRoots;
};

// Paints a node's static text in grey after its text.
class TStaticTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
