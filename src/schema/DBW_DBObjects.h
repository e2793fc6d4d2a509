#pragma once

// The vocabulary of the schema model: object types with their names, the
// interfaces through which metadata objects are reached, the list that holds
// them and the exceptions of the model. Objects belong to the lists of the
// schema that loaded them; callers hold plain pointers.

#include "db/DB.h"
#include "db/DBSession.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "schema/DBW_StatedObject.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// --- object types -----------------------------------------------------------

using TDBW_ObjectType = std::uint8_t;

namespace ObjectTypes {
inline constexpr TDBW_ObjectType Unknown = 0;
inline constexpr TDBW_ObjectType Alias = 1;
inline constexpr TDBW_ObjectType Table = 2;
inline constexpr TDBW_ObjectType View = 3;
inline constexpr TDBW_ObjectType Relation = 4;
inline constexpr TDBW_ObjectType MaterializedView = 5;
inline constexpr TDBW_ObjectType Index = 6;
inline constexpr TDBW_ObjectType Domain = 7;
inline constexpr TDBW_ObjectType Trigger = 8;
inline constexpr TDBW_ObjectType Procedure = 9;
inline constexpr TDBW_ObjectType Function = 10;
inline constexpr TDBW_ObjectType Sequence = 11;
inline constexpr TDBW_ObjectType Constraint = 12;
inline constexpr TDBW_ObjectType Exception = 13;
inline constexpr TDBW_ObjectType ComputedField = 14;
inline constexpr TDBW_ObjectType ExternalFunction = 15;
inline constexpr TDBW_ObjectType BLOBFilter = 16;
inline constexpr TDBW_ObjectType Column = 17;
inline constexpr TDBW_ObjectType Dependency = 18;
inline constexpr TDBW_ObjectType Parameter = 19;
inline constexpr TDBW_ObjectType Module = 20;
inline constexpr TDBW_ObjectType ModuleProcedure = 21;
inline constexpr TDBW_ObjectType ModuleFunction = 22;
inline constexpr TDBW_ObjectType Schema = 25;
inline constexpr TDBW_ObjectType Count = 59;
} // namespace ObjectTypes

// The display name of an object type, singular or plural. A caller may supply
// its own naming function; an empty one restores the built-in table.
using TDBW_ObjectTypeNameFunction = std::function<QString(TDBW_ObjectType, bool plural)>;
QString GetObjectTypeName(TDBW_ObjectType type, bool plural);
void SetObjectTypeNameFunction(TDBW_ObjectTypeNameFunction function);

// Direction 0 is "ASC", 1 is "DESC".
QString SortDirectionText(int direction);

// --- exceptions -------------------------------------------------------------

// EDBW (db/DB.h) is the base of the model's exceptions too.
class EAttributeException : public EDBW
{
public:
    using EDBW::EDBW;
};

class EAttributeCannotBeModified : public EAttributeException
{
public:
    EAttributeCannotBeModified(const QString& attribute, const QString& objectName);
};

// --- interfaces -------------------------------------------------------------

class TDBW_InterfaceList;
class IDBW_SchemaEx;
class IDBW_DatabaseEx;

class IDBW_BaseInterface
{
public:
    virtual ~IDBW_BaseInterface() = default;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual QString GetDescription() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual TDBW_ObjectType GetObjectType() const = 0;
    virtual std::int64_t GetNumber() const = 0;
    virtual void SetNumber(std::int64_t number) = 0;
    // Empty for servers without schema-qualified names.
    virtual QString GetSchemaName() const = 0;
    virtual QString GetQualifiedName() const = 0;
    virtual QString GetObjectTypeName(bool plural) const = 0;
    virtual QUuid GetObjectGUID() = 0;
    virtual TObjectState GetState() const = 0;
    // Reads the object again from the database.
    virtual void Refresh() = 0;
    // Forgets what was loaded below the object.
    virtual void Unload() = 0;
};

class IDBW_SchemaObject : public virtual IDBW_BaseInterface
{
public:
    virtual IDBW_SchemaEx* GetSchema() const = 0;
};

class IDBW_Relation : public virtual IDBW_SchemaObject
{
public:
    // Columns in position order, loaded on first use.
    virtual TDBW_InterfaceList& GetColumns() = 0;
    virtual TDBW_InterfaceList& GetTriggers() = 0;
    virtual QString GetOwner() const = 0;
    virtual int GetSystemFlag() const = 0;
    virtual bool IsView() const = 0;
    // The columns of the primary key in key order, loaded on first use;
    // empty when the relation has none.
    virtual QStringList GetPrimaryKeyColumns() = 0;
};

// name as an SQL identifier: as it is when the server reads it back the same
// without quotes (a letter, then letters, digits, "_" and "$", all upper
// case, and no reserved word), else in double quotes, inner quotes doubled.
QString SQLIdentifier(const QString& name);

// What columns and parameters share: a typed value with a name.
class IDBW_Parameter : public virtual IDBW_BaseInterface
{
public:
    virtual const TDBW_TypeDescription& GetTypeDescription() const = 0;
    virtual TDBW_DataType GetDataType() const = 0;
    virtual int GetLength() const = 0;
    virtual int GetScale() const = 0;
    virtual int GetPrecision() const = 0;
    virtual QString GetTypeText() const = 0;
    virtual int GetCharacterSetId() const = 0; // -1 when none
    virtual QString GetCharacterSetName() const = 0;
    // Empty when none was given.
    virtual QString GetCollationName() const { return QString(); }
};

class IDBW_Column : public virtual IDBW_Parameter
{
public:
    virtual IDBW_Relation* GetRelation() const = 0;
    virtual int GetPosition() const = 0;
    virtual bool IsComputed() const = 0;
    virtual QString GetComputedSource() const = 0;
    virtual bool GetNotNull() const = 0;
    virtual QString GetDefaultSource() const = 0;
    virtual QString GetDomainName() const = 0;
    virtual QString GetCollationName() const = 0;
};

class IDBW_IBColumn : public virtual IDBW_Column
{
public:
    virtual int GetCollationId() const = 0; // -1 when none
    virtual const std::vector<TDBW_ArrayDimension>& GetDimensions() const = 0;
    virtual int GetEncryptionId() const = 0;
};

enum class TDBW_ParameterDirection : std::uint8_t
{
    Input = 0,
    Output = 1
};

class IDBW_Routine;

class IDBW_RoutineParameter : public virtual IDBW_Parameter
{
public:
    virtual IDBW_Routine* GetRoutine() const = 0;
    virtual int GetPosition() const = 0;
    virtual TDBW_ParameterDirection GetDirection() const = 0;
    // The default as the server stores its source ("= 5", "DEFAULT 'x'"),
    // empty when none: an input's own, which a call that leaves the input
    // out passes; an output's is that of the domain it is declared with
    // (not TYPE OF), its value when a call starts.
    virtual QString GetDefaultSource() const = 0;
};

// A domain: a type with the rules a column, variable or parameter declared
// with it takes.
class IDBW_Domain : public virtual IDBW_Parameter
{
public:
    virtual bool GetNotNull() const = 0;
    // As the server stores it ("DEFAULT 0"); empty when none.
    virtual QString GetDefaultSource() const = 0;
};

class IDBW_Routine : public virtual IDBW_SchemaObject
{
public:
    // The body from AS on, as the server stores it.
    virtual QString GetSource() const = 0;
    virtual TDBW_InterfaceList& GetInputParameters() = 0;
    virtual TDBW_InterfaceList& GetOutputParameters() = 0;
};

class IDBW_StoredProcedure : public virtual IDBW_Routine
{
public:
    virtual int GetProcedureId() const = 0;
    virtual QString GetOwner() const = 0;
};

// The name of a function's return parameter, and of the variable holding
// what a debugged function returns: a reserved word, so no parameter or
// variable of the function can be called so.
inline constexpr const char* FunctionResultName = "RETURN";

// A routine that returns one value. Its output parameters hold that value
// alone, as the return parameter.
class IDBW_Function : public virtual IDBW_Routine
{
public:
    // The type of the value returned; null while not loaded.
    virtual IDBW_RoutineParameter* GetReturnParameter() const = 0;
};

class IDBW_StoredFunction : public virtual IDBW_Function
{};

class IDBW_Module;

// A procedure or function declared in a module (a Firebird package). Its
// source is its own text cut out of the module's body, from AS on.
class IDBW_ModuleRoutine : public virtual IDBW_Routine
{
public:
    virtual IDBW_Module* GetModule() const = 0;
    // Defined in the body without being declared in the header: only the
    // module's own routines can call it.
    virtual bool IsPrivate() const = 0;
};

class IDBW_ModuleProcedure : public virtual IDBW_ModuleRoutine
{};

class IDBW_ModuleFunction : public virtual IDBW_ModuleRoutine, public virtual IDBW_Function
{};

// A module (a Firebird package): a header declaring the public routines and
// a body defining them.
class IDBW_Module : public virtual IDBW_SchemaObject
{
public:
    // The texts as the server stores them, from AS on.
    virtual QString GetHeaderSource() const = 0;
    virtual QString GetBodySource() const = 0;
    // In name order.
    virtual TDBW_InterfaceList& GetProcedures() = 0;
    virtual TDBW_InterfaceList& GetFunctions() = 0;
};

// Timing bits: 1 before, 2 after, 4 instead of. Operation bits: 1 insert,
// 2 update, 4 delete.
namespace TriggerTiming {
inline constexpr unsigned Before = 1;
inline constexpr unsigned After = 2;
inline constexpr unsigned InsteadOf = 4;
} // namespace TriggerTiming
namespace TriggerOperation {
inline constexpr unsigned Insert = 1;
inline constexpr unsigned Update = 2;
inline constexpr unsigned Delete = 4;
} // namespace TriggerOperation

class IDBW_Trigger : public virtual IDBW_SchemaObject
{
public:
    virtual QString GetRelationName() const = 0;
    virtual IDBW_Relation* GetRelation() const = 0;
    virtual bool GetActive() const = 0;
    virtual unsigned GetTiming() const = 0;
    virtual unsigned GetOperations() const = 0;
    virtual int GetPosition() const = 0;
    virtual QString GetSource() const = 0;
    // "Before Insert", "After Insert Or Update", ...
    virtual QString GetTriggerTypeText() const = 0;
};

class IDBW_IBTrigger : public virtual IDBW_Trigger
{
public:
    // rdb$trigger_type as stored.
    virtual int GetTriggerTypeNumber() const = 0;
};

class IDBW_Exception : public virtual IDBW_SchemaObject
{
public:
    virtual QString GetMessage() const = 0;
};

class IDBW_Sequence : public virtual IDBW_SchemaObject
{};

// What the routine parser asks of the server's version.
enum class TSchemaFeature
{
    Dialect3 = -1, // the database is of dialect 3
    Boolean = 2,   // BOOLEAN variables
    Savepoints = 3,
    ExecuteStatement = 15,
};

// Feature tests of the routine parser, answered from the version record.
class IDBW_SchemaOptions
{
public:
    virtual ~IDBW_SchemaOptions() = default;
    // Raises "unknown feature ID: n" for a feature it does not know.
    virtual bool SupportsFeature(TSchemaFeature feature) const = 0;
};

// --- list notifications -----------------------------------------------------

enum class TDBW_ListEventKind : std::uint8_t
{
    ItemAdded = 0,
    ItemRemoved = 1,
    ItemChanged = 2,
    ListFreeing = 3,
    ListenersReassigned = 4,
};

class IDBW_ListEvent
{
public:
    virtual ~IDBW_ListEvent() = default;
    virtual TDBW_ListEventKind GetEventKind() const = 0;
    virtual IDBW_BaseInterface* GetItem() const = 0;
    virtual IDBW_BaseInterface* GetOtherItem() const = 0;
    virtual TDBW_InterfaceList* GetList() const = 0;
    virtual QString GetText() const = 0;
};

class TDBW_ListEvent : public IDBW_ListEvent
{
public:
    TDBW_ListEvent(TDBW_ListEventKind kind, IDBW_BaseInterface* item, IDBW_BaseInterface* other,
                   TDBW_InterfaceList* list, QString text)
        : FKind(kind), FItem(item), FOther(other), FList(list), FText(std::move(text))
    {}
    TDBW_ListEventKind GetEventKind() const override { return FKind; }
    IDBW_BaseInterface* GetItem() const override { return FItem; }
    IDBW_BaseInterface* GetOtherItem() const override { return FOther; }
    TDBW_InterfaceList* GetList() const override { return FList; }
    QString GetText() const override { return FText; }

private:
    TDBW_ListEventKind FKind;
    IDBW_BaseInterface* FItem;
    IDBW_BaseInterface* FOther;
    TDBW_InterfaceList* FList;
    QString FText;
};

class IDBW_ListListener
{
public:
    virtual ~IDBW_ListListener() = default;
    virtual void ListEvent(const IDBW_ListEvent& event) = 0;
};

// --- the list ---------------------------------------------------------------

using TDBW_ListSortCompare =
    std::function<int(TStatedInterfaceObject* item1, TStatedInterfaceObject* item2)>;

// By name ignoring case; by column position.
int NameCompare(TStatedInterfaceObject* item1, TStatedInterfaceObject* item2);
int ColumnPositionCompare(TStatedInterfaceObject* item1, TStatedInterfaceObject* item2);

// An ordered list of metadata objects. The list keeps its objects alive; an
// object may be in several lists at once (a trigger is in the schema's list
// and in its relation's), and lives while one of them holds it. Objects taken
// out with Remove or Extract stay alive in the list's graveyard until the
// list goes, since callers may still hold pointers to them.
class TDBW_InterfaceList
{
public:
    explicit TDBW_InterfaceList(TDBW_ObjectType itemType);
    ~TDBW_InterfaceList();
    TDBW_InterfaceList(const TDBW_InterfaceList&) = delete;
    TDBW_InterfaceList& operator=(const TDBW_InterfaceList&) = delete;

    TDBW_ObjectType ItemType() const { return FItemType; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises "Object of class "%s" in list does not support
    // IDBW_BaseInterface" for an object that is not a metadata object.
    IDBW_BaseInterface* GetItem(int index) const;
    TStatedInterfaceObject* GetObject(int index) const;
    // The item as one of its interfaces; nullptr when it has not got it.
    template <class T> T* ItemAs(int index) const { return dynamic_cast<T*>(GetItem(index)); }

    // The object must have been made with std::make_shared.
    int Add(IDBW_BaseInterface* item);
    int Add(const std::shared_ptr<TStatedInterfaceObject>& object);
    // -1 when an item of the same (qualified) name is there already.
    int AddUnique(IDBW_BaseInterface* item);
    // -1 when an item has the same number; the number must not be 0.
    int AddUniqueByNumber(IDBW_BaseInterface* item);
    void AddList(const TDBW_InterfaceList& list, bool unique);

    void Remove(IDBW_BaseInterface* item);
    void RemoveByName(const QString& name);
    // Unloads the named item and takes it out of the list.
    void Extract(const QString& name);
    int IndexOf(const IDBW_BaseInterface* item) const;
    void SetItem(int index, IDBW_BaseInterface* item);

    IDBW_BaseInterface* FindByName(const QString& name, const QString& schemaName = QString(),
                                   bool caseInsensitive = false) const;
    IDBW_BaseInterface* FindByNumber(std::int64_t number) const;

    void MoveUp(IDBW_BaseInterface* item);
    void MoveDown(IDBW_BaseInterface* item);
    // By name ignoring case without a compare function.
    void Sort(const TDBW_ListSortCompare& compare = {});

    bool AnyModified() const;
    bool AnyNew() const;
    int CountNew() const;
    void RefreshAll();
    bool AnyColumnComputed() const;

    void AddListener(IDBW_ListListener* listener);
    void RemoveListener(IDBW_ListListener* listener);
    void ReassignListListeners(const TDBW_InterfaceList* listeners);
    void NotifyItemChanged(IDBW_BaseInterface* item, IDBW_BaseInterface* other);

    // Tells the listeners that the list goes, lets go of every object from
    // the last to the first and frees the list.
    static void FreeList(std::unique_ptr<TDBW_InterfaceList>& list);

private:
    void Notify(TDBW_ListEventKind kind, IDBW_BaseInterface* item,
                IDBW_BaseInterface* other = nullptr, const QString& text = QString());
    std::shared_ptr<TStatedInterfaceObject> Shared(IDBW_BaseInterface* item) const;
    int IndexOfObject(const TStatedInterfaceObject* object) const;
    void Release();

    TDBW_ObjectType FItemType;
    std::vector<std::shared_ptr<TStatedInterfaceObject>> FItems;
    std::vector<IDBW_ListListener*> FListeners;
    std::vector<std::shared_ptr<TStatedInterfaceObject>> FGraveyard;
};

// --- database and schema ----------------------------------------------------

// How the database object is used. Only a connected database reads metadata.
enum class TDBW_DatabaseUseType : std::uint8_t
{
    Connected = 0,
    Offline = 1
};

// The database object as the schema model sees it, beyond what the session
// needs from it.
class IDBW_DatabaseEx : public IDBW_Database
{
public:
    virtual IDBW_DatabaseSession* GetSession() const = 0;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual TDBW_DatabaseUseType GetUseType() const = 0;
    virtual QString GetVersionName() const = 0;
    virtual QString GetDescription() const = 0;
    virtual QString GetOwner() const = 0;
    virtual QString GetCharacterSet() const = 0;
    // Words an expression may use that are not columns or variables.
    virtual QStringList GetKnownNames() const = 0;
    // Exact, case-sensitive comparison.
    virtual bool IsReservedWord(const QString& word) const = 0;
    // The one schema of the database, made on first use by the schema
    // factory for the database's schema type.
    virtual IDBW_SchemaEx* GetSchema() = 0;
};

// The schema with its lazily loaded object lists.
class IDBW_SchemaEx : public IDBW_Schema, public IDBW_TypeNaming
{
public:
    virtual IDBW_DatabaseEx* GetDatabaseEx() const = 0;
    // Loads the list of the type on first access.
    virtual TDBW_InterfaceList& GetObjectList(TDBW_ObjectType type) = 0;
    // Whether the list of the type has been loaded.
    virtual bool IsObjectListLoaded(TDBW_ObjectType type) const = 0;
    // Reloads one object, if its list is loaded.
    virtual void LoadSchemaObject(const QString& name, TDBW_ObjectType type) = 0;
    // The names of all objects of a type without loading the objects.
    virtual void GetObjectNames(TDBW_ObjectType type, QStringList& names) = 0;
    virtual const IDBW_SchemaOptions& GetSchemaOptions() const = 0;
    // What the loaders could not read exactly (a type the model does not
    // know, a trigger type it cannot decode); the objects load regardless.
    virtual const QStringList& GetLoadMessages() const = 0;
};
