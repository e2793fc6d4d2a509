// The schema model on small databases of our own: the types of each storage,
// character sets and collations, computed and array columns, views with
// triggers, Firebird's multi-action and database triggers, quoted names and
// a dialect 1 database.

#include "SchemaTestSupport.h"

#include "schema/interbase/IBSDomain.h"
#include "schema/interbase/IBSException.h"
#include "schema/interbase/IBSProcedure.h"
#include "schema/interbase/IBSTable.h"
#include "schema/interbase/IBSTrigger.h"
#include "schema/interbase/IBUtil.h"

using namespace SchemaTest;

namespace {

// The script starts with SET TERM ^ so every statement ends in "^" and routine bodies can hold
// semicolons. Tests count on its exact contents: ITEMS has 22 columns with TOTAL tenth, there are
// two exceptions and one stand-alone function, the package and a stand-alone procedure share the
// name SHARED_NAME, the package body declares HIDDEN ahead of its definition, and the connect and
// DDL triggers belong to no relation.
const char* const Fixture = R"(SET TERM ^ ;
create domain d_name varchar(20) character set utf8 collate unicode_ci^
create domain d_grid integer[3, 0:1]^
create generator g_items^
create table items (
  id integer not null primary key,
  name d_name,
  code varchar(10) character set utf8,
  label varchar(10) character set utf8 collate unicode,
  price numeric(15, 2),
  small_num numeric(4, 1),
  int_num numeric(9, 3),
  big_dec decimal(18, 4),
  flag boolean,
  total computed by (price * 2),
  grid integer[2, 3:5],
  memo blob sub_type 1,
  raw blob sub_type 0,
  created timestamp,
  d date, t time, f float, dp double precision, bi bigint, si smallint, c char(3),
  dflt integer default 7
)^
create table "Odd'Name" ("x'" integer)^
create table "Pair Key" ("Part B" integer not null, a integer not null, note varchar(5),
  constraint "Pair PK" primary key (a, "Part B"))^
create view item_view as select id, name from items^
create exception e_plain 'Plain message'^
create exception "E'Quote" 'It''s quoted'^
create procedure no_params as begin end^
create procedure typed (a numeric(4, 2), b numeric(9, 2), c numeric(15, 2), d decimal(18, 4),
  e varchar(10) character set utf8, f boolean, g integer, h bigint)
  returns (r numeric(15, 2), s blob sub_type 1, t timestamp)
as begin r = c; suspend; end^
create procedure "Proc'Quote" (x integer) as begin end^
create domain d_amount numeric(9, 2) default 12.5 not null^
create procedure defaults (a integer, b integer = 5, c varchar(5) default 'x y')
  returns (r d_amount, s type of d_amount, t integer)
as begin end^
create function twice (a integer, b varchar(5) = 'ab') returns numeric(9, 2)
as begin return a * 2; end^
create procedure shared_name (a integer) returns (r integer) as begin r = a; end^
create package pkg as begin
  procedure shared_name (a integer) returns (r integer);
  function plus (x integer) returns integer;
end^
create package body pkg as begin
  function hidden (x integer) returns integer;
  function hidden (x integer) returns integer as begin return x + 100; end
  procedure shared_name (a integer) returns (r integer) as
    declare variable v integer = 1;
  begin
    r = plus(a) + v;
    r = case when r > 0 then r else 0 end;
  end
  function plus (x integer) returns integer as begin return hidden(x) * 2; end
end^
create trigger items_bi for items before insert position 5 as begin end^
create trigger items_biu for items before insert or update as begin end^
create trigger items_aiud for items after insert or update or delete as begin end^
create trigger items_inactive for items inactive after delete as begin end^
create trigger item_view_bi for item_view before insert as begin end^
create trigger on_connect on connect as begin end^
create trigger ddl_any before any ddl statement as begin end^
create trigger "Trg'Quote" for "Odd'Name" before update as begin end^
)";

// Unlike the employee database, both scratch databases are built eagerly once per suite and
// dropped when the suite ends.
class FixtureSchema : public ::testing::TestWithParam<TAccess>
{
protected:
    static void SetUpTestSuite()
    {
        // Both accesses are built whichever instantiation runs, since SetUpTestSuite has no
        // parameter to choose by.
        for (TAccess access : {TAccess::Embedded, TAccess::Tcp}) {
            auto database = std::make_unique<FbTest::TScratchDatabase>(access);
            // The connection returned by Connect is a temporary and closes at the end of this
            // statement, before the database is stored.
            RunScript(*Connect(access, database->Path()), QString::fromUtf8(Fixture));
            Databases()[access] = std::move(database);
        }
    }
    static void TearDownTestSuite() { Databases().clear(); }
    // A function-local static, so the map exists before SetUpTestSuite first fills it.
    static std::map<TAccess, std::unique_ptr<FbTest::TScratchDatabase>>& Databases()
    {
        static std::map<TAccess, std::unique_ptr<FbTest::TScratchDatabase>> databases;
        return databases;
    }

    void SetUp() override
    {
        // Relies on SetUpTestSuite having stored a database for this access, as operator[] would
        // otherwise add a null entry and dereference it.
        Db = std::make_unique<TConnectedSchema>(GetParam(), Databases()[GetParam()]->Path());
    }

    // Finds a column of a table or view through the relation list; an unknown relation gives null,
    // and an unknown column gives null too, as dynamic_cast of a null pointer is null.
    IDBW_IBColumn* Column(const QString& relation, const QString& column)
    {
        auto* table = Db->Schema->GetObjectList(ObjectTypes::Relation).FindByName(relation);
        return table ? dynamic_cast<IDBW_IBColumn*>(
                           dynamic_cast<IDBW_Relation*>(table)->GetColumns().FindByName(column))
                     : nullptr;
    }

    std::unique_ptr<TConnectedSchema> Db;
};

// Every storage type of ITEMS, read back as type text and data type code. NAME comes through its
// domain, CREATED's TIMESTAMP maps to DateTime, and GRID was declared [2, 3:5], so its bare upper
// bound 2 gains the lower bound 1 in "array[1:2, 3:5]".
TEST_P(FixtureSchema, ColumnTypesOfEveryStorage)
{
    const struct
    {
        const char* Name;
        const char* Text;
        TDBW_DataType Code;
    } cases[] = {
        {"ID", "INTEGER", DataTypes::Integer},
        {"NAME", "VARCHAR(20)", DataTypes::VarChar},
        {"CODE", "VARCHAR(10)", DataTypes::VarChar},
        {"PRICE", "NUMERIC(15, 2)", DataTypes::Numeric},
        {"SMALL_NUM", "NUMERIC(4, 1)", DataTypes::Numeric},
        {"INT_NUM", "NUMERIC(9, 3)", DataTypes::Numeric},
        {"BIG_DEC", "DECIMAL(18, 4)", DataTypes::Decimal},
        {"FLAG", "BOOLEAN", DataTypes::Boolean},
        {"GRID", "array[1:2, 3:5] of INTEGER", DataTypes::Integer},
        {"MEMO", "BLOB(text)", DataTypes::Blob},
        {"RAW", "BLOB(binary)", DataTypes::Blob},
        {"CREATED", "TIMESTAMP", DataTypes::DateTime},
        {"D", "DATE", DataTypes::Date},
        {"T", "TIME", DataTypes::Time},
        {"F", "FLOAT", DataTypes::Float},
        {"DP", "DOUBLE PRECISION", DataTypes::DoublePrecision},
        {"BI", "BIGINT", DataTypes::BigInt},
        {"SI", "SMALLINT", DataTypes::SmallInt},
        {"C", "CHAR(3)", DataTypes::Char},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the failing column, and the ASSERT below ends the whole test at the
        // first missing one.
        SCOPED_TRACE(c.Name);
        IDBW_IBColumn* column = Column(QStringLiteral("ITEMS"), QString::fromLatin1(c.Name));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetTypeText(), QString::fromLatin1(c.Text));
        EXPECT_EQ(column->GetDataType(), c.Code);
    }
    // Reading all these column types must not have produced load messages.
    EXPECT_TRUE(Db->Schema->GetLoadMessages().isEmpty());
}

TEST_P(FixtureSchema, ColumnDetails)
{
    IDBW_IBColumn* code = Column(QStringLiteral("ITEMS"), QStringLiteral("CODE"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetLength(), 10); // characters, not the 40 bytes of UTF8
    EXPECT_EQ(code->GetCharacterSetName(), QStringLiteral("UTF8"));

    // Its own collation, and the collation of its domain.
    EXPECT_EQ(Column(QStringLiteral("ITEMS"), QStringLiteral("LABEL"))->GetCollationName(),
              QStringLiteral("UNICODE"));
    // NAME declares no collation of its own, so UNICODE_CI is its domain's.
    IDBW_IBColumn* name = Column(QStringLiteral("ITEMS"), QStringLiteral("NAME"));
    EXPECT_EQ(name->GetCollationName(), QStringLiteral("UNICODE_CI"));
    EXPECT_EQ(name->GetDomainName(), QStringLiteral("D_NAME"));

    IDBW_IBColumn* total = Column(QStringLiteral("ITEMS"), QStringLiteral("TOTAL"));
    EXPECT_TRUE(total->IsComputed());
    // The computed source is kept as written, parentheses included.
    EXPECT_EQ(total->GetComputedSource(), QStringLiteral("(price * 2)"));
    // Zero based: TOTAL is the tenth column declared.
    EXPECT_EQ(total->GetPosition(), 9);
    EXPECT_FALSE(Column(QStringLiteral("ITEMS"), QStringLiteral("PRICE"))->IsComputed());

    // Pairs of lower and upper bound, the first lower bound being the 1 added to the bare "2".
    const std::vector<TDBW_ArrayDimension> dimensions = {{1, 2}, {3, 5}};
    EXPECT_EQ(Column(QStringLiteral("ITEMS"), QStringLiteral("GRID"))->GetDimensions(), dimensions);
    EXPECT_TRUE(Column(QStringLiteral("ITEMS"), QStringLiteral("ID"))->GetNotNull());
    EXPECT_EQ(Column(QStringLiteral("ITEMS"), QStringLiteral("DFLT"))->GetDefaultSource(),
              QStringLiteral("default 7"));

    TDBW_InterfaceList& columns =
        dynamic_cast<IDBW_Relation*>(
            Db->Schema->GetObjectList(ObjectTypes::Table).FindByName(QStringLiteral("ITEMS")))
            ->GetColumns();
    EXPECT_EQ(columns.Count(), 22);
    // True because of TOTAL; one computed column is enough.
    EXPECT_TRUE(columns.AnyColumnComputed());

    // A view's columns come from the same query.
    EXPECT_EQ(Column(QStringLiteral("ITEM_VIEW"), QStringLiteral("NAME"))->GetTypeText(),
              QStringLiteral("VARCHAR(20)"));
}

TEST_P(FixtureSchema, DomainsAndGenerators)
{
    auto* name = Db->Find<TIBSDomain>(ObjectTypes::Domain, QStringLiteral("D_NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetTypeText(), QStringLiteral("VARCHAR(20)"));
    // A domain exposes its collation as a field rather than through a getter.
    EXPECT_EQ(name->CollationName, QStringLiteral("UNICODE_CI"));
    auto* grid = Db->Find<TIBSDomain>(ObjectTypes::Domain, QStringLiteral("D_GRID"));
    ASSERT_NE(grid, nullptr);
    // The domain's bare bound 3 likewise becomes 1:3.
    EXPECT_EQ(grid->GetTypeText(), QStringLiteral("array[1:3, 0:1] of INTEGER"));
    // A generator made with CREATE GENERATOR is listed among the sequences.
    EXPECT_NE(
        Db->Schema->GetObjectList(ObjectTypes::Sequence).FindByName(QStringLiteral("G_ITEMS")),
        nullptr);
}

TEST_P(FixtureSchema, ProcedureParameters)
{
    auto* none = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("NO_PARAMS"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetInputParameters().Count(), 0);
    EXPECT_EQ(none->GetOutputParameters().Count(), 0);

    auto* typed = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("TYPED"));
    ASSERT_NE(typed, nullptr);
    // Length is the storage size of the value: NUMERIC(4, 2) needs 2 bytes, (9, 2) 4 and (15, 2)
    // 8, while VARCHAR(10) counts characters. Types without precision and scale report 0 for both.
    // Positions restart at 0 for the outputs.
    const struct
    {
        TDBW_ParameterDirection Direction;
        int Index;
        const char* Text;
        int Precision;
        int Scale;
        int Length;
    } cases[] = {
        {TDBW_ParameterDirection::Input, 0, "NUMERIC(4, 2)", 4, 2, 2},
        {TDBW_ParameterDirection::Input, 1, "NUMERIC(9, 2)", 9, 2, 4},
        {TDBW_ParameterDirection::Input, 2, "NUMERIC(15, 2)", 15, 2, 8},
        {TDBW_ParameterDirection::Input, 3, "DECIMAL(18, 4)", 18, 4, 8},
        {TDBW_ParameterDirection::Input, 4, "VARCHAR(10)", 0, 0, 10},
        {TDBW_ParameterDirection::Input, 5, "BOOLEAN", 0, 0, 1},
        {TDBW_ParameterDirection::Input, 6, "INTEGER", 0, 0, 4},
        {TDBW_ParameterDirection::Input, 7, "BIGINT", 0, 0, 8},
        {TDBW_ParameterDirection::Output, 0, "NUMERIC(15, 2)", 15, 2, 8},
        {TDBW_ParameterDirection::Output, 1, "BLOB(text)", 0, 0, 80},
        {TDBW_ParameterDirection::Output, 2, "TIMESTAMP", 0, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TIBSProcedureParameter* parameter = typed->Parameter(c.Direction, c.Index);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->GetTypeText(), QString::fromLatin1(c.Text));
        EXPECT_EQ(parameter->GetPrecision(), c.Precision);
        EXPECT_EQ(parameter->GetScale(), c.Scale);
        EXPECT_EQ(parameter->GetLength(), c.Length);
        EXPECT_EQ(parameter->GetPosition(), c.Index);
    }
    // The character set is kept per parameter, as for columns.
    EXPECT_EQ(typed->Parameter(TDBW_ParameterDirection::Input, 4)->GetCharacterSetName(),
              QStringLiteral("UTF8"));
    EXPECT_TRUE(typed->GetSource().contains(QLatin1String("r = c; suspend;")));
}

// An input's own default, which a call leaving it out passes, and an
// output's domain default, which a call starts with (not for TYPE OF).
TEST_P(FixtureSchema, ParameterAndDomainDefaults)
{
    auto* procedure = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("DEFAULTS"));
    ASSERT_NE(procedure, nullptr);
    const struct
    {
        TDBW_ParameterDirection Direction;
        int Index;
        const char* Value;
    } cases[] = {
        {TDBW_ParameterDirection::Input, 0, ""},      {TDBW_ParameterDirection::Input, 1, "5"},
        {TDBW_ParameterDirection::Input, 2, "'x y'"}, {TDBW_ParameterDirection::Output, 0, "12.5"},
        {TDBW_ParameterDirection::Output, 1, ""},     {TDBW_ParameterDirection::Output, 2, ""},
    };
    // The script gives b its default with "=" and c with DEFAULT; DefaultValueOf reduces either to
    // the bare value, keeping the quotes of 'x y'.
    for (const auto& c : cases) {
        TIBSProcedureParameter* parameter = procedure->Parameter(c.Direction, c.Index);
        ASSERT_NE(parameter, nullptr);
        // The trace uses the parameter's name, since Value is empty in three cases and would not
        // tell them apart.
        SCOPED_TRACE(parameter->GetName().toStdString());
        EXPECT_EQ(DefaultValueOf(parameter->GetDefaultSource()), QString::fromLatin1(c.Value));
    }
    auto* domain = dynamic_cast<IDBW_Domain*>(
        Db->Find<TIBSDomain>(ObjectTypes::Domain, QStringLiteral("D_AMOUNT")));
    ASSERT_NE(domain, nullptr);
    // The domain's NOT NULL and default are read together with its type.
    EXPECT_TRUE(domain->GetNotNull());
    EXPECT_EQ(DefaultValueOf(domain->GetDefaultSource()), QStringLiteral("12.5"));
}

TEST_P(FixtureSchema, TriggersOfTablesAndViews)
{
    // The order follows the rule stated below: "ITEM_VIEW_BI" precedes "ITEMS_AIUD" because at
    // their sixth character "_" ranks before "S", and "Trg'Quote" comes last since case is ignored
    // and "T" follows "I". ITEMS_BI was declared with position 5; the others take 0.
    const struct
    {
        const char* Name;
        const char* Relation;
        const char* TypeText;
        bool Active;
        int Position;
    } cases[] = {
        // By name ignoring case, where "_" comes before letters.
        {"ITEM_VIEW_BI", "ITEM_VIEW", "Before Insert", true, 0},
        {"ITEMS_AIUD", "ITEMS", "After Insert Or Update Or Delete", true, 0},
        {"ITEMS_BI", "ITEMS", "Before Insert", true, 5},
        {"ITEMS_BIU", "ITEMS", "Before Insert Or Update", true, 0},
        {"ITEMS_INACTIVE", "ITEMS", "After Delete", false, 0},
        {"Trg'Quote", "Odd'Name", "Before Update", true, 0},
    };
    TDBW_InterfaceList& triggers = Db->Schema->GetObjectList(ObjectTypes::Trigger);
    // The connect and DDL triggers have no relation and are left out.
    ASSERT_EQ(triggers.Count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        // The index into the list is the index into cases, so a change in sort order fails here.
        auto* trigger = triggers.ItemAs<IDBW_IBTrigger>(static_cast<int>(i));
        EXPECT_EQ(trigger->GetName(), QString::fromLatin1(cases[i].Name));
        EXPECT_EQ(trigger->GetRelationName(), QString::fromLatin1(cases[i].Relation));
        EXPECT_EQ(trigger->GetTriggerTypeText(), QString::fromLatin1(cases[i].TypeText));
        EXPECT_EQ(trigger->GetActive(), cases[i].Active);
        EXPECT_EQ(trigger->GetPosition(), cases[i].Position);
        ASSERT_NE(trigger->GetRelation(), nullptr);
        // Each trigger is also found in its relation's own trigger list.
        EXPECT_GE(trigger->GetRelation()->GetTriggers().IndexOf(trigger), 0);
    }
    auto* view = dynamic_cast<IDBW_Relation*>(
        Db->Schema->GetObjectList(ObjectTypes::View).FindByName(QStringLiteral("ITEM_VIEW")));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsView());
    // Only ITEM_VIEW_BI belongs to the view; the ITEMS triggers stay with the table.
    EXPECT_EQ(view->GetTriggers().Count(), 1);
    EXPECT_TRUE(Db->Schema->GetLoadMessages().isEmpty());

    QStringList names;
    Db->Schema->GetObjectNames(ObjectTypes::Trigger, names);
    // Unlike the object list, the name list keeps the database triggers.
    EXPECT_TRUE(names.contains(QStringLiteral("ON_CONNECT")));
}

TEST_P(FixtureSchema, NamesWithQuotesLoadAndReload)
{
    auto* procedure = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("Proc'Quote"));
    ASSERT_NE(procedure, nullptr);
    const int count = Db->Schema->GetObjectList(ObjectTypes::Procedure).Count();
    // Reloading by a name with a quote finds the existing procedure instead of adding one.
    Db->Schema->LoadSchemaObject(QStringLiteral("Proc'Quote"), ObjectTypes::Procedure);
    EXPECT_EQ(Db->Schema->GetObjectList(ObjectTypes::Procedure).Count(), count);
    EXPECT_EQ(procedure->GetInputParameters().Count(), 1);

    auto* exception = Db->Find<TIBSException>(ObjectTypes::Exception, QStringLiteral("E'Quote"));
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetMessage(), QStringLiteral("It's quoted"));
    Db->Schema->LoadSchemaObject(QStringLiteral("E'Quote"), ObjectTypes::Exception);
    Db->Schema->LoadSchemaObject(QStringLiteral("Trg'Quote"), ObjectTypes::Trigger);
    // E_PLAIN and E'Quote: reloading the exception and the trigger by their quoted names added
    // nothing.
    EXPECT_EQ(Db->Schema->GetObjectList(ObjectTypes::Exception).Count(), 2);

    // Quoted names keep their case and quotes in both the relation and the column.
    IDBW_IBColumn* column = Column(QStringLiteral("Odd'Name"), QStringLiteral("x'"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetTypeText(), QStringLiteral("INTEGER"));

    // A name that would end the literal early is only a name.
    Db->Schema->LoadSchemaObject(QStringLiteral("X' or 1=1 --"), ObjectTypes::Procedure);
    // The count is unchanged: no procedure has that name, so nothing was loaded or added.
    EXPECT_EQ(Db->Schema->GetObjectList(ObjectTypes::Procedure).Count(), count);
}

// The key columns in the order of the key's index, names as stored (quoted
// names keep their case and spaces); none for a table without a key and for
// a view.
TEST_P(FixtureSchema, PrimaryKeyColumnsInKeyOrder)
{
    // "Pair Key" declares "Part B" before A but its key lists (a, "Part B"), so the expected key
    // follows the key, not the table.
    const struct
    {
        const char* Relation;
        QStringList Key;
    } cases[] = {
        {"ITEMS", {QStringLiteral("ID")}},
        {"Pair Key", {QStringLiteral("A"), QStringLiteral("Part B")}},
        {"Odd'Name", {}},
        {"ITEM_VIEW", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Relation);
        auto* relation =
            dynamic_cast<IDBW_Relation*>(Db->Schema->GetObjectList(ObjectTypes::Relation)
                                             .FindByName(QString::fromUtf8(c.Relation)));
        ASSERT_NE(relation, nullptr);
        // Compared as ordered lists, so a key in column order would fail.
        EXPECT_EQ(relation->GetPrimaryKeyColumns(), c.Key);
    }
}

TEST_P(FixtureSchema, StoredFunctionsWithTheirReturnTypes)
{
    TDBW_InterfaceList& functions = Db->Schema->GetObjectList(ObjectTypes::Function);
    // The package's functions are the package's.
    ASSERT_EQ(functions.Count(), 1);
    auto* twice = functions.ItemAs<IDBW_StoredFunction>(0);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->GetName(), QStringLiteral("TWICE"));
    EXPECT_EQ(twice->GetObjectType(), ObjectTypes::Function);
    const IDBW_RoutineParameter* returned = twice->GetReturnParameter();
    ASSERT_NE(returned, nullptr);
    // The return value is a parameter named FunctionResultName and is counted among the outputs,
    // which is why the output count is 1.
    EXPECT_EQ(returned->GetName(), QString::fromLatin1(FunctionResultName));
    EXPECT_EQ(returned->GetTypeText(), QStringLiteral("NUMERIC(9, 2)"));
    EXPECT_EQ(twice->GetOutputParameters().Count(), 1);
    TDBW_InterfaceList& inputs = twice->GetInputParameters();
    ASSERT_EQ(inputs.Count(), 2);
    const auto* a = inputs.ItemAs<IDBW_RoutineParameter>(0);
    const auto* b = inputs.ItemAs<IDBW_RoutineParameter>(1);
    EXPECT_EQ(a->GetName() + u' ' + a->GetTypeText(), QStringLiteral("A INTEGER"));
    EXPECT_EQ(b->GetName() + u' ' + b->GetTypeText(), QStringLiteral("B VARCHAR(5)"));
    // b's default "'ab'" comes back with its quotes.
    EXPECT_EQ(DefaultValueOf(b->GetDefaultSource()), QStringLiteral("'ab'"));
    // Trimmed, since the stored source may carry surrounding white space.
    EXPECT_EQ(twice->GetSource().trimmed(), QStringLiteral("begin return a * 2; end"));

    // A reload finds the same object.
    Db->Schema->LoadSchemaObject(QStringLiteral("TWICE"), ObjectTypes::Function);
    // The reload keeps one function, and its data, such as its two inputs, is still there.
    EXPECT_EQ(functions.Count(), 1);
    EXPECT_EQ(twice->GetInputParameters().Count(), 2);

    QStringList names;
    Db->Schema->GetObjectNames(ObjectTypes::Function, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("TWICE")});
}

TEST_P(FixtureSchema, PackagesWithTheirRoutinesAndSources)
{
    TDBW_InterfaceList& packages = Db->Schema->GetObjectList(ObjectTypes::Module);
    ASSERT_EQ(packages.Count(), 1);
    auto* package = packages.ItemAs<IDBW_Module>(0);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->GetName(), QStringLiteral("PKG"));
    // The header source holds the declarations, so it names PLUS.
    EXPECT_TRUE(package->GetHeaderSource().contains(QLatin1String("function plus")));

    ASSERT_EQ(package->GetProcedures().Count(), 1);
    auto* procedure = package->GetProcedures().ItemAs<IDBW_ModuleProcedure>(0);
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->GetObjectType(), ObjectTypes::ModuleProcedure);
    EXPECT_EQ(procedure->GetModule(), package);
    // Not private because the header declares it.
    EXPECT_FALSE(procedure->IsPrivate());
    EXPECT_EQ(procedure->GetInputParameters().Count(), 1);
    EXPECT_EQ(procedure->GetOutputParameters().Count(), 1);
    // Its own text from the body, from AS on to its END.
    EXPECT_EQ(procedure->GetSource(), QStringLiteral("declare variable v integer = 1;\n"
                                                     "  begin\n"
                                                     "    r = plus(a) + v;\n"
                                                     "    r = case when r > 0 then r else 0 end;\n"
                                                     "  end"));

    // HIDDEN is both declared ahead and defined in the body, yet listed once; it is private
    // because only the body declares it. Its source is its definition's body, as the forward
    // declaration has none.
    TDBW_InterfaceList& functions = package->GetFunctions();
    ASSERT_EQ(functions.Count(), 2);
    const struct
    {
        const char* Name;
        bool Private;
        const char* Source;
    } cases[] = {
        {"HIDDEN", true, "begin return x + 100; end"},
        {"PLUS", false, "begin return hidden(x) * 2; end"},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].Name);
        auto* function = functions.ItemAs<IDBW_ModuleFunction>(i);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->GetName(), QString::fromLatin1(cases[i].Name));
        EXPECT_EQ(function->IsPrivate(), cases[i].Private);
        EXPECT_EQ(function->GetSource(), QString::fromLatin1(cases[i].Source));
        ASSERT_NE(function->GetReturnParameter(), nullptr);
        EXPECT_EQ(function->GetReturnParameter()->GetTypeText(), QStringLiteral("INTEGER"));
    }

    // The stand-alone procedure of the same name is the schema's.
    auto* standAlone =
        Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("SHARED_NAME"));
    ASSERT_NE(standAlone, nullptr);
    // The stand-alone SHARED_NAME is no module routine, and its source, with "r = a;", is not the
    // package procedure's.
    EXPECT_EQ(dynamic_cast<IDBW_ModuleRoutine*>(standAlone), nullptr);
    EXPECT_TRUE(standAlone->GetSource().contains(QLatin1String("r = a;")));
    QStringList names;
    Db->Schema->GetObjectNames(ObjectTypes::Module, names);
    // The package is listed by name like other object types.
    EXPECT_EQ(names, QStringList{QStringLiteral("PKG")});
}

// Both instantiations share the two databases built in SetUpTestSuite.
INSTANTIATE_TEST_SUITE_P(Access, FixtureSchema, ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const auto& info) { return FbTest::AccessName(info.param); });

// A dialect 1 database: DATE is a timestamp and NUMERIC(15, 2) a double.
TEST(Dialect1Schema, DateIsATimestampAndKnownNamesShrink)
{
    TFbCreateParams params;
    // The database is created in dialect 1, and the connection below and the schema both ask for
    // dialect 1 too.
    params.Dialect = 1;
    FbTest::TScratchDatabase database(TAccess::Embedded, params);
    // The CREATE TABLE ends with ";" because SET TERM only comes after it; from there on "^" ends
    // the procedure.
    RunScript(
        *Connect(TAccess::Embedded, database.Path(), 1),
        QStringLiteral("create table old_style (d date, amount numeric(15, 2), n numeric(4, 1));\n"
                       "set term ^ ;\n"
                       "create procedure old_proc (d date) returns (amount numeric(15, 2)) "
                       "as begin amount = 1; end^"));
    TConnectedSchema db(TAccess::Embedded, database.Path(), 1);
    // Dialect 1 shows as dialect flag 0 in the version record.
    EXPECT_EQ(db.Database->GetVersionRecord().DialectFlag, 0);
    // CURRENT_DATE drops out of the known names, and the schema no longer supports dialect 3.
    EXPECT_FALSE(db.Database->GetKnownNames().contains(QStringLiteral("CURRENT_DATE")));
    EXPECT_FALSE(db.Schema->GetSchemaOptions().SupportsFeature(TSchemaFeature::Dialect3));
    // In this schema the name "date" maps to DateTime.
    EXPECT_EQ(DataTypeOfName(QStringLiteral("date"), db.Schema), DataTypes::DateTime);
    // Not the schema's name for code 33 here: the generic table answers.
    EXPECT_EQ(DataTypeOfName(QStringLiteral("TIMESTAMP"), db.Schema), DataTypes::Timestamp);

    auto* table = dynamic_cast<IDBW_Relation*>(
        db.Schema->GetObjectList(ObjectTypes::Table).FindByName(QStringLiteral("OLD_STYLE")));
    ASSERT_NE(table, nullptr);
    auto* d = dynamic_cast<IDBW_Column*>(table->GetColumns().FindByName(QStringLiteral("D")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDataType(), DataTypes::DateTime);
    // The data type is DateTime while the text still reads DATE, as declared.
    EXPECT_EQ(d->GetTypeText(), QStringLiteral("DATE"));
    auto* amount =
        dynamic_cast<IDBW_Column*>(table->GetColumns().FindByName(QStringLiteral("AMOUNT")));
    // Dialect 1 keeps NUMERIC(15, 2) as a scaled double without precision
    // or sub type: the system tables no longer say NUMERIC.
    EXPECT_EQ(amount->GetDataType(), DataTypes::DoublePrecision);
    // The scale survives even though the type is a double.
    EXPECT_EQ(amount->GetScale(), 2);
    auto* small = dynamic_cast<IDBW_Column*>(table->GetColumns().FindByName(QStringLiteral("N")));
    ASSERT_NE(small, nullptr);
    // Without the dialect flag the stored precision is not shown: the
    // storage type's (SMALLINT) is.
    EXPECT_EQ(small->GetPrecision(), 4);
    // The precision getter still returns the stored 4 while the text takes the SMALLINT's 5, so
    // the two disagree for this column.
    EXPECT_EQ(small->GetTypeText(), QStringLiteral("NUMERIC(5, 1)"));

    auto* procedure = dynamic_cast<TIBSProcedure*>(
        db.Schema->GetObjectList(ObjectTypes::Procedure).FindByName(QStringLiteral("OLD_PROC")));
    ASSERT_NE(procedure, nullptr);
    // A procedure's DATE parameter keeps DATE as its text as well.
    EXPECT_EQ(procedure->Parameter(TDBW_ParameterDirection::Input, 0)->GetTypeText(),
              QStringLiteral("DATE"));
}

} // namespace
