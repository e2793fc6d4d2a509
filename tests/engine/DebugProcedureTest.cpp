// The routine object on its own: literal evaluation, the pending exception's
// messages, parameter variables, runtime copies and breakpoints.

#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

// A minimal interpreted routine for these tests. Its exception model is a public field so one
// routine type can play each model, and Messages collects whatever OnMessage reports once
// MakeRoutine has hooked it up.
class TPlainRoutine : public TInterpretedDebugProcedure
{
public:
    TPlainRoutine() : TInterpretedDebugProcedure(QStringLiteral("R"), QString(), nullptr) {}
    // Returned by GetExceptionModel. The exception test sets 1, 2 or 3 and expects the undo
    // warning only under 1 and 3.
    int Model = 1;
    QStringList Messages;
    int GetExceptionModel() const override { return Model; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override
    {
        TInterpretedDebugStatement::Create<TDebugBeginEndBlock>(
            this, QStringLiteral("b"), QString(), AddPosition({3, 0, 0, TMessageLevel::Hint}));
        TreeGenerated = true;
    }

protected:
    // Returns a fresh root of the same type, with none of this object's fields carried over.
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TPlainRoutine>();
    }
    // The base class fills all three outputs first. Only an ETestServerError then overrides
    // sqlcode and gdscode with the codes it carries, which is where the "-803/335544665" in the
    // expected messages comes from. Any other exception keeps what the base read.
    void ReadErrorInfo(const std::exception& error, QString& sqlcode, QString& gdscode,
                       QString& message) const override
    {
        TInterpretedDebugProcedure::ReadErrorInfo(error, sqlcode, gdscode, message);
        if (const auto* server = dynamic_cast<const ETestServerError*>(&error)) {
            sqlcode = server->SQLCODE;
            gdscode = server->GDSCODE;
        }
    }
};

// The handler appends "category: text" to Messages. It captures the raw pointer rather than the
// unique_ptr, so it does not own the routine. The handler is stored in the routine itself, so it
// lives exactly as long as the routine does.
std::unique_ptr<TPlainRoutine> MakeRoutine()
{
    auto routine = TDebugProcedure::CreateRoot<TPlainRoutine>();
    TPlainRoutine* raw = routine.get();
    routine->OnMessage = [raw](TDebugProcedure*, TDebugStatement*, const QString& category,
                               const QString& text) { raw->Messages << category + ": " + text; };
    return routine;
}

// A routine source named P with no schema. Kind and Params are public so one object can stand for
// a procedure, a function or a trigger in turn. CallsItself answers true, and the runtime-copy
// test expects IsRecursive on the copy.
class TSource : public IDebugRoutineSource
{
public:
    int Kind = DebugObjectKind::StoredProcedure;
    std::vector<TDebugParameterInfo> Params;
    int ObjectKind() const override { return Kind; }
    QString Name() const override { return QStringLiteral("P"); }
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return Params; }
    bool CallsItself() const override { return true; }
    // The trailing blanks and newline are deliberate: the runtime-copy test expects GetDebugSource
    // to return this text unchanged.
    QString DebugSource() const override { return QStringLiteral("BEGIN END  \n"); }
};

// One literal case: the text to evaluate, the data type passed to EvaluateExpression, and the
// value the client is expected to produce.
struct TLiteralCase
{
    QString Text;
    std::uint8_t DataType;
    Variant Expected; // Unassigned: left for the server
};

class LiteralEvaluationTest : public ::testing::TestWithParam<TLiteralCase>
{};

} // namespace

// Every case expects status 0, including those left for the server. Only the value tells them
// apart: "'now'" comes back as the string "now", while "'abc'" and "'TODAY'" come back as an
// unassigned Variant.
TEST_P(LiteralEvaluationTest, AnswersLiteralsOnly)
{
    auto routine = MakeRoutine();
    Variant value;
    int status = -1;
    routine->EvaluateExpression(GetParam().Text, value, GetParam().DataType, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, GetParam().Expected);
}

// Decimals keep their digits and scale: "12.5" becomes 125 at scale 1, and "-7.50" with type 22
// becomes -750 at scale 2, keeping the trailing zero. "12" with type 41 and any text with an
// operator are left unanswered. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it
// checks the int64 path.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralEvaluationTest,
    ::testing::Values(
        TLiteralCase{" null ", 0, Variant::Null()}, TLiteralCase{"'now'", 0, Variant("now")},
        TLiteralCase{"'NULL'", 0, Variant("NULL")}, TLiteralCase{"''", 0, Variant(QString())},
        TLiteralCase{"'it''s here'", 0, Variant("it's here")}, TLiteralCase{"'abc'", 0, Variant()},
        TLiteralCase{"'TODAY'", 0, Variant()}, TLiteralCase{"12.5", 0, Variant(TDecimal{125, 1})},
        TLiteralCase{"-7.50", 22, Variant(TDecimal{-750, 2})}, TLiteralCase{"12", 41, Variant()},
        // Integers and decimals stay exact; only an exponent makes a double.
        TLiteralCase{"9007199254740993", 0, Variant(std::int64_t{9007199254740993})},
        TLiteralCase{"1e3", 0, Variant(1000.0)}, TLiteralCase{".5", 0, Variant(TDecimal{5, 1})},
        TLiteralCase{"A + 1", 0, Variant()}, TLiteralCase{"'a' || 'b'", 0, Variant()}));

// One routine per case. The error's message "  duplicate \n" arrives trimmed in every expected
// line. With both codes set, the line reads "-803/335544665: duplicate". In the model 3 case,
// where GDSCODE is empty, there is no code prefix. Whatever the model, the SQLCODE lands in the
// sqlcode special variable as the number -803, and ClearException is what drops the pending state.
TEST(DebugProcedureTest, ExceptionMessagesFollowTheModelAndTheCodes)
{
    struct TCase
    {
        int Model;
        QString SQLCODE;
        QString GDSCODE;
        QStringList Messages;
    };
    const QString warning = QStringLiteral(
        "Warning: An exception has occurred - during actual execution all data changes in the "
        "current BEGIN..END block are undone.");
    const TCase cases[] = {
        {1, "-803", "335544665", {warning, "Exception: -803/335544665: duplicate"}},
        {3, "-803", "", {warning, "Exception: duplicate"}},
        {2, "-803", "335544665", {"Exception: -803/335544665: duplicate"}},
    };
    for (const TCase& c : cases) {
        auto routine = MakeRoutine();
        routine->Model = c.Model;
        routine->HandleException(
            ETestServerError(QStringLiteral("  duplicate \n"), c.SQLCODE, c.GDSCODE), nullptr);
        EXPECT_EQ(routine->Messages, c.Messages);
        EXPECT_TRUE(routine->HasPendingException());
        EXPECT_EQ(routine->GetSpecialVariable(QStringLiteral("sqlcode")), -803);
        routine->ClearException();
        EXPECT_FALSE(routine->HasPendingException());
    }
}

// An error that is no user exception has no name: its class name is the one
// a user would write, never the compiler's mangled name, and its message
// makes it pending even when the error carried none.
TEST(DebugProcedureTest, ServerErrorsAreNoNamedExceptions)
{
    // Message is the text the error is raised with; Pending is the message expected on the pending
    // exception. An empty message is replaced by the class name followed by "raised without a
    // message."
    struct TCase
    {
        QString Message;
        QString Pending;
    };
    const TCase cases[] = {
        {QStringLiteral("duplicate"), QStringLiteral("duplicate")},
        {QString(), QStringLiteral("ETestServerError raised without a message.")},
    };
    for (const TCase& c : cases) {
        auto routine = MakeRoutine();
        routine->HandleException(
            ETestServerError(c.Message, QStringLiteral("-803"), QStringLiteral("335544665")),
            nullptr);
        const TExceptionInfo& pending = routine->PendingException();
        EXPECT_TRUE(routine->HasPendingException());
        EXPECT_EQ(pending.ExceptionName, QString());
        EXPECT_EQ(pending.ClassName, QStringLiteral("ETestServerError"));
        EXPECT_EQ(pending.Message, c.Pending);
    }
}

// Four parameters go in but only three variables come out: "a" differs from "A" only in case and
// is dropped, while the first one, the input A, keeps index 0. B keeps its size 10 and C its scale
// 2, so each parameter's size and scale carry over into its variable.
TEST(DebugProcedureTest, ParametersBecomeVariablesOnce)
{
    TSource source;
    source.Params = {{"A", TDebugParameterDirection::Input, 22, 0, 0, "INTEGER"},
                     {"B", TDebugParameterDirection::InputOutput, 41, 10, 0, "VARCHAR(10)"},
                     {"a", TDebugParameterDirection::Output, 22, 0, 0, "INTEGER"},
                     {"C", TDebugParameterDirection::Output, 18, 0, 2, "NUMERIC(9,2)"}};
    auto routine = MakeRoutine();
    routine->LoadRoutineVariables(&source);
    ASSERT_EQ(routine->Variables().size(), 3u);
    EXPECT_EQ(routine->Variables()[0]->Kind, DebugVariableKind::Input);
    EXPECT_EQ(routine->Variables()[1]->Kind, DebugVariableKind::InputOutput);
    EXPECT_EQ(routine->Variables()[1]->Size, 10);
    EXPECT_EQ(routine->Variables()[2]->Name, QStringLiteral("C"));
    EXPECT_EQ(routine->Variables()[2]->Scale, 2);

    // For a stored function, the Result-direction parameter becomes a variable that
    // GetVariableByKind finds by its kind.
    source.Kind = DebugObjectKind::StoredFunction;
    source.Params = {{"X", TDebugParameterDirection::Input, 22, 0, 0, "INTEGER"},
                     {"RESULT", TDebugParameterDirection::Result, 29, 0, 0, "DOUBLE PRECISION"}};
    auto function = MakeRoutine();
    function->LoadRoutineVariables(&source);
    ASSERT_EQ(function->Variables().size(), 2u);
    EXPECT_EQ(function->GetVariableByKind(DebugVariableKind::Result)->Name,
              QStringLiteral("RESULT"));

    // A trigger has no parameter list to load, so LoadRoutineVariables must throw EDebuggerError
    // rather than return quietly.
    source.Kind = DebugObjectKind::Trigger;
    try {
        MakeRoutine()->LoadRoutineVariables(&source);
        ADD_FAILURE() << "loaded a trigger's parameters";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unsupported routine type in debugger."));
    }
}

// The design routine is given a name, source, variables, tree, prepared flag, a ROW_COUNT value
// and one breakpoint. The copy must keep the prepared flag, the name, the special variables
// (looked up here as "row_count", so case-insensitively), the one variable and the source text. It
// must drop the breakpoints and own separate statement objects, so stepping the copy cannot touch
// the design tree.
TEST(DebugProcedureTest, RuntimeCopyHasItsOwnTreeAndNoBreakpoints)
{
    TSource source;
    source.Params = {{"A", TDebugParameterDirection::Input, 22, 0, 0, "INTEGER"}};
    auto design = MakeRoutine();
    design->RoutineName = QStringLiteral("P");
    design->SetSourceObject(&source);
    design->LoadRoutineVariables(&source);
    design->GenerateExecutionTree();
    design->SetPrepared(true);
    design->SetSpecialVariable(QStringLiteral("ROW_COUNT"), 4);
    ASSERT_NE(design->AddBreakpoint(3), nullptr);
    EXPECT_EQ(design->AddBreakpoint(4), nullptr);

    std::unique_ptr<TDebugProcedure> copy = design->CreateRuntimeCopy();
    auto* interpreted = dynamic_cast<TInterpretedDebugProcedure*>(copy.get());
    ASSERT_NE(interpreted, nullptr);
    EXPECT_TRUE(interpreted->IsPrepared());
    EXPECT_TRUE(copy->IsRecursive);
    EXPECT_EQ(copy->RoutineName, QStringLiteral("P"));
    EXPECT_EQ(copy->GetSpecialVariable(QStringLiteral("row_count")), 4);
    EXPECT_EQ(copy->Variables().size(), 1u);
    EXPECT_TRUE(copy->Breakpoints().empty());
    ASSERT_NE(copy->FindStatementAtLine(3), nullptr);
    EXPECT_NE(copy->FindStatementAtLine(3), design->FindStatementAtLine(3));
    EXPECT_EQ(copy->GetDebugSource(), QStringLiteral("BEGIN END  \n"));
}

// A position's MessageLevel rises to the highest level reported on it and never falls: after a
// Warning, a later Hint leaves it at Warning. HasMessages checks the levels asked for, and every
// AddMessage is counted, three here.
TEST(DebugProcedureTest, MessagesRaiseTheirPositionsLevel)
{
    auto routine = MakeRoutine();
    SourcePosition* position = routine->AddPosition({1, 2, 3, TMessageLevel::Hint});
    routine->AddMessage(TMessageLevel::Warning, position, QStringLiteral("warned"));
    EXPECT_TRUE(routine->HasMessages({TMessageLevel::Warning}));
    EXPECT_FALSE(routine->HasMessages({TMessageLevel::Error}));
    routine->AddMessage(TMessageLevel::Hint, position, QStringLiteral("hint"));
    EXPECT_EQ(position->MessageLevel, TMessageLevel::Warning);
    routine->AddMessage(TMessageLevel::Error, position, QStringLiteral("error"));
    EXPECT_TRUE(routine->HasMessages({TMessageLevel::Error}));
    EXPECT_EQ(routine->GetMessages().Count(), 3);
}
