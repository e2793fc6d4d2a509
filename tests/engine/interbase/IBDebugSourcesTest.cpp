// Routines of the example database as the engine sees them: parameters and
// context columns from the schema model, the evaluation query on the
// schema's connection.

#include "../../schema/EmployeeDatabase.h"
#include "../RoutineTestSupport.h"

#include "engine/interbase/IBDebugSources.h"
#include "schema/DBW_DBObjects.h"

#include <gtest/gtest.h>

using namespace SchemaTest;

namespace {

// Formats each variable as "name type" so that a whole variable list, in order, can be checked
// with one EXPECT_EQ.
QStringList Names(const TDebugVariableList& variables)
{
    QStringList names;
    for (const auto& variable : variables)
        names << variable->Name + u' ' + variable->TypeText;
    return names;
}

// Routine objects without a parsed tree: these tests need their variables
// and evaluation query only.
using TTestRoutine = enginetest::TUnparsedProcedure;
using TEmployeeTrigger = enginetest::TUnparsedTrigger;

// Each test runs once for each access kind listed in the instantiation at the end. SetUp connects
// a fresh schema to that access kind's copy of the example database.
class IBDebugSources : public ::testing::TestWithParam<TAccess>
{
protected:
    void SetUp() override
    {
        Db = std::make_unique<TConnectedSchema>(GetParam(), TEmployeeDatabase::Get(GetParam()).Path());
    }
    // Throws instead of returning null, so a procedure missing from the schema fails the test at
    // the lookup rather than at a null dereference later.
    IDBW_StoredProcedure& Procedure(const char* name)
    {
        auto* procedure = Db->Find<IDBW_StoredProcedure>(ObjectTypes::Procedure, QString::fromLatin1(name));
        if (!procedure)
            throw std::runtime_error(std::string("no procedure ") + name);
        return *procedure;
    }
    std::unique_ptr<TConnectedSchema> Db;
};

TEST_P(IBDebugSources, ProcedureParametersBecomeVariables)
{
    TIBDebugProcedureSource source(Procedure("ADD_EMP_PROJ"));
    EXPECT_EQ(source.Name(), QStringLiteral("ADD_EMP_PROJ"));
    EXPECT_TRUE(source.DebugSource().contains(QLatin1String("INSERT INTO employee_project"),
                                              Qt::CaseInsensitive));
    auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
    // LoadRoutineVariables turns the source's parameters into routine variables with their kind
    // and type text. For ADD_EMP_PROJ that gives the two inputs, in declaration order.
    routine->LoadRoutineVariables(&source);
    EXPECT_EQ(Names(routine->Variables()), (QStringList{"EMP_NO SMALLINT", "PROJ_ID CHAR(5)"}));
    EXPECT_EQ(routine->Variables()[0]->Kind, DebugVariableKind::Input);

    // DEPT_BUDGET has one input and one output. The output comes second and keeps its declared
    // scale as DECIMAL(12, 2).
    TIBDebugProcedureSource budget(Procedure("DEPT_BUDGET"));
    auto withOutput = TDebugProcedure::CreateRoot<TTestRoutine>();
    withOutput->LoadRoutineVariables(&budget);
    ASSERT_EQ(withOutput->Variables().size(), 2u);
    EXPECT_EQ(withOutput->Variables()[1]->Kind, DebugVariableKind::Output);
    EXPECT_EQ(withOutput->Variables()[1]->TypeText, QStringLiteral("DECIMAL(12, 2)"));
}

TEST_P(IBDebugSources, RecursionIsSeenInTheSource)
{
    // CallsItself answers from the routine's source: DEPT_BUDGET is expected to call itself, while
    // ADD_EMP_PROJ and SUB_TOT_BUDGET are not.
    EXPECT_TRUE(TIBDebugProcedureSource(Procedure("DEPT_BUDGET")).CallsItself());
    EXPECT_FALSE(TIBDebugProcedureSource(Procedure("ADD_EMP_PROJ")).CallsItself());
    EXPECT_FALSE(TIBDebugProcedureSource(Procedure("SUB_TOT_BUDGET")).CallsItself());
}

TEST_P(IBDebugSources, EvaluationQueryRunsInTheRoutinesTransaction)
{
    TIBDebugProcedureSource source(Procedure("ADD_EMP_PROJ"));
    auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
    routine->SetSourceObject(&source);
    // Without a Transaction, GetEvalQuery throws EAssertionFailed instead of creating a query. The
    // catch checks the exact message, and FAIL catches the case where nothing is thrown.
    try {
        routine->GetEvalQuery();
        FAIL() << "no assertion without a transaction";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No transaction assigned to TDebugProcedure, cannot get EvalQuery"));
    }
    std::unique_ptr<TDBW_Transaction> transaction = Db->Connection->CreateTransaction();
    transaction->StartTransaction();
    routine->Transaction = transaction.get();
    TDBW_Dataset& query = routine->GetEvalQuery();
    // A second call returns the same dataset object, so the query is made once. It is bound to the
    // transaction that was set before the first call.
    EXPECT_EQ(&query, &routine->GetEvalQuery());
    EXPECT_EQ(query.GetTransaction(), transaction.get());
    // Work of the debug transaction is visible to the evaluation.
    std::unique_ptr<TDBW_Statement> insert = Db->Connection->CreateStatement();
    // The insert runs on the debug transaction and is never committed. A count of 1 in the
    // evaluation query shows that it sees that uncommitted work. The rollback at the end leaves
    // the country table unchanged for the next run.
    insert->SetTransaction(transaction.get());
    insert->SetSQLText(QStringLiteral("insert into country (country, currency) values ('Atlantis', 'Pearl')"));
    insert->Execute();
    query.SetSQLText(QStringLiteral("select count(*) from country where currency = 'Pearl'"));
    query.Open();
    EXPECT_EQ(query.FieldAsInteger(0), 1);
    query.Close();
    transaction->Rollback();
}

TEST_P(IBDebugSources, TriggerColumnsBecomeContextVariables)
{
    auto* trigger = Db->Find<IDBW_Trigger>(ObjectTypes::Trigger, QStringLiteral("SAVE_SALARY_CHANGE"));
    ASSERT_NE(trigger, nullptr);
    TIBDebugTriggerSource source(*trigger);
    const std::vector<TDebugColumnInfo> columns = source.Columns();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front().Name, QStringLiteral("EMP_NO"));
    auto routine = TDebugProcedure::CreateRoot<TEmployeeTrigger>();
    // Context variables are named OLD.<column> and NEW.<column>. A computed column such as
    // FULL_NAME gets only its OLD. variable.
    routine->CreateContextVariables(source);
    QStringList names;
    for (const auto& variable : routine->Variables())
        names << variable->Name;
    EXPECT_TRUE(names.contains(QStringLiteral("OLD.FULL_NAME")));
    EXPECT_FALSE(names.contains(QStringLiteral("NEW.FULL_NAME")));  // computed
    EXPECT_TRUE(names.contains(QStringLiteral("NEW.SALARY")));
    // With n columns and one of them computed, the count is 2n - 1; for example, 6 columns give 11
    // names.
    EXPECT_EQ(names.size(), static_cast<qsizetype>(columns.size() * 2 - 1));
    EXPECT_NE(source.Connection(), nullptr);
}

// Turns each access kind into the suffix of the generated test names.
INSTANTIATE_TEST_SUITE_P(Access, IBDebugSources, ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const auto& info) { return std::string(FbTest::AccessName(info.param)); });

} // namespace
