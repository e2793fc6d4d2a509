// The statements that send SQL of their own, run against a real Firebird
// server in a debug transaction: INSERT/UPDATE/DELETE, SELECT ... INTO, FOR
// SELECT, EXECUTE PROCEDURE (step over), EXECUTE STATEMENT and FOR EXECUTE
// STATEMENT. Trees are built by hand the way the parser builds them.

#include "../../schema/SchemaTestSupport.h"
#include "../RoutineTestSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/firebird/DBW_InterBase.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugDynamicStatements.h"
#include "engine/DebugForSelectStatement.h"
#include "engine/interbase/IBDebugProcedure.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/DBW_DBDatatypeStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using FbTest::TAccess;
using FbTest::TScratchDatabase;

// The routine's view of where it comes from: only its connection matters.
using TConnectionSource = enginetest::TStandaloneSource;

// Tables and procedures that exist for the whole suite. T has one column of each type that SELECT
// ... INTO must store, EMPTY_T has no rows so a loop over it runs zero times, and LOG collects
// what routine bodies insert so that a test can read their effects back. ADD_MUL returns two
// outputs from two inputs, THREE_IN takes three inputs so that two arguments are too few, and
// TYPED_OUT returns fixed values whose declared types differ from the variables that receive them.
const QStringList Schema = {
    QStringLiteral("create table T (ID integer not null primary key, NAME varchar(20), "
                   "AMOUNT numeric(18,4), PRICE double precision, D date, TM time, "
                   "TS timestamp, FLAG boolean, CODE char(10), NOTE blob sub_type text, "
                   "DATA blob sub_type binary, SMALL smallint)"),
    QStringLiteral("create table EMPTY_T (ID integer)"),
    QStringLiteral("create table LOG (N integer, MSG varchar(40))"),
    QStringLiteral("create procedure ADD_MUL (A integer, B integer) returns (S integer, P "
                   "integer) as begin S = A + B; P = A * B; end"),
    QStringLiteral("create procedure THREE_IN (A integer, B integer, C integer) returns (R "
                   "integer) as begin R = A + B + C; end"),
    QStringLiteral("create procedure TYPED_OUT returns (N numeric(18,4), D date, V varchar(10), "
                   "B bigint) as begin N = 123456789012345.6789; D = date '2024-02-29'; "
                   "V = 'text'; B = 9007199254740993; end"),
};

// Row 1 fills every column, row 2 sets only ID, NAME and SMALL, and row 3 sets only ID, so all its
// other columns are NULL. Tests rely on these exact contents: SMALL reads 1,1,NULL in ID order,
// and row 3 supplies the all-NULL row for SELECT ... INTO.
const QStringList Rows = {
    QStringLiteral("insert into T values (1, 'one', 12.3456, 0.1, '2024-01-31', '13:05:07.1234', "
                   "'2024-01-31 13:05:07.1234', true, 'ABC', 'a note', x'DEADBEEF', 1)"),
    QStringLiteral("insert into T (ID, NAME, SMALL) values (2, 'two', 1)"),
    QStringLiteral("insert into T (ID) values (3)"),
};

// The scratch database and its connection are shared by every test in the suite. Each test or
// table case runs in its own transaction, and that transaction is rolled back, so every case
// starts from the rows above.
class DMLStatementsTest : public ::testing::Test
{
protected:
    // Schema and rows are written through a separate attachment, which is detached before the
    // shared connection is opened on the same database path.
    static void SetUpTestSuite()
    {
        RegisterInterBaseConnectivity();
        Database = std::make_unique<TScratchDatabase>(TAccess::Tcp);
        std::unique_ptr<TFbAttachment> attachment = Database->Connect();
        FbTest::Execute(*attachment, Schema);
        FbTest::Execute(*attachment, Rows);
        attachment->Detach();

        // The static connection that every Begin uses to create its debug transaction and every
        // Query uses to read.
        Connection = SchemaTest::Connect(TAccess::Tcp, Database->Path());
    }

    // The connection is released first, while the scratch database it is attached to still exists.
    static void TearDownTestSuite()
    {
        Connection.reset();
        Database.reset();
    }

    // Begin calls End itself, so a test may call Begin again partway through without first leaving
    // the fixture.
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }

    // A fresh routine in a fresh debug transaction; whatever the previous one
    // did is rolled back. Table-driven tests begin again for every case.
    void Begin()
    {
        // Dropping the previous routine and rolling back its transaction puts T and LOG back to
        // the suite's rows before the next case runs.
        End();
        // The records are cleared so that a case's expectations see only what its own routine
        // reported.
        Messages.clear();
        Results.clear();
        Executed.clear();
        Transaction = Connection->CreateTransaction();
        Transaction->StartTransaction();
        // The routine takes its connection from this source object; nothing else about where the
        // routine comes from is needed.
        Source = std::make_unique<TConnectionSource>(Connection.get());
        Routine = TInterpretedDebugStatement::CreateRoot<TDebugProcedureIB>();
        Routine->SetSourceObject(Source.get());
        // Statements run their SQL in this transaction, which End rolls back. Query reads through
        // the same transaction, so it sees the uncommitted changes.
        Routine->Transaction = Transaction.get();
        // Each message is stored as "category: text", for example "Update: 2 rows affected." or
        // "Warning: No rows returned.", which tests then look for verbatim.
        Routine->OnMessage = [this](TDebugProcedure*, TDebugStatement*, const QString& category,
                                    const QString& text) {
            Messages << category + QStringLiteral(": ") + text;
        };
        // Records each statement that is announced as about to run its SQL, in order, so a test
        // can check which node went first, even when that node then fails.
        Routine->OnExecuteDML = [this](TDebugProcedure*, TDebugStatement* statement) {
            Executed.push_back(statement);
        };
        // A row handed to the results view becomes one entry, with its values joined by "; ", for
        // example "ID=1; NAME='one'".
        Routine->OnOutputResults = [this](TDebugProcedure*, const QStringList& values) {
            Results << values.join(QStringLiteral("; "));
        };
    }

    void End()
    {
        // The routine holds a plain pointer to the transaction, so it is destroyed first and never
        // outlives the transaction it points to.
        Routine.reset();
        // Transaction is null on the first Begin and after an earlier End, which happens when a
        // test calls End and then TearDown calls it again, so the null check matters as well as
        // the active check.
        if (Transaction && Transaction->GetActive())
            Transaction->Rollback();
        Transaction.reset();
    }

    // The type as the parser's declarations spell it.
    static QString TypeText(std::uint8_t type, int size, int scale)
    {
        // Maps a type code to the text a declaration would carry. Numeric is always given
        // precision 18 with the given scale, so scale 4 yields "NUMERIC(18,4)", and Char with size
        // 10 yields "CHAR(10)". An unlisted code yields an empty string.
        switch (type) {
        case DataTypes::SmallInt:
            return QStringLiteral("SMALLINT");
        case DataTypes::Integer:
            return QStringLiteral("INTEGER");
        case DataTypes::BigInt:
            return QStringLiteral("BIGINT");
        case DataTypes::Numeric:
            return QStringLiteral("NUMERIC(18,%1)").arg(scale);
        case DataTypes::DoublePrecision:
            return QStringLiteral("DOUBLE PRECISION");
        case DataTypes::Date:
            return QStringLiteral("DATE");
        case DataTypes::Time:
            return QStringLiteral("TIME");
        case DataTypes::DateTime:
            return QStringLiteral("TIMESTAMP");
        case DataTypes::Boolean:
            return QStringLiteral("BOOLEAN");
        case DataTypes::Char:
            return QStringLiteral("CHAR(%1)").arg(size);
        case DataTypes::VarChar:
            return QStringLiteral("VARCHAR(%1)").arg(size);
        case DataTypes::Blob:
            return QStringLiteral("BLOB");
        default:
            return QString();
        }
    }

    // Adds a variable to the current routine and sets its type fields and TypeText together. The
    // same value becomes both Value and InitialValue, and that value is NULL when none is given.
    TDebugVariable* Declare(const QString& name, std::uint8_t type, int size = 0, int scale = 0,
                            Variant value = Variant::Null())
    {
        TDebugVariable* variable = Routine->AddVariable();
        variable->Name = name;
        variable->DataType = type;
        variable->Size = size;
        // The scale is narrowed to 16 bits. Every scale used here is 0, 2 or 4.
        variable->Scale = static_cast<std::int16_t>(scale);
        variable->TypeText = TypeText(type, size, scale);
        variable->Value = value;
        variable->InitialValue = value;
        return variable;
    }

    // Creates a statement of type T under parent, or under the routine itself when no parent is
    // given. Statements added to the same parent form its body in the order they are added, so
    // passing a loop or a handler nests the statement inside it.
    template <class T> T* Add(const QString& text, TDebugMultiStatement* parent = nullptr)
    {
        return TInterpretedDebugStatement::Create<T>(parent ? parent : Routine.get(),
                                                     QStringLiteral("STATEMENT"), text, nullptr);
    }

    // Steps the routine from its start to its end.
    void Run()
    {
        // Step on the routine yields its first statement, and each statement's Step yields the
        // next one, or null once the routine has ended.
        TInterpretedDebugStatement* current = Routine->Step();
        for (int steps = 0; current != nullptr; ++steps) {
            // The cap turns a routine that never ends into a failure instead of a hang. The ASSERT
            // only returns from Run, and the calling test continues with its own checks.
            ASSERT_LT(steps, 1000) << "the routine does not end";
            current = current->Step();
        }
    }

    // The first column of every row of a query in the debug transaction.
    QStringList Query(const QString& sql)
    {
        // Reads only the first column of each row and spells NULL as "<null>", so a column with no
        // value shows up as "1,1,<null>" when the results are joined.
        std::unique_ptr<TDBW_Dataset> query = Connection->CreateDataset();
        query->SetTransaction(Transaction.get());
        query->SetSQLText(sql);
        query->Open();
        QStringList values;
        for (; !query->GetEof(); query->Next())
            values << (query->FieldIsNull(0) ? QStringLiteral("<null>") : query->FieldAsString(0));
        query->Close();
        return values;
    }

    // SQL texts compared without their spacing, which the rewriting may change.
    static QString Compact(QString sql) { return sql.remove(u' '); }

    // The pending exception's message with its surrounding whitespace removed, so tests can
    // compare the whole message exactly.
    QString PendingMessage() const { return Routine->PendingException().Message.trimmed(); }
    // What the routine said, for failure messages.
    std::string Said() const { return Messages.join(u'\n').toStdString(); }

    // Shared by every test in the suite and created once in SetUpTestSuite.
    static std::unique_ptr<TScratchDatabase> Database;
    static std::unique_ptr<TDBW_Connection> Connection;
    // The per-case members below are all replaced by each Begin.
    std::unique_ptr<TDBW_Transaction> Transaction;
    std::unique_ptr<TConnectionSource> Source;
    std::unique_ptr<TDebugProcedureIB> Routine;
    QStringList Messages;
    QStringList Results;
    // Plain pointers to statements owned by the routine, so they are only valid until End resets
    // that routine.
    std::vector<TDebugStatement*> Executed;
};

// Out-of-class definitions of the static members, which stay empty until SetUpTestSuite runs.
std::unique_ptr<TScratchDatabase> DMLStatementsTest::Database;
std::unique_ptr<TDBW_Connection> DMLStatementsTest::Connection;

// ---------------------------------------------------------------------------
// INSERT, UPDATE, DELETE

struct TCommandCase
{
    const char* Kind;
    const char* Text;
    // The rows the statement is expected to affect, which must appear in the message, in RowCount
    // and in ROW_COUNT.
    int Rows;
    const char* Check;    // a query whose first column shows the effect
    const char* Expected; // its values joined with ","
};

// Each case starts again from the suite's rows, so the second Update still sees SMALL as 1,1,NULL,
// and its WHERE ID > 100 matches nothing, giving 0 rows and no change.
TEST_F(DMLStatementsTest, CommandsReportRowsAffectedAndSetRowCount)
{
    const TCommandCase cases[] = {
        {"Update", "UPDATE T SET SMALL = 9 WHERE ID < 3", 2, "select SMALL from T order by ID",
         "9,9,<null>"},
        {"Update", "UPDATE T SET SMALL = 9 WHERE ID > 100", 0, "select SMALL from T order by ID",
         "1,1,<null>"},
        {"Delete", "DELETE FROM T WHERE ID = 3", 1, "select ID from T order by ID", "1,2"},
        {"Insert", "INSERT INTO LOG (N, MSG) VALUES (1, 'x')", 1, "select MSG from LOG", "x"},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Begin();
        // ROW_COUNT is preset to a value no case expects, so the check below proves that the
        // statement sets it, including to 0.
        Routine->SetSpecialVariable(QStringLiteral("ROW_COUNT"), 77);
        TDebugDMLCommandStatement* node = nullptr;
        const QString kind = QString::fromLatin1(c.Kind);
        // Kind picks the node class and is also the message category, as in "Delete: 1 rows
        // affected."
        if (kind == QLatin1String("Update"))
            node = Add<TDebugUpdateDMLStatement>(QString::fromLatin1(c.Text));
        else if (kind == QLatin1String("Delete"))
            node = Add<TDebugDeleteDMLStatement>(QString::fromLatin1(c.Text));
        else
            node = Add<TDebugInsertDMLStatement>(QString::fromLatin1(c.Text));
        Run();
        EXPECT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
        EXPECT_TRUE(Messages.contains(kind + QStringLiteral(": %1 rows affected.").arg(c.Rows)))
            << Messages.join(u'\n').toStdString();
        EXPECT_EQ(node->RowCount, c.Rows);
        EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("ROW_COUNT")), c.Rows);
        // Exactly one statement was announced, and it is this node.
        ASSERT_EQ(Executed.size(), 1u);
        EXPECT_EQ(Executed[0], node);
        EXPECT_EQ(Query(QString::fromLatin1(c.Check)).join(u','), QString::fromLatin1(c.Expected));
        QString sql;
        // The SQL the statement reports is the written text, with only its spacing allowed to
        // differ.
        node->GetStatementSQL(sql);
        EXPECT_EQ(Compact(sql), Compact(QString::fromLatin1(c.Text)));
    }
}

// A variable in WHERE is sent as a parameter, while a variable in SET is written into the SQL as a
// literal. With ID = 2 only row 2's NAME changes.
TEST_F(DMLStatementsTest, WhereVariableIsBoundWhileSetVariableIsInlined)
{
    Declare(QStringLiteral("ID"), DataTypes::Integer, 0, 0, Variant(std::int64_t{2}));
    Declare(QStringLiteral("NEWNAME"), DataTypes::VarChar, 20, 0, Variant(QStringLiteral("zz")));
    auto* node = Add<TDebugUpdateDMLStatement>(
        QStringLiteral("UPDATE T SET NAME = :NEWNAME WHERE ID = :ID"));
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(Query(QStringLiteral("select NAME from T order by ID")).join(u','),
              QStringLiteral("one,zz,<null>"));
    QString sql;
    // The prepared text still holds the :ID marker, but :NEWNAME has been replaced by the quoted
    // value 'zz'.
    node->GetPreparedSQL(sql);
    EXPECT_TRUE(sql.contains(QStringLiteral(":ID"))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral(":NEWNAME"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("'zz'"))) << sql.toStdString();
}

TEST_F(DMLStatementsTest, BlobVariablesTravelBothWays)
{
    // A text of 5013 characters: a 13-character prefix followed by 5000 'x'.
    const QString note = QStringLiteral("a text blob: ") + QString(5000, u'x');
    const QByteArray data = QByteArray::fromHex("00FF10DEADBEEF00");
    Declare(QStringLiteral("NOTE_IN"), DataTypes::Blob, 0, 0, Variant(note));
    Declare(QStringLiteral("DATA_IN"), DataTypes::Blob, 0, 0, Variant(data));
    TDebugVariable* noteOut = Declare(QStringLiteral("NOTE_OUT"), DataTypes::Blob);
    TDebugVariable* dataOut = Declare(QStringLiteral("DATA_OUT"), DataTypes::Blob);
    // The row inserted from the IN variables is read back into the OUT variables, so equal values
    // show that both text and binary blobs survive the trip in each direction.
    Add<TDebugInsertDMLStatement>(
        QStringLiteral("INSERT INTO T (ID, NOTE, DATA) VALUES (10, :NOTE_IN, :DATA_IN)"));
    auto* select =
        Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT NOTE, DATA FROM T WHERE ID = 10"));
    select->AddOutputVariable(noteOut);
    select->AddOutputVariable(dataOut);
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(noteOut->Value, Variant(note));
    EXPECT_EQ(dataOut->Value, Variant(data));
}

// A server error inside a statement, and the errors the engine detects for
// the server, become the pending exception with their codes and are caught
// by a WHEN handler that names them.
TEST_F(DMLStatementsTest, ErrorsReachWhenHandlersWithTheirCodes)
{
    // Each case makes one statement fail and names, in the handler, either the SQLCODE or the
    // GDSCODE it expects. The two duplicate-key cases expect the same pair of codes whichever one
    // the handler names.
    const struct
    {
        bool Select; // a singleton select of two rows, else a duplicate key
        const char* SQLCode;
        const char* GDSCode;
        int ExpectedSQLCode;
        int ExpectedGDSCode;
    } cases[] = {
        {false, "-803", nullptr, -803, 335544665},
        {false, nullptr, "335544665", -803, 335544665},
        {true, "-811", nullptr, -811, 335544652},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQLCode ? c.SQLCode : c.GDSCode);
        Begin();
        TInterpretedDebugStatement* failing = nullptr;
        if (c.Select) {
            // Without WHERE the select returns three rows into one variable, which is the
            // singleton error -811.
            auto* select = Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT NAME FROM T"));
            select->AddOutputVariable(Declare(QStringLiteral("V"), DataTypes::VarChar, 20));
            failing = select;
        } else {
            // ID 1 already exists in T, so this insert breaks the primary key.
            failing =
                Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
        }
        // The handler has empty text and follows the failing statement in the routine. Its
        // SQLCodes or GDSCodes list decides whether it catches the pending exception.
        auto* handler = Add<TDebugExceptionHandler>(QString());
        if (c.SQLCode)
            handler->SQLCodes.Add(QString::fromLatin1(c.SQLCode));
        else
            handler->GDSCodes.Add(QString::fromLatin1(c.GDSCode));
        // Nested inside the handler, this insert runs only when the handler catches, so a single
        // 'caught' row in LOG proves the catch.
        Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (MSG) VALUES ('caught')"),
                                      handler);
        Run();
        EXPECT_EQ(Query(QStringLiteral("select MSG from LOG")), QStringList{"caught"}) << Said();
        // After the catch, the special variables hold the codes of the error that was caught.
        EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("SQLCODE")), c.ExpectedSQLCode);
        EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("GDSCODE")), c.ExpectedGDSCode);
        EXPECT_FALSE(Routine->HasPendingException());
        // The failed statement was still announced.
        ASSERT_FALSE(Executed.empty());
        // The failing statement is still the first one announced, although it never completed.
        EXPECT_EQ(Executed[0], failing);
        // Only the duplicate-key case checks messages: an "Error: " line mentioning PRIMARY must
        // appear among the routine's messages.
        if (!c.Select) {
            // DML reports its error before the routine takes it.
            const bool reported =
                std::any_of(Messages.begin(), Messages.end(), [](const QString& m) {
                    return m.startsWith(QStringLiteral("Error: ")) &&
                           m.contains(QStringLiteral("PRIMARY"));
                });
            EXPECT_TRUE(reported) << Said();
        }
    }
}

// ---------------------------------------------------------------------------
// SELECT ... INTO

TEST_F(DMLStatementsTest, SelectIntoStoresEveryTypeExactly)
{
    // A variable to declare and the value it should hold once row 1 has been selected into it.
    struct TTarget
    {
        const char* Name;
        std::uint8_t Type;
        int Size;
        int Scale;
        Variant Expected;
    };
    // The order matches the select list below. AMOUNT 12.3456 is held as 123456 with scale 4, and
    // CODE comes back as "ABC" padded with seven blanks to the CHAR(10) length. The time's fourth
    // part carries the fraction digits of '13:05:07.1234'.
    const std::vector<TTarget> targets = {
        {"V_NAME", DataTypes::VarChar, 20, 0, Variant(QStringLiteral("one"))},
        {"V_AMOUNT", DataTypes::Numeric, 0, 4, Variant(TDecimal{123456, 4})},
        {"V_PRICE", DataTypes::DoublePrecision, 0, 0, Variant(0.1)},
        {"V_D", DataTypes::Date, 0, 0, Variant(QDate(2024, 1, 31))},
        {"V_TM", DataTypes::Time, 0, 0, Variant(TSqlTime::FromParts(13, 5, 7, 1234))},
        {"V_TS", DataTypes::DateTime, 0, 0,
         Variant(TSqlTimestamp{QDate(2024, 1, 31), TSqlTime::FromParts(13, 5, 7, 1234)})},
        {"V_FLAG", DataTypes::Boolean, 0, 0, Variant(true)},
        {"V_CODE", DataTypes::Char, 10, 0, Variant(QStringLiteral("ABC       "))},
        {"V_NOTE", DataTypes::Blob, 0, 0, Variant(QStringLiteral("a note"))},
        {"V_DATA", DataTypes::Blob, 0, 0, Variant(QByteArray::fromHex("DEADBEEF"))},
        {"V_SMALL", DataTypes::SmallInt, 0, 0, Variant(std::int64_t{1})},
    };
    // Output variables are paired with the select columns by position, so the order of targets
    // must match this column list.
    auto* select = Add<TDebugSelectIntoDMLStatement>(
        QStringLiteral("SELECT NAME, AMOUNT, PRICE, D, TM, TS, FLAG, CODE, NOTE, DATA, SMALL FROM "
                       "T WHERE ID = 1"));
    for (const TTarget& target : targets)
        select->AddOutputVariable(
            Declare(QString::fromLatin1(target.Name), target.Type, target.Size, target.Scale));
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(select->OutputVariables[i]->Value, targets[i].Expected) << targets[i].Name;
    EXPECT_EQ(select->RowCount, 1);
    EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("ROW_COUNT")), 1);
    // No warning of any kind was reported, so no value was cut or converted lossily.
    EXPECT_FALSE(Messages.join(u'\n').contains(QStringLiteral("Warning")));

    // The row of NULLs makes every one of them NULL.
    Begin();
    // Row 3 has only ID set. The variables start with the non-NULL expected values, so finding
    // every one NULL afterwards proves each was assigned.
    auto* nulls = Add<TDebugSelectIntoDMLStatement>(
        QStringLiteral("SELECT NAME, AMOUNT, PRICE, D, TM, TS, FLAG, CODE, NOTE, DATA, SMALL FROM "
                       "T WHERE ID = 3"));
    for (const TTarget& target : targets)
        nulls->AddOutputVariable(Declare(QString::fromLatin1(target.Name), target.Type, target.Size,
                                         target.Scale, target.Expected));
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_TRUE(nulls->OutputVariables[i]->Value.IsNull()) << targets[i].Name;
}

// A column value takes the type of the variable it goes into.
TEST_F(DMLStatementsTest, SelectIntoConvertsToTheVariablesType)
{
    struct TCase
    {
        const char* Column;
        std::uint8_t Type;
        int Size;
        int Scale;
        Variant Expected;
        // Every case below has none, so each must produce no "Warning: String" message.
        const char* Warning; // expected warning, or null for none
    };
    // Worked conversions: the doubles 0.1 + 0.2 into NUMERIC(18,2) become 30 with scale 2, that is
    // 0.30, and 12.3456 at scale 2 becomes 1235, rounded rather than cut to 1234. A CHAR(10) 'ABC'
    // loses only its blanks in a CHAR(3), keeps all ten characters in a VARCHAR of size 0, and
    // 'AB' is padded to five characters in a CHAR(5).
    const std::vector<TCase> cases = {
        {"cast(0.1 as double precision) + cast(0.2 as double precision)", DataTypes::Numeric, 0, 2,
         Variant(TDecimal{30, 2}), nullptr},
        {"12.3456", DataTypes::Numeric, 0, 2, Variant(TDecimal{1235, 2}), nullptr},
        {"cast(123456789012345.6789 as numeric(18,4))", DataTypes::Numeric, 0, 4,
         Variant(TDecimal{1234567890123456789, 4}), nullptr},
        {"'123'", DataTypes::Integer, 0, 0, Variant(std::int64_t{123}), nullptr},
        {"cast(9007199254740993 as bigint)", DataTypes::BigInt, 0, 0,
         Variant(std::int64_t{9007199254740993}), nullptr},
        {"cast('2024-02-29 10:00:00' as timestamp)", DataTypes::Date, 0, 0,
         Variant(QDate(2024, 2, 29)), nullptr},
        {"'AB'", DataTypes::Char, 5, 0, Variant(QStringLiteral("AB   ")), nullptr},
        {"cast('ABC' as char(10))", DataTypes::Char, 3, 0, Variant(QStringLiteral("ABC")), nullptr},
        {"cast('ABC' as char(10))", DataTypes::VarChar, 0, 0, Variant(QStringLiteral("ABC       ")),
         nullptr},
        {"42", DataTypes::VarChar, 10, 0, Variant(QStringLiteral("42")), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Column);
        Begin();
        TDebugVariable* variable = Declare(QStringLiteral("V"), c.Type, c.Size, c.Scale);
        auto* select = Add<TDebugSelectIntoDMLStatement>(
            QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QString::fromLatin1(c.Column)));
        select->AddOutputVariable(variable);
        Run();
        EXPECT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
        EXPECT_EQ(variable->Value, c.Expected);
        // Only string warnings are compared. Other messages may appear freely.
        const QStringList warnings = Messages.filter(QStringLiteral("Warning: String"));
        if (c.Warning) {
            EXPECT_EQ(warnings, QStringList{QString::fromLatin1(c.Warning)});
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        }
    }
}

// The server refuses a text longer than the variable (trailing blanks
// aside): SQLCODE -802, and the variable keeps its value.
TEST_F(DMLStatementsTest, SelectIntoTooLongTextBecomesPendingException)
{
    // The value is 5 characters long, and the select returns 7 non-blank characters.
    TDebugVariable* variable =
        Declare(QStringLiteral("V"), DataTypes::Char, 5, 0, Variant(QStringLiteral("kept ")));
    auto* select =
        Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT 'ABCDEFG' FROM RDB$DATABASE"));
    select->AddOutputVariable(variable);
    Run();
    ASSERT_TRUE(Routine->HasPendingException());
    EXPECT_EQ(Routine->PendingException().SQLCODE, QStringLiteral("-802"));
    // The failed assignment leaves the variable's old value in place.
    EXPECT_EQ(variable->Value, Variant(QStringLiteral("kept ")));
}

// 100000 is above the SMALLINT maximum of 32767, so the server reports it out of range with
// SQLCODE -802.
TEST_F(DMLStatementsTest, SelectIntoOutOfRangeForSmallintBecomesPendingException)
{
    TDebugVariable* variable =
        Declare(QStringLiteral("V"), DataTypes::SmallInt, 0, 0, Variant(std::int64_t{5}));
    auto* select =
        Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT 100000 FROM RDB$DATABASE"));
    select->AddOutputVariable(variable);
    Run();
    ASSERT_TRUE(Routine->HasPendingException());
    EXPECT_TRUE(PendingMessage().contains(QStringLiteral("out of range"))) << Said();
    EXPECT_EQ(Routine->PendingException().SQLCODE, QStringLiteral("-802"));
    EXPECT_EQ(variable->Value, Variant(std::int64_t{5}));
}

// No rows is a warning, not an exception. The variable keeps its value, while RowCount and
// ROW_COUNT both become 0.
TEST_F(DMLStatementsTest, SelectIntoWithoutRowsWarnsAndKeepsVariables)
{
    TDebugVariable* name =
        Declare(QStringLiteral("V"), DataTypes::VarChar, 20, 0, Variant(QStringLiteral("kept")));
    auto* select =
        Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT NAME FROM T WHERE ID = 99"));
    select->AddOutputVariable(name);
    Run();
    EXPECT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_TRUE(Messages.contains(QStringLiteral("Warning: No rows returned.")));
    EXPECT_EQ(name->Value, Variant(QStringLiteral("kept")));
    EXPECT_EQ(select->RowCount, 0);
    EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("ROW_COUNT")), 0);
}

TEST_F(DMLStatementsTest, SelectIntoFailuresBecomePendingExceptions)
{
    struct TCase
    {
        const char* Text;
        int Variables;
        const char* Message;
        const char* Stored; // the value the first variable holds afterwards
    };
    // IDs 1 and 2 give two rows for one variable; two columns meet one variable; and an unknown
    // table fails with a message naming it. In every case the first variable keeps "before".
    const TCase cases[] = {
        // The server raises the error before it assigns the first row.
        {"SELECT NAME FROM T WHERE ID < 3 ORDER BY ID", 1, "Multiple rows in singleton select.",
         "before"},
        {"SELECT NAME, ID FROM T WHERE ID = 1", 1,
         "Count of column list and variable list do not match.", "before"},
        {"SELECT NAME FROM NO_SUCH_TABLE", 1, "NO_SUCH_TABLE", "before"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Begin();
        auto* select = Add<TDebugSelectIntoDMLStatement>(QString::fromLatin1(c.Text));
        TDebugVariable* first = nullptr;
        for (int i = 0; i < c.Variables; ++i) {
            TDebugVariable* variable = Declare(QStringLiteral("V%1").arg(i), DataTypes::VarChar, 20,
                                               0, Variant(QStringLiteral("before")));
            select->AddOutputVariable(variable);
            if (!first)
                first = variable;
        }
        // The insert after the select runs only if the routine goes on past the error, so an empty
        // LOG shows that it stopped.
        auto* after =
            Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (N) VALUES (1)"));
        (void)after;
        Run();
        ASSERT_TRUE(Routine->HasPendingException());
        EXPECT_TRUE(PendingMessage().contains(QString::fromLatin1(c.Message))) << Said();
        EXPECT_EQ(first->Value, Variant(QString::fromLatin1(c.Stored)));
        // Without a handler the routine ends at the error.
        EXPECT_TRUE(Query(QStringLiteral("select N from LOG")).isEmpty());
    }
}

// With no output variables the rows go to the results view, with each column written as NAME=value
// and strings quoted.
TEST_F(DMLStatementsTest, SelectWithoutIntoHandsRowsToTheResultsView)
{
    Add<TDebugSelectIntoDMLStatement>(
        QStringLiteral("SELECT ID, NAME FROM T WHERE ID < 3 ORDER BY ID"));
    Run();
    EXPECT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(Results, (QStringList{QStringLiteral("ID=1; NAME='one'"),
                                    QStringLiteral("ID=2; NAME='two'")}));
}

// The plan is kept only when a debugger is attached. A debugger is attached only on the second
// pass.
TEST_F(DMLStatementsTest, PlansAreKeptOnlyWithAutoShowPlan)
{
    for (const bool withDebugger : {false, true}) {
        SCOPED_TRACE(withDebugger ? "AUTO_SHOWPLAN" : "no debugger");
        Begin();
        // The debugger lives only for one pass, so End is called before the pass ends, and the
        // routine that points to it is gone before it is destroyed.
        TIBDebugger debugger;
        ASSERT_TRUE(debugger.HasOption(QStringLiteral("AUTO_SHOWPLAN")));
        if (withDebugger)
            Routine->Debugger = &debugger;
        Declare(QStringLiteral("ID"), DataTypes::Integer, 0, 0, Variant(std::int64_t{1}));
        TDebugVariable* name = Declare(QStringLiteral("V"), DataTypes::VarChar, 20);
        auto* update =
            Add<TDebugUpdateDMLStatement>(QStringLiteral("UPDATE T SET SMALL = 2 WHERE ID = :ID"));
        auto* select =
            Add<TDebugSelectIntoDMLStatement>(QStringLiteral("SELECT NAME FROM T WHERE ID = :ID"));
        select->AddOutputVariable(name);
        Run();
        ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
        // Both the update and the select are checked, and in each the SQL still holds the :ID
        // parameter.
        for (IDebugStatementInfo* info : {static_cast<IDebugStatementInfo*>(update),
                                          static_cast<IDebugStatementInfo*>(select)}) {
            QString plan;
            info->GetStatementPlan(plan);
            if (withDebugger) {
                EXPECT_TRUE(plan.contains(QStringLiteral("PLAN"))) << plan.toStdString();
            } else {
                EXPECT_TRUE(plan.isEmpty()) << plan.toStdString();
            }
            QString sql;
            info->GetStatementSQL(sql);
            EXPECT_TRUE(Compact(sql).contains(QStringLiteral("WHEREID=:ID"))) << sql.toStdString();
        }
        // On request the plan is there whatever the option says.
        QString requested;
        // An explicit request returns a plan even on the pass without a debugger.
        update->GetPlan(requested);
        EXPECT_TRUE(requested.contains(QStringLiteral("PLAN"))) << requested.toStdString();
        End();
    }
}

// ---------------------------------------------------------------------------
// FOR SELECT

TEST_F(DMLStatementsTest, ForSelectRunsTheBodyOncePerRow)
{
    struct TCase
    {
        const char* Select;
        const char* Logged; // the body's rows in LOG, joined with ","
        int Count;
    };
    // Rows 2 and 3 have NULL CODE and are logged as <null>. EMPTY_T gives no rows, so the body
    // never runs, LOG stays empty and the message reports 0 runs.
    const TCase cases[] = {
        {"SELECT ID, CODE FROM T ORDER BY ID", "1:ABC,2:<null>,3:<null>", 3},
        {"SELECT ID, CAST(NULL AS CHAR(3)) FROM EMPTY_T", "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        Begin();
        TDebugVariable* id = Declare(QStringLiteral("ID"), DataTypes::Integer);
        // A CHAR(3) receiving CODE, which is a CHAR(10) column, so the value arrives padded with
        // blanks.
        TDebugVariable* code = Declare(QStringLiteral("CODE3"), DataTypes::Char, 3);
        auto* loop = Add<TDebugForSelectDoStatement>(QString::fromLatin1(c.Select));
        loop->AddOutputVariable(id);
        loop->AddOutputVariable(code);
        Add<TDebugInsertDMLStatement>(
            QStringLiteral("INSERT INTO LOG (N, MSG) VALUES (:ID, :CODE3)"), loop);
        Run();
        ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
        QStringList logged;
        // Each LOG row is rendered as "N:MSG", in N order, so the result compares directly with
        // Logged.
        for (const QString& row : Query(
                 QStringLiteral("select N || ':' || coalesce(MSG, '<null>') from LOG order by N")))
            logged << row;
        EXPECT_EQ(logged.join(u','), QString::fromLatin1(c.Logged));
        EXPECT_TRUE(Messages.contains(QStringLiteral("Loop: Loop executed %1 times.").arg(c.Count)))
            << Messages.join(u'\n').toStdString();
        // CHAR(10) 'ABC' padded by the server fits a CHAR(3): only blanks go.
        EXPECT_TRUE(Messages.filter(QStringLiteral("String truncation")).isEmpty());
        ASSERT_FALSE(Executed.empty());
        // The loop itself is the first statement announced, before any of its body.
        EXPECT_EQ(Executed[0], loop);
        QString sql;
        loop->GetStatementSQL(sql);
        // The loop reports its select as written.
        EXPECT_EQ(Compact(sql), Compact(QString::fromLatin1(c.Select)));
    }
}

// Reset followed by a second Run queries again rather than reusing the rows already read. Both
// runs share one transaction, so LOG holds IDs 1 and 2 twice.
TEST_F(DMLStatementsTest, ForSelectQueriesAgainWhenEnteredAgain)
{
    TDebugVariable* id = Declare(QStringLiteral("ID"), DataTypes::Integer);
    auto* loop = Add<TDebugForSelectDoStatement>(QStringLiteral("SELECT ID FROM T WHERE ID < 3"));
    loop->AddOutputVariable(id);
    Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (N) VALUES (:ID)"), loop);
    Run();
    Routine->Reset();
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(Query(QStringLiteral("select N from LOG order by N")).join(u','),
              QStringLiteral("1,1,2,2"));
}

// With LIMIT_ID = 2 the condition matches rows 2 and 3, and row 3 has a NULL NAME, so only 'two'
// is logged.
TEST_F(DMLStatementsTest, ForSelectWithWhereVariableAndColumnCountMismatch)
{
    // The WHERE variable is bound when the cursor opens.
    Declare(QStringLiteral("LIMIT_ID"), DataTypes::Integer, 0, 0, Variant(std::int64_t{2}));
    TDebugVariable* name = Declare(QStringLiteral("V"), DataTypes::VarChar, 20);
    auto* loop = Add<TDebugForSelectDoStatement>(
        QStringLiteral("SELECT NAME FROM T WHERE ID >= :LIMIT_ID AND NAME IS NOT NULL"));
    loop->AddOutputVariable(name);
    Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (MSG) VALUES (:V)"), loop);
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(Query(QStringLiteral("select MSG from LOG")), QStringList{"two"});

    Begin();
    TDebugVariable* only = Declare(QStringLiteral("V"), DataTypes::Integer);
    // Two columns against one variable fail when the loop starts, so its body never runs and LOG
    // stays empty.
    auto* mismatch = Add<TDebugForSelectDoStatement>(QStringLiteral("SELECT ID, NAME FROM T"));
    mismatch->AddOutputVariable(only);
    Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (N) VALUES (1)"), mismatch);
    Run();
    ASSERT_TRUE(Routine->HasPendingException());
    EXPECT_EQ(PendingMessage(),
              QStringLiteral("Count of column list and variable list do not match."));
    EXPECT_TRUE(Query(QStringLiteral("select N from LOG")).isEmpty());
}

// ---------------------------------------------------------------------------
// EXECUTE PROCEDURE

TEST_F(DMLStatementsTest, ExecuteProcedurePassesVariablesAndEvaluatedArguments)
{
    struct TCase
    {
        QStringList Arguments;
        Variant Sum;
        Variant Product;
    };
    // Arguments are evaluated with A = 7. ":A" and "A" both read that variable, and "2 * 3" gives
    // 6, so the results are 7 + 5 = 12 with 35, and 13 with 42. A NULL argument makes both outputs
    // NULL, and the padded " 1 " is accepted as written.
    const std::vector<TCase> cases = {
        {{QStringLiteral(":A"), QStringLiteral("5")},
         Variant(std::int64_t{12}),
         Variant(std::int64_t{35})},
        {{QStringLiteral("A"), QStringLiteral("2 * 3")},
         Variant(std::int64_t{13}),
         Variant(std::int64_t{42})},
        {{QStringLiteral("NULL"), QStringLiteral(" 1 ")}, Variant::Null(), Variant::Null()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u',').toStdString());
        Begin();
        TDebugVariable* a =
            Declare(QStringLiteral("A"), DataTypes::Integer, 0, 0, Variant(std::int64_t{7}));
        TDebugVariable* s =
            Declare(QStringLiteral("S"), DataTypes::Integer, 0, 0, Variant(std::int64_t{-1}));
        // P is a BIGINT although the procedure returns INTEGER, and it still compares equal to the
        // 64-bit value.
        TDebugVariable* p = Declare(QStringLiteral("P"), DataTypes::BigInt);
        auto* call = TInterpretedDebugStatement::Create<
            TDebugExecuteProcedureStatementWithSpecifiedOutputParams>(
            Routine.get(), QStringLiteral("ADD_MUL"), QStringLiteral("EXECUTE PROCEDURE ADD_MUL"),
            nullptr);
        for (const QString& argument : c.Arguments)
            call->AddInputParam(argument);
        call->AddInputVariable(a);
        call->AddOutputVariable(s);
        call->AddOutputVariable(p);
        Run();
        ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
        EXPECT_EQ(s->Value, c.Sum);
        EXPECT_EQ(p->Value, c.Product);
    }
}

TEST_F(DMLStatementsTest, ExecuteProcedureOutputsTakeTheVariablesTypesExactly)
{
    // Each output takes its variable's type. The VARCHAR 'text' fills a CHAR(6) as "text" followed
    // by two blanks, the numeric keeps all four decimals, and 9007199254740993, one more than
    // 2^53, stays exact because a double could not hold it.
    TDebugVariable* n = Declare(QStringLiteral("N"), DataTypes::Numeric, 0, 4);
    TDebugVariable* d = Declare(QStringLiteral("D"), DataTypes::Date);
    TDebugVariable* v = Declare(QStringLiteral("V"), DataTypes::Char, 6);
    TDebugVariable* b = Declare(QStringLiteral("B"), DataTypes::BigInt);
    auto* call = TInterpretedDebugStatement::Create<
        TDebugExecuteProcedureStatementWithSpecifiedOutputParams>(
        Routine.get(), QStringLiteral("TYPED_OUT"), QStringLiteral("EXECUTE PROCEDURE TYPED_OUT"),
        nullptr);
    for (TDebugVariable* variable : {n, d, v, b})
        call->AddOutputVariable(variable);
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(n->Value, Variant(TDecimal{1234567890123456789, 4}));
    EXPECT_EQ(d->Value, Variant(QDate(2024, 2, 29)));
    EXPECT_EQ(v->Value, Variant(QStringLiteral("text  ")));
    EXPECT_EQ(b->Value, Variant(std::int64_t{9007199254740993}));
}

TEST_F(DMLStatementsTest, ExecuteProcedureCountMismatchesBecomePendingExceptions)
{
    struct TCase
    {
        const char* Procedure;
        QStringList Arguments;
        int Outputs;
        const char* Message;
    };
    // THREE_IN gets two arguments for three inputs, ADD_MUL gets three arguments for two inputs,
    // and then ADD_MUL gets three variables for its two outputs.
    const std::vector<TCase> cases = {
        {"THREE_IN",
         {QStringLiteral("1"), QStringLiteral("2")},
         1,
         "Count of parameter list and input expression list do not match."},
        {"ADD_MUL",
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         1,
         "Count of parameter list and input expression list do not match."},
        {"ADD_MUL",
         {QStringLiteral("1"), QStringLiteral("2")},
         3,
         "Count of parameter list and variable list do not match."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Procedure);
        Begin();
        auto* call = TInterpretedDebugStatement::Create<
            TDebugExecuteProcedureStatementWithSpecifiedOutputParams>(
            Routine.get(), QString::fromLatin1(c.Procedure), QString(), nullptr);
        for (const QString& argument : c.Arguments)
            call->AddInputParam(argument);
        std::vector<TDebugVariable*> outputs;
        for (int i = 0; i < c.Outputs; ++i) {
            outputs.push_back(Declare(QStringLiteral("O%1").arg(i), DataTypes::Integer, 0, 0,
                                      Variant(std::int64_t{-1})));
            call->AddOutputVariable(outputs.back());
        }
        Run();
        ASSERT_TRUE(Routine->HasPendingException());
        EXPECT_EQ(PendingMessage(), QString::fromLatin1(c.Message));
        // A mismatch fails before any output is assigned, so every output keeps -1.
        for (TDebugVariable* output : outputs)
            EXPECT_EQ(output->Value, Variant(std::int64_t{-1}));
    }
}

// ---------------------------------------------------------------------------
// EXECUTE STATEMENT

TEST_F(DMLStatementsTest, ExecuteStatementRunsTheEvaluatedText)
{
    struct TCase
    {
        const char* Expression;
        const char* ExecutedSQL;
        int Variables;
        // When set, the statement must leave a pending exception whose message contains this text.
        // ROW_COUNT is then left unchecked.
        const char* Pending; // part of the pending exception's message, or null
        // The node's RowCount afterwards. It is -1 in the cases that fail before any count, and 1
        // in the multiple-row case, where the first row was stored.
        int RowCount;
        const char* Stored; // the INTO variable afterwards
    };
    // The expression is evaluated first and its result is run. (2 + 3) is concatenated into "... =
    // 5 WHERE ID = 1", which affects one row. A NULL expression is sent as the text NULL, which
    // the server rejects. A ? marker has no value to bind.
    const TCase cases[] = {
        {"'UPDATE T SET SMALL = 5'", "UPDATE T SET SMALL = 5", 0, nullptr, 3, nullptr},
        {"'UPDATE T SET SMALL = ' || (2 + 3) || ' WHERE ID = 1'",
         "UPDATE T SET SMALL = 5 WHERE ID = 1", 0, nullptr, 1, nullptr},
        {"'SELECT NAME FROM T WHERE ID = 2'", "SELECT NAME FROM T WHERE ID = 2", 1, nullptr, 1,
         "two"},
        {"'SELECT NAME FROM T WHERE ID = 99'", "SELECT NAME FROM T WHERE ID = 99", 1, nullptr, 0,
         "before"},
        {"'SELECT NAME FROM T ORDER BY ID'", "SELECT NAME FROM T ORDER BY ID", 1,
         "Multiple rows in singleton select.", 1, "one"},
        {"'SELECT ID, NAME FROM T'", "SELECT ID, NAME FROM T", 1,
         "Count of column list and variable list do not match.", -1, "before"},
        {"NULL", "NULL", 0, "Token unknown", -1, nullptr},
        {"'SELECT NAME FROM T WHERE ID = ?'", "SELECT NAME FROM T WHERE ID = ?", 1,
         "List index out of bounds (0)", -1, "before"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expression);
        Begin();
        // Preset to 77 so that the ROW_COUNT check on success proves the statement set it.
        Routine->SetSpecialVariable(QStringLiteral("ROW_COUNT"), 77);
        auto* node = Add<TDebugExecuteStatement>(QString::fromLatin1(c.Expression));
        ASSERT_NE(node->GetOptions(), nullptr);
        TDebugVariable* into = nullptr;
        if (c.Variables > 0) {
            into = Declare(QStringLiteral("V"), DataTypes::VarChar, 20, 0,
                           Variant(QStringLiteral("before")));
            node->AddOutputVariable(into);
        }
        Run();
        QString sql;
        node->GetStatementSQL(sql);
        // The reported SQL is the evaluated text, not the expression that produced it.
        EXPECT_EQ(sql, QString::fromLatin1(c.ExecutedSQL));
        if (c.Pending) {
            ASSERT_TRUE(Routine->HasPendingException());
            EXPECT_TRUE(PendingMessage().contains(QString::fromLatin1(c.Pending)))
                << PendingMessage().toStdString();
        } else {
            EXPECT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
            EXPECT_EQ(Routine->GetSpecialVariable(QStringLiteral("ROW_COUNT")), c.RowCount);
        }
        // RowCount is compared in every case, including those that fail.
        EXPECT_EQ(node->RowCount, c.RowCount);
        if (into) {
            // After the multiple-row failure V holds 'one', the first row, whereas the cases that
            // fail earlier leave "before".
            EXPECT_EQ(into->Value, Variant(QString::fromLatin1(c.Stored)));
        }
    }
    // The updates were real.
    Begin();
    // A fresh transaction, so this run alone sets SMALL to 5 on all three rows and the earlier
    // cases' changes are gone.
    Add<TDebugExecuteStatement>(QStringLiteral("'UPDATE T SET SMALL = 5'"));
    Run();
    EXPECT_EQ(Query(QStringLiteral("select SMALL from T order by ID")).join(u','),
              QStringLiteral("5,5,5"));
}

TEST_F(DMLStatementsTest, ForExecuteStatementLoopsOverTheTextAsWritten)
{
    // A variable called like the selected column does not change the text:
    // the server runs it where no variable exists.
    Declare(QStringLiteral("ID"), DataTypes::Integer, 0, 0, Variant(std::int64_t{99}));
    TDebugVariable* x = Declare(QStringLiteral("X"), DataTypes::Integer);
    // The two literals are concatenated into the one select that the loop runs.
    auto* loop =
        Add<TDebugForExecuteDoStatement>(QStringLiteral("'SELECT ID FROM T ' || 'ORDER BY ID'"));
    ASSERT_NE(loop->GetOptions(), nullptr);
    loop->AddOutputVariable(x);
    Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (N) VALUES (:X)"), loop);
    Run();
    ASSERT_FALSE(Routine->HasPendingException()) << PendingMessage().toStdString();
    EXPECT_EQ(Query(QStringLiteral("select N from LOG order by N")).join(u','),
              QStringLiteral("1,2,3"));
    EXPECT_TRUE(Messages.contains(QStringLiteral("Loop: Loop executed 3 times.")));
    QString sql;
    loop->GetStatementSQL(sql);
    EXPECT_EQ(sql, QStringLiteral("SELECT ID FROM T ORDER BY ID"));

    // A parameter marker fails at binding: the routine's exception.
    Begin();
    TDebugVariable* y = Declare(QStringLiteral("Y"), DataTypes::Integer);
    // A ? marker in the text fails when the loop binds it, so the body never runs and LOG stays
    // empty.
    auto* marked =
        Add<TDebugForExecuteDoStatement>(QStringLiteral("'SELECT ID FROM T WHERE ID = ?'"));
    marked->AddOutputVariable(y);
    Add<TDebugInsertDMLStatement>(QStringLiteral("INSERT INTO LOG (N) VALUES (:Y)"), marked);
    Run();
    ASSERT_TRUE(Routine->HasPendingException());
    EXPECT_TRUE(PendingMessage().contains(QStringLiteral("List index out of bounds (0)")))
        << PendingMessage().toStdString();
    EXPECT_TRUE(Query(QStringLiteral("select N from LOG")).isEmpty());
}

} // namespace
