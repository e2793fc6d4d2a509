// The debugger gives what the server gives. Every routine of a corpus runs
// natively on the server, then is debugged from start to end (Run without
// breakpoints, and Trace Into at every step so called procedures are
// interpreted as well), each time on a fresh copy of the same database so
// that sequences and earlier runs cannot make the runs differ. The rows
// returned through SUSPEND, the output values, the exception that ends the
// routine and every row of every table afterwards must be the same, in
// every evaluation mode: values written in as literals, typed parameters of
// prepared statements, and what the client computes itself.

#include "IBDebugTestSupport.h"

#include "../../schema/EmployeeDatabase.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include <gtest/gtest.h>

using namespace DebugTest;

namespace {

// A database file built once from a script, handed out as fresh copies.
class TMasterDatabase
{
public:
    TMasterDatabase(const QString& script, int dialect,
                    const QString& defaultCharacterSet = QString())
        : FScratch(TAccess::Embedded, CreateParams(dialect, defaultCharacterSet)), FDialect(dialect)
    {
        {
            std::unique_ptr<TDBW_Connection> connection =
                SchemaTest::Connect(TAccess::Embedded, FScratch.Path(), dialect);
            SchemaTest::RunScript(*connection, script);
        }
        // The copies are made from a file nobody is attached to.
        FMaster = FFolder.File(QStringLiteral("master.fdb"));
        if (!QFile::copy(FScratch.Path(), FMaster))
            throw std::runtime_error("cannot copy the master database");
    }

    // A copy the server can write to, removed with the returned folder.
    QString Copy(FbTest::TTempFolder& folder) const
    {
        const QString path = folder.File(QStringLiteral("copy.fdb"));
        QFile::remove(path);
        if (!QFile::copy(FMaster, path))
            throw std::runtime_error("cannot copy the database");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther);
        return path;
    }
    int Dialect() const { return FDialect; }

private:
    static TFbCreateParams CreateParams(int dialect, const QString& defaultCharacterSet)
    {
        TFbCreateParams params;
        params.Dialect = dialect;
        params.DefaultCharacterSet = defaultCharacterSet;
        return params;
    }

    FbTest::TScratchDatabase FScratch;
    FbTest::TTempFolder FFolder;
    QString FMaster;
    int FDialect;
};

struct TCase
{
    const char* Procedure;
    TArguments Arguments;
    // A result the values' declared types decide: the literal form types a
    // value as its literal ('abc' a CHAR(3)) and cannot give it.
    bool Typed = false;
};

void PrintTo(const TCase& c, std::ostream* out)
{
    *out << c.Procedure;
}

// A debugged run against the native one.
void ExpectSameOutcome(const TOutcome& debugged, const TOutcome& native)
{
    ASSERT_TRUE(debugged.ParserErrors.isEmpty()) << debugged.ParserErrors.join(u'\n').toStdString();
    EXPECT_EQ(debugged.Rows, native.Rows) << "debugged:\n" << debugged << "\nnative:\n" << native;
    EXPECT_EQ(debugged.Outputs, native.Outputs);
    EXPECT_EQ(debugged.Exception, native.Exception)
        << debugged.ExceptionMessage.toStdString() << " / " << native.ExceptionMessage.toStdString()
        << "\n"
        << debugged.Messages.join(u'\n').toStdString();
    EXPECT_EQ(TableDifferences(debugged.Tables, native.Tables), QStringList());
    EXPECT_EQ(TableDifferences(debugged.Committed, native.Committed), QStringList());
}

// Every way of debugging: Run and Trace Into, each in every evaluation mode
// (without the literal form when typed).
template <class F> void ForEachWay(F&& debug, bool typed = false)
{
    for (const TEvaluationMode mode :
         {TEvaluationMode::ClientSide, TEvaluationMode::Prepared, TEvaluationMode::Literal})
        for (const bool traceInto : {false, true}) {
            if (typed && mode == TEvaluationMode::Literal)
                continue;
            SCOPED_TRACE((EvaluationModeName(mode) +
                          (traceInto ? QStringLiteral(", trace into") : QStringLiteral(", run")))
                             .toStdString());
            debug(traceInto, mode);
        }
}

// Runs the case natively and every way of debugging, each on its own copy of
// the database.
// With afterRollback the tables are compared once more after the run's
// transaction has been rolled back: what was committed on its own.
void CompareRuns(const TMasterDatabase& master, TAccess access, const TCase& c,
                 bool afterRollback = false)
{
    const QString name = QString::fromLatin1(c.Procedure);
    TOutcome native;
    {
        FbTest::TTempFolder folder;
        TDebugDatabase db(access, master.Copy(folder), master.Dialect());
        db.ReadAfterRollback = afterRollback;
        native = db.RunNatively(name, c.Arguments);
    }
    ForEachWay(
        [&](bool traceInto, TEvaluationMode mode) {
            FbTest::TTempFolder folder;
            TDebugDatabase db(access, master.Copy(folder), master.Dialect());
            db.ReadAfterRollback = afterRollback;
            ExpectSameOutcome(db.Debug(name, c.Arguments, traceInto, mode), native);
        },
        c.Typed);
}

// The same in one database, for routines whose runs cannot differ by what
// an earlier run left (each run's work is rolled back and they use no
// sequence).
void CompareRunsIn(TDebugDatabase& db, const QString& name, const TArguments& arguments)
{
    const TOutcome native = db.RunNatively(name, arguments);
    ForEachWay([&](bool traceInto, TEvaluationMode mode) {
        ExpectSameOutcome(db.Debug(name, arguments, traceInto, mode), native);
    });
}

const TMasterDatabase& Employee()
{
    static const TMasterDatabase master(SchemaTest::TEmployeeDatabase::Script(), 3);
    return master;
}

class EmployeeFidelity : public ::testing::TestWithParam<TCase>
{};

TEST_P(EmployeeFidelity, DebuggerGivesWhatTheServerGives)
{
    CompareRuns(Employee(), TAccess::Embedded, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, EmployeeFidelity,
    ::testing::Values(
        TCase{"GET_EMP_PROJ", {{"EMP_NO", "71"}}}, TCase{"GET_EMP_PROJ", {{"EMP_NO", "9999"}}},
        TCase{"ADD_EMP_PROJ", {{"EMP_NO", "52"}, {"PROJ_ID", "'DGPII'"}}},
        TCase{"ADD_EMP_PROJ", {{"EMP_NO", "9999"}, {"PROJ_ID", "'DGPII'"}}},
        TCase{"SUB_TOT_BUDGET", {{"HEAD_DEPT", "'100'"}}},
        TCase{"SUB_TOT_BUDGET", {{"HEAD_DEPT", "'999'"}}},
        TCase{"DELETE_EMPLOYEE", {{"EMP_NUM", "145"}}},
        TCase{"DELETE_EMPLOYEE", {{"EMP_NUM", "11"}}}, TCase{"DEPT_BUDGET", {{"DNO", "'100'"}}},
        TCase{"DEPT_BUDGET", {{"DNO", "'672'"}}}, TCase{"ORG_CHART", {}},
        TCase{"MAIL_LABEL", {{"CUST_NO", "1001"}}}, TCase{"MAIL_LABEL", {{"CUST_NO", "1012"}}},
        TCase{"SHIP_ORDER", {{"PO_NUM", "'V91E0210'"}}},
        TCase{"SHIP_ORDER", {{"PO_NUM", "'V92E0340'"}}},
        TCase{"SHIP_ORDER", {{"PO_NUM", "'V93H3009'"}}},
        TCase{"SHOW_LANGS", {{"CODE", "'SRep'"}, {"GRADE", "4"}, {"CTY", "'USA'"}}},
        TCase{"ALL_LANGS", {}}),
    [](const ::testing::TestParamInfo<TCase>& info) {
        return std::string(info.param.Procedure) + "_" + std::to_string(info.index);
    });

QString FixtureScript(const char* name)
{
    QFile file(QStringLiteral(TAMRIN_SOURCE_DIR "/tests/engine/server/") +
               QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + name);
    return QString::fromUtf8(file.readAll());
}

const TMasterDatabase& Fixtures()
{
    static const TMasterDatabase master(FixtureScript("fidelity.sql"), 3);
    return master;
}

class FixtureFidelity : public ::testing::TestWithParam<TCase>
{};

TEST_P(FixtureFidelity, DebuggerGivesWhatTheServerGives)
{
    CompareRuns(Fixtures(), TAccess::Embedded, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, FixtureFidelity,
    ::testing::Values(
        TCase{"ARITH", {{"A", "2.35"}, {"B", "7"}}}, TCase{"ARITH", {{"A", "NULL"}, {"B", "3"}}},
        TCase{"ARITH", {{"A", "-0.01"}, {"B", "0"}}}, TCase{"ALL_TYPES", {{"FROM_ID", "1"}}},
        TCase{"ALL_TYPES", {{"FROM_ID", "NULL"}}},
        TCase{"DML", {{"NEW_ID", "10"}, {"NEW_NAME", "'Screw'"}, {"FACTOR", "1.10"}}},
        TCase{"DML", {{"NEW_ID", "1"}, {"NEW_NAME", "'Duplicate'"}, {"FACTOR", "2"}}},
        TCase{"HANDLERS", {{"MODE", "0"}}}, TCase{"HANDLERS", {{"MODE", "1"}}},
        TCase{"HANDLERS", {{"MODE", "2"}}}, TCase{"HANDLERS", {{"MODE", "3"}}},
        TCase{"HANDLERS", {{"MODE", "4"}}}, TCase{"HANDLERS", {{"MODE", "5"}}},
        TCase{"UNHANDLED", {{"Q", "1"}}}, TCase{"UNHANDLED", {{"Q", "-1"}}},
        TCase{"FACT", {{"N", "10"}}}, TCase{"CALLER", {{"K", "4"}}},
        TCase{"STRINGS", {{"S", "'abc'"}}}, TCase{"STRINGS", {{"S", "'abcdefg'"}}},
        TCase{"EXITING", {{"N", "3"}}}, TCase{"DYNAMIC", {{"TABLE_NAME", "'ITEMS'"}}},
        TCase{"DYNAMIC", {{"TABLE_NAME", "'NO_SUCH_TABLE'"}}},
        TCase{"DATES",
              {{"D", "'2024-01-31'"}, {"T", "'23:30:00.5'"}, {"TS", "'2024-02-28 12:00:00'"}}},
        TCase{"DATES", {{"D", "NULL"}, {"T", "NULL"}, {"TS", "NULL"}}},
        TCase{"EVENTS", {{"ID", "2"}}}, TCase{"EVENTS", {{"ID", "99"}}},
        TCase{"MODERN", {{"N", "5"}}}, TCase{"MODERN", {{"N", "100"}}},
        TCase{"CUSTOM_MESSAGE", {{"N", "7"}}}, TCase{"CURSORS", {{"MIN_ID", "2"}}},
        TCase{"CURSORS", {{"MIN_ID", "99"}}}, TCase{"NOT_NULLS", {{"V", "5"}}},
        TCase{"NOT_NULLS", {{"V", "NULL"}}}, TCase{"CHAR_RESULTS", {{"A", "1"}}},
        TCase{"CHAR_RESULTS", {{"A", "3"}}}, TCase{"DYNAMIC_ARGS", {{"MIN_ID", "1"}}},
        TCase{"CONTINUES", {{"N", "5"}}}, TCase{"EXCEPTION_NAMES", {{"MODE", "0"}}},
        TCase{"EXCEPTION_NAMES", {{"MODE", "1"}}}, TCase{"EXCEPTION_NAMES", {{"MODE", "2"}}},
        TCase{"EXCEPTION_NAMES", {{"MODE", "3"}}}, TCase{"EXCEPTION_NAMES", {{"MODE", "4"}}},
        TCase{"EXCEPTION_NAMES", {{"MODE", "5"}}}, TCase{"EXCEPTION_NAMES", {{"MODE", "6"}}},
        TCase{"SEVERAL_ROWS", {{"MIN_ID", "4"}}}, TCase{"SEVERAL_ROWS", {{"MIN_ID", "1"}}},
        TCase{"SEVERAL_ROWS", {{"MIN_ID", "99"}}}, TCase{"UPSERT_COUNTS", {{"NEW_ID", "500"}}},
        TCase{"CALLS_SHARED", {{"A", "21"}}}, TCase{"DOMAIN_DEFAULTS", {{"MODE", "0"}}},
        TCase{"DOMAIN_DEFAULTS", {{"MODE", "1"}}}, TCase{"DOMAIN_DEFAULTS", {{"MODE", "2"}}},
        TCase{"CALLS_ALIKE", {{"M", "1"}}}, TCase{"DEEP", {{"N", "1001"}}},
        TCase{"DEEP", {{"N", "1002"}}}, TCase{"DEEP_CAUGHT", {{"N", "1002"}}},
        TCase{"MUTUAL_A", {{"N", "2002"}}}, TCase{"MUTUAL_A", {{"N", "2003"}}},
        TCase{"TYPED_TEXT", {{"S", "'abc'"}, {"C", "'ab'"}}, true},
        TCase{"TYPED_TEXT", {{"S", "NULL"}, {"C", "'ab'"}}, true},
        TCase{"TYPED_TEXT", {{"S", "'abcdefghij'"}, {"C", "'abcdef'"}}, true},
        TCase{"TYPED_TEXT", {{"S", "'ab  '"}, {"C", "NULL"}}, true},
        TCase{"TYPED_NUMBERS", {{"A", "2.35"}, {"B", "7.125"}}, true},
        TCase{"TYPED_NUMBERS", {{"A", "NULL"}, {"B", "1.5"}}, true},
        TCase{"TYPED_NUMBERS", {{"A", "-0.01"}, {"B", "0.003"}}, true},
        TCase{"POSITIONED", {{"MODE", "0"}}}, TCase{"POSITIONED", {{"MODE", "1"}}},
        TCase{"POSITIONED", {{"MODE", "2"}}},
        TCase{"SCROLLING",
              {{"OPS", "'L0;P0;P0;P0;P0;N0;A5;P0;A-1;A0;P0;N0;R5;R-1;R-9;R0;N0;F0;R0;N0;A-3;"
                       "N0;N0;N0;N0;D0;D0;D0;'"}}},
        TCase{"SCROLLING", {{"OPS", "'P0;R-1;R2;L0;R1;R1;A9;R-1;A0;R1;A-9;N0;F0;A2;P0;'"}}},
        TCase{"FIRST_OVER", {{"LIMIT_SUM", "5"}}}, TCase{"FIRST_OVER", {{"LIMIT_SUM", "1000"}}},
        TCase{"FIRST_OVER", {{"LIMIT_SUM", "NULL"}}}, TCase{"SAFE_DIV", {{"A", "7"}, {"B", "2"}}},
        TCase{"SAFE_DIV", {{"A", "7"}, {"B", "0"}}}, TCase{"USES_FUNCTION", {{"N", "5"}}},
        TCase{"USES_FUNCTION", {{"N", "1000"}}}, TCase{"COUNTER.ADD_ONE", {{"N", "1"}}},
        TCase{"COUNTER.ADD_ONE", {{"N", "5"}}}, TCase{"COUNTER.TWICE_PLUS", {{"N", "0"}}},
        TCase{"COUNTER.USES_SHARED", {{"A", "2"}}}, TCase{"CALLS_BOTH", {{"A", "2"}}},
        TCase{"SUB_ROUTINES", {{"MODE", "5"}}}, TCase{"SUB_ROUTINES", {{"MODE", "1"}}},
        TCase{"SUB_ROUTINES", {{"MODE", "7"}}}, TCase{"SECRETS.REVEAL", {{"N", "2"}}},
        TCase{"SECRETS.REVEAL", {{"N", "5"}}}, TCase{"SECRETS.REVEAL", {{"N", "-1"}}},
        TCase{"SECRETS.REVEAL_QUOTED", {{"N", "2"}}},
        TCase{"SECRETS.REVEAL_QUOTED", {{"N", "5"}}},
        TCase{"SUSPENDING", {{"MODE", "0"}}}, TCase{"SUSPENDING", {{"MODE", "1"}}},
        TCase{"SUSPENDING", {{"MODE", "2"}}}, TCase{"SUSPENDING", {{"MODE", "3"}}},
        TCase{"CALLS_SUSPENDING", {{"MODE", "0"}}}, TCase{"CALLS_SUSPENDING", {{"MODE", "1"}}},
        TCase{"QUOTED_CALL", {{"A", "3"}}}, TCase{"READS_ROWS", {{"MODE", "0"}}},
        TCase{"READS_ROWS", {{"MODE", "1"}}}, TCase{"READS_ROWS", {{"MODE", "2"}}},
        TCase{"READS_ROWS", {{"MODE", "3"}}}, TCase{"READS_ROWS", {{"MODE", "4"}}},
        TCase{"READS_ROWS", {{"MODE", "5"}}}, TCase{"READS_ROWS", {{"MODE", "6"}}},
        TCase{"READS_ROWS", {{"MODE", "7"}}}, TCase{"READS_ROWS", {{"MODE", "8"}}},
        TCase{"READS_ROWS", {{"MODE", "9"}}}, TCase{"READS_ROWS", {{"MODE", "10"}}},
        TCase{"READS_ROWS", {{"MODE", "11"}}}, TCase{"READS_ROWS", {{"MODE", "12"}}},
        TCase{"ROW_SOURCE.EVENS", {{"N", "5"}}}, TCase{"ENTERED_FUNCTIONS", {{"N", "5"}}},
        TCase{"ENTERED_FUNCTIONS", {{"N", "2"}}}, TCase{"CALL_SITES", {{"MODE", "0"}}},
        TCase{"CALL_SITES", {{"MODE", "1"}}}, TCase{"CALL_SITES", {{"MODE", "2"}}},
        TCase{"CALL_SITES", {{"MODE", "3"}}}, TCase{"CALL_SITES", {{"MODE", "4"}}},
        TCase{"CALL_SITES", {{"MODE", "5"}}}, TCase{"CALL_SITES", {{"MODE", "6"}}},
        TCase{"CALL_SITES", {{"MODE", "7"}}}, TCase{"SUB_IN_STATEMENTS", {{"MODE", "1"}}},
        TCase{"SUB_IN_STATEMENTS", {{"MODE", "2"}}}),
    [](const ::testing::TestParamInfo<TCase>& info) {
        std::string name = info.param.Procedure;
        std::replace(name.begin(), name.end(), '.', '_');
        return name + "_" + std::to_string(info.index);
    });

// Work committed on its own survives the rollback of the run's transaction,
// natively and debugged: an autonomous insert before an exception that ends
// the routine, errors inside an autonomous block (its work gone, the error
// caught by the caller's handler), EXIT and LEAVE out of one, a call made
// inside one, and a row the outer transaction has changed changed again.
TEST(AutonomousFidelity, CommittedWorkIsWhatTheServerCommits)
{
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        const std::string value = std::to_string(mode);
        CompareRuns(Fixtures(), TAccess::Embedded,
                    TCase{"AUTONOMOUS_WORK", {{"MODE", QString::fromStdString(value)}}}, true);
    }
    CompareRuns(Fixtures(), TAccess::Tcp, TCase{"AUTONOMOUS_WORK", {{"MODE", "3"}}}, true);
}

// The messages say what was committed on its own and what was rolled back:
// five autonomous statements end, one of them by LEAVE; with an error in
// the second, that one is rolled back.
TEST(AutonomousFidelity, MessagesSayWhatWasCommitted)
{
    const QString committed =
        QStringLiteral("Message: Autonomous transaction committed: its work stays in the "
                       "database even when the debug transaction is rolled back.");
    const QString rolledBack = QStringLiteral("Message: Autonomous transaction rolled back.");
    const struct
    {
        const char* Mode;
        int Committed;
        int RolledBack;
    } cases[] = {{"0", 5, 0}, {"3", 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        FbTest::TTempFolder folder;
        TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), 3);
        const TOutcome outcome =
            db.Debug(QStringLiteral("AUTONOMOUS_WORK"), {{"MODE", c.Mode}}, false);
        EXPECT_EQ(outcome.Messages.count(committed), c.Committed)
            << outcome.Messages.join(u'\n').toStdString();
        EXPECT_EQ(outcome.Messages.count(rolledBack), c.RolledBack);
    }
}

// Over TCP the client fetches rows ahead unless the cursor's select is FOR
// UPDATE: a positioned update must still reach the row the routine fetched.
TEST(PositionedFidelityTcp, DebuggerGivesWhatTheServerGives)
{
    for (const char* mode : {"0", "1"})
        CompareRuns(Fixtures(), TAccess::Tcp, TCase{"POSITIONED", {{"MODE", mode}}});
}

// A package's routines call each other by their bare names: Trace Into
// enters each of them, the private one too, and the function ADD_ONE calls
// in an assignment at every level of the recursion; Run leaves the public
// ones to the server and interprets the private one unseen, which the
// server runs only from inside its package.
TEST(PackageFidelity, TraceIntoEntersThePackagesRoutines)
{
    // Each run on a copy of its own: the private procedure takes numbers
    // from a sequence.
    const auto debug = [](bool traceInto) {
        FbTest::TTempFolder folder;
        TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
        return db.Debug(QStringLiteral("COUNTER.TWICE_PLUS"), {{"N", "0"}}, traceInto,
                        TEvaluationMode::Prepared);
    };
    const TOutcome traced = debug(true);
    ASSERT_TRUE(traced.ParserErrors.isEmpty()) << traced.ParserErrors.join(u'\n').toStdString();
    EXPECT_EQ(traced.Outputs, QStringList{QStringLiteral("RETURN=Integer:1441")}) << traced;
    const QStringList level{QStringLiteral("COUNTER.ADD_ONE"),
                            QStringLiteral("COUNTER.HIDDEN_STEP"),
                            QStringLiteral("COUNTER.TWICE_PLUS")};
    EXPECT_EQ(traced.Finished, level + level + level);
    const TOutcome run = debug(false);
    EXPECT_EQ(run.Outputs, traced.Outputs);
    EXPECT_EQ(run.Finished, QStringList{QStringLiteral("COUNTER.TWICE_PLUS")});
    EXPECT_EQ(run.Tables, traced.Tables);
}

// Trace Into enters the functions an expression calls when the server
// always runs them: each stops at its first statement as a routine of its
// own on the call stack, with its arguments in its variables, and its
// result goes into the expression. The WHILE's condition is entered at
// every pass, the inner call of a nested one first; one that raises hands
// the error to its caller's handler; the one inside CASE stays the
// server's. A run without Trace Into enters none.
TEST(EnteredFunctionsFidelity, TraceIntoStopsInEachFunctionTheExpressionRuns)
{
    // Each run on a copy of its own: F_DOUBLE takes numbers from a sequence.
    struct TEntry
    {
        QString Routine;
        int Depth;
        QString Argument;
        QString Statement;
    };
    std::vector<TEntry> entries;
    const auto debug = [&entries](bool traceInto) {
        FbTest::TTempFolder folder;
        TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
        int depth = 1;
        // Each stop that went one call deeper: where the routine entered
        // stands, with its argument.
        db.AfterStep = [&entries, &depth](const TIBDebugger& debugger) {
            const int now = debugger.CallStack().Count();
            const TDebugProcedure* runtime = debugger.CurrentRuntime;
            if (now > depth && runtime && debugger.CurrentStatement) {
                const TDebugVariable* x = FindVariableIn(runtime->Variables(), QStringLiteral("X"));
                entries.push_back({runtime->RoutineName, now,
                                   x ? ValueText(x->Value) : QStringLiteral("?"),
                                   debugger.CurrentStatement->Text().simplified().left(11)});
            }
            depth = now;
        };
        return db.Debug(QStringLiteral("ENTERED_FUNCTIONS"), {{"N", "5"}}, traceInto,
                        TEvaluationMode::Prepared);
    };
    const TOutcome traced = debug(true);
    ASSERT_TRUE(traced.ParserErrors.isEmpty()) << traced.ParserErrors.join(u'\n').toStdString();
    const QString dbl = QStringLiteral("F_DOUBLE");
    // The assignment, the IF, the WHILE's four tests (I = 0 to 3), the
    // nested calls F_QUAD makes, F_CHECKED; not the CASE's.
    EXPECT_EQ(traced.Finished,
              (QStringList{dbl, dbl, dbl, dbl, dbl, dbl, dbl, dbl, QStringLiteral("F_QUAD"),
                           QStringLiteral("F_CHECKED"), QStringLiteral("ENTERED_FUNCTIONS")}))
        << traced;
    QStringList stops;
    for (const TEntry& entry : entries)
        stops << entry.Routine + u'(' + entry.Argument + QStringLiteral(")@") +
                     QString::number(entry.Depth) + u' ' + entry.Statement;
    const QString insert = QStringLiteral(" INSERT INTO");
    EXPECT_EQ(
        stops,
        (QStringList{"F_DOUBLE(Integer:5)@2" + insert, "F_DOUBLE(Integer:5)@2" + insert,
                     "F_DOUBLE(Integer:0)@2" + insert, "F_DOUBLE(Integer:1)@2" + insert,
                     "F_DOUBLE(Integer:2)@2" + insert, "F_DOUBLE(Integer:3)@2" + insert,
                     "F_QUAD(Integer:5)@2 F_DOUBLE ( ", "F_DOUBLE(Integer:5)@3" + insert,
                     "F_DOUBLE(Integer:11)@3" + insert, "F_CHECKED(Integer:51)@2 ?(:X > 50 )"}));
    entries.clear();
    const TOutcome run = debug(false);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(run.Finished, QStringList{QStringLiteral("ENTERED_FUNCTIONS")});
    EXPECT_EQ(run.Rows, traced.Rows);
    EXPECT_EQ(run.Tables, traced.Tables);
    EXPECT_TRUE(traced.Rows.contains(QStringLiteral("STEP=String:handled -836; V=Integer:22")))
        << traced;
    // What an entered function returned is told where the caller stays.
    EXPECT_EQ(traced.Messages.count(
                  QStringLiteral("Function: F_QUAD returned 22; the line goes on at the next step.")),
              1);
}

// Run reaches a breakpoint in a function an expression calls, and stops
// there once: coming back to the calling line from the functions the
// function itself calls is no new arrival at its breakpoint.
TEST(EnteredFunctionsFidelity, RunStopsOnceAtABreakpointInAFunction)
{
    FbTest::TTempFolder folder;
    TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
    QStringList stops;
    db.AtStart = [&db](TIBDebugger& debugger) {
        TDebugProcedure* quad = debugger.OpenObject(
            db.Catalog.FindRoutine(QStringLiteral("F_QUAD"), DebugObjectKind::StoredFunction));
        ASSERT_NE(quad, nullptr);
        // RETURN F_DOUBLE(F_DOUBLE(X) + 1), the function's only statement.
        ASSERT_FALSE(quad->GetAllStatements().empty());
        const int line = quad->GetAllStatements().front()->Line();
        ASSERT_NE(debugger.ToggleBreakpoint(quad, line), nullptr);
    };
    db.AtStop = [&stops](const TIBDebugger& debugger) {
        stops << debugger.CurrentRuntime->RoutineName + u'/' +
                     QString::number(debugger.CallStack().Count());
    };
    const TOutcome run = db.Debug(QStringLiteral("ENTERED_FUNCTIONS"), {{"N", "5"}}, false,
                                  TEvaluationMode::Prepared);
    EXPECT_EQ(stops, QStringList{QStringLiteral("F_QUAD/2")});
    EXPECT_TRUE(run.Rows.contains(QStringLiteral("STEP=String:quad; V=Integer:22"))) << run;
}

// Every run counts how often the statements of each line ran, with their
// own time and the server's share of it: the body of a loop of three passes
// three times, a branch never taken not at all, a function Trace Into
// entered at each of its eight calls (none when the server ran them), the
// line of a call once.
TEST(EnteredFunctionsFidelity, EveryRunCountsItsLines)
{
    struct TCounted
    {
        QString Routine;
        QString Text;
    };
    const auto hitsOf = [](const TIBDebugger& debugger, const TCounted& wanted) {
        for (const auto& [routine, lines] : debugger.Profile()) {
            if (routine->RoutineName != wanted.Routine)
                continue;
            const QStringList source = routine->GetDebugSource().split(u'\n');
            for (const auto& [line, profile] : lines)
                if (source.value(line).trimmed() == wanted.Text)
                    return profile;
        }
        return TLineProfile{};
    };
    const TCounted body{QStringLiteral("ENTERED_FUNCTIONS"), QStringLiteral("I = I + 1;")};
    const TCounted never{QStringLiteral("ENTERED_FUNCTIONS"), QStringLiteral("STEP = 'big';")};
    const TCounted taken{QStringLiteral("ENTERED_FUNCTIONS"), QStringLiteral("STEP = 'small';")};
    const TCounted call{QStringLiteral("ENTERED_FUNCTIONS"), QStringLiteral("V = F_QUAD(N);")};
    const TCounted insert{QStringLiteral("F_DOUBLE"),
                          QStringLiteral("INSERT INTO LOG (ID, MSG) VALUES (NEXT VALUE FOR "
                                         "LOG_ID, 'double ' || :X);")};
    for (const bool traceInto : {true, false}) {
        SCOPED_TRACE(traceInto ? "Trace Into" : "Run");
        FbTest::TTempFolder folder;
        TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
        bool checked = false;
        db.AtEnd = [&](const TIBDebugger& debugger) {
            checked = true;
            EXPECT_EQ(hitsOf(debugger, body).Hits, 3);
            EXPECT_EQ(hitsOf(debugger, never).Hits, 0);
            EXPECT_EQ(hitsOf(debugger, taken).Hits, 1);
            EXPECT_EQ(hitsOf(debugger, call).Hits, 1);
            EXPECT_GT(hitsOf(debugger, taken).Nanoseconds, 0);
            const TLineProfile inserted = hitsOf(debugger, insert);
            EXPECT_EQ(inserted.Hits, traceInto ? 8 : 0);
            if (traceInto) {
                // The insert's time is the server's, most of it.
                EXPECT_GT(inserted.ServerNanoseconds, 0);
                EXPECT_LE(inserted.ServerNanoseconds, inserted.Nanoseconds);
            }
        };
        db.Debug(QStringLiteral("ENTERED_FUNCTIONS"), {{"N", "5"}}, traceInto,
                 TEvaluationMode::Prepared);
        EXPECT_TRUE(checked);
    }
}

// A sub-procedure is entered by Trace Into as a routine of its own, named
// after the routine declaring it; Run interprets it unseen, as the server
// runs it only from inside that routine. Trace Into enters the sub-functions
// called in assignments and in the WHILE's condition at every pass, and
// leaves those in the arguments of a call to run unseen.
TEST(SubRoutineFidelity, TraceIntoEntersTheSubProcedure)
{
    const auto debug = [](bool traceInto) {
        FbTest::TTempFolder folder;
        TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
        return db.Debug(QStringLiteral("SUB_ROUTINES"), {{"MODE", "1"}}, traceInto,
                        TEvaluationMode::Prepared);
    };
    const TOutcome traced = debug(true);
    ASSERT_TRUE(traced.ParserErrors.isEmpty()) << traced.ParserErrors.join(u'\n').toStdString();
    EXPECT_EQ(
        traced.Finished,
        (QStringList{QStringLiteral("SUB_ROUTINES.SQUARE"), QStringLiteral("SUB_ROUTINES.LOG_STEP"),
                     QStringLiteral("SUB_ROUTINES.SQUARE"), QStringLiteral("SUB_ROUTINES.SQUARE"),
                     QStringLiteral("SUB_ROUTINES.FACT"), QStringLiteral("SUB_ROUTINES.CHECKED"),
                     QStringLiteral("SUB_ROUTINES.LOG_STEP"), QStringLiteral("SUB_ROUTINES")}));
    const TOutcome run = debug(false);
    EXPECT_EQ(run.Finished, QStringList{QStringLiteral("SUB_ROUTINES")});
    EXPECT_EQ(run.Rows, traced.Rows);
    EXPECT_EQ(run.Tables, traced.Tables);
}

// A procedure read by FOR SELECT is entered by Trace Into at every fetch:
// the debugger goes from the reader into the procedure and back once per
// row, and a last time to see it end, also for a package's procedure that
// reads another; a singleton select enters it once. Run interprets it
// unseen, with the same rows and tables.
TEST(ReadRowsFidelity, TraceIntoEntersTheProcedureAtEveryRow)
{
    const struct
    {
        const char* Mode;
        QStringList Visits; // the routines stepped through, in turn
        QStringList Finished;
    } cases[] = {
        {"0",
         {"READS_ROWS", "ROWS_OF", "READS_ROWS", "ROWS_OF", "READS_ROWS", "ROWS_OF", "READS_ROWS",
          "ROWS_OF", "READS_ROWS"},
         {"ROWS_OF", "READS_ROWS"}},
        {"4",
         {"READS_ROWS", "ROW_SOURCE.EVENS", "ROWS_OF",    "ROW_SOURCE.EVENS",
          "ROWS_OF",    "ROW_SOURCE.EVENS", "READS_ROWS", "ROW_SOURCE.EVENS",
          "ROWS_OF",    "ROW_SOURCE.EVENS", "ROWS_OF",    "ROW_SOURCE.EVENS",
          "READS_ROWS", "ROW_SOURCE.EVENS", "ROWS_OF",    "ROW_SOURCE.EVENS",
          "ROWS_OF",    "ROW_SOURCE.EVENS", "READS_ROWS", "ROW_SOURCE.EVENS",
          "ROWS_OF",    "ROW_SOURCE.EVENS", "ROWS_OF",    "ROW_SOURCE.EVENS",
          "READS_ROWS"},
         {"ROWS_OF", "ROW_SOURCE.EVENS", "READS_ROWS"}},
        // A singleton select: the procedure runs past its row to its end, or
        // to a second row, where it stops without finishing.
        {"7", {"READS_ROWS", "ROWS_OF", "READS_ROWS"}, {"ROWS_OF", "READS_ROWS"}},
        {"10", {"READS_ROWS", "ROWS_OF", "READS_ROWS"}, {"READS_ROWS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        const auto debug = [&c](bool traceInto, QStringList* visits) {
            FbTest::TTempFolder folder;
            TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), Fixtures().Dialect());
            db.AfterStep = [visits](const TIBDebugger& debugger) {
                const QString name = debugger.CurrentRuntime->RoutineName;
                if (visits->isEmpty() || visits->back() != name)
                    *visits << name;
            };
            return db.Debug(QStringLiteral("READS_ROWS"), {{"MODE", c.Mode}}, traceInto,
                            TEvaluationMode::Prepared);
        };
        QStringList visits{QStringLiteral("READS_ROWS")};
        const TOutcome traced = debug(true, &visits);
        ASSERT_TRUE(traced.ParserErrors.isEmpty()) << traced.ParserErrors.join(u'\n').toStdString();
        EXPECT_EQ(visits, c.Visits);
        EXPECT_EQ(traced.Finished, c.Finished);
        QStringList none;
        const TOutcome run = debug(false, &none);
        EXPECT_EQ(run.Finished, QStringList{QStringLiteral("READS_ROWS")});
        EXPECT_EQ(run.Rows, traced.Rows);
        EXPECT_EQ(run.Tables, traced.Tables);
    }
}

// Where the server's own answer cannot serve, the two ways of debugging a
// call still give the same: a RETURNING_VALUES target that does not take
// its value (the server leaves such targets half assigned: truncated or
// wrapped around) keeps its value and the call fails with the server's
// error; a call whose callee has changed its inputs since the caller was
// compiled (the server refuses it by its message layout) fails with the
// same error of the call.
TEST(CallFidelity, StepOverAndTraceIntoAgree)
{
    const struct
    {
        TCase Call;
        QStringList Outputs;
        QString Exception;
    } cases[] = {
        {{"CALLS_ALIKE", {{"M", "2"}}},
         {"R=Integer:3", "S=Integer:4", "D1=String:1,5,xy", "D2=String:1,2,xy", "D3=String:1,2,abc",
          "T=String:kept", "D=Integer:-1", "B=Integer:-1", "CODE=Integer:-802"},
         QString()},
        {{"CALLS_ALIKE", {{"M", "3"}}},
         {"R=Integer:4", "S=Integer:5", "D1=String:1,5,xy", "D2=String:1,2,xy", "D3=String:1,2,abc",
          "T=String:kept", "D=Integer:-1", "B=Integer:-1", "CODE=Integer:-802"},
         QString()},
        {{"STALE_CALLER", {{"A", "1"}}}, {"R=Integer:-1", "CODE=Integer:0"}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call.Procedure);
        const QString name = QString::fromLatin1(c.Call.Procedure);
        std::vector<TOutcome> outcomes;
        for (const bool traceInto : {false, true}) {
            FbTest::TTempFolder folder;
            TDebugDatabase db(TAccess::Embedded, Fixtures().Copy(folder), 3);
            outcomes.push_back(db.Debug(name, c.Call.Arguments, traceInto));
        }
        for (const TOutcome& outcome : outcomes) {
            EXPECT_EQ(outcome.Outputs, c.Outputs) << outcome.Messages.join(u'\n').toStdString();
            EXPECT_EQ(outcome.Exception, c.Exception);
        }
        EXPECT_EQ(outcomes[0].Messages.filter(QStringLiteral("Exception")),
                  outcomes[1].Messages.filter(QStringLiteral("Exception")));
        EXPECT_EQ(TableDifferences(outcomes[0].Tables, outcomes[1].Tables), QStringList());
    }
}

// Triggers fired by a row operation on the server, and debugged with the
// start values that operation gives them.
void CompareTriggerRuns(const TMasterDatabase& master, TAccess access,
                        const TDebugDatabase::TTriggerRun& run)
{
    TOutcome native;
    {
        FbTest::TTempFolder folder;
        TDebugDatabase db(access, master.Copy(folder), master.Dialect());
        db.IsolateTrigger(run.Trigger);
        native = db.FireNatively(run);
        // A BEFORE trigger that lets the row through is compared by the row.
        if (db.IsBefore(run.Trigger) && native.Exception.isEmpty() &&
            run.Operation != TTriggerOperation::Delete) {
            ASSERT_FALSE(native.Outputs.isEmpty());
        }
    }
    ForEachWay([&](bool traceInto, TEvaluationMode mode) {
        FbTest::TTempFolder folder;
        TDebugDatabase db(access, master.Copy(folder), master.Dialect());
        db.IsolateTrigger(run.Trigger);
        const TOutcome debugged = db.DebugTrigger(run, traceInto, mode);
        EXPECT_EQ(debugged.Outputs, native.Outputs);
        EXPECT_EQ(debugged.Exception, native.Exception)
            << debugged.ExceptionMessage.toStdString() << " / "
            << native.ExceptionMessage.toStdString();
        EXPECT_EQ(TableDifferences(debugged.Tables, native.Tables), QStringList());
    });
}

using TTriggerRun = TDebugDatabase::TTriggerRun;

TEST(TriggerFidelity, EmployeeTriggers)
{
    const TArguments newEmployee = {{"FIRST_NAME", "'Ann'"},       {"LAST_NAME", "'Lee'"},
                                    {"HIRE_DATE", "'2024-01-02'"}, {"DEPT_NO", "'600'"},
                                    {"JOB_CODE", "'VP'"},          {"JOB_GRADE", "2"},
                                    {"JOB_COUNTRY", "'USA'"},      {"SALARY", "105900"}};
    TArguments givenNumber = newEmployee;
    givenNumber.push_back({"EMP_NO", "500"});
    const TTriggerRun runs[] = {
        {"SET_EMP_NO", TTriggerOperation::Insert, "EMP_NO", "NULL", newEmployee},
        {"SET_EMP_NO", TTriggerOperation::Insert, "EMP_NO", "500", givenNumber},
        {"SAVE_SALARY_CHANGE", TTriggerOperation::Update, "EMP_NO", "2", {{"SALARY", "110000"}}},
        {"SAVE_SALARY_CHANGE", TTriggerOperation::Update, "EMP_NO", "2", {{"PHONE_EXT", "'999'"}}},
        {"SET_CUST_NO",
         TTriggerOperation::Insert,
         "CUST_NO",
         "NULL",
         {{"CUSTOMER", "'New Co'"}, {"COUNTRY", "'USA'"}}},
        {"POST_NEW_ORDER",
         TTriggerOperation::Insert,
         "PO_NUMBER",
         "'V99N0001'",
         {{"PO_NUMBER", "'V99N0001'"},
          {"CUST_NO", "1001"},
          {"SALES_REP", "11"},
          {"ORDER_STATUS", "'new'"},
          {"ORDER_DATE", "'2024-01-05'"},
          {"PAID", "'n'"},
          {"QTY_ORDERED", "1"},
          {"TOTAL_VALUE", "10"},
          {"DISCOUNT", "0"},
          {"ITEM_TYPE", "'software'"}}},
    };
    for (const TTriggerRun& run : runs) {
        SCOPED_TRACE(run.Trigger.toStdString());
        CompareTriggerRuns(Employee(), TAccess::Embedded, run);
    }
}

TEST(TriggerFidelity, FixtureTriggers)
{
    const TTriggerRun runs[] = {
        {"ITEMS_AUDIT",
         TTriggerOperation::Insert,
         "ID",
         "20",
         {{"ID", "20"}, {"NAME", "'Pin'"}, {"PRICE", "0.01"}}},
        {"ITEMS_AUDIT", TTriggerOperation::Update, "ID", "1", {{"PRICE", "2.50"}}},
        {"ITEMS_AUDIT", TTriggerOperation::Delete, "ID", "2", {}},
        {"ITEMS_CHECK",
         TTriggerOperation::Insert,
         "ID",
         "21",
         {{"ID", "21"}, {"NAME", "'Gear'"}, {"QTY", "5"}}},
        {"ITEMS_CHECK", TTriggerOperation::Insert, "ID", "22", {{"ID", "22"}, {"QTY", "-1"}}},
        {"ITEMS_CHECK",
         TTriggerOperation::Update,
         "ID",
         "3",
         {{"NAME", "'new name'"}, {"PRICE", "NULL"}, {"QTY", "4"}}},
    };
    for (const TTriggerRun& run : runs) {
        SCOPED_TRACE((run.Trigger + u' ' + run.KeyValue).toStdString());
        CompareTriggerRuns(Fixtures(), TAccess::Embedded, run);
    }
}

// The demo database the program ships.
TEST(DemoFidelity, DebuggerGivesWhatTheServerGives)
{
    QFile file(QStringLiteral(TAMRIN_SOURCE_DIR "/samples/demo.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TMasterDatabase demo(QString::fromUtf8(file.readAll()), 3);
    for (const TCase& c :
         {TCase{"ORDER_LINES", {{"ORDER_ID", "1"}}},
          TCase{"CATEGORY_DEPTH", {{"CATEGORY_ID", "3"}}},
          TCase{"ADD_LINE", {{"ORDER_ID", "2"}, {"PRODUCT_ID", "3"}, {"QTY", "20"}}},
          TCase{"ADD_LINE", {{"ORDER_ID", "2"}, {"PRODUCT_ID", "3"}, {"QTY", "50"}}},
          TCase{"ADD_LINE", {{"ORDER_ID", "1"}, {"PRODUCT_ID", "1"}, {"QTY", "5"}}}}) {
        SCOPED_TRACE(c.Procedure);
        CompareRuns(demo, TAccess::Embedded, c);
    }
    CompareTriggerRuns(demo, TAccess::Embedded,
                       {"ORDER_LINE_STOCK",
                        TTriggerOperation::Insert,
                        "ORDER_ID",
                        "2",
                        {{"ORDER_ID", "2"}, {"PRODUCT_ID", "2"}, {"QTY", "100"}}});
}

// The same routines over TCP: the wire must not change a value.
TEST(FixtureFidelityTcp, DebuggerGivesWhatTheServerGives)
{
    for (const TCase& c : {TCase{"ALL_TYPES", {{"FROM_ID", "1"}}},
                           TCase{"HANDLERS", {{"MODE", "1"}}}, TCase{"CALLER", {{"K", "4"}}}}) {
        SCOPED_TRACE(c.Procedure);
        CompareRuns(Fixtures(), TAccess::Tcp, c);
    }
}

// A database whose default character set is WIN1252, debugged over the
// usual UTF8 connection: the variables' values are WIN1252 text, so
// OCTET_LENGTH, CHAR padding and comparisons follow WIN1252.
TEST(CharacterSetFidelity, DebuggerGivesWhatTheServerGives)
{
    const TMasterDatabase master(
        QStringLiteral(
            "SET TERM ^ ;\n"
            "CREATE TABLE WORDS (ID INTEGER NOT NULL PRIMARY KEY, W VARCHAR(10), C CHAR(8))^\n"
            "INSERT INTO WORDS VALUES (1, 'D\u00fcr\u00fcm', 'Caf\u00e9')^\n"
            "CREATE PROCEDURE WIDTHS (S VARCHAR(10))\n"
            "RETURNS (O1 INTEGER, O2 INTEGER, O3 INTEGER, O4 INTEGER, T VARCHAR(40),\n"
            "         B1 INTEGER, B2 INTEGER, U VARCHAR(10) CHARACTER SET UTF8, O5 INTEGER)\n"
            "AS\n"
            "DECLARE VARIABLE C CHAR(8);\n"
            "DECLARE VARIABLE W VARCHAR(10);\n"
            "BEGIN\n"
            "  SELECT W, C FROM WORDS WHERE ID = 1 INTO :W, :C;\n"
            "  O1 = OCTET_LENGTH(S);\n"
            "  O2 = OCTET_LENGTH(C);\n"
            "  O3 = OCTET_LENGTH(COALESCE(S, W) || C);\n"
            "  O4 = CHAR_LENGTH(C || S);\n"
            "  T = C || '|' || UPPER(S) || '|';\n"
            "  B1 = IIF(S = W, 1, 0);\n"
            "  B2 = IIF(C = 'Caf\u00e9', 1, 0);\n"
            "  U = S;\n"
            "  O5 = OCTET_LENGTH(U);\n"
            "  INSERT INTO WORDS VALUES (2, :S, :C);\n"
            "  SUSPEND;\n"
            "END^\n"
            "COMMIT^\n"),
        3, QStringLiteral("WIN1252"));
    for (const TCase& c :
         {TCase{"WIDTHS", {{"S", "'D\u00fcr\u00fcm'"}}, true},
          TCase{"WIDTHS", {{"S", "'abc'"}}, true}, TCase{"WIDTHS", {{"S", "NULL"}}, true}}) {
        SCOPED_TRACE(c.Procedure);
        CompareRuns(master, TAccess::Embedded, c);
    }
    CompareRuns(master, TAccess::Tcp, TCase{"WIDTHS", {{"S", "'D\u00fcr\u00fcm'"}}, true});
}

// A dialect 1 database: DATE carries a time of day and NUMERIC(15,2) is
// stored as a double.
const TMasterDatabase& DialectOne()
{
    static const TMasterDatabase master(FixtureScript("fidelity_dialect1.sql"), 1);
    return master;
}

TEST(DialectOneFidelity, DebuggerGivesWhatTheServerGives)
{
    for (const TCase& c :
         {TCase{"DATES1", {{"D", "'2024-01-31 10:30:00'"}}}, TCase{"DATES1", {{"D", "NULL"}}},
          TCase{"MONEY", {{"A", "12.345"}, {"N", "3"}}}}) {
        SCOPED_TRACE(c.Procedure);
        CompareRuns(DialectOne(), TAccess::Embedded, c);
    }
}

// --- what a handled error undoes ---------------------------------------------
//
// Measured on Firebird 3 with isql before it was emulated: a block with
// handlers, a call, and (inside a block with handlers) every nested block,
// FOR loop and statement of certain kinds run under savepoints of their own.
// An error undoes the work of every block and loop it leaves; the block
// whose handler catches it keeps its own work, unless the error came from a
// statement directly in it (also inside IF or WHILE) without a savepoint of
// its own: an assignment, a condition, a procedure call, a fetch. Each case
// is one routine made of an error of one kind, at one place, handled by one
// block; the rows it leaves in UNDO_LOG tell what was undone.

struct TUndoPart
{
    const char* Name;
    const char* Text;
};

// Errors by kind, raised by the kinds of statement that differ.
const TUndoPart UndoErrors[] = {
    {"EXC", "EXCEPTION E_UNDO;"},
    {"DIV", "X = 1 / 0;"},
    {"INS", "INSERT INTO UNDO_LOG VALUES (1000, 'duplicate');"},
    {"SGL", "SELECT ID FROM UNDO_LOG INTO :X;"},
    {"CALL", "EXECUTE PROCEDURE UNDO_FAILS;"},
    {"IFCOND", "IF (1 / 0 = 1) THEN X = 1;"},
    {"NOTNULL", "NN = NULL;"},
    {"EXECSTMT", "EXECUTE STATEMENT 'INSERT INTO UNDO_LOG VALUES (1000, ''x'')';"},
    {"FORBODY", "FOR SELECT ID FROM UNDO_SOURCE ORDER BY ID INTO :X DO BEGIN "
                "INSERT INTO UNDO_LOG VALUES (100 + :X, 'loop'); IF (X = 3) THEN X = X / 0; END"},
    {"FORES", "FOR EXECUTE STATEMENT 'SELECT ID FROM UNDO_SOURCE ORDER BY ID' INTO :X DO BEGIN "
              "INSERT INTO UNDO_LOG VALUES (100 + :X, 'loop'); IF (X = 3) THEN X = X / 0; END"},
    {"WHILEBODY", "WHILE (X < 3) DO BEGIN X = X + 1; "
                  "INSERT INTO UNDO_LOG VALUES (100 + :X, 'loop'); IF (X = 3) THEN X = X / 0; END"},
    {"FETCH", "FETCH C INTO :X;"},
    {"RERAISE", "BEGIN X = 1 / 0; WHEN ANY DO EXCEPTION; END"},
};

// Where the error is raised, with work done before it (row 3 and, nested
// twice, row 8); %1 is the error.
const TUndoPart UndoPlaces[] = {
    {"DIRECT", "INSERT INTO UNDO_LOG VALUES (3, 'before'); %1"},
    {"IF", "INSERT INTO UNDO_LOG VALUES (3, 'before'); IF (1 = 1) THEN %1"},
    {"WHILE", "INSERT INTO UNDO_LOG VALUES (3, 'before'); WHILE (X < 1) DO %1"},
    {"NESTED", "BEGIN INSERT INTO UNDO_LOG VALUES (3, 'before'); %1 END"},
    {"NESTHDL", "BEGIN INSERT INTO UNDO_LOG VALUES (3, 'before'); %1 "
                "WHEN SQLCODE -1 DO INSERT INTO UNDO_LOG VALUES (6, 'not caught'); END"},
    {"NESTCTCH", "BEGIN INSERT INTO UNDO_LOG VALUES (3, 'before'); %1 "
                 "WHEN ANY DO INSERT INTO UNDO_LOG VALUES (6, 'caught inside'); END"},
    {"NESTED2", "BEGIN INSERT INTO UNDO_LOG VALUES (3, 'before'); "
                "BEGIN INSERT INTO UNDO_LOG VALUES (8, 'before'); %1 END END"},
};

// Which block handles it: the block the place is in, an enclosing one (the
// place's block has no handler of its own), or the routine's own block; %1
// is the place.
const TUndoPart UndoHandlers[] = {
    {"SAME", "INSERT INTO UNDO_LOG VALUES (1, 'routine'); "
             "BEGIN INSERT INTO UNDO_LOG VALUES (2, 'block'); %1 "
             "INSERT INTO UNDO_LOG VALUES (9, 'after'); "
             "WHEN ANY DO INSERT INTO UNDO_LOG VALUES (4, 'handler'); END "
             "INSERT INTO UNDO_LOG VALUES (5, 'routine after');"},
    {"ENCL", "INSERT INTO UNDO_LOG VALUES (1, 'routine'); "
             "BEGIN INSERT INTO UNDO_LOG VALUES (2, 'outer block'); "
             "BEGIN INSERT INTO UNDO_LOG VALUES (7, 'block'); %1 "
             "INSERT INTO UNDO_LOG VALUES (9, 'after'); END "
             "WHEN ANY DO INSERT INTO UNDO_LOG VALUES (4, 'handler'); END "
             "INSERT INTO UNDO_LOG VALUES (5, 'routine after');"},
    {"ROUT", "INSERT INTO UNDO_LOG VALUES (1, 'routine'); %1 "
             "INSERT INTO UNDO_LOG VALUES (9, 'after'); "
             "WHEN ANY DO INSERT INTO UNDO_LOG VALUES (4, 'handler');"},
};

QString UndoRoutineName(const TUndoPart& error, const TUndoPart& place, const TUndoPart& handler)
{
    return QStringLiteral("U_%1_%2_%3")
        .arg(QString::fromLatin1(error.Name), QString::fromLatin1(place.Name),
             QString::fromLatin1(handler.Name));
}

void PrintTo(const TUndoPart& part, std::ostream* out)
{
    *out << part.Name;
}

// The routines of one kind of error, at every place, handled by every block.
QString UndoScript(const TUndoPart& error)
{
    QString script = QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE TABLE UNDO_LOG (ID INTEGER NOT NULL PRIMARY KEY, MSG VARCHAR(30))^\n"
        "CREATE TABLE UNDO_SOURCE (ID INTEGER)^\n"
        "CREATE EXCEPTION E_UNDO 'undo'^\n"
        "INSERT INTO UNDO_LOG VALUES (1000, 'there before')^\n"
        "INSERT INTO UNDO_SOURCE VALUES (1)^\n"
        "INSERT INTO UNDO_SOURCE VALUES (2)^\n"
        "INSERT INTO UNDO_SOURCE VALUES (3)^\n"
        "COMMIT^\n"
        "CREATE PROCEDURE UNDO_FAILS AS BEGIN INSERT INTO UNDO_LOG VALUES (50, 'callee'); "
        "EXCEPTION E_UNDO; END^\n");
    for (const TUndoPart& place : UndoPlaces)
        for (const TUndoPart& handler : UndoHandlers) {
            const QString body =
                QString::fromLatin1(handler.Text)
                    .arg(QString::fromLatin1(place.Text).arg(QString::fromLatin1(error.Text)));
            script += QStringLiteral("CREATE PROCEDURE %1 AS\n"
                                     "DECLARE X INTEGER = 0;\n"
                                     "DECLARE NN INTEGER NOT NULL = 1;\n"
                                     "DECLARE C CURSOR FOR (SELECT ID FROM UNDO_SOURCE);\n"
                                     "BEGIN\n%2\nEND^\n")
                          .arg(UndoRoutineName(error, place, handler), body);
        }
    return script + QStringLiteral("COMMIT^\n");
}

// Every place and handling block of one kind of error, in one database: the
// runs roll their work back and use no sequence.
void CompareUndoRuns(const TUndoPart& error, TAccess access)
{
    const TMasterDatabase master(UndoScript(error), 3);
    FbTest::TTempFolder folder;
    TDebugDatabase db(access, master.Copy(folder), 3);
    for (const TUndoPart& place : UndoPlaces)
        for (const TUndoPart& handler : UndoHandlers) {
            const QString name = UndoRoutineName(error, place, handler);
            SCOPED_TRACE(name.toStdString());
            CompareRunsIn(db, name, {});
        }
}

class UndoFidelity : public ::testing::TestWithParam<TUndoPart>
{};

TEST_P(UndoFidelity, DebuggerUndoesWhatTheServerUndoes)
{
    CompareUndoRuns(GetParam(), TAccess::Embedded);
}

INSTANTIATE_TEST_SUITE_P(ErrorKinds, UndoFidelity, ::testing::ValuesIn(UndoErrors),
                         [](const ::testing::TestParamInfo<TUndoPart>& info) {
                             return std::string(info.param.Name);
                         });

// Over TCP the savepoints travel as statements like any other.
TEST(UndoFidelityTcp, DebuggerUndoesWhatTheServerUndoes)
{
    for (const TUndoPart& error : {UndoErrors[0], UndoErrors[1]}) {
        SCOPED_TRACE(error.Name);
        CompareUndoRuns(error, TAccess::Tcp);
    }
}

} // namespace
