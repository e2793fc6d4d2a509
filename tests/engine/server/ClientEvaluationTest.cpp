// What the client computes itself must be what the server computes. Every
// rule of the client (integer + - * and negation, comparisons, IS [NOT]
// NULL, NOT, AND, OR) is run over a generated table of values, the
// boundaries of SMALLINT, INTEGER and BIGINT, NULL, negative numbers and
// values whose results overflow, and compared with the server's answer to
// the same expression with typed parameters of the same variables. A
// different value, NULL where the other has a value, or an error on one side
// only or with other codes fails.

#include "IBDebugTestSupport.h"

#include "engine/ClientEvaluation.h"
#include "engine/EvaluationCache.h"
#include "engine/interbase/IBDebugProcedure.h"
#include "engine/DebugValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DebugTest;

namespace {

const char* const Script = R"(SET TERM ^ ;
CREATE PROCEDURE OPERANDS (S1 SMALLINT, S2 SMALLINT, I1 INTEGER, I2 INTEGER,
                           B1 BIGINT, B2 BIGINT)
AS
BEGIN
END
^
COMMIT
^
)";

// The values of each integer type: its boundaries and their neighbours,
// small numbers of both signs, a value whose square overflows the type,
// and NULL.
std::vector<Variant> ValuesOf(const QString& variable)
{
    std::vector<std::int64_t> numbers;
    if (variable.startsWith(u'S'))
        numbers = {-32768, -32767, -181, -1, 0, 1, 2, 182, 32767};
    else if (variable.startsWith(u'I'))
        numbers = {-2147483647LL - 1, -2147483647, -46341, -1, 0, 1, 3, 46341, 2147483647};
    else
        numbers = {std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::min() + 1,
                   -3037000500LL,
                   -1,
                   0,
                   1,
                   2,
                   3037000500LL,
                   std::numeric_limits<std::int64_t>::max()};
    std::vector<Variant> values;
    for (const std::int64_t number : numbers)
        values.push_back(Variant(number));
    values.push_back(Variant::Null());
    return values;
}

// Expressions of two variables X and Y; those beginning with "?" are
// conditions.
const char* const Expressions[] = {
    "X + Y",
    "X - Y",
    "X * Y",
    "-X",
    "X * X - Y",
    "X + 1",
    "X - 9223372036854775807",
    "X * -2",
    "(X + Y) * (X - Y)",
    "?X < Y",
    "?X <= Y",
    "?X = Y",
    "?X <> Y",
    "?X > Y",
    "?X >= Y",
    "?X IS NULL",
    "?X IS NOT NULL",
    "?NOT (X > Y)",
    "?X > 0 AND Y < 0",
    "?X = 1 OR Y > 1",
    "?NOT (X IS NULL OR Y = X * 2)",
    "?X + Y > 100",
    "?-X = Y",
};

// The pairs of variables: each type with itself and with the others.
const std::pair<const char*, const char*> Pairs[] = {
    {"S1", "S2"}, {"I1", "I2"}, {"B1", "B2"}, {"S1", "I2"}, {"I1", "B2"}, {"B1", "S2"},
};

// A value or an error, as text.
struct TAnswer
{
    QString Value;
    QString Error; // "sqlcode/gdscode"; empty when there was none

    bool operator==(const TAnswer& other) const
    {
        return Value == other.Value && Error == other.Error;
    }
};

std::ostream& operator<<(std::ostream& out, const TAnswer& answer)
{
    return out << (answer.Error.isEmpty() ? answer.Value : QStringLiteral("error ") + answer.Error)
                      .toStdString();
}

class ClientEvaluation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scratch = std::make_unique<FbTest::TScratchDatabase>(TAccess::Embedded);
        SchemaTest::RunScript(*SchemaTest::Connect(TAccess::Embedded, Scratch->Path()),
                              QString::fromLatin1(Script));
        Db = std::make_unique<TDebugDatabase>(TAccess::Embedded, Scratch->Path());
        Transaction = Db->Db.Connection->CreateTransaction();
        Transaction->SetAutoCommit(false);
        Transaction->StartTransaction();
        Routine = TInterpretedDebugStatement::CreateRoot<TDebugProcedureIB>();
        IDebugRoutineSource* source =
            Db->Catalog.FindRoutine(QStringLiteral("OPERANDS"), DebugObjectKind::StoredProcedure);
        ASSERT_NE(source, nullptr);
        Routine->SetSourceObject(source);
        Routine->RoutineName = source->Name();
        Routine->LoadRoutineVariables(source);
        Routine->Transaction = Transaction.get();
        // The server answers every expression itself.
        Routine->EvaluationCache().Mode = TEvaluationMode::Prepared;
    }
    void TearDown() override
    {
        Routine.reset();
        Transaction->RollbackQuietly();
        Transaction.reset();
        Db.reset();
    }

    QString ErrorCodes(const std::exception& error) const
    {
        if (const auto* raised = dynamic_cast<const EDebuggerServerRuntimeError*>(&error))
            return raised->SQLCODE + u'/' + raised->GDSCODE;
        return Db->Db.Connection->GetErrorInfo(error, QStringLiteral("SQLCODE")) + u'/' +
               Db->Db.Connection->GetErrorInfo(error, QStringLiteral("GDSCODE"));
    }

    TAnswer ClientAnswer(const TClientExpression& rule) const
    {
        TAnswer answer;
        try {
            Variant value;
            if (!rule.Evaluate(value))
                answer.Error = QStringLiteral("not evaluated in the client");
            else
                answer.Value = ValueToDisplayText(value);
        } catch (const std::exception& error) {
            answer.Error = ErrorCodes(error);
        }
        return answer;
    }

    TAnswer ServerAnswer(const QString& text) const
    {
        TAnswer answer;
        try {
            Variant value;
            int status = 0;
            Routine->EvaluateExpression(text, value, 0, status);
            answer.Value = ValueToDisplayText(value);
        } catch (const std::exception& error) {
            answer.Error = ErrorCodes(error);
        }
        return answer;
    }

    std::unique_ptr<FbTest::TScratchDatabase> Scratch;
    std::unique_ptr<TDebugDatabase> Db;
    std::unique_ptr<TDBW_Transaction> Transaction;
    std::unique_ptr<TDebugProcedureIB> Routine;
};

TEST_F(ClientEvaluation, EveryRuleGivesTheServersAnswer)
{
    int compared = 0;
    int errors = 0;
    for (const auto& [x, y] : Pairs) {
        const QString xName = QString::fromLatin1(x);
        const QString yName = QString::fromLatin1(y);
        TDebugVariable* xVariable = Routine->FindVariable(xName);
        TDebugVariable* yVariable = Routine->FindVariable(yName);
        ASSERT_TRUE(xVariable && yVariable);
        for (const char* expression : Expressions) {
            QString text = QString::fromLatin1(expression);
            text.replace(u'X', xName).replace(u'Y', yName);
            const bool condition = text.startsWith(u'?');
            const std::unique_ptr<TClientExpression> rule = TClientExpression::Compile(
                Routine.get(), condition ? text.mid(1) : text, condition);
            ASSERT_NE(rule, nullptr) << "no client rule for " << text.toStdString();
            for (const Variant& xValue : ValuesOf(xName))
                for (const Variant& yValue : ValuesOf(yName)) {
                    xVariable->Value = xValue;
                    yVariable->Value = yValue;
                    const TAnswer client = ClientAnswer(*rule);
                    const TAnswer server = ServerAnswer(text);
                    EXPECT_EQ(client, server)
                        << text.toStdString() << " with " << xName.toStdString() << " = "
                        << ValueToDisplayText(xValue).toStdString() << ", " << yName.toStdString()
                        << " = " << ValueToDisplayText(yValue).toStdString();
                    ++compared;
                    errors += server.Error.isEmpty() ? 0 : 1;
                }
        }
    }
    // The table reaches the overflow error, not only values.
    EXPECT_GT(errors, 0);
    EXPECT_EQ(compared, static_cast<int>(std::size(Pairs) * std::size(Expressions) * 100));
}

} // namespace
