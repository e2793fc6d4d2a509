// Triggers: context variables from the relation's columns, on the design
// object and on runtime copies, and a trigger debugged from its row values.

#include "EngineTestUtil.h"

#include "db/DB.h"
#include "engine/DebugTrigger.h"
#include "engine/Debugger.h"

namespace {

// Describes trigger TRG as both a routine source and a trigger source: no parameters, no
// recursion, and the three relation columns from which OLD and NEW context variables are built.
class TTriggerSource : public IDebugRoutineSource, public IDebugTriggerSource
{
public:
    int ObjectKind() const override { return DebugObjectKind::Trigger; }
    QString Name() const override { return QStringLiteral("TRG"); }
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return {}; }
    bool CallsItself() const override { return false; }
    QString DebugSource() const override { return QStringLiteral("AS BEGIN END"); }
    std::vector<TDebugColumnInfo> Columns() const override
    {
        // NAME's size of 20 becomes the Size of the NEW.NAME variable checked below, and
        // FULL_NAME's trailing true is the column that ComputedColumnsHaveNoNewValue expects to
        // get only an OLD variable.
        return {{"ID", 22, 0, 0, "INTEGER", false},
                {"NAME", 41, 20, 0, "VARCHAR(20)", false},
                {"FULL_NAME", 41, 40, 0, "VARCHAR(40)", true}};
    }
    QString OldPrefix() const override { return QStringLiteral("OLD"); }
    QString NewPrefix() const override { return QStringLiteral("NEW"); }
};

// NEW.NAME = 'changed' at line 1.
class TTestTrigger : public TInterpretedDebugTrigger
{
public:
    // The null third constructor argument and the empty schema name are passed through unchanged;
    // the trigger is identified only by the name TRG, matching TTriggerSource::Name().
    TTestTrigger() : TInterpretedDebugTrigger(QStringLiteral("TRG"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override
    {
        TInterpretedDebugStatement::Create<TAssignLiteral>(this, QStringLiteral("assign"),
                                                           QStringLiteral("'changed here'"),
                                                           AddPosition({1, 0, 0, TMessageLevel::Hint}));
        TreeGenerated = true;
    }

    class TAssignLiteral : public TDebugSingleStatement
    {
    public:
        using TDebugSingleStatement::TDebugSingleStatement;
        // Evaluates the statement text straight into NEW.NAME's value with type code 41, the one
        // NAME has in Columns(); the context variables must already exist, or FindVariable's
        // result is dereferenced as null.
        void Execute() override
        {
            int status = 0;
            Routine()->EvaluateExpression(
                Text(), Routine()->FindVariable(QStringLiteral("NEW.NAME"))->Value, 41, status);
        }
    };

protected:
    // Runtime copies are made as fresh TTestTrigger roots, so the dynamic_cast at the IsPrepared
    // check on the runtime succeeds.
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TTestTrigger>();
    }
};

class TTriggerDebugger : public TInterpretedDebugger
{
protected:
    // The debugger was pointed at a trigger with SetDebuggedTrigger, so every design object it
    // asks for must be a trigger.
    std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool isTrigger) override
    {
        EXPECT_TRUE(isTrigger);
        return TDebugProcedure::CreateRoot<TTestTrigger>();
    }
};

// A transaction that is never active and whose start, commit and rollback do nothing, so running
// the trigger reaches no server.
class TNullTransaction : public TDBW_Transaction
{
public:
    bool GetActive() const override { return false; }
    bool GetReadOnly() const override { return false; }
    void SetReadOnly(bool) override {}
    bool GetAutoCommit() const override { return true; }
    void SetAutoCommit(bool) override {}
    void DoStart() override {}
    void DoRollback() override {}
    void DoCommit() override {}
    void DoCommitRetaining() override {}
};

// Keeps the list order, so comparisons of the result also check the order in which variables were
// created.
QStringList Names(const TDebugVariableList& variables)
{
    QStringList names;
    for (const auto& variable : variables)
        names << variable->Name;
    return names;
}

} // namespace

// For each column, OLD comes before NEW; FULL_NAME gets only OLD, so index 3 is NEW.NAME, an input
// context field sized from its column.
TEST(DebugTriggerTest, ComputedColumnsHaveNoNewValue)
{
    TTriggerSource source;
    auto trigger = TDebugProcedure::CreateRoot<TTestTrigger>();
    trigger->CreateContextVariables(source);
    EXPECT_EQ(Names(trigger->Variables()),
              (QStringList{"OLD.ID", "NEW.ID", "OLD.NAME", "NEW.NAME", "OLD.FULL_NAME"}));
    const TDebugVariable* name = trigger->Variables()[3].get();
    EXPECT_TRUE(name->IsContextField);
    EXPECT_EQ(name->Kind, DebugVariableKind::Input);
    EXPECT_EQ(name->Size, 20);
}

TEST(DebugTriggerTest, DebuggedFromItsRowValues)
{
    TTriggerSource source;
    TNullTransaction transaction;
    TTriggerDebugger debugger;
    debugger.SetDebuggedTrigger(&source);
    debugger.Transaction = &transaction;
    debugger.PrepareInternals();
    EXPECT_TRUE(dynamic_cast<TInterpretedDebugTrigger*>(debugger.OuterProcedure)->IsPrepared());
    // Row values go into InitialValues, because the runtime copy exists only after StartExecute,
    // which copies them over.
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("NEW.ID"))->Value = Variant(7);
    debugger.StartExecute();
    TDebugProcedure* runtime = debugger.OutermostRuntime;
    // The runtime copy carries the same context variables as the design object and is prepared as
    // well.
    EXPECT_EQ(Names(runtime->Variables()), Names(debugger.OuterProcedure->Variables()));
    EXPECT_TRUE(dynamic_cast<TInterpretedDebugTrigger*>(runtime)->IsPrepared());
    debugger.Run(RunTarget::Run);
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(FindVariableIn(runtime->Variables(), QStringLiteral("NEW.ID"))->Value, Variant(7));
    // The quotes of the literal 'changed here' are gone after evaluation, while NEW.ID keeps the
    // value set before the start.
    EXPECT_EQ(FindVariableIn(runtime->Variables(), QStringLiteral("NEW.NAME"))->Value,
              Variant(QStringLiteral("changed here")));
}

// OpenObject rejects a trigger with EAssertionFailed, and nothing stays open after the failure.
TEST(DebugTriggerTest, AdditionalObjectsMustBeRoutines)
{
    TTriggerSource source;
    TTriggerDebugger debugger;
    try {
        debugger.OpenObject(&source);
        ADD_FAILURE() << "opened a trigger as an additional routine";
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Additional objects should be routines, no triggers."));
    }
    EXPECT_TRUE(debugger.OpenObjects().empty());
}
