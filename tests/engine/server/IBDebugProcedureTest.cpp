// Routines of a real database debugged through the InterBase routine
// classes: evaluation on the server, usage hints, server errors with their
// codes and user exception names, and the work a failed block leaves.

#include "IBDebugTestSupport.h"

#include "../../db/firebird/TcpRelay.h"
#include "engine/EvaluationCache.h"
#include "engine/interbase/IBDebugProcedure.h"
#include "engine/DebugValues.h"

#include <gtest/gtest.h>

using namespace DebugTest;

namespace {

// Debugs the stored procedures and trigger of a real database through the InterBase routine and
// debugger classes, and checks each result against what the server itself returns. Each
// parameterised test gets a new scratch database, filled by the script below over a connection of
// its own. It then opens a TDebugDatabase on the same path, with a transaction that never commits,
// and TearDown rolls that transaction back. The tests work in one of two ways: they drive a
// prepared TDebugProcedureIB directly through Open, or they walk a TIBDebugger through
// SetDebugged..., PrepareInternals, StartExecute, its steps and ResetExecute. In the script, PONG
// is created as a stub and then altered once PING exists, so the two procedures can call each
// other. A second suite cuts a TCP relay in the middle of a run.
const char* const Script = R"(SET TERM ^ ;
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))
^
CREATE EXCEPTION E_FAIL 'It failed'
^
CREATE EXCEPTION E_BROKEN 'Broken @1'
^
CREATE TRIGGER T_NAME FOR T BEFORE INSERT AS
BEGIN
  NEW.NAME = UPPER(:NEW.NAME);
END
^
CREATE PROCEDURE RAISER (X INTEGER) AS
BEGIN
  IF (X > 0) THEN
    EXCEPTION E_FAIL;
END
^
CREATE PROCEDURE CATCHER (X INTEGER) RETURNS (CAUGHT VARCHAR(20), CODE INTEGER) AS
BEGIN
  CAUGHT = 'nothing';
  EXECUTE PROCEDURE RAISER :X;
  WHEN EXCEPTION E_FAIL DO
  BEGIN
    CAUGHT = 'E_FAIL';
    CODE = SQLCODE;
  END
END
^
CREATE PROCEDURE HINTS (UNUSED_IN INTEGER, USED_IN INTEGER) RETURNS (UNUSED_OUT INTEGER, R INTEGER) AS
DECLARE VARIABLE NEVER INTEGER;
DECLARE VARIABLE WRITTEN INTEGER;
DECLARE VARIABLE UNSET INTEGER;
BEGIN
  WRITTEN = 1;
  R = USED_IN + UNSET;
END
^
CREATE PROCEDURE LOOPING (N INTEGER) RETURNS (I INTEGER) AS
BEGIN
  I = 0;
  WHILE (I < N) DO
    I = I + 1;
END
^
CREATE PROCEDURE COUNTDOWN (N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  IF (N <= 0) THEN
    R = 0;
  ELSE
  BEGIN
    EXECUTE PROCEDURE COUNTDOWN (N - 1) RETURNING_VALUES :R;
    R = R + 1;
  END
END
^
CREATE PROCEDURE PONG (N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = 0;
END
^
CREATE PROCEDURE PING (N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = 0;
  IF (N > 0) THEN
  BEGIN
    EXECUTE PROCEDURE PONG (N - 1) RETURNING_VALUES :R;
    R = R + 1;
  END
END
^
ALTER PROCEDURE PONG (N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = 0;
  IF (N < 0) THEN
    EXCEPTION E_BROKEN USING (N);
  EXECUTE PROCEDURE PING (N) RETURNING_VALUES :R;
END
^
CREATE PROCEDURE INITIALISED RETURNS (I INTEGER) AS
BEGIN
  I = 5;
  IF (I = 2) THEN
    EXCEPTION E_BROKEN USING (I);
  I = 2;
END
^
CREATE PROCEDURE UNDO (X INTEGER) RETURNS (STATE VARCHAR(20)) AS
DECLARE Y INTEGER;
BEGIN
  INSERT INTO T VALUES (1, 'kept');
  BEGIN
    INSERT INTO T VALUES (2, 'block');
    IF (X = 0) THEN
      Y = 1 / X;
    INSERT INTO T VALUES (:X, 'maybe');
  WHEN ANY DO
    STATE = 'handled';
  END
  INSERT INTO T VALUES (3, 'after');
END
^
COMMIT
^
)";

// Fixture parameterised by access mode; each test starts from a fresh database, so rows inserted
// by one test never reach another.
class IBDebugProcedure : public ::testing::TestWithParam<TAccess>
{
protected:
    // The script's connection lives only inside the inner block, so its unique_ptr is released
    // before TDebugDatabase connects to the same path. Auto-commit is off so that everything the
    // debugged routines write stays in this one transaction.
    void SetUp() override
    {
        Scratch = std::make_unique<FbTest::TScratchDatabase>(GetParam());
        {
            std::unique_ptr<TDBW_Connection> connection =
                SchemaTest::Connect(GetParam(), Scratch->Path());
            SchemaTest::RunScript(*connection, QString::fromLatin1(Script));
        }
        Db = std::make_unique<TDebugDatabase>(GetParam(), Scratch->Path());
        Transaction = Db->Db.Connection->CreateTransaction();
        Transaction->SetAutoCommit(false);
        Transaction->StartTransaction();
    }
    // The transaction is rolled back and dropped before the database that created it; the reverse
    // order would leave the transaction referring to a connection that is already gone.
    void TearDown() override
    {
        Transaction->RollbackQuietly();
        Transaction.reset();
        Db.reset();
    }

    // A prepared procedure object on the debug transaction.
    std::unique_ptr<TDebugProcedureIB> Open(const char* name)
    {
        // Builds a root routine but does not parse it; tests that need the execution tree call
        // GenerateExecutionTree themselves. An unknown name throws rather than returning null, so
        // a typo fails the test at once. The variables are loaded from the same source that was
        // set on the routine, and the transaction is attached last.
        auto routine = TInterpretedDebugStatement::CreateRoot<TDebugProcedureIB>();
        IDebugRoutineSource* source =
            Db->Catalog.FindRoutine(QString::fromLatin1(name), DebugObjectKind::StoredProcedure);
        if (!source)
            throw std::runtime_error(std::string("no procedure ") + name);
        routine->SetSourceObject(source);
        routine->RoutineName = source->Name();
        routine->LoadRoutineVariables(source);
        routine->Transaction = Transaction.get();
        return routine;
    }

    // Owns the scratch database file; declared first, so it is destroyed last, after the
    // connection and transaction that use it.
    std::unique_ptr<FbTest::TScratchDatabase> Scratch;
    std::unique_ptr<TDebugDatabase> Db;
    std::unique_ptr<TDBW_Transaction> Transaction;
};

// Each case evaluates text on the server and compares ValueText, formatted as "Type:text" or
// "<null>". X is 5, so ":X > 4" gives 1 and ":X > 5" gives 0. A comparison with NULL gives 0
// rather than null.
TEST_P(IBDebugProcedure, EvaluatesOnTheServer)
{
    std::unique_ptr<TDebugProcedureIB> routine = Open("CATCHER");
    routine->FindVariable(QStringLiteral("X"))->Value = Variant(5);
    const struct
    {
        const char* Text;
        std::uint8_t DataType;
        const char* Expected; // ValueText of the result
    } cases[] = {
        {"?", 0, "Integer:0"},
        {"?(:X > 4 )", 0, "Integer:1"},
        {"?(:X > 5 )", 0, "Integer:0"},
        {"?(NULL = 1 )", 0, "Integer:0"},
        {"'NOW'", 0, "String:NOW"},
        {":X * 2", DataTypes::Integer, "Integer:10"},
        {"1.10 * 3", DataTypes::Numeric, "Decimal:3.30"},
        {"cast('ab' as char(10))", DataTypes::Char, "String:ab        "},
        // The server keeps a CHAR's blanks when it goes to a VARCHAR too.
        {"cast('ab' as char(10))", DataTypes::VarChar, "String:ab        "},
        {"'a' || 'b'", DataTypes::VarChar, "String:ab"},
        {"NULL", 0, "<null>"},
        {"cast(null as integer)", DataTypes::Integer, "<null>"},
    };
    for (const auto& c : cases) {
        Variant value;
        // Starts at -1, so the status check proves that EvaluateExpression wrote a 0.
        int status = -1;
        routine->EvaluateExpression(QString::fromLatin1(c.Text), value, c.DataType, status);
        EXPECT_EQ(ValueText(value), QString::fromLatin1(c.Expected)) << c.Text;
        EXPECT_EQ(status, 0) << c.Text;
    }
    // NOW depends on the clock, so only the type of its result is checked.
    Variant now;
    int status = 0;
    routine->EvaluateExpression(QStringLiteral("NOW"), now, 0, status);
    EXPECT_EQ(now.GetType(), Variant::Type::Timestamp);
}

// With no transaction, any query the routine sends fails with EAssertionFailed. SQLCODE and
// GDSCODE must therefore be answered from the routine's own special variables, matched without
// regard to case.
TEST_P(IBDebugProcedure, SpecialVariablesNeverAskTheServer)
{
    std::unique_ptr<TDebugProcedureIB> routine = Open("CATCHER");
    // Without a transaction any query would fail.
    routine->Transaction = nullptr;
    routine->SetSpecialVariable(QStringLiteral("SQLCODE"), -803);
    Variant value;
    int status = 0;
    routine->EvaluateExpression(QStringLiteral("sqlcode"), value, 0, status);
    EXPECT_EQ(ValueText(value), QStringLiteral("Integer:-803"));
    routine->EvaluateExpression(QStringLiteral("GDSCODE"), value, 0, status);
    // GDSCODE was never set, so it reads 0.
    EXPECT_EQ(ValueText(value), QStringLiteral("Integer:0"));
    // What the client cannot compute itself does ask the server.
    EXPECT_THROW(routine->EvaluateExpression(QStringLiteral("'a' || 'b'"), value, 0, status),
                 EAssertionFailed);
}

// The server's division error passes through HandleException. The codes the server reported then
// appear both as strings on the pending exception and as the numeric SQLCODE and GDSCODE special
// variables.
TEST_P(IBDebugProcedure, ServerErrorsCarryTheirCodes)
{
    std::unique_ptr<TDebugProcedureIB> routine = Open("CATCHER");
    Variant value;
    int status = 0;
    try {
        routine->EvaluateExpression(QStringLiteral("1 / 0"), value, 0, status);
        FAIL() << "division by zero evaluated";
    } catch (const std::exception& error) {
        routine->HandleException(error, nullptr);
    }
    EXPECT_EQ(routine->PendingException().SQLCODE, QStringLiteral("-802"));
    EXPECT_EQ(routine->PendingException().GDSCODE, QStringLiteral("335544321"));
    EXPECT_EQ(routine->GetSpecialVariable(QStringLiteral("SQLCODE")), -802);
    EXPECT_EQ(routine->GetSpecialVariable(QStringLiteral("GDSCODE")), 335544321);
}

// With X = 1, RAISER raises E_FAIL, and CATCHER's WHEN EXCEPTION E_FAIL handler catches it by
// name. SQLCODE inside that handler is -836. Run and trace-into must both give these outputs, with
// no exception left over.
TEST_P(IBDebugProcedure, UserExceptionIsCaughtByName)
{
    for (const bool traceInto : {false, true}) {
        SCOPED_TRACE(traceInto ? "trace into" : "run");
        const TOutcome outcome = Db->Debug(QStringLiteral("CATCHER"), {{"X", "1"}}, traceInto);
        EXPECT_EQ(outcome.Outputs, QStringList({"CAUGHT=String:E_FAIL", "CODE=Integer:-836"}));
        EXPECT_TRUE(outcome.Exception.isEmpty()) << outcome.Exception.toStdString();
    }
    // With X = 0 nothing is raised; CODE is assigned only in the handler, so it stays null.
    const TOutcome quiet = Db->Debug(QStringLiteral("CATCHER"), {{"X", "0"}}, false);
    EXPECT_EQ(quiet.Outputs, QStringList({"CAUGHT=String:nothing", "CODE=<null>"}));
}

TEST_P(IBDebugProcedure, UsageHintsAfterParsing)
{
    std::unique_ptr<TDebugProcedureIB> routine = Open("HINTS");
    routine->GenerateExecutionTree();
    ASSERT_TRUE(routine->TreeGenerated);
    QStringList messages;
    const TStringList& list = routine->GetMessages();
    for (int i = 0; i < list.Count(); ++i) {
        const auto* position = static_cast<const SourcePosition*>(list.Objects(i));
        // Parameters are declared in the header, which the parser never sees.
        messages << (position ? QStringLiteral("%1@%2: ")
                                    .arg(static_cast<int>(position->MessageLevel))
                                    .arg(position->Line)
                              : QStringLiteral("header: ")) +
                        list.Strings(i);
    }
    EXPECT_EQ(messages,
              QStringList({"header: Input parameter \"UNUSED_IN\" is declared but never used.",
                           "header: Output parameter \"UNUSED_OUT\" is declared but never used.",
                           "0@0: Variable \"NEVER\" is declared but never used.",
                           "0@1: Value assigned to \"WRITTEN\" never used.",
                           "1@2: Variable \"UNSET\" used but never initialized."}))
        << messages.join(u'\n').toStdString();
}

// A block whose handler catches an error raised by an assignment loses its
// work; one that catches a failed INSERT keeps it (the INSERT undoes its
// own work only), as on the server. The debug transaction must show the
// server's rows afterwards (names upper-cased by the table's trigger).
TEST_P(IBDebugProcedure, HandledErrorUndoesWhatTheServerUndoes)
{
    // Expected rows are formatted "table: column|column". Each name is upper-cased by T_NAME, so
    // 'kept' is stored as KEPT.
    const QString kept = QStringLiteral("T: Integer:1|String:KEPT");
    const QString block = QStringLiteral("T: Integer:2|String:BLOCK");
    const QString after = QStringLiteral("T: Integer:3|String:AFTER");
    const struct
    {
        const char* X;
        QStringList Outputs;
        QStringList Tables;
    } cases[] = {
        {"0", {"STATE=String:handled"}, {kept, after}},
        {"1", {"STATE=String:handled"}, {kept, block, after}},
        {"4", {"STATE=<null>"}, {kept, block, after, QStringLiteral("T: Integer:4|String:MAYBE")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.X);
        const TArguments arguments = {{"X", QString::fromLatin1(c.X)}};
        // The debugger's rows and outputs must match those of a native run with the same
        // arguments.
        const TOutcome debugged = Db->Debug(QStringLiteral("UNDO"), arguments, false);
        EXPECT_EQ(debugged.Outputs, c.Outputs);
        EXPECT_EQ(debugged.Tables, c.Tables);
        EXPECT_EQ(Db->RunNatively(QStringLiteral("UNDO"), arguments).Tables, c.Tables);
    }
}

// In a trigger, :NEW.NAME and NEW.NAME are the same context variable.
TEST_P(IBDebugProcedure, TriggerContextVariablesWithAndWithoutColon)
{
    // Debugs trigger T_NAME rather than a procedure; OuterProcedure must come back as a
    // TDebugTriggerIB.
    TIBDebugger debugger;
    debugger.Transaction = Transaction.get();
    debugger.Catalog = &Db->Catalog;
    debugger.SetDebuggedTrigger(Db->Catalog.FindTrigger(QStringLiteral("T_NAME")));
    debugger.PrepareInternals();
    TDebugProcedure* trigger = debugger.OuterProcedure;
    ASSERT_NE(dynamic_cast<TDebugTriggerIB*>(trigger), nullptr);
    TDebugVariable* plain = trigger->FindVariable(QStringLiteral("NEW.NAME"));
    ASSERT_NE(plain, nullptr);
    // A leading colon and any mix of case find the same variable. A bare colon names nothing and
    // gives null.
    EXPECT_EQ(trigger->FindVariable(QStringLiteral(":NEW.NAME")), plain);
    EXPECT_EQ(trigger->FindVariable(QStringLiteral(":new.name")), plain);
    EXPECT_EQ(trigger->FindVariable(QStringLiteral(":")), nullptr);
    EXPECT_FALSE(
        dynamic_cast<IInterpretedDebugRoutine*>(trigger)->HasMessages({TMessageLevel::Error}));

    // The initial value "abc" goes in as an INSERT's NEW.NAME. After a full run, the trigger's
    // UPPER must have left "ABC" in the outermost runtime.
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("NEW.NAME"))->Value = Variant("abc");
    dynamic_cast<TDebugTrigger*>(trigger)->SetOperation(TTriggerOperation::Insert);
    debugger.StartExecute();
    debugger.Run(RunTarget::Run);
    EXPECT_FALSE(debugger.EndedWithException());
    EXPECT_EQ(debugger.OutermostRuntime->FindVariable(QStringLiteral("NEW.NAME"))->Value,
              Variant("ABC"));
}

// A source the parser cannot read completely is never run: the debugger
// says why, and the messages name the line.
TEST_P(IBDebugProcedure, ParserErrorsPreventTheStart)
{
    // The test expects INITIALISED to leave error-level parser messages. StartExecute must then
    // refuse with EDebuggerError, and Running must stay false.
    TIBDebugger debugger;
    debugger.Transaction = Transaction.get();
    debugger.Catalog = &Db->Catalog;
    debugger.SetDebuggedRoutine(
        Db->Catalog.FindRoutine(QStringLiteral("INITIALISED"), DebugObjectKind::StoredProcedure));
    debugger.PrepareInternals();
    auto* routine = dynamic_cast<IInterpretedDebugRoutine*>(debugger.OuterProcedure);
    ASSERT_NE(routine, nullptr);
    EXPECT_TRUE(routine->HasMessages({TMessageLevel::Error}));
    try {
        debugger.StartExecute();
        FAIL() << "a routine with parser errors started";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Parser found errors, this routine cannot be debugged."));
    }
    EXPECT_FALSE(debugger.Running);
}

// A recursive call is interpreted even when it is stepped over, for the
// server's count of nested executions; stepped over, it is not seen: the
// debugger stays in the routine, and the calls report no end, no message and
// no arrival at a breakpoint, as a call run by the server would not.
TEST_P(IBDebugProcedure, RecursiveCallSteppedOverIsNotSeen)
{
    // COUNTDOWN(3) calls itself with 2, 1 and 0. Traced into, that gives four frames and four
    // finishes; R counts up 0, 1, 2, 3 on the way back. Stepped over, the call stack never exceeds
    // one frame, and only the outermost routine finishes or sends messages.
    for (const bool traceInto : {false, true}) {
        SCOPED_TRACE(traceInto ? "trace into" : "step over");
        TIBDebugger debugger;
        debugger.Transaction = Transaction.get();
        debugger.Catalog = &Db->Catalog;
        debugger.SetDebuggedRoutine(
            Db->Catalog.FindRoutine(QStringLiteral("COUNTDOWN"), DebugObjectKind::StoredProcedure));
        int finished = 0;
        QStringList senders;
        debugger.OnRoutineFinished = [&finished](TDebugProcedure*, TDebugProcedure*) {
            ++finished;
        };
        debugger.OnMessage = [&senders, &debugger](TDebugProcedure* sender, TDebugStatement*,
                                                   const QString&, const QString&) {
            senders << (sender == debugger.OutermostRuntime ? QStringLiteral("outermost")
                                                            : QStringLiteral("called"));
        };
        debugger.PrepareInternals();
        TBreakPointInfo* breakpoint =
            debugger.ToggleBreakpoint(debugger.OuterProcedure, 2); // R = 0;
        ASSERT_NE(breakpoint, nullptr);
        // Not due before the fifth arrival, so that the arrivals add up.
        breakpoint->PassCount = 5;
        Variant three(std::int64_t{3});
        AssignVariable(debugger.OuterProcedure, QStringLiteral("N"), three,
                       debugger.InitialValues()->FindOwnVariable(QStringLiteral("N")), true);
        debugger.StartExecute();
        int deepest = 0;
        // The 1000-step bound turns a debugger that never finishes into a failed assertion instead
        // of a hang.
        for (int steps = 0; !debugger.IsFinished() && steps < 1000; ++steps) {
            if (traceInto)
                debugger.TraceInto();
            else
                debugger.StepOver();
            deepest = std::max(deepest, debugger.CallStack().Count());
        }
        ASSERT_TRUE(debugger.IsFinished());
        EXPECT_EQ(debugger.OutermostRuntime->FindVariable(QStringLiteral("R"))->Value,
                  Variant(std::int64_t{3}));
        EXPECT_EQ(deepest, traceInto ? 4 : 1);
        EXPECT_EQ(finished, traceInto ? 4 : 1);
        EXPECT_EQ(senders.contains(QStringLiteral("called")), traceInto);
        EXPECT_EQ(breakpoint->Hits, traceInto ? 1 : 0);
        // Ends the run before this iteration's debugger goes out of scope.
        debugger.ResetExecute();
    }
}

// A recursion through a procedure the debugger cannot interpret runs that
// procedure on the server when it is stepped over, as before.
TEST_P(IBDebugProcedure, UninterpretableRecursionRunsOnTheServer)
{
    // PING(3) calls PONG(2), then PING(2), and so on down to PING(0), which returns 0. Each PING
    // adds 1 to what PONG hands back, so the debugged and native runs must both give R = 3.
    const TArguments arguments = {{"N", "3"}};
    const TOutcome debugged = Db->Debug(QStringLiteral("PING"), arguments, false);
    EXPECT_EQ(debugged.Exception, QString()) << debugged.ExceptionMessage.toStdString();
    EXPECT_EQ(debugged.Outputs, QStringList{"R=Integer:3"});
    EXPECT_EQ(Db->RunNatively(QStringLiteral("PING"), arguments).Outputs, debugged.Outputs);
}

// Runs every fixture test once embedded and once over TCP, with test names taken from AccessName.
INSTANTIATE_TEST_SUITE_P(Access, IBDebugProcedure,
                         ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const ::testing::TestParamInfo<TAccess>& info) {
                             return std::string(FbTest::AccessName(info.param));
                         });

} // namespace

namespace {

// The network goes away in the middle of a debugging: the step that meets it
// fails with a clear error instead of handing it to the routine's handlers,
// and the debugger can be reset. (Evaluated in the client, the loop needs no
// server at all; the modes that send it are the ones to check.)
class IBDebugProcedureConnection : public ::testing::TestWithParam<TEvaluationMode>
{};

TEST_P(IBDebugProcedureConnection, LostConnectionLeavesTheDebuggerResettable)
{
    // The script runs directly over TCP, while the debug database connects through the relay.
    // Cutting the relay therefore breaks only the debugger's link.
    FbTest::TScratchDatabase scratch(TAccess::Tcp);
    SchemaTest::RunScript(*SchemaTest::Connect(TAccess::Tcp, scratch.Path()),
                          QString::fromLatin1(Script));
    TTcpRelay relay(FbTest::Port());
    TDebugDatabase db(TAccess::Tcp, scratch.Path(), 3, relay.Port());
    std::unique_ptr<TDBW_Transaction> transaction = db.Db.Connection->CreateTransaction();
    TIBDebugger debugger;
    debugger.Evaluation().Mode = GetParam();
    debugger.Transaction = transaction.get();
    debugger.Catalog = &db.Catalog;
    debugger.SetDebuggedRoutine(
        db.Catalog.FindRoutine(QStringLiteral("LOOPING"), DebugObjectKind::StoredProcedure));
    debugger.PrepareInternals();
    // With N = 100, four steps leave LOOPING far from finished, so the cut falls mid-run.
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("N"))->Value = Variant(100);
    debugger.StartExecute();
    for (int i = 0; i < 4; ++i)
        debugger.StepOver();
    ASSERT_FALSE(debugger.IsFinished());

    relay.Cut();
    // Within ten steps, one of them must throw EDebuggerConnectionLost. Finishing the run without
    // it means the loop never needed the server.
    try {
        for (int i = 0; i < 10 && !debugger.IsFinished(); ++i)
            debugger.StepOver();
        FAIL() << "the steps went on without a connection";
    } catch (const EDebuggerConnectionLost& error) {
        EXPECT_TRUE(
            error.Message().startsWith(QStringLiteral("The connection to the database was lost")))
            << error.Message().toStdString();
    }
    // The lost connection must not become a pending exception that the routine's handlers could
    // catch. Resetting afterwards must clear Running and empty the call stack.
    EXPECT_FALSE(debugger.OutermostRuntime->HasPendingException());
    debugger.ResetExecute();
    EXPECT_FALSE(debugger.Running);
    EXPECT_EQ(debugger.CallStack().Count(), 0);
    transaction->RollbackQuietly();
}

// Covers only the two evaluation modes that send expressions to the server.
INSTANTIATE_TEST_SUITE_P(Modes, IBDebugProcedureConnection,
                         ::testing::Values(TEvaluationMode::Literal, TEvaluationMode::Prepared),
                         [](const ::testing::TestParamInfo<TEvaluationMode>& info) {
                             return EvaluationModeName(info.param).toStdString();
                         });

} // namespace
