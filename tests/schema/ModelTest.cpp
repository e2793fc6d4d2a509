// Stated objects, the object list and its notifications, the object type
// names, the data type codes and texts, server versions and "ibtypes.ini".

#include "SchemaTestSupport.h"
#include "schema/interbase/IBSProcedure.h"

#include "schema/interbase/IBSField.h"
#include "schema/interbase/IBSTrigger.h"
#include "schema/interbase/IBUtil.h"

#include <QDir>
#include <QFile>

using namespace SchemaTest;

namespace {

// A minimal table-typed metadata object, used to fill lists with items that have a chosen name and
// number.
class TTestObject : public TDBW_BaseObject
{
public:
    // Name and number can be set only while an object is loading or new, as StateTransitions shows
    // when SetName throws on a clean object. So the constructor enters the loading state first and
    // ends with SetClean. The result is neither new nor modified.
    explicit TTestObject(const QString& name, std::int64_t number = 0)
        : TDBW_BaseObject(ObjectTypes::Table)
    {
        SetLoading();
        SetName(name);
        SetNumber(number);
        SetClean();
    }
};

// A stated object that is not a metadata object.
class TPlainObject : public TStatedInterfaceObject
{};

// Records the kind of each list event in the order it arrives, so a test can compare the whole
// sequence at once.
class TRecorder : public IDBW_ListListener
{
public:
    void ListEvent(const IDBW_ListEvent& event) override { Kinds.push_back(event.GetEventKind()); }
    // Public so the tests can read and compare the recorded kinds directly.
    std::vector<TDBW_ListEventKind> Kinds;
};

// Items go into the list as shared pointers, and the tests keep their own copy to compare against
// what the lookups return.
std::shared_ptr<TTestObject> Make(const QString& name, std::int64_t number = 0)
{
    return std::make_shared<TTestObject>(name, number);
}

// Walks one object through new, clean and modified. Marking a new object modified leaves it new
// and does not call OnChange. The first SetClean after new keeps GetWasNew true and the second one
// clears it. Only modifying a clean object reaches OnChange, and it is counted once.
TEST(StatedObject, StateTransitions)
{
    TTestObject object(QStringLiteral("T"));
    int changes = 0;
    object.OnChange = [&changes](TStatedInterfaceObject*) { ++changes; };
    object.SetNew();
    object.MarkModified();
    EXPECT_TRUE(object.IsNew());
    EXPECT_EQ(changes, 0);
    object.SetClean();
    EXPECT_TRUE(object.GetWasNew());
    object.SetClean();
    EXPECT_FALSE(object.GetWasNew());
    object.MarkModified();
    EXPECT_TRUE(object.IsModified());
    EXPECT_EQ(changes, 1);
    // On a clean object that is not loading, BeginCopy fails its assertion and SetName is refused,
    // because the name is fixed outside the loading and new states.
    EXPECT_THROW(object.BeginCopy(), EAssertionFailed);
    EXPECT_THROW(object.SetName(QStringLiteral("U")), EAttributeCannotBeModified);
    // The refusal message names the attribute and the object's current name, "T".
    try {
        object.SetName(QStringLiteral("U"));
    } catch (const EAttributeCannotBeModified& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral(
                      "Cannot modify attribute \"Name\" on non-loading, non-new object \"T\"."));
    }
}

// One listener is registered twice. The three adds still give only three ItemAdded events, so the
// second registration is not counted twice and the refused unique adds send nothing.
TEST(InterfaceList, AddFindMoveSortAndEvents)
{
    TDBW_InterfaceList list(ObjectTypes::Table);
    TRecorder recorder;
    list.AddListener(&recorder);
    list.AddListener(&recorder);
    auto abc = Make(QStringLiteral("abc"), 7);
    list.Add(abc);
    list.Add(Make(QStringLiteral("Zed"), 3));
    list.Add(Make(QStringLiteral("Bcd"), 5));
    // AddUnique finds an item named "abc" and returns -1 without adding it. AddUniqueByNumber
    // refuses "abc2" because "abc" already holds number 7.
    EXPECT_EQ(list.AddUnique(Make(QStringLiteral("abc")).get()), -1);
    auto keep = Make(QStringLiteral("abc2"), 7);
    EXPECT_EQ(list.AddUniqueByNumber(keep.get()), -1);
    EXPECT_EQ(recorder.Kinds.size(), 3u);

    // FindByName compares names with case unless the third argument is true: "ABC" finds nothing
    // at first, then finds "abc".
    EXPECT_EQ(list.FindByName(QStringLiteral("ABC")), nullptr);
    EXPECT_EQ(list.FindByName(QStringLiteral("ABC"), QString(), true), abc.get());
    EXPECT_EQ(list.FindByNumber(7), abc.get());
    EXPECT_EQ(list.FindByNumber(8), nullptr);

    // After the adds the order is abc, Zed, Bcd. Moving the first item up and the last item down
    // change nothing. Moving "abc" down from index 0 gives Zed, abc, Bcd.
    list.MoveUp(list.GetItem(0));
    EXPECT_EQ(list.GetItem(0)->GetName(), QStringLiteral("abc"));
    list.MoveDown(list.GetItem(2));
    EXPECT_EQ(list.GetItem(2)->GetName(), QStringLiteral("Bcd"));
    list.MoveDown(list.GetItem(0));
    EXPECT_EQ(list.GetItem(1)->GetName(), QStringLiteral("abc"));
    // Moving an item that the list does not hold throws EDBW, and the message names the item.
    auto stranger = Make(QStringLiteral("stranger"));
    try {
        list.MoveUp(stranger.get());
        ADD_FAILURE() << "moved an item that is not in the list";
    } catch (const EDBW& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Item \"stranger\" not found in list."));
    }

    // Sort compares names without case. In plain ASCII order "abc" would follow "Zed", yet the
    // result is abc, Bcd, Zed.
    list.Sort();
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i)->GetName();
    EXPECT_EQ(names, QStringList({"abc", "Bcd", "Zed"}));

    // A removed item stays alive for those who still point at it.
    IDBW_BaseInterface* bcd = list.GetItem(1);
    // The weak pointer is taken before Remove, so the test can check that removing the item does
    // not destroy the object at once.
    std::weak_ptr<TStatedInterfaceObject> watch = list.GetObject(1)->weak_from_this();
    list.Remove(bcd);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(list.Count(), 2);
    // Four events in all: the three adds and one remove. The moves and the sort sent none.
    const std::vector<TDBW_ListEventKind> expected = {
        TDBW_ListEventKind::ItemAdded, TDBW_ListEventKind::ItemAdded, TDBW_ListEventKind::ItemAdded,
        TDBW_ListEventKind::ItemRemoved};
    EXPECT_EQ(recorder.Kinds, expected);

    // FreeList takes the owning pointer by reference, resets it to null, and sends ListFreeing to
    // the listeners as the last event.
    auto owned = std::make_unique<TDBW_InterfaceList>(ObjectTypes::Table);
    owned->AddList(list, false);
    owned->AddListener(&recorder);
    TDBW_InterfaceList::FreeList(owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(recorder.Kinds.back(), TDBW_ListEventKind::ListFreeing);
    // Passing a null target to ReassignListListeners fails an assertion.
    EXPECT_THROW(list.ReassignListListeners(nullptr), EAssertionFailed);
}

// A list can hold stated objects that are not metadata objects. Reading such an object as
// IDBW_BaseInterface throws, and the message gives its class name.
TEST(InterfaceList, ObjectsOfOtherKindsAreNamedInErrors)
{
    TDBW_InterfaceList list(ObjectTypes::Table);
    list.Add(std::make_shared<TPlainObject>());
    list.Add(Make(QStringLiteral("a")));
    try {
        list.GetItem(0);
        ADD_FAILURE() << "a plain object passed for a metadata object";
    } catch (const EDBW& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("Object of class \"(anonymous namespace)::TPlainObject\" in list does "
                           "not support IDBW_BaseInterface"));
    }
    // Both forms of Sort need every item as a metadata object, so the single plain object makes
    // each form throw EDBW.
    EXPECT_THROW(list.Sort(), EDBW);
    EXPECT_THROW(list.Sort(ColumnPositionCompare), EDBW);
}

// Each row gives a type code with its singular and plural name. Code 0 gives "UNKNOWN" in both
// forms, and code 25 has an empty plural.
TEST(ObjectTypes, NamesSingularAndPlural)
{
    const struct
    {
        TDBW_ObjectType Type;
        const char* Singular;
        const char* Plural;
    } cases[] = {{0, "UNKNOWN", "UNKNOWN"},
                 {1, "Alias", "Aliasses"},
                 {6, "Index", "Indices"},
                 {9, "Procedure", "Procedures"},
                 {25, "Schema", ""},
                 {36, "Type Body", "Type Bodies"},
                 {57, "Directory", "Directories"},
                 {58, "Remote Server", "Remote Servers"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetObjectTypeName(c.Type, false), QString::fromLatin1(c.Singular));
        EXPECT_EQ(GetObjectTypeName(c.Type, true), QString::fromLatin1(c.Plural));
    }
    // An installed name function overrides the built-in name for every type. Installing an empty
    // function brings the built-in names back for later tests.
    SetObjectTypeNameFunction([](TDBW_ObjectType, bool) { return QStringLiteral("x"); });
    EXPECT_EQ(GetObjectTypeName(9, true), QStringLiteral("x"));
    SetObjectTypeNameFunction({});
    // SortDirectionText turns 1 into the keyword DESC.
    EXPECT_EQ(SortDirectionText(1), QStringLiteral("DESC"));
}

// Each row maps a field type and subtype to a data type code. Field types 7, 16 and 27 give
// different codes for different subtypes, and the pair (7, 5) gives 0.
TEST(DataTypes, FromFieldType)
{
    const struct
    {
        int FieldType;
        int SubType;
        TDBW_DataType Code;
    } cases[] = {{7, 0, 20},  {7, 1, 18},  {7, 2, 17},  {7, 5, 0},   {8, 0, 22},
                 {16, 0, 23}, {16, 2, 17}, {27, 0, 29}, {27, 1, 18}, {10, 0, 28},
                 {12, 0, 31}, {13, 0, 32}, {14, 0, 40}, {17, 0, 2},  {23, 0, 2},
                 {35, 0, 33}, {37, 0, 41}, {40, 0, 42}, {261, 1, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(DataTypeFromFieldType(c.FieldType, c.SubType), c.Code)
            << c.FieldType << "/" << c.SubType;
    // A field type that is not in the mapping throws EUnknownDataType, with the number in its
    // message.
    try {
        DataTypeFromFieldType(26, 0);
        ADD_FAILURE() << "field type 26 was taken";
    } catch (const EUnknownDataType& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unknown datatype: 26"));
    }
    // QuotedName wraps the text in single quotes and doubles every quote inside it: It's becomes
    // 'It''s'.
    EXPECT_EQ(QuotedName(QStringLiteral("It's")), QStringLiteral("'It''s'"));
}

TEST(DataTypes, NamesAndTypeTexts)
{
    // The second argument of DataTypeName picks the form: true gives mixed case and false gives
    // upper case. DataTypeOfName matches "varchar" without case and returns Unknown for a name it
    // does not know.
    EXPECT_EQ(DataTypeName(29, true), QStringLiteral("Double Precision"));
    EXPECT_EQ(DataTypeName(27, false), QStringLiteral("UNSIGNED BIGINT"));
    EXPECT_EQ(DataTypeOfName(QStringLiteral("varchar")), DataTypes::VarChar);
    EXPECT_EQ(DataTypeOfName(QStringLiteral("NOTATYPE")), DataTypes::Unknown);

    // Builds a type description field by field. The rows below vary the code, storage type,
    // length, scale, precision and subtype.
    auto type = [](TDBW_DataType code, TDBW_DataType storage, int length, int scale, int precision,
                   int subType = 0) {
        TDBW_TypeDescription t;
        t.DataType = code;
        t.StorageType = storage;
        t.Length = length;
        t.Scale = scale;
        t.Precision = precision;
        t.SubType = subType;
        return t;
    };
    // When precision is 0, the text takes its digits from the storage (5, 9 and 18 in these rows);
    // when precision is set, as 15 is, that value is used. A blob's text follows its subtype: 1
    // gives text, 0 gives binary, and any other subtype is shown as its number. CHAR with length 0
    // gets no length.
    const struct
    {
        TDBW_TypeDescription Type;
        const char* Text;
    } cases[] = {
        {type(18, 23, 8, 2, 15), "NUMERIC(15, 2)"},    {type(18, 20, 2, 1, 0), "NUMERIC(5, 1)"},
        {type(17, 22, 4, 0, 0), "DECIMAL(9, 0)"},      {type(18, 29, 8, 2, 0), "NUMERIC(18, 2)"},
        {type(41, 41, 10, 0, 0), "VARCHAR(10)"},       {type(40, 40, 0, 0, 0), "CHAR"},
        {type(50, 50, 80, 0, 0, 1), "BLOB(text)"},     {type(50, 50, 80, 0, 0, 0), "BLOB(binary)"},
        {type(50, 50, 80, 0, 0, 6), "BLOB subtype 6"}, {type(33, 33, 8, 0, 0), "DATETIME"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTypeText(c.Type), QString::fromLatin1(c.Text));
    // The dimensions become an "array[lo:hi, ...] of" prefix, in their order. Here that is INTEGER
    // with bounds 1:4 and 0:2.
    TDBW_TypeDescription array = type(22, 22, 4, 0, 0);
    array.Dimensions = {{1, 4}, {0, 2}};
    EXPECT_EQ(GetTypeText(array), QStringLiteral("array[1:4, 0:2] of INTEGER"));
    // When the same NUMERIC description is marked new, it reads NUMERIC(18, 2) rather than using
    // the stored precision 15.
    TDBW_TypeDescription declared = type(18, 23, 8, 2, 15);
    declared.IsNew = true;
    EXPECT_EQ(GetTypeText(declared), QStringLiteral("NUMERIC(18, 2)"));
}

// Each row pairs a stored trigger type with the timing and the set of operations it decodes to.
// Several operations are combined with | into one Operations value.
TEST(TriggerTypes, DecodedIntoTimingAndOperations)
{
    using namespace TriggerOperation;
    const struct
    {
        int Type;
        unsigned Timing;
        unsigned Operations;
    } cases[] = {{1, TriggerTiming::Before, Insert},
                 {2, TriggerTiming::After, Insert},
                 {3, TriggerTiming::Before, Update},
                 {4, TriggerTiming::After, Update},
                 {5, TriggerTiming::Before, Delete},
                 {6, TriggerTiming::After, Delete},
                 {17, TriggerTiming::Before, Insert | Update},
                 {114, TriggerTiming::After, Insert | Update | Delete},
                 {113, TriggerTiming::Before, Insert | Update | Delete}};
    for (const auto& c : cases) {
        const std::optional<TIBSTriggerType> decoded = DecodeTriggerType(c.Type);
        ASSERT_TRUE(decoded.has_value()) << c.Type;
        EXPECT_EQ(decoded->Timing, c.Timing) << c.Type;
        EXPECT_EQ(decoded->Operations, c.Operations) << c.Type;
    }
    // Types the decoder does not accept give an empty optional; nothing is thrown.
    for (int type : {0, 8192, 8194, 16385, 200})
        EXPECT_FALSE(DecodeTriggerType(type).has_value()) << type;
    // TriggerTypeText joins the timing and the operation into words.
    EXPECT_EQ(TriggerTypeText(TriggerTiming::InsteadOf, Delete),
              QStringLiteral("Instead Of Delete"));
}

// ODS texts map to levels 0 to 7. Texts that the mapping does not know, such as "71" and "x", fall
// to level 7.
TEST(Versions, OdsLevelsAndCodes)
{
    const struct
    {
        const char* Ods;
        int Level;
    } cases[] = {{"80", 0},  {"91", 1},  {"101", 2}, {"111", 3}, {"112", 4},
                 {"120", 5}, {"131", 6}, {"160", 7}, {"71", 7},  {"x", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ODSLevelOf(QString::fromLatin1(c.Ods)), c.Level) << c.Ods;
    // An empty ODS text fails an assertion rather than getting a level.
    EXPECT_THROW(ODSLevelOf(QString()), EAssertionFailed);
    // VersionCodeOf reads a version text, and "v99" gives code 10. VersionCodeOfName maps a
    // release name to a code and returns 0 for a name it does not know.
    EXPECT_EQ(VersionCodeOf(QStringLiteral("v6.5")), 4);
    EXPECT_EQ(VersionCodeOf(QStringLiteral("v99")), 10);
    EXPECT_EQ(VersionCodeOfName(QStringLiteral("2007")), 8);
    EXPECT_EQ(VersionCodeOfName(QStringLiteral("2008")), 0);
    EXPECT_EQ(VersionName(10), QStringLiteral("XE"));
}

// The supplied file lands in the (temporary) application data folder and
// classifies the servers in section order.
TEST(Versions, IbTypesFileIsInstalledAndRead)
{
    // The cache is reset and the file deleted, so DBTypeInfos has to install the file into the
    // data folder again before it reads it.
    ResetDBTypeInfos();
    QFile::remove(IBTypesFileName());
    const std::vector<TDBTypeInfo>& infos = DBTypeInfos();
    EXPECT_TRUE(QFile::exists(IBTypesFileName()));
    ASSERT_FALSE(infos.empty());
    // Sections keep the order they have in the file, and the first one is "Firebird 5".
    EXPECT_EQ(infos.front().Section, QStringLiteral("Firebird 5"));
    // Server version texts, each matched to a section. FindDBTypeInfo returns null when no section
    // matches, and the loop counts that as code 10, which is how the last row passes.
    const struct
    {
        const char* Text;
        int Code;
    } cases[] = {{"LI-V3.0.11.33703 Firebird 3.0", 10},
                 {"LI-V2.5.9.27139 Firebird 2.5", 6},
                 {"WI-V6.5.0.28", 4},
                 {"WI-V6.0.1.6", 3},
                 {"WI-V7.1.0.131", 6},
                 {"WI-V5.6.0.29", 2},
                 {"LI-V5.0.0.1306 Firebird 5.0", 10},
                 {"Unheard of", 10}};
    for (const auto& c : cases) {
        const TDBTypeInfo* info = FindDBTypeInfo(QString::fromLatin1(c.Text));
        EXPECT_EQ(info ? VersionCodeOf(info->Version) : 10, c.Code) << c.Text;
    }
    // An unmatched text gives null, not a default entry.
    EXPECT_EQ(FindDBTypeInfo(QStringLiteral("Unheard of")), nullptr);
}

// The release is read from the "Firebird X.Y" part of the text, not from the number after "V": the
// third row has V6.3 but reads 1.5. The release is not found when the word "Firebird" is missing
// or has no number after it.
TEST(Versions, FirebirdReleaseIsReadFromTheVersionText)
{
    const struct
    {
        const char* Text;
        bool Found;
        int Major;
        int Minor;
    } cases[] = {{"LI-V3.0.11.33703 Firebird 3.0", true, 3, 0},
                 {"WI-V2.1.7.18553 Firebird 2.1", true, 2, 1},
                 {"LI-V6.3.11.33703 Firebird 1.5", true, 1, 5},
                 {"LI-V5.0.0.1306 Firebird 5.0", true, 5, 0},
                 {"WI-V7.1.0.131", false, 0, 0},
                 {"Firebird", false, 0, 0},
                 {"", false, 0, 0}};
    for (const auto& c : cases) {
        int major = 0;
        int minor = 0;
        // Major and minor are compared only when a release is found; for the other rows the test
        // makes no claim about them.
        EXPECT_EQ(FirebirdVersionOf(QString::fromLatin1(c.Text), major, minor), c.Found) << c.Text;
        if (c.Found) {
            EXPECT_EQ(major, c.Major) << c.Text;
            EXPECT_EQ(minor, c.Minor) << c.Text;
        }
    }
}

// With no readable file, the infos stay empty, the handler gets one message, and
// GetServerVersionRecord still gives the record {10, 1, 4}.
TEST(Versions, MissingFileClassifiesEveryServerAsXE)
{
    const QString saved = ApplicationDataFolder();
    QString shown;
    SetVersionMessageHandler([&shown](const QString& text) { shown = text; });
    // A folder that cannot be made: the file can be neither installed nor read.
    SetApplicationDataFolder(QStringLiteral("/proc/no-such-folder/"));
    ResetDBTypeInfos();
    EXPECT_TRUE(DBTypeInfos().empty());
    EXPECT_EQ(shown, QStringLiteral("Database compatible information file not found."));
    TStringList noInfo;
    std::unique_ptr<TDBW_Connection> connection =
        TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    // The connection is created but not connected; its DatabaseInfo holds only the ODS line.
    connection->DatabaseInfo.Add(QStringLiteral("ODS=112"));
    const TIBVersionRecord record =
        GetServerVersionRecord(QStringLiteral("WI-V6.5.0.28"), QStringLiteral("abc"), *connection);
    EXPECT_EQ(record, (TIBVersionRecord{10, 1, 4}));
    // The handler, the folder and the cache are put back, so later tests read the file from the
    // temporary folder again.
    SetVersionMessageHandler({});
    SetApplicationDataFolder(saved);
    ResetDBTypeInfos();
}

} // namespace

// A routine's own text cut out of a package body: after its AS, to the END
// of its block; forward declarations and CASE ... END do not confuse it.
TEST(ModuleRoutineSource, CutsTheRoutineOutOfTheBody)
{
    // A package body with a forward declaration of p before p's body, a quoted function whose body
    // holds CASE ... END, and a procedure whose DECLARE part holds another CASE ... END before its
    // BEGIN.
    const QString body = QStringLiteral(
        "begin\n"
        "  procedure p (a integer) returns (r integer);\n"
        "  function \"Odd\" (x integer = 1) returns integer deterministic as\n"
        "  begin return case x when 1 then 2 else 3 end; end\n"
        "  procedure p (a integer) returns (r integer) as\n"
        "    declare c cursor for (select case when 1 = 1 then 1 end from rdb$database);\n"
        "  begin if (a > 0) then begin r = a; end end\n"
        "end");
    // A routine that is found gives its text from after AS to the END of its block, with any
    // DECLARE part included. Every miss gives an empty string.
    const struct
    {
        bool Function;
        const char* Name;
        const char* Source;
    } cases[] = {
        {false, "P",
         "declare c cursor for (select case when 1 = 1 then 1 end from rdb$database);\n"
         "  begin if (a > 0) then begin r = a; end end"},
        {true, "Odd", "begin return case x when 1 then 2 else 3 end; end"},
        // Names are stored names: a plain one upper case, a quoted one
        // exact; a procedure is no function.
        {false, "p", ""},
        {true, "ODD", ""},
        {true, "P", ""},
        {false, "MISSING", ""},
    };
    for (const auto& c : cases) {
        // Puts the routine's name on any failure raised inside the loop.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ModuleRoutineSource(body, c.Function, QString::fromLatin1(c.Name)),
                  QString::fromLatin1(c.Source));
    }
}
