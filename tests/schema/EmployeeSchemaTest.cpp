// The schema model on the example database "employee": lists, routines,
// triggers with their relations and columns, the version record.

#include "EmployeeDatabase.h"

#include "schema/interbase/IBSException.h"
#include "schema/interbase/IBSProcedure.h"
#include "schema/interbase/IBSTable.h"
#include "schema/interbase/IBSTrigger.h"

using namespace SchemaTest;

namespace {

// Collects each item's name in the list's own order, so comparing against an expected list checks
// both the members and the order the list keeps them in; an empty list gives an empty QStringList.
QStringList Names(const TDBW_InterfaceList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i)->GetName();
    return names;
}

// Renders each parameter as its name and type text joined by one space, e.g. "EMP_NO SMALLINT", in
// list order; every item is read as an IDBW_RoutineParameter.
QStringList ParameterTexts(TDBW_InterfaceList& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) {
        auto* parameter = list.ItemAs<IDBW_RoutineParameter>(i);
        texts << parameter->GetName() + u' ' + parameter->GetTypeText();
    }
    return texts;
}

// Each test runs once per access and gets its own TConnectedSchema on the shared employee
// database, which TEmployeeDatabase builds on the first request for that access and drops only
// when the global test environment tears down.
class EmployeeSchema : public ::testing::TestWithParam<TAccess>
{
protected:
    void SetUp() override
    {
        // The first SetUp for an access pays for building the database from the example script;
        // later tests reuse it and only open a new connection.
        Db = std::make_unique<TConnectedSchema>(GetParam(),
                                                TEmployeeDatabase::Get(GetParam()).Path());
    }
    std::unique_ptr<TConnectedSchema> Db;
};

TEST_P(EmployeeSchema, SessionYieldsInterBaseClassesAndVersionRecord)
{
    // The session hands out the same database object the fixture holds, not a second one.
    EXPECT_EQ(Db->Session.GetDatabase().get(), Db->Database.get());
    const TIBVersionRecord& version = Db->Database->GetVersionRecord();
    EXPECT_EQ(version.ServerVersion, ServerVersions::V10);
    EXPECT_EQ(version.DialectFlag, 1);
    EXPECT_EQ(version.ODSLevel, 5); // Firebird 3: ODS 12.0
    EXPECT_EQ(Db->Database->GetVersionName(), QStringLiteral("XE"));
    // The owner is stored in upper case, so the test user's name is upper-cased before comparing.
    EXPECT_EQ(Db->Database->GetOwner(), FbTest::User().toUpper());
    EXPECT_EQ(Db->Database->GetCharacterSet(), QStringLiteral("NONE"));
    EXPECT_EQ(Db->Connection->Params.Values(QStringLiteral("SUPPORTS_STATEMENT_CANCEL")),
              QStringLiteral("1"));
    // Compared as an ordered list, so GetKnownNames must keep this exact order, not just these
    // members.
    const QStringList known = {"CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP", "TRUE", "FALSE",
                               "USER",         "EXTRACT"};
    EXPECT_EQ(Db->Database->GetKnownNames(), known);
    EXPECT_TRUE(Db->Database->IsReservedWord(QStringLiteral("FROM")));
    // The reserved-word check is case sensitive: "FROM" matches and "From" does not.
    EXPECT_FALSE(Db->Database->IsReservedWord(QStringLiteral("From")));
    EXPECT_EQ(version.FirebirdMajor, 3);
    // Firebird's own thresholds: the InterBase table would refuse EXECUTE
    // STATEMENT on ODS 12.
    for (TSchemaFeature feature : {TSchemaFeature::Boolean, TSchemaFeature::Savepoints,
                                   TSchemaFeature::ExecuteStatement, TSchemaFeature::Dialect3})
        EXPECT_TRUE(Db->Schema->GetSchemaOptions().SupportsFeature(feature))
            << static_cast<int>(feature);
    // A feature value outside the four checked above makes SupportsFeature throw EDBW instead of
    // answering false.
    EXPECT_THROW(Db->Schema->GetSchemaOptions().SupportsFeature(static_cast<TSchemaFeature>(4)),
                 EDBW);
}

TEST_P(EmployeeSchema, ListsHoldTheExampleObjects)
{
    EXPECT_EQ(
        Names(Db->Schema->GetObjectList(ObjectTypes::Procedure)),
        QStringList({"ADD_EMP_PROJ", "ALL_LANGS", "DELETE_EMPLOYEE", "DEPT_BUDGET", "GET_EMP_PROJ",
                     "MAIL_LABEL", "ORG_CHART", "SHIP_ORDER", "SHOW_LANGS", "SUB_TOT_BUDGET"}));
    EXPECT_EQ(Names(Db->Schema->GetObjectList(ObjectTypes::Trigger)),
              QStringList({"POST_NEW_ORDER", "SAVE_SALARY_CHANGE", "SET_CUST_NO", "SET_EMP_NO"}));
    EXPECT_EQ(Names(Db->Schema->GetObjectList(ObjectTypes::Exception)),
              QStringList({"CUSTOMER_CHECK", "CUSTOMER_ON_HOLD", "ORDER_ALREADY_SHIPPED",
                           "REASSIGN_SALES", "UNKNOWN_EMP_ID"}));
    EXPECT_EQ(Names(Db->Schema->GetObjectList(ObjectTypes::Sequence)),
              QStringList({"CUST_NO_GEN", "EMP_NO_GEN"}));
    EXPECT_EQ(Names(Db->Schema->GetObjectList(ObjectTypes::View)), QStringList({"PHONE_LIST"}));
    // Sorted by name ignoring case, where "_" comes before letters.
    QStringList userTables;
    // The table list also holds system relations; only those with system flag 0 are the script's
    // own tables.
    const TDBW_InterfaceList& tables = Db->Schema->GetObjectList(ObjectTypes::Table);
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.ItemAs<IDBW_Relation>(i)->GetSystemFlag() == 0)
            userTables << tables.GetItem(i)->GetName();
    EXPECT_EQ(userTables,
              QStringList({"COUNTRY", "CUSTOMER", "DEPARTMENT", "EMPLOYEE", "EMPLOYEE_PROJECT",
                           "JOB", "PROJ_DEPT_BUDGET", "PROJECT", "SALARY_HISTORY", "SALES"}));
    // On failure the load messages are printed one per line.
    EXPECT_TRUE(Db->Schema->GetLoadMessages().isEmpty())
        << Db->Schema->GetLoadMessages().join(u'\n').toStdString();

    QStringList names;
    // GetObjectNames fills a plain list, sorted here before comparing with the object list. A
    // case-sensitive sort puts "_" after capitals, yet it matches the list's order because no two
    // of these names first differ at an underscore, e.g. "SHIP_ORDER" and "SHOW_LANGS" differ at
    // "I" and "O".
    Db->Schema->GetObjectNames(ObjectTypes::Procedure, names);
    names.sort();
    EXPECT_EQ(names, Names(Db->Schema->GetObjectList(ObjectTypes::Procedure)));
}

TEST_P(EmployeeSchema, ProceduresCarrySourceAndTypedParameters)
{
    auto* addEmpProj =
        Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("ADD_EMP_PROJ"));
    // ASSERT rather than EXPECT, since the lines after it dereference the pointer.
    ASSERT_NE(addEmpProj, nullptr);
    EXPECT_EQ(ParameterTexts(addEmpProj->GetInputParameters()),
              QStringList({"EMP_NO SMALLINT", "PROJ_ID CHAR(5)"}));
    EXPECT_EQ(addEmpProj->GetOutputParameters().Count(), 0);
    EXPECT_TRUE(addEmpProj->GetSource().contains(QLatin1String("EXCEPTION unknown_emp_id")))
        << addEmpProj->GetSource().toStdString();
    EXPECT_EQ(addEmpProj->GetOwner(), FbTest::User().toUpper());
    // A procedure just loaded from the database reports itself clean.
    EXPECT_TRUE(addEmpProj->IsClean());

    auto* orgChart = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("ORG_CHART"));
    ASSERT_NE(orgChart, nullptr);
    EXPECT_EQ(orgChart->GetInputParameters().Count(), 0);
    // Output parameters come in declaration order, and their type texts keep the declared lengths.
    EXPECT_EQ(ParameterTexts(orgChart->GetOutputParameters()),
              QStringList({"HEAD_DEPT CHAR(25)", "DEPARTMENT CHAR(25)", "MNGR_NAME CHAR(20)",
                           "TITLE CHAR(5)", "EMP_CNT INTEGER"}));

    auto* budget =
        Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("SUB_TOT_BUDGET"));
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(ParameterTexts(budget->GetOutputParameters()),
              QStringList({"TOT_BUDGET DECIMAL(12, 2)", "AVG_BUDGET DECIMAL(12, 2)",
                           "MIN_BUDGET DECIMAL(12, 2)", "MAX_BUDGET DECIMAL(12, 2)"}));
    // Parameter(direction, index) returns the same parameter the text above came from, so
    // "DECIMAL(12, 2)" splits into data type Decimal, precision 12 and scale 2, and the parameter
    // points back at its procedure.
    auto* first = budget->Parameter(TDBW_ParameterDirection::Output, 0);
    EXPECT_EQ(first->GetDataType(), DataTypes::Decimal);
    EXPECT_EQ(first->GetPrecision(), 12);
    EXPECT_EQ(first->GetScale(), 2);
    EXPECT_EQ(first->GetRoutine(), budget);
}

TEST_P(EmployeeSchema, ExceptionsAreFoundByNumber)
{
    TDBW_InterfaceList& exceptions = Db->Schema->GetObjectList(ObjectTypes::Exception);
    auto* unknown =
        Db->Find<TIBSException>(ObjectTypes::Exception, QStringLiteral("UNKNOWN_EMP_ID"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_GT(unknown->GetNumber(), 0);
    // Looking up by the exception's number returns the very object found by name.
    EXPECT_EQ(exceptions.FindByNumber(unknown->GetNumber()), unknown);
    EXPECT_EQ(unknown->GetMessage(), QStringLiteral("Invalid employee number or project id."));
    auto* shipped =
        Db->Find<TIBSException>(ObjectTypes::Exception, QStringLiteral("ORDER_ALREADY_SHIPPED"));
    ASSERT_NE(shipped, nullptr);
    // The embedded double quotes come back as stored, unescaped.
    EXPECT_EQ(shipped->GetMessage(), QStringLiteral("Order status is \"shipped.\""));
}

TEST_P(EmployeeSchema, TriggersKnowTheirRelationAndItsColumns)
{
    auto* trigger =
        Db->Find<TIBSTrigger>(ObjectTypes::Trigger, QStringLiteral("SAVE_SALARY_CHANGE"));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->GetRelationName(), QStringLiteral("EMPLOYEE"));
    EXPECT_EQ(trigger->GetTriggerTypeText(), QStringLiteral("After Update"));
    EXPECT_TRUE(trigger->GetActive());
    IDBW_Relation* employee = trigger->GetRelation();
    ASSERT_NE(employee, nullptr);
    // The link runs both ways: the trigger's relation lists the trigger among its own triggers.
    EXPECT_EQ(employee->GetTriggers().IndexOf(trigger) >= 0, true);
    TDBW_InterfaceList& columns = employee->GetColumns();
    QStringList texts;
    for (int i = 0; i < columns.Count(); ++i) {
        auto* column = columns.ItemAs<IDBW_Column>(i);
        // Column positions are zero based and equal the index in the column list.
        EXPECT_EQ(column->GetPosition(), i);
        // A computed column is marked with "*", so only FULL_NAME ends with it in the expected
        // list.
        texts << column->GetName() + u' ' + column->GetTypeText() +
                     (column->IsComputed() ? "*" : "");
    }
    EXPECT_EQ(texts,
              QStringList({"EMP_NO SMALLINT", "FIRST_NAME VARCHAR(15)", "LAST_NAME VARCHAR(20)",
                           "PHONE_EXT VARCHAR(4)", "HIRE_DATE TIMESTAMP", "DEPT_NO CHAR(3)",
                           "JOB_CODE VARCHAR(5)", "JOB_GRADE SMALLINT", "JOB_COUNTRY VARCHAR(15)",
                           "SALARY NUMERIC(10, 2)", "FULL_NAME VARCHAR(37)*"}));
    auto* setEmpNo = Db->Find<TIBSTrigger>(ObjectTypes::Trigger, QStringLiteral("SET_EMP_NO"));
    ASSERT_NE(setEmpNo, nullptr);
    EXPECT_EQ(setEmpNo->GetTiming(), TriggerTiming::Before);
    EXPECT_EQ(setEmpNo->GetOperations(), TriggerOperation::Insert);
}

TEST_P(EmployeeSchema, ArrayColumnsCollectTheirDimensions)
{
    auto* job = Db->Find<TIBSTable>(ObjectTypes::Table, QStringLiteral("JOB"));
    ASSERT_NE(job, nullptr);
    auto* languages =
        dynamic_cast<IDBW_IBColumn*>(job->GetColumns().FindByName(QStringLiteral("LANGUAGE_REQ")));
    ASSERT_NE(languages, nullptr);
    // The bounds are shown with their lower bound, here 1 to 5, before the element type.
    EXPECT_EQ(languages->GetTypeText(), QStringLiteral("array[1:5] of VARCHAR(15)"));
    auto* requirement =
        dynamic_cast<IDBW_Column*>(job->GetColumns().FindByName(QStringLiteral("JOB_REQUIREMENT")));
    ASSERT_NE(requirement, nullptr);
    // A text blob is shown by its sub type name, not a number.
    EXPECT_EQ(requirement->GetTypeText(), QStringLiteral("BLOB(text)"));
}

TEST_P(EmployeeSchema, LoadSchemaObjectWaitsForTheListAndReloadsInPlace)
{
    // Before the list is loaded nothing happens and nothing is loaded.
    Db->Schema->LoadSchemaObject(QStringLiteral("ORG_CHART"), ObjectTypes::Procedure);
    // LoadSchemaObject before the procedure list has been loaded leaves the list unloaded rather
    // than loading it.
    EXPECT_FALSE(Db->Schema->IsObjectListLoaded(ObjectTypes::Procedure));

    TDBW_InterfaceList& procedures = Db->Schema->GetObjectList(ObjectTypes::Procedure);
    auto* orgChart = Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("ORG_CHART"));
    ASSERT_NE(orgChart, nullptr);
    const int count = procedures.Count();
    // With the list loaded the reload replaces the object's data in place: the count stays the
    // same and the same pointer is found again.
    Db->Schema->LoadSchemaObject(QStringLiteral("ORG_CHART"), ObjectTypes::Procedure);
    orgChart->Refresh();
    EXPECT_EQ(procedures.Count(), count);
    EXPECT_EQ(Db->Find<TIBSProcedure>(ObjectTypes::Procedure, QStringLiteral("ORG_CHART")),
              orgChart);
    EXPECT_EQ(orgChart->GetOutputParameters().Count(), 5);

    bool vetoed = false;
    // A handler returning false vetoes the load; it lives only on this test's schema, since each
    // test connects anew.
    Db->Schema->OnBeforeLoadSchemaObject = [&vetoed](const QString&, TDBW_ObjectType) {
        vetoed = true;
        return false;
    };
    Db->Schema->LoadSchemaObject(QStringLiteral("ORG_CHART"), ObjectTypes::Procedure);
    EXPECT_TRUE(vetoed);
    EXPECT_THROW(Db->Schema->LoadSchemaObject(QStringLiteral("X"), ObjectTypes::Constraint), EDBW);
    // Column is not a type with its own object list, so asking for one throws.
    EXPECT_THROW(Db->Schema->GetObjectList(ObjectTypes::Column), EDBW);
}

TEST_P(EmployeeSchema, CloseSessionMakesANewDatabaseObject)
{
    // Holding the first pointer keeps the old object alive, so the new one cannot reuse its
    // address and the inequality really shows a new object.
    std::shared_ptr<IDBW_Database> first = Db->Session.GetDatabase();
    Db->Session.CloseSession();
    std::shared_ptr<IDBW_Database> second = Db->Session.GetDatabase();
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<TIBDatabase*>(second.get()), nullptr);
}

// Runs every test of the suite once embedded and once over TCP, named by access.
INSTANTIATE_TEST_SUITE_P(Access, EmployeeSchema, ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const auto& info) { return FbTest::AccessName(info.param); });

} // namespace
