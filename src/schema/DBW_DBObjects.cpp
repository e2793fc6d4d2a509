/*
 * Provides the shared helpers of the schema object model together with TDBW_InterfaceList, an
 * ordered list of stated objects owned through shared_ptr. Object type names come from a
 * replaceable function or from a built-in table, NameCompare and ColumnPositionCompare order list
 * items, and SQLIdentifier quotes names that need it. The list recovers owning pointers from raw
 * interface pointers, so its items must be made with std::make_shared. Removed items are kept
 * alive in a graveyard until Release. Listeners hear each add, remove, change, listener
 * reassignment and the list's freeing, the most recently added listener first.
 */
#include "schema/DBW_DBObjects.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The unit name passed to each Assert in this file.
const char* const UnitName = "DB/uDBW_DBObjects";

// A plural of nullptr is built by appending "s" to the singular; an empty plural is returned as it
// is.
struct TTypeNames
{
    const char* Singular;
    const char* Plural; // nullptr: the singular + "s"
};

// Indexed by TDBW_ObjectType, so the rows follow the type codes in order, ObjectTypes::Count of
// them. Some singulars appear under more than one code (Procedure, Function, Method, Assembly,
// Schema), so a name cannot tell those codes apart. Code 25 has an empty plural, so its plural
// text is empty rather than "Schemas".
constexpr std::array<TTypeNames, ObjectTypes::Count> TypeNames = {{
    {"UNKNOWN", "UNKNOWN"},
    {"Alias", "Aliasses"},
    {"Table", nullptr},
    {"View", nullptr},
    {"Relation", nullptr},
    {"Materialized View", nullptr},
    {"Index", "Indices"},
    {"Domain", nullptr},
    {"Trigger", nullptr},
    {"Procedure", nullptr},
    {"Function", nullptr},
    {"Sequence", nullptr},
    {"Constraint", nullptr},
    {"Exception", nullptr},
    {"Computed Field", nullptr},
    {"External Function", nullptr},
    {"BLOB Filter", nullptr},
    {"Column", nullptr},
    {"Dependency", "Dependencies"},
    {"Parameter", nullptr},
    {"Module", nullptr},
    {"Procedure", nullptr},
    {"Function", nullptr},
    {"Default", nullptr},
    {"Rule", nullptr},
    {"Schema", ""},
    {"Body", "Bodies"},
    {"Header", nullptr},
    {"Constant", nullptr},
    {"Attribute", nullptr},
    {"Method", nullptr},
    {"Method", nullptr},
    {"Record", nullptr},
    {"Type", nullptr},
    {"Collection Type", nullptr},
    {"Type Header", nullptr},
    {"Type Body", "Type Bodies"},
    {"Library", "Libraries"},
    {"Java Source", nullptr},
    {"XML Schema Collection", nullptr},
    {"XML Schema", nullptr},
    {"Schema Trigger", nullptr},
    {"Assembly", "Assemblies"},
    {"Role", nullptr},
    {"Group", nullptr},
    {"User", nullptr},
    {"Server User", nullptr},
    {"Server Role", nullptr},
    {"Login Policy", "Login Policies"},
    {"Encryption Key", nullptr},
    {"Database Trigger", nullptr},
    {"Assembly", "Assemblies"},
    {"Schema", nullptr},
    {"Job", nullptr},
    {"Data File", nullptr},
    {"Log File", nullptr},
    {"Shadow File", nullptr},
    {"Directory", "Directories"},
    {"Remote Server", nullptr},
}};

// A function-local static that every caller in the program shares; it stays empty until
// SetObjectTypeNameFunction stores a function.
TDBW_ObjectTypeNameFunction& NameFunction()
{
    static TDBW_ObjectTypeNameFunction function;
    return function;
}

// With plural set, Table gives "Tables" because its plural is nullptr, while Index gives "Indices"
// from the table.
QString BuiltInTypeName(TDBW_ObjectType type, bool plural)
{
    // Codes at or above the table size read as Unknown, so the row index stays in range.
    if (type >= TypeNames.size())
        type = ObjectTypes::Unknown;
    const TTypeNames& names = TypeNames[type];
    if (!plural)
        return QString::fromLatin1(names.Singular);
    if (names.Plural != nullptr)
        return QString::fromLatin1(names.Plural);
    return QString::fromLatin1(names.Singular) + u's';
}

// Gives null for an object that does not implement IDBW_BaseInterface; each caller checks for that
// or throws.
IDBW_BaseInterface* AsBase(TStatedInterfaceObject* object)
{
    return dynamic_cast<IDBW_BaseInterface*>(object);
}

// The name that AddUnique compares: qualified for schema objects.
QString UniqueName(IDBW_BaseInterface* item)
{
    // Schema objects compare by qualified name, so two objects with the same name in different
    // schemas can both be added; all other objects compare by plain name. The comparison is
    // case-sensitive.
    return dynamic_cast<IDBW_SchemaObject*>(item) ? item->GetQualifiedName() : item->GetName();
}

} // namespace

QString GetObjectTypeName(TDBW_ObjectType type, bool plural)
{
    // Once a function is installed, it answers for every type, and the table is no longer
    // consulted.
    if (NameFunction())
        return NameFunction()(type, plural);
    return BuiltInTypeName(type, plural);
}

void SetObjectTypeNameFunction(TDBW_ObjectTypeNameFunction function)
{
    // Storing an empty function brings back the built-in names.
    NameFunction() = std::move(function);
}

QString SortDirectionText(int direction)
{
    // Only 1 means descending; 0, 2 or any other value gives "ASC".
    return direction == 1 ? QStringLiteral("DESC") : QStringLiteral("ASC");
}

EAttributeCannotBeModified::EAttributeCannotBeModified(const QString& attribute,
                                                       const QString& objectName)
    : EAttributeException(
          QStringLiteral("Cannot modify attribute \"%1\" on non-loading, non-new object \"%2\".")
              .arg(attribute, objectName))
{}

// Compares plain names without case, so schema names play no part; the sign follows
// QString::compare, negative when item1 sorts first. An item without the interface throws EDBW,
// which aborts a Sort that uses this comparator.
int NameCompare(TStatedInterfaceObject* item1, TStatedInterfaceObject* item2)
{
    IDBW_BaseInterface* base1 = AsBase(item1);
    if (!base1)
        throw EDBW(QStringLiteral("NameCompare.Item1 doesn't support IDBW_BaseInterface"));
    IDBW_BaseInterface* base2 = AsBase(item2);
    if (!base2)
        throw EDBW(QStringLiteral("NameCompare.Item2 doesn't support IDBW_BaseInterface"));
    return QString::compare(base1->GetName(), base2->GetName(), Qt::CaseInsensitive);
}

// Returns the difference of positions: positions 3 and 7 give -4, so item1 sorts first, since Sort
// tests for "< 0".
int ColumnPositionCompare(TStatedInterfaceObject* item1, TStatedInterfaceObject* item2)
{
    auto* column1 = dynamic_cast<IDBW_Column*>(item1);
    if (!column1)
        throw EDBW(QStringLiteral("ColumnPositionCompare.Item1 doesn't support IDBW_Column"));
    auto* column2 = dynamic_cast<IDBW_Column*>(item2);
    if (!column2)
        throw EDBW(QStringLiteral("ColumnPositionCompare.Item2 doesn't support IDBW_Column"));
    return column1->GetPosition() - column2->GetPosition();
}

// --- TDBW_InterfaceList -----------------------------------------------------

TDBW_InterfaceList::TDBW_InterfaceList(TDBW_ObjectType itemType) : FItemType(itemType) {}

// Releases without notifying; only FreeList sends ListFreeing first.
TDBW_InterfaceList::~TDBW_InterfaceList()
{
    Release();
}

// Pops from the back, so later items drop their reference first, then the graveyard is emptied. An
// object is destroyed here only when no other shared_ptr holds it.
void TDBW_InterfaceList::Release()
{
    while (!FItems.empty())
        FItems.pop_back();
    FGraveyard.clear();
}

TStatedInterfaceObject* TDBW_InterfaceList::GetObject(int index) const
{
    // An index out of range is reported through Assert, with the index in the message.
    Assert(index >= 0 && index < Count(), UnitName,
           QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<std::size_t>(index)].get();
}

// Throws EDBW naming the object's class when the object lacks the interface, rather than returning
// null.
IDBW_BaseInterface* TDBW_InterfaceList::GetItem(int index) const
{
    TStatedInterfaceObject* object = GetObject(index);
    IDBW_BaseInterface* item = AsBase(object);
    if (!item)
        throw EDBW(
            QStringLiteral("Object of class \"%1\" in list does not support IDBW_BaseInterface")
                .arg(object->ClassName()));
    return item;
}

// Turns a raw interface pointer back into its owner via weak_from_this. For an object not owned by
// a shared_ptr the lock yields null, which the second Assert reports.
std::shared_ptr<TStatedInterfaceObject> TDBW_InterfaceList::Shared(IDBW_BaseInterface* item) const
{
    auto* object = dynamic_cast<TStatedInterfaceObject*>(item);
    Assert(object != nullptr, UnitName, QStringLiteral("The item is not a stated object."));
    std::shared_ptr<TStatedInterfaceObject> shared = object->weak_from_this().lock();
    Assert(shared != nullptr, UnitName,
           QStringLiteral("Objects in lists must be made with std::make_shared."));
    return shared;
}

// Compares addresses in a linear scan and returns -1 when the object is absent.
int TDBW_InterfaceList::IndexOfObject(const TStatedInterfaceObject* object) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == object)
            return static_cast<int>(i);
    return -1;
}

// Listeners are notified after the push, so they already find the item in the list. Duplicates are
// accepted, and the result is the new index, Count() - 1.
int TDBW_InterfaceList::Add(const std::shared_ptr<TStatedInterfaceObject>& object)
{
    Assert(object != nullptr, UnitName);
    FItems.push_back(object);
    Notify(TDBW_ListEventKind::ItemAdded, AsBase(object.get()));
    return Count() - 1;
}

// The raw pointer must already belong to a shared_ptr, because Shared recovers it.
int TDBW_InterfaceList::Add(IDBW_BaseInterface* item)
{
    return Add(Shared(item));
}

// Returns -1 and adds nothing when an item with the same UniqueName is present; otherwise returns
// the new index. The scan is linear and case-sensitive, so "Orders" and "ORDERS" both get in.
int TDBW_InterfaceList::AddUnique(IDBW_BaseInterface* item)
{
    const QString name = UniqueName(item);
    for (const auto& object : FItems)
        if (IDBW_BaseInterface* other = AsBase(object.get()); other && UniqueName(other) == name)
            return -1;
    return Add(item);
}

int TDBW_InterfaceList::AddUniqueByNumber(IDBW_BaseInterface* item)
{
    // Number 0 counts as no number and is rejected; a duplicate number returns -1.
    Assert(item->GetNumber() != 0, UnitName,
           QStringLiteral("AddUniqueByNumber needs an item with a number."));
    if (FindByNumber(item->GetNumber()))
        return -1;
    return Add(item);
}

void TDBW_InterfaceList::AddList(const TDBW_InterfaceList& list, bool unique)
{
    // Without unique, the shared_ptrs are copied, so both lists own the same objects. With unique,
    // each item goes through AddUnique, which also skips repeats inside the source list. Every add
    // notifies this list's listeners.
    for (int i = 0; i < list.Count(); ++i) {
        if (unique)
            AddUnique(list.GetItem(i));
        else
            Add(list.FItems[static_cast<std::size_t>(i)]);
    }
}

void TDBW_InterfaceList::Remove(IDBW_BaseInterface* item)
{
    const int index = IndexOf(item);
    // An item that is not in the list is ignored, and no event is sent.
    if (index < 0)
        return;
    // Kept in the graveyard, so the item outlives its removal until Release and is still valid
    // when listeners hear ItemRemoved after the erase.
    FGraveyard.push_back(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    Notify(TDBW_ListEventKind::ItemRemoved, item);
}

void TDBW_InterfaceList::RemoveByName(const QString& name)
{
    // Removes only the first item that FindByName finds with its default schema and case settings.
    if (IDBW_BaseInterface* item = FindByName(name))
        Remove(item);
}

void TDBW_InterfaceList::Extract(const QString& name)
{
    if (IDBW_BaseInterface* item = FindByName(name)) {
        // Unloaded before removal, so listeners of ItemRemoved see the item already unloaded.
        item->Unload();
        Remove(item);
    }
}

int TDBW_InterfaceList::IndexOf(const IDBW_BaseInterface* item) const
{
    // An item that is not a stated object casts to null, and since Add rejects null, the result is
    // -1.
    return IndexOfObject(dynamic_cast<const TStatedInterfaceObject*>(item));
}

void TDBW_InterfaceList::SetItem(int index, IDBW_BaseInterface* item)
{
    // Called only for its bounds Assert. The replaced item goes to no graveyard and listeners hear
    // nothing.
    GetObject(index);
    FItems[static_cast<std::size_t>(index)] = Shared(item);
}

IDBW_BaseInterface* TDBW_InterfaceList::FindByName(const QString& name, const QString& schemaName,
                                                   bool caseInsensitive) const
{
    // The name is compared with the chosen case sensitivity; the schema name is compared
    // case-sensitively and only when one is given, so an empty schemaName matches every schema.
    // The first match in list order wins.
    const Qt::CaseSensitivity sensitivity =
        caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const auto& object : FItems) {
        IDBW_BaseInterface* item = AsBase(object.get());
        if (!item || QString::compare(item->GetName(), name, sensitivity) != 0)
            continue;
        if (!schemaName.isEmpty() && item->GetSchemaName() != schemaName)
            continue;
        return item;
    }
    return nullptr;
}

IDBW_BaseInterface* TDBW_InterfaceList::FindByNumber(std::int64_t number) const
{
    // Returns the first item with that number, or null when none has it.
    for (const auto& object : FItems)
        if (IDBW_BaseInterface* item = AsBase(object.get()); item && item->GetNumber() == number)
            return item;
    return nullptr;
}

void TDBW_InterfaceList::MoveUp(IDBW_BaseInterface* item)
{
    const int index = IndexOf(item);
    // Throws when the item is absent; at index 0 nothing moves. Listeners are not told of the
    // move.
    if (index < 0)
        throw EDBW(QStringLiteral("Item \"%1\" not found in list.").arg(item->GetName()));
    if (index > 0)
        std::swap(FItems[static_cast<std::size_t>(index)],
                  FItems[static_cast<std::size_t>(index - 1)]);
}

void TDBW_InterfaceList::MoveDown(IDBW_BaseInterface* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        throw EDBW(QStringLiteral("Item \"%1\" not found in list.").arg(item->GetName()));
    // At the last index nothing moves; as with MoveUp, no event is sent.
    if (index < Count() - 1)
        std::swap(FItems[static_cast<std::size_t>(index)],
                  FItems[static_cast<std::size_t>(index + 1)]);
}

void TDBW_InterfaceList::Sort(const TDBW_ListSortCompare& compare)
{
    // An empty compare falls back to NameCompare. std::sort is not stable, so items that compare
    // equal, such as names differing only in case, may swap places. No event is sent.
    const TDBW_ListSortCompare& by = compare ? compare : TDBW_ListSortCompare(NameCompare);
    std::sort(FItems.begin(), FItems.end(),
              [&by](const auto& a, const auto& b) { return by(a.get(), b.get()) < 0; });
}

bool TDBW_InterfaceList::AnyModified() const
{
    // Calls IsModified on every object, with no interface check.
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& o) { return o->IsModified(); });
}

bool TDBW_InterfaceList::AnyNew() const
{
    return CountNew() > 0;
}

int TDBW_InterfaceList::CountNew() const
{
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [](const auto& o) { return o->IsNew(); }));
}

void TDBW_InterfaceList::RefreshAll()
{
    // Refreshing may replace items; walk a copy.
    const auto items = FItems;
    for (const auto& object : items)
        if (IDBW_BaseInterface* item = AsBase(object.get()))
            item->Refresh();
}

bool TDBW_InterfaceList::AnyColumnComputed() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& o) {
        // Items that are not columns count as not computed.
        const auto* column = dynamic_cast<const IDBW_Column*>(o.get());
        return column && column->IsComputed();
    });
}

void TDBW_InterfaceList::AddListener(IDBW_ListListener* listener)
{
    // A listener already registered is not added twice, so it hears each event once.
    if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TDBW_InterfaceList::RemoveListener(IDBW_ListListener* listener)
{
    // Removes every occurrence of the listener; no event is sent.
    std::erase(FListeners, listener);
}

void TDBW_InterfaceList::ReassignListListeners(const TDBW_InterfaceList* listeners)
{
    Assert(listeners != nullptr, UnitName,
           QStringLiteral(
               "Cannot call TDBW_InterfaceList.ReassignListListeners with a NIL parameter"));
    // Adds the other list's listeners to this one, skipping any already here; the other list keeps
    // them too. ListenersReassigned then goes out without an item.
    for (IDBW_ListListener* listener : listeners->FListeners)
        AddListener(listener);
    Notify(TDBW_ListEventKind::ListenersReassigned, nullptr);
}

void TDBW_InterfaceList::NotifyItemChanged(IDBW_BaseInterface* item, IDBW_BaseInterface* other)
{
    Notify(TDBW_ListEventKind::ItemChanged, item, other);
}

void TDBW_InterfaceList::Notify(TDBW_ListEventKind kind, IDBW_BaseInterface* item,
                                IDBW_BaseInterface* other, const QString& text)
{
    if (FListeners.empty())
        return;
    // Without listeners, no event object is built.
    const TDBW_ListEvent event(kind, item, other, this, text);
    // A listener may remove itself while it hears the event.
    const auto listeners = FListeners;
    // Walks in reverse, so the most recently added listener hears the event first.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->ListEvent(event);
}

void TDBW_InterfaceList::FreeList(std::unique_ptr<TDBW_InterfaceList>& list)
{
    if (!list)
        return;
    // The order matters: listeners hear ListFreeing while the list and its items still exist, then
    // the items are released and the list is deleted, leaving the caller's pointer null.
    list->Notify(TDBW_ListEventKind::ListFreeing, nullptr);
    list->Release();
    list.reset();
}

namespace {

// The words the server reserves: a name that is one of them needs quotes.
const QSet<QString>& ReservedWords()
{
    // Built once, on the first call; the words are upper case and matched exactly, so only
    // upper-case names can hit them.
    static const QSet<QString> words = [] {
        const char* const list[] = {"ADD",
                                    "ADMIN",
                                    "ALL",
                                    "ALTER",
                                    "AND",
                                    "ANY",
                                    "AS",
                                    "AT",
                                    "AVG",
                                    "BEGIN",
                                    "BETWEEN",
                                    "BIGINT",
                                    "BIT_LENGTH",
                                    "BLOB",
                                    "BOOLEAN",
                                    "BOTH",
                                    "BY",
                                    "CASE",
                                    "CAST",
                                    "CHAR",
                                    "CHAR_LENGTH",
                                    "CHARACTER",
                                    "CHARACTER_LENGTH",
                                    "CHECK",
                                    "CLOSE",
                                    "COLLATE",
                                    "COLUMN",
                                    "COMMIT",
                                    "CONNECT",
                                    "CONSTRAINT",
                                    "CORR",
                                    "COUNT",
                                    "COVAR_POP",
                                    "COVAR_SAMP",
                                    "CREATE",
                                    "CROSS",
                                    "CURRENT",
                                    "CURRENT_CONNECTION",
                                    "CURRENT_DATE",
                                    "CURRENT_ROLE",
                                    "CURRENT_TIME",
                                    "CURRENT_TIMESTAMP",
                                    "CURRENT_TRANSACTION",
                                    "CURRENT_USER",
                                    "CURSOR",
                                    "DATE",
                                    "DAY",
                                    "DEC",
                                    "DECIMAL",
                                    "DECLARE",
                                    "DEFAULT",
                                    "DELETE",
                                    "DELETING",
                                    "DETERMINISTIC",
                                    "DISCONNECT",
                                    "DISTINCT",
                                    "DO",
                                    "DOUBLE",
                                    "DROP",
                                    "ELSE",
                                    "END",
                                    "ESCAPE",
                                    "EXECUTE",
                                    "EXISTS",
                                    "EXTERNAL",
                                    "EXTRACT",
                                    "FALSE",
                                    "FETCH",
                                    "FILTER",
                                    "FLOAT",
                                    "FOR",
                                    "FOREIGN",
                                    "FROM",
                                    "FULL",
                                    "FUNCTION",
                                    "GDSCODE",
                                    "GLOBAL",
                                    "GRANT",
                                    "GROUP",
                                    "HAVING",
                                    "HOUR",
                                    "IN",
                                    "INDEX",
                                    "INNER",
                                    "INSENSITIVE",
                                    "INSERT",
                                    "INSERTING",
                                    "INT",
                                    "INTEGER",
                                    "INTO",
                                    "IS",
                                    "JOIN",
                                    "LEADING",
                                    "LEFT",
                                    "LIKE",
                                    "LONG",
                                    "LOWER",
                                    "MAX",
                                    "MERGE",
                                    "MIN",
                                    "MINUTE",
                                    "MONTH",
                                    "NATIONAL",
                                    "NATURAL",
                                    "NCHAR",
                                    "NO",
                                    "NOT",
                                    "NULL",
                                    "NUMERIC",
                                    "OCTET_LENGTH",
                                    "OF",
                                    "OFFSET",
                                    "ON",
                                    "ONLY",
                                    "OPEN",
                                    "OR",
                                    "ORDER",
                                    "OUTER",
                                    "OVER",
                                    "PARAMETER",
                                    "PLAN",
                                    "POSITION",
                                    "POST_EVENT",
                                    "PRECISION",
                                    "PRIMARY",
                                    "PROCEDURE",
                                    "RDB$DB_KEY",
                                    "RDB$RECORD_VERSION",
                                    "REAL",
                                    "RECORD_VERSION",
                                    "RECREATE",
                                    "RECURSIVE",
                                    "REFERENCES",
                                    "RELEASE",
                                    "RETURN",
                                    "RETURNING_VALUES",
                                    "RETURNS",
                                    "REVOKE",
                                    "RIGHT",
                                    "ROLLBACK",
                                    "ROW",
                                    "ROW_COUNT",
                                    "ROWS",
                                    "SAVEPOINT",
                                    "SCROLL",
                                    "SECOND",
                                    "SELECT",
                                    "SENSITIVE",
                                    "SET",
                                    "SIMILAR",
                                    "SMALLINT",
                                    "SOME",
                                    "SQLCODE",
                                    "SQLSTATE",
                                    "START",
                                    "STDDEV_POP",
                                    "STDDEV_SAMP",
                                    "SUM",
                                    "TABLE",
                                    "THEN",
                                    "TIME",
                                    "TIMESTAMP",
                                    "TO",
                                    "TRAILING",
                                    "TRIGGER",
                                    "TRIM",
                                    "TRUE",
                                    "UNION",
                                    "UNIQUE",
                                    "UNKNOWN",
                                    "UPDATE",
                                    "UPDATING",
                                    "UPPER",
                                    "USER",
                                    "USING",
                                    "VALUE",
                                    "VALUES",
                                    "VAR_POP",
                                    "VAR_SAMP",
                                    "VARCHAR",
                                    "VARIABLE",
                                    "VARYING",
                                    "VIEW",
                                    "WHEN",
                                    "WHERE",
                                    "WHILE",
                                    "WITH",
                                    "YEAR"};
        QSet<QString> set;
        for (const char* word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

} // namespace

QString SQLIdentifier(const QString& name)
{
    // Anchored at both ends, so the whole name must be an upper-case letter followed by upper-case
    // letters, digits, "_" or "$"; any lower-case letter forces quotes, which keeps the case.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    // ORDERS stays ORDERS, while Orders becomes "Orders" and the reserved ORDER becomes "ORDER".
    if (plain.match(name).hasMatch() && !ReservedWords().contains(name))
        return name;
    // Inner double quotes are doubled before the name is wrapped, so A"B becomes "A""B".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
