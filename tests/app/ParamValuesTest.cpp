// Start values of a debugging against a real Firebird server: input texts
// converted by the parameter's type (the server decides what converts),
// NULL and DEFAULT, trigger OLD/NEW values per operation, and the value
// history through real ".pvh" files.

#include "../engine/server/IBDebugTestSupport.h"

#include "app/InputValues.h"
#include "app/ParamValuesCache.h"

#include "engine/DebugRoutines.h"
#include "engine/interbase/IBDebugger.h"

#include "../support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>


namespace {

using DebugTest::TDebugDatabase;
using FbTest::TAccess;
using FbTest::TScratchDatabase;

// The schema every fixture test runs against. ITEMS has a computed column, ALL_TYPES takes one
// parameter of each type plus four with declared defaults, ITEMS_BI upper-cases NEW.NAME on
// insert, and ITEMS_BU fires on update or delete with an empty body. The set term lines switch the
// statement terminator to ^, so each procedure and trigger body, semicolons included, runs as one
// statement; the doubled quote in 'it''s' is the SQL escape for one quote.
const char* const Script = R"(
create table ITEMS (ID integer not null primary key, NAME varchar(10), PRICE numeric(9,2),
  TOTAL computed by (PRICE * 2));
set term ^;
create procedure ALL_TYPES (
  P_SMALL smallint, P_INT integer, P_BIG bigint, P_NUM numeric(18,4), P_DEC decimal(9,2),
  P_DBL double precision, P_FLT float, P_DATE date, P_TIME time, P_TS timestamp,
  P_CHAR char(5), P_VC varchar(5), P_BOOL boolean,
  P_DEF_INT integer = 17, P_DEF_VC varchar(10) default 'it''s', P_DEF_NULL integer = null,
  P_DEF_EXPR date = current_date)
returns (R integer) as begin R = 1; end^
create trigger ITEMS_BI for ITEMS before insert as begin NEW.NAME = upper(NEW.NAME); end^
create trigger ITEMS_BU for ITEMS before update or delete as begin end^
set term ;^
)";

// The procedure's parameters and their SQL types, for the server's verdict.
const std::map<QString, QString> ParameterTypes = {
    {QStringLiteral("P_SMALL"), QStringLiteral("smallint")},
    {QStringLiteral("P_INT"), QStringLiteral("integer")},
    {QStringLiteral("P_BIG"), QStringLiteral("bigint")},
    {QStringLiteral("P_NUM"), QStringLiteral("numeric(18,4)")},
    {QStringLiteral("P_DEC"), QStringLiteral("decimal(9,2)")},
    {QStringLiteral("P_DBL"), QStringLiteral("double precision")},
    {QStringLiteral("P_FLT"), QStringLiteral("float")},
    {QStringLiteral("P_DATE"), QStringLiteral("date")},
    {QStringLiteral("P_TIME"), QStringLiteral("time")},
    {QStringLiteral("P_TS"), QStringLiteral("timestamp")},
    {QStringLiteral("P_CHAR"), QStringLiteral("char(5)")},
    {QStringLiteral("P_VC"), QStringLiteral("varchar(5)")},
    {QStringLiteral("P_BOOL"), QStringLiteral("boolean")},
};

// All tests in the suite share one scratch database and one TDebugDatabase, made once in
// SetUpTestSuite. Each test makes its own transaction and debugger in Prepare, and TearDown
// disposes of them.
class ParamValuesTest : public ::testing::Test
{
protected:
    // The schema is created over its own connection, which is disconnected before TDebugDatabase
    // opens the same path. That way the procedure and triggers already exist when the debug
    // database is opened.
    static void SetUpTestSuite()
    {
        Scratch = std::make_unique<TScratchDatabase>(TAccess::Tcp);
        {
            std::unique_ptr<TDBW_Connection> connection =
                SchemaTest::Connect(TAccess::Tcp, Scratch->Path());
            SchemaTest::RunScript(*connection, QString::fromUtf8(Script));
            connection->Disconnect();
        }
        Db = std::make_unique<TDebugDatabase>(TAccess::Tcp, Scratch->Path());
    }
    // Db is reset before Scratch, so the debug database's connection is gone before the scratch
    // database it uses is disposed of.
    static void TearDownTestSuite()
    {
        Db.reset();
        Scratch.reset();
    }

    void TearDown() override
    {
        if (Debugger) {
            Debugger->ResetExecute();
            Debugger->StopDebugger();
        }
        Debugger.reset();
        if (Transaction && Transaction->GetActive())
            Transaction->Rollback();
        Transaction.reset();
    }

    // Procedures are looked up by name and kind. Triggers are found by name alone.
    void PrepareProcedure(const QString& name)
    {
        Prepare(Db->Catalog.FindRoutine(name, DebugObjectKind::StoredProcedure), false);
    }
    void PrepareTrigger(const QString& name) { Prepare(Db->Catalog.FindTrigger(name), true); }
    void Prepare(IDebugRoutineSource* source, bool trigger)
    {
        ASSERT_NE(source, nullptr);
        // Each test gets a fresh transaction. The debugger does not own it; the fixture keeps
        // ownership in Transaction.
        Transaction = Db->Db.Connection->CreateTransaction();
        Debugger = std::make_unique<TIBDebugger>();
        Debugger->Transaction = Transaction.get();
        Debugger->Catalog = &Db->Catalog;
        // A trigger and a routine go through different setters. Both must be called before
        // PrepareInternals, which runs last, once transaction, catalog and source are set.
        if (trigger)
            Debugger->SetDebuggedTrigger(source);
        else
            Debugger->SetDebuggedRoutine(source);
        Debugger->PrepareInternals();
    }

    // Reads a start value from the debugger's InitialValues, which is what SetInputTexts and
    // SetTriggerValues fill. A name that is not there throws, so the test fails with that name and
    // no null pointer is dereferenced.
    Variant Initial(const QString& name)
    {
        TDebugVariable* variable = Debugger->InitialValues()->FindOwnVariable(name);
        if (!variable)
            throw std::runtime_error("no variable " + name.toStdString());
        return variable->Value;
    }

    // Whether the server takes literal as a value of type.
    bool ServerAccepts(const QString& literal, const QString& type)
    {
        // Asks the server whether the literal converts. It runs "select cast(literal as type) from
        // rdb$database" in a transaction of its own that is always rolled back. For example,
        // cast(32768 as smallint) throws on Open, so the result is false, which matches the
        // P_SMALL row that expects failure.
        std::unique_ptr<TDBW_Transaction> transaction = Db->Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        std::unique_ptr<TDBW_Dataset> query = Db->Db.Connection->CreateDataset();
        query->SetTransaction(transaction.get());
        query->SQL.Add(
            QStringLiteral("select cast(%1 as %2) from rdb$database").arg(literal, type));
        // Only an exception from Open or Close turns this to false. Any std::exception counts as
        // the server refusing the value.
        bool accepted = true;
        try {
            query->Open();
            query->Close();
        } catch (const std::exception&) {
            accepted = false;
        }
        transaction->Rollback();
        return accepted;
    }

    // These are static, so every test in the suite shares them. They are defined at namespace
    // scope below.
    static std::unique_ptr<TScratchDatabase> Scratch;
    static std::unique_ptr<TDebugDatabase> Db;
    std::unique_ptr<TDBW_Transaction> Transaction;
    std::unique_ptr<TIBDebugger> Debugger;
};

std::unique_ptr<TScratchDatabase> ParamValuesTest::Scratch;
std::unique_ptr<TDebugDatabase> ParamValuesTest::Db;

// Values are compared through their text form from DebugTest::ValueText, not by comparing the
// Variants themselves.
QString Shown(const Variant& value)
{
    return DebugTest::ValueText(value);
}

// The fraction goes straight to TSqlTime::FromParts in ten-thousandths of a second. In the table,
// '13:05:07.5' pairs with 5000 and '.9999' pairs with 9999.
TSqlTimestamp Timestamp(int y, int mo, int d, int h, int mi, int s, int fraction)
{
    return TSqlTimestamp{QDate(y, mo, d), TSqlTime::FromParts(h, mi, s, fraction)};
}

struct TConversionCase
{
    const char* Parameter;
    const char* Text;
    Variant Expected; // Unassigned: the conversion fails
};

// Each row is checked twice: against the server through ServerAccepts and against SetInputTexts.
// TDecimal holds a scaled integer and its scale. For example, -7.50 as numeric(18,4) is -7.5000,
// which gives {-75000, 4}, and 1234567.891 as decimal(9,2) keeps 1234567.89, which gives
// {123456789, 2}. char(5) pads 'ab' to five characters. varchar(5) drops the trailing blanks of
// 'abcde   ' but refuses 'abcdef'.
const TConversionCase ConversionCases[] = {
    {"P_SMALL", "12", Variant(std::int64_t{12})},
    {"P_SMALL", "-32768", Variant(std::int64_t{-32768})},
    {"P_SMALL", "32768", Variant()},
    {"P_INT", "'42'", Variant(std::int64_t{42})},
    {"P_INT", "'abc'", Variant()},
    {"P_INT", "2147483648", Variant()},
    {"P_BIG", "9007199254740993", Variant(std::int64_t{9007199254740993})},
    {"P_NUM", "-7.50", Variant(TDecimal{-75000, 4})},
    {"P_NUM", "123456789012345.6789", Variant(TDecimal{1234567890123456789, 4})},
    {"P_DEC", "0.1", Variant(TDecimal{10, 2})},
    {"P_DEC", "1234567.891", Variant(TDecimal{123456789, 2})},
    {"P_DBL", "0.1", Variant(0.1)},
    {"P_DBL", "1e-15", Variant(1e-15)},
    {"P_DBL", "'x1'", Variant()},
    {"P_FLT", "2.5", Variant(2.5)},
    {"P_DATE", "'2024-01-31'", Variant(QDate(2024, 1, 31))},
    {"P_DATE", "DATE '2024-02-29'", Variant(QDate(2024, 2, 29))},
    {"P_DATE", "'2024-02-30'", Variant()},
    {"P_DATE", "'yesterday-ish'", Variant()},
    {"P_TIME", "'13:05:07.1234'", Variant(TSqlTime::FromParts(13, 5, 7, 1234))},
    {"P_TIME", "'25:00'", Variant()},
    {"P_TS", "'2024-01-31 13:05:07.5'", Variant(Timestamp(2024, 1, 31, 13, 5, 7, 5000))},
    {"P_TS", "TIMESTAMP '2024-12-31 23:59:59.9999'",
     Variant(Timestamp(2024, 12, 31, 23, 59, 59, 9999))},
    {"P_CHAR", "'ab'", Variant(QStringLiteral("ab   "))},
    {"P_CHAR", "'abcdef'", Variant()},
    {"P_VC", "'O''Br'", Variant(QStringLiteral("O'Br"))},
    {"P_VC", "'abcde   '", Variant(QStringLiteral("abcde"))},
    {"P_VC", "'abcdef'", Variant()},
    {"P_VC", "12", Variant(QStringLiteral("12"))},
    {"P_BOOL", "TRUE", Variant(true)},
    {"P_BOOL", "false", Variant(false)},
    {"P_BOOL", "'maybe'", Variant()},
};

TEST_F(ParamValuesTest, ConvertsEachTypeAsTheServerDoes)
{
    PrepareProcedure(QStringLiteral("ALL_TYPES"));
    for (const TConversionCase& c : ConversionCases) {
        const QString parameter = QString::fromLatin1(c.Parameter);
        const QString text = QString::fromLatin1(c.Text);
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(parameter, text).toStdString());
        // shouldConvert is true when the expected value is assigned, or when it is NULL.
        const bool shouldConvert = !c.Expected.IsEmpty() || c.Expected.IsNull();
        // The table itself is checked against the server.
        EXPECT_EQ(ServerAccepts(text, ParameterTypes.at(parameter)), shouldConvert);
        // SetInputTexts either stores the converted value or throws EInputValueError. The ASSERT
        // inside the try catches a text that the table says should fail but that converted anyway,
        // and it reports what the text became.
        try {
            SetInputTexts(*Debugger, {{parameter, text}});
            ASSERT_TRUE(shouldConvert)
                << "converted to " << Shown(Initial(parameter)).toStdString();
            EXPECT_EQ(Shown(Initial(parameter)), Shown(c.Expected));
        } catch (const EInputValueError& error) {
            // On refusal, the message must quote the parameter name in double quotes and must
            // repeat the text that was given.
            EXPECT_FALSE(shouldConvert) << error.Message().toStdString();
            // The error names the parameter and the text.
            EXPECT_TRUE(error.Message().contains(u'"' + parameter + u'"'))
                << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(text)) << error.Message().toStdString();
        }
    }
}

// Names match without regard to case, so p_int sets P_INT. The bare word null gives NULL. The
// quoted 'NULL' is a string, padded to char(5) as "NULL ". Parameters that are not given become
// NULL, even P_DEF_INT with its declared default.
TEST_F(ParamValuesTest, AbsentInputsAreNullAndNullIsAWord)
{
    PrepareProcedure(QStringLiteral("ALL_TYPES"));
    const std::vector<TParamValue> values =
        SetInputTexts(*Debugger, {{QStringLiteral("p_int"), QStringLiteral("5")},
                                  {QStringLiteral("P_VC"), QStringLiteral("null")},
                                  {QStringLiteral("P_CHAR"), QStringLiteral("'NULL'")}});
    EXPECT_EQ(Shown(Initial(QStringLiteral("P_INT"))), Shown(Variant(std::int64_t{5})));
    EXPECT_TRUE(Initial(QStringLiteral("P_VC")).IsNull());
    EXPECT_EQ(Shown(Initial(QStringLiteral("P_CHAR"))), Shown(Variant(QStringLiteral("NULL "))));
    EXPECT_TRUE(Initial(QStringLiteral("P_BIG")).IsNull());
    EXPECT_TRUE(Initial(QStringLiteral("P_DEF_INT")).IsNull());
    // One value per input, in declaration order, with the declared names.
    ASSERT_EQ(values.size(), InputParameters(*Debugger).size());
    EXPECT_EQ(values[1].Name, QStringLiteral("P_INT"));
    EXPECT_EQ(values[1].Value, QStringLiteral("5"));
    EXPECT_TRUE(values[0].IsNull);
    EXPECT_TRUE(values[11].IsNull);

    // The values reach the routine when it starts.
    Debugger->StartExecute();
    // After StartExecute, the outermost runtime's variable holds the start value that was set
    // before.
    TDebugVariable* started = Debugger->OutermostRuntime->FindVariable(QStringLiteral("P_INT"));
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(Shown(started->Value), Shown(Variant(std::int64_t{5})));
}

TEST_F(ParamValuesTest, DefaultIsTheDeclaredDefaultEvaluatedByTheServer)
{
    PrepareProcedure(QStringLiteral("ALL_TYPES"));
    // The expected value of P_DEF_EXPR is the server's current_date, read in a separate
    // transaction that is rolled back. The default and the expectation therefore come from the
    // same clock.
    const QDate today = [this] {
        std::unique_ptr<TDBW_Dataset> query = Db->Db.Connection->CreateDataset();
        std::unique_ptr<TDBW_Transaction> transaction = Db->Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        query->SetTransaction(transaction.get());
        query->SQL.Add(QStringLiteral("select current_date from rdb$database"));
        query->Open();
        const QDate date = query->FieldValue(0).AsDate();
        query->Close();
        transaction->Rollback();
        return date;
    }();
    // DeclaredDefaultText gives the default as it was declared, with its SQL quoting kept. It
    // gives an empty string for a parameter that has no default.
    EXPECT_EQ(DeclaredDefaultText(Debugger->OuterProcedure, QStringLiteral("P_DEF_VC")),
              QStringLiteral("'it''s'"));
    EXPECT_EQ(DeclaredDefaultText(Debugger->OuterProcedure, QStringLiteral("P_INT")), QString());
    // The DEFAULT keyword is accepted in any case. Each parameter gets its declared default as the
    // server evaluates it: 17, the string it's, NULL, and today's date.
    SetInputTexts(*Debugger, {{QStringLiteral("P_DEF_INT"), QStringLiteral("default")},
                              {QStringLiteral("P_DEF_VC"), QStringLiteral("DEFAULT")},
                              {QStringLiteral("P_DEF_NULL"), QStringLiteral("DEFAULT")},
                              {QStringLiteral("P_DEF_EXPR"), QStringLiteral("DEFAULT")}});
    EXPECT_EQ(Shown(Initial(QStringLiteral("P_DEF_INT"))), Shown(Variant(std::int64_t{17})));
    EXPECT_EQ(Shown(Initial(QStringLiteral("P_DEF_VC"))), Shown(Variant(QStringLiteral("it's"))));
    EXPECT_TRUE(Initial(QStringLiteral("P_DEF_NULL")).IsNull());
    EXPECT_EQ(Shown(Initial(QStringLiteral("P_DEF_EXPR"))), Shown(Variant(today)));
}

// Each case must throw EInputValueError with a message containing the given phrase. The cases are
// an unknown name, the output parameter R, the same input twice in different case, DEFAULT with no
// declared default, two malformed literals, and an empty text.
TEST_F(ParamValuesTest, RefusesWhatCannotBeAStartValue)
{
    PrepareProcedure(QStringLiteral("ALL_TYPES"));
    const struct
    {
        TInputTexts Texts;
        const char* Says;
    } cases[] = {
        {{{QStringLiteral("P_NOPE"), QStringLiteral("1")}}, "no input parameter \"P_NOPE\""},
        {{{QStringLiteral("R"), QStringLiteral("1")}}, "no input parameter \"R\""},
        {{{QStringLiteral("P_INT"), QStringLiteral("1")},
          {QStringLiteral("p_int"), QStringLiteral("2")}},
         "\"P_INT\" is given more than once"},
        {{{QStringLiteral("P_INT"), QStringLiteral("DEFAULT")}},
         "\"P_INT\" has no declared default"},
        {{{QStringLiteral("P_VC"), QStringLiteral("'unclosed")}}, "not a valid SQL literal"},
        {{{QStringLiteral("P_VC"), QStringLiteral("'a'b'")}}, "not a valid SQL literal"},
        {{{QStringLiteral("P_INT"), QString()}}, "\"P_INT\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        try {
            SetInputTexts(*Debugger, c.Texts);
            ADD_FAILURE() << "accepted";
        } catch (const EInputValueError& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.Says)))
                << error.Message().toStdString();
        }
    }
}

TEST_F(ParamValuesTest, TriggerValuesFollowTheOperation)
{
    PrepareTrigger(QStringLiteral("ITEMS_BU"));
    // TriggerOperations reports every operation the trigger fires on as a combination of flags.
    // ITEMS_BU fires on update or delete.
    EXPECT_EQ(TriggerOperations(*Debugger), TriggerOperation::Update | TriggerOperation::Delete);
    auto* trigger = dynamic_cast<TDebugTrigger*>(Debugger->OuterProcedure);
    ASSERT_NE(trigger, nullptr);

    // Row value names match without regard to case, as old.id shows. The text '2.5' for
    // numeric(9,2) becomes {250, 2}. OLD.PRICE is not given, so it is NULL. The operation sets the
    // trigger's UPDATING and DELETING context variables to 1 and 0.
    SetTriggerValues(*Debugger, ParseTriggerOperation(QStringLiteral("Update")),
                     {{QStringLiteral("old.id"), QStringLiteral("7")},
                      {QStringLiteral("NEW.ID"), QStringLiteral("8")},
                      {QStringLiteral("NEW.PRICE"), QStringLiteral("'2.5'")},
                      {QStringLiteral("OLD.NAME"), QStringLiteral("NULL")}});
    EXPECT_EQ(Shown(Initial(QStringLiteral("OLD.ID"))), Shown(Variant(std::int64_t{7})));
    EXPECT_EQ(Shown(Initial(QStringLiteral("NEW.ID"))), Shown(Variant(std::int64_t{8})));
    EXPECT_EQ(Shown(Initial(QStringLiteral("NEW.PRICE"))), Shown(Variant(TDecimal{250, 2})));
    EXPECT_TRUE(Initial(QStringLiteral("OLD.NAME")).IsNull());
    EXPECT_TRUE(Initial(QStringLiteral("OLD.PRICE")).IsNull());
    EXPECT_EQ(trigger->GetSpecialVariable(QStringLiteral("UPDATING")), 1);
    EXPECT_EQ(trigger->GetSpecialVariable(QStringLiteral("DELETING")), 0);

    // A second call replaces the earlier values. The NEW.ID given for the update is cleared, and
    // the context variables follow the new operation.
    SetTriggerValues(*Debugger, TTriggerOperation::Delete,
                     {{QStringLiteral("OLD.ID"), QStringLiteral("3")}});
    EXPECT_TRUE(Initial(QStringLiteral("NEW.ID")).IsNull()); // cleared from before
    EXPECT_EQ(trigger->GetSpecialVariable(QStringLiteral("DELETING")), 1);
    EXPECT_EQ(trigger->GetSpecialVariable(QStringLiteral("UPDATING")), 0);

    // Each refusal names its reason. An operation the trigger does not fire on is refused. So is
    // NEW for a DELETE, NEW for a computed column, a column that does not exist, a name with no
    // OLD or NEW prefix, a text that does not convert, and DEFAULT for a row value. 'elevenchars'
    // is refused because it has eleven characters and NAME is varchar(10).
    const struct
    {
        TTriggerOperation Operation;
        TInputTexts Values;
        const char* Says;
    } refused[] = {
        {TTriggerOperation::Insert, {}, "does not fire on INSERT"},
        {TTriggerOperation::Delete,
         {{QStringLiteral("NEW.ID"), QStringLiteral("1")}},
         "A DELETE has no NEW values"},
        {TTriggerOperation::Update,
         {{QStringLiteral("NEW.TOTAL"), QStringLiteral("1")}},
         "\"TOTAL\" is computed"},
        {TTriggerOperation::Update,
         {{QStringLiteral("OLD.NOPE"), QStringLiteral("1")}},
         "no column \"NOPE\""},
        {TTriggerOperation::Update,
         {{QStringLiteral("ID"), QStringLiteral("1")}},
         "names no row value"},
        {TTriggerOperation::Update,
         {{QStringLiteral("NEW.ID"), QStringLiteral("'x'")}},
         "\"NEW.ID\""},
        {TTriggerOperation::Update,
         {{QStringLiteral("NEW.NAME"), QStringLiteral("DEFAULT")}},
         "DEFAULT is no value"},
        {TTriggerOperation::Update,
         {{QStringLiteral("NEW.NAME"), QStringLiteral("'elevenchars'")}},
         "'elevenchars'"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Says);
        try {
            SetTriggerValues(*Debugger, c.Operation, c.Values);
            ADD_FAILURE() << "accepted";
        } catch (const EInputValueError& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.Says)))
                << error.Message().toStdString();
        }
    }
    // OLD of a computed column is there to be given.
    SetTriggerValues(*Debugger, TTriggerOperation::Update,
                     {{QStringLiteral("OLD.TOTAL"), QStringLiteral("4")}});
    EXPECT_EQ(Shown(Initial(QStringLiteral("OLD.TOTAL"))), Shown(Variant(TDecimal{400, 2})));
}

TEST_F(ParamValuesTest, InsertTriggerRunsWithTheNewValues)
{
    PrepareTrigger(QStringLiteral("ITEMS_BI"));
    // For an INSERT, OLD values must be refused before any value is set.
    try {
        SetTriggerValues(*Debugger, TTriggerOperation::Insert,
                         {{QStringLiteral("OLD.ID"), QStringLiteral("1")}});
        ADD_FAILURE() << "OLD accepted for an insert";
    } catch (const EInputValueError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("An INSERT has no OLD values")));
    }
    SetTriggerValues(*Debugger, TTriggerOperation::Insert,
                     {{QStringLiteral("NEW.ID"), QStringLiteral("1")},
                      {QStringLiteral("NEW.NAME"), QStringLiteral("'bolt'")}});
    // The trigger runs to its end. The check that no exception ended it comes before its values
    // are read.
    Debugger->StartExecute();
    Debugger->Run(RunTarget::Run);
    ASSERT_TRUE(Debugger->IsFinished());
    ASSERT_FALSE(Debugger->EndedWithException())
        << Debugger->GetExceptionInfo().Message.toStdString();
    TDebugVariable* name = Debugger->OutermostRuntime->FindVariable(QStringLiteral("NEW.NAME"));
    ASSERT_NE(name, nullptr);
    // The trigger body upper-cases NEW.NAME, so 'bolt' comes back as BOLT, and INSERTING is 1 in
    // the outermost runtime.
    EXPECT_EQ(Shown(name->Value), Shown(Variant(QStringLiteral("BOLT"))));
    EXPECT_EQ(Debugger->OutermostRuntime->GetSpecialVariable(QStringLiteral("INSERTING")), 1);
}

// ---------------------------------------------------------------------------
// History

std::vector<TParamValue> Values(std::initializer_list<TParamValue> values)
{
    // Turns a braced list into a vector. From the tests below, the four fields are name, text,
    // default flag and null flag: {"D", "", true, false} is shown as D=<default>.
    return values;
}

TEST(ParamValuesCacheTest, SameValuesTwiceKeepOneEntryTheNewest)
{
    // Storing a set of values equal to an earlier one adds no entry. The earlier entry becomes the
    // newest one, at the highest index. After the three stores here, A=2 is at 0 and the repeated
    // set is at 1, so RemoveDuplicates finds nothing left to remove.
    TParamValuesCache cache;
    cache.StoreValues(Values({{"A", "1", false, false}, {"B", "", false, true}}));
    cache.StoreValues(Values({{"A", "2", false, false}}));
    TParamValuesEntry* again =
        cache.StoreValues(Values({{"A", "1", false, false}, {"B", "", false, true}}));
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Entry(1), again);
    EXPECT_EQ(cache.Entry(0)->Text(), QStringLiteral("A=2"));
    EXPECT_EQ(again->Text(), QStringLiteral("A=1\nB=<nullstr>"));
    EXPECT_FALSE(cache.RemoveDuplicates());
}

TEST(ParamValuesCacheTest, StoredTextsAndWhatTheyGiveBack)
{
    // Text() writes one line per value. A NULL is shown as <nullstr> and a default as <default>. E
    // is empty and has neither flag, so it gets no line.
    TParamValuesCache cache;
    TParamValuesEntry* entry = cache.StoreValues(Values({{"N", "", false, true},
                                                         {"D", "", true, false},
                                                         {"E", "", false, false},
                                                         {"V", "'x'", false, false}}));
    // An empty value that is neither NULL nor default gets no line.
    EXPECT_EQ(entry->Text(), QStringLiteral("N=<nullstr>\nD=<default>\nV='x'"));
    entry->SetValue(QStringLiteral("S"), ParamValueTexts::Empty);
    // ValuesFromEntry returns one value per requested name, in the order asked. E has no line and
    // S was set to Empty, so both come back as plain empty values. The lower-case v does not match
    // V and comes back empty too.
    const std::vector<TParamValue> back = TParamValuesCache::ValuesFromEntry(
        *entry, {QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("V"),
                 QStringLiteral("S"), QStringLiteral("v")});
    const std::vector<TParamValue> expected = Values({{"N", "", false, true},
                                                      {"D", "", true, false},
                                                      {"E", "", false, false},
                                                      {"V", "'x'", false, false},
                                                      {"S", "", false, false},
                                                      {"v", "", false, false}});
    EXPECT_EQ(back, expected);
}

TEST(ParamValuesCacheTest, LatestEntryForARoutineMatchesNamesExactly)
{
    // FindLatest needs exactly the same set of names in the same case. The set {A} skips the later
    // {A, B} entry and finds A=1. ParameterNames comes back sorted, not in order of first use,
    // which would be A, X, B, Y.
    TParamValuesCache cache;
    cache.StoreValues(Values({{"A", "1", false, false}}));
    cache.StoreValues(Values({{"X", "9", false, false}}));
    cache.StoreValues(Values({{"A", "2", false, false}, {"B", "3", false, false}}));
    cache.StoreValues(Values({{"Y", "9", false, false}}));
    EXPECT_EQ(cache.FindLatest({QStringLiteral("A"), QStringLiteral("B")})->Text(),
              QStringLiteral("A=2\nB=3"));
    EXPECT_EQ(cache.FindLatest({QStringLiteral("A")})->Text(), QStringLiteral("A=1"));
    EXPECT_EQ(cache.FindLatest({QStringLiteral("a"), QStringLiteral("b")}), nullptr);
    EXPECT_EQ(cache.ParameterNames(), QStringList({QStringLiteral("A"), QStringLiteral("B"),
                                                   QStringLiteral("X"), QStringLiteral("Y")}));
}

TEST(ParamValuesCacheTest, RoundTripThroughAHistoryFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("values.pvh"));
    // Names with a space or a dollar sign, and a value with quotes, markup characters and a line
    // break, must all survive a save and a load.
    TParamValuesCache cache;
    cache.StoreValues(Values({{"CUSTOMER_ID", "12", false, false},
                              {"NOTE", "'O''Brien <&> \"quoted\"\nline'", false, false},
                              {"WHEN_", "", true, false},
                              {"GONE", "", false, true}}));
    cache.StoreValues(
        Values({{"Mixed Case", "'x'", false, false}, {"$A1", "-7.50", false, false}}));
    cache.SaveToFile(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString written = QString::fromUtf8(bytes);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
    // Each entry is written as an element per value, named after the parameter, with the value in
    // a VALUE attribute. Lines end in CR LF and are indented by four spaces for each level.
    EXPECT_TRUE(written.contains(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                                "standalone=\"yes\"?>\r\n<CACHE>\r\n    "
                                                "<CACHE_ENTRY>\r\n        <CUSTOMER_ID "
                                                "VALUE=\"12\">\r\n        </CUSTOMER_ID>\r\n")))
        << written.toStdString();
    // The expected text is built by escaping the quoted <default>, which gives <WHEN_
    // VALUE="&lt;default&gt;">.
    EXPECT_TRUE(written.contains(
        QStringLiteral("<WHEN_ VALUE=\"<default>\">")
            .replace(QStringLiteral("\"<default>\""), QStringLiteral("\"&lt;default&gt;\""))));
    EXPECT_TRUE(written.endsWith(QStringLiteral("</CACHE>\r\n")));

    // Loading replaces what the cache held before. The OLD entry is gone, and exactly the two
    // saved entries remain.
    TParamValuesCache loaded;
    loaded.StoreValues(Values({{"OLD", "1", false, false}}));
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(loaded.Entry(i)->Lines(), cache.Entry(i)->Lines());
}

TEST(ParamValuesCacheTest, DamagedFilesAreRefusedAndLeaveTheCacheAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath(QStringLiteral("good.pvh"));
    TParamValuesCache source;
    source.StoreValues(Values({{"A", "1", false, false}, {"B", "'two'", false, false}}));
    source.StoreValues(Values({{"A", "3", false, false}}));
    source.SaveToFile(good);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    file.close();

    // Each damaged file must be refused with EInvalidHistoryFile. The message must start with
    // "Invalid history file." and contain the path. The cache must still hold only its KEPT entry,
    // so a failed load changes nothing.
    const struct
    {
        const char* Name;
        QByteArray Contents;
    } damaged[] = {
        {"cut short", contents.left(contents.size() * 2 / 3)},
        {"cut in the last tag", contents.left(contents.size() - 4)},
        {"empty", QByteArray()},
        {"not xml", QByteArray("\x00\x01\xff\xfe garbage \x80", 15)},
        {"other root", QByteArray("<REGISTRATIONS>\r\n</REGISTRATIONS>\r\n")},
        {"line without attribute",
         QByteArray("<CACHE>\r\n<CACHE_ENTRY>\r\n<A>\r\n</A>\r\n</CACHE_ENTRY>\r\n</CACHE>\r\n")},
        {"missing", QByteArray()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.Name);
        const QString path = folder.filePath(QString::fromLatin1(d.Name) + QStringLiteral(".pvh"));
        // The "missing" case writes no file, so the load meets a path that does not exist.
        if (QString::fromLatin1(d.Name) != QLatin1String("missing")) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(d.Contents);
        }
        TParamValuesCache cache;
        cache.StoreValues(Values({{"KEPT", "1", false, false}}));
        try {
            cache.LoadFromFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidHistoryFile& error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Invalid history file.")));
            EXPECT_TRUE(error.Message().contains(path)) << error.Message().toStdString();
        }
        ASSERT_EQ(cache.Count(), 1);
        EXPECT_EQ(cache.Entry(0)->Text(), QStringLiteral("KEPT=1"));
    }

    // An entry element of any name is an entry.
    const QString renamed = folder.filePath(QStringLiteral("renamed.pvh"));
    QFile out(renamed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<CACHE>\r\n<ENTRY>\r\n<A VALUE=\"1\" OTHER=\"x\"/>\r\n</ENTRY>\r\n</CACHE>\r\n");
    out.close();
    TParamValuesCache cache;
    cache.LoadFromFile(renamed);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Entry(0)->Text(), QStringLiteral("A=1"));
}

// Each of the 200 values is distinct: 100 copies of a letter that cycles from a to z, followed by
// the index (i = 27 gives 100 b's and then 27). None of them is merged as a duplicate, so the
// saved file grows well past the 4096-byte limit.
TEST(ParamValuesCacheTest, AFailedSaveLeavesTheOldFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("kept.pvh"));
    TParamValuesCache cache;
    cache.StoreValues(Values({{"A", "1", false, false}}));
    cache.SaveToFile(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // A history too large for the file-size cap: the save fails half-way and
    // must not replace the old file.
    for (int i = 0; i < 200; ++i)
        cache.StoreValues(Values({{"A", QString(100, QChar(u'a' + i % 26)) + QString::number(i),
                                   false, false}}));
    {
        // The size limit applies only inside this block. The earlier small save and the load after
        // the block are not limited.
        TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active);
        EXPECT_THROW(cache.SaveToFile(path), Exception);
    }
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    // After the failed save, the old file is unchanged and it is the only file in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.pvh")});
    TParamValuesCache loaded;
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Entry(0)->Text(), QStringLiteral("A=1"));
}

} // namespace
