/*
 * Unit tests that pin down the debugger's base layer: name matching and lookup of variables,
 * copying of variables, statement positions, the exception class tree, and a routine's pending
 * exception and special variables. They also cover the call stack's push, pop, store, restore and
 * caption rules. Each test builds its own routines, lists or stack, so no state carries from one
 * test to the next. Call-stack tests rely on one rule above all: a push copies a routine's
 * variables at their initial values, not their current ones.
 */
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace enginetest;

namespace {

// ---------------------------------------------------------------------------
// Variables

TEST(VariableNames, QuotedNamesAreExactAndPlainNamesIgnoreCase)
{
    // Each row says whether searching for Searched should find a variable declared as Declared.
    // For example, "ABC" searched as "  abc\t" is expected to match, because surrounding
    // whitespace is ignored and a plain name ignores case. But "\"abc\"" must not match, since a
    // quoted search compares exactly.
    const struct
    {
        const char* Declared;
        const char* Searched;
        bool Matches;
    } cases[] = {
        // Declared with quotes, stored with them.
        {"\"Mixed\"", "Mixed", true},
        {"\"Mixed\"", "mixed", true},
        {"\"Mixed\"", "\"Mixed\"", true},
        {"\"Mixed\"", "\"mixed\"", false},
        // Declared without quotes.
        {"ABC", "abc", true},
        {"ABC", "\"ABC\"", true},
        {"ABC", "\"abc\"", false},
        {"ABC", "  abc\t", true},
        {"ABC", " \"ABC\" ", true},
        {"ABC", "AB", false},
        {"ABC", "ABCD", false},
        // A lone quote is no quoted name.
        {"\"", "\"", true},
        {"A", "\"", false},
    };
    // The streamed text names the failing row; without it EXPECT_EQ would only report true against
    // false.
    for (const auto& c : cases)
        EXPECT_EQ(
            VariableNameMatches(QString::fromLatin1(c.Declared), QString::fromLatin1(c.Searched)),
            c.Matches)
            << c.Declared << " searched as " << c.Searched;
}

// The three names differ only in case and quoting, so each lookup shows both the kind filter and
// the quoting rule. With no kinds given, the first match in list order wins.
TEST(VariableNames, LookupTakesTheFirstMatchOfTheGivenKinds)
{
    TDebugVariableList list;
    // The list owns each record through unique_ptr, so the raw pointer returned here stays valid
    // as the vector grows.
    auto add = [&](const char* name, std::uint8_t kind) {
        list.push_back(std::make_unique<TDebugVariable>());
        list.back()->Name = QString::fromLatin1(name);
        list.back()->Kind = kind;
        return list.back().get();
    };
    TDebugVariable* input = add("N", DebugVariableKind::Input);
    TDebugVariable* output = add("n", DebugVariableKind::Output);
    TDebugVariable* local = add("\"n\"", DebugVariableKind::Local);

    EXPECT_EQ(FindVariableIn(list, QStringLiteral("n")), input);
    EXPECT_EQ(FindVariableIn(list, QStringLiteral("n"), {DebugVariableKind::Output}), output);
    EXPECT_EQ(FindVariableIn(list, QStringLiteral("n"),
                             {DebugVariableKind::Local, DebugVariableKind::InputOutput}),
              local);
    // The quoted search "\"n\"" is exact, so "N" fails on case and "n" and "\"n\"" fail the Input
    // filter, leaving nothing.
    EXPECT_EQ(FindVariableIn(list, QStringLiteral("\"n\""), {DebugVariableKind::Input}), nullptr);
    // With every kind allowed, "N" is still skipped on case, and "n" is the first exact match
    // ahead of the Local "\"n\"".
    EXPECT_EQ(FindVariableIn(list, QStringLiteral("\"n\"")), output);
    // No variable has the Result kind, so the filter alone yields null.
    EXPECT_EQ(FindVariableIn(list, QStringLiteral("n"), {DebugVariableKind::Result}), nullptr);
}

// Every field of source is set away from its default, so each expectation shows whether
// CopyVariable carries that field across.
TEST(Variables, CopyTakesValueAndTypeButKeepsKindAndUsage)
{
    // The first two fields are the line and column, as the statement test below reads them back.
    SourcePosition position{3, 4, 50, TMessageLevel::Warning};
    TDebugVariable source;
    source.Value = Variant(QStringLiteral("abc"));
    source.InitialValue = Variant::Null();
    source.Kind = DebugVariableKind::Output;
    source.DataType = 41;
    source.Name = QStringLiteral("\"Name\"");
    source.TypeText = QStringLiteral("VARCHAR(10)");
    source.IsContextField = true;
    source.Size = 10;
    source.Scale = 2;
    // Points at a stack local; it is only compared below and never kept past the test.
    source.DeclarationPosition = &position;
    source.UseCount = 7;
    source.AssignedNotRead = true;
    source.ReadBeforeAssigned = true;

    TDebugVariable target;
    target.Kind = DebugVariableKind::Input;
    CopyVariable(source, target);

    EXPECT_EQ(target.Value, source.Value);
    EXPECT_EQ(target.InitialValue, Variant::Null());
    EXPECT_EQ(target.DataType, 41);
    EXPECT_EQ(target.Name, source.Name);
    EXPECT_EQ(target.TypeText, source.TypeText);
    EXPECT_EQ(target.Size, 10);
    EXPECT_EQ(target.Scale, 2);
    // The target keeps its own Kind. Context flag, position, use count and the two usage flags
    // stay at their defaults and are not taken from source.
    EXPECT_EQ(target.Kind, DebugVariableKind::Input);
    EXPECT_FALSE(target.IsContextField);
    EXPECT_EQ(target.DeclarationPosition, nullptr);
    EXPECT_EQ(target.UseCount, 0);
    EXPECT_FALSE(target.AssignedNotRead);
    EXPECT_FALSE(target.ReadBeforeAssigned);

    // A default-built variable is unassigned, which is a different state from the Null that
    // InitialValue was given above.
    TDebugVariable fresh;
    EXPECT_TRUE(fresh.Value.IsUnassigned());
    EXPECT_TRUE(fresh.InitialValue.IsUnassigned());
}

// ---------------------------------------------------------------------------
// Statements and exceptions

TEST(Statements, LineAndColumnComeFromThePositionOrAreZero)
{
    TTreeBuilder tree;
    SourcePosition position{12, 8, 300, TMessageLevel::Hint};
    auto* placed = TInterpretedDebugStatement::Create<TTestExit>(
        tree.Routine.get(), QStringLiteral("EXIT"), QStringLiteral("EXIT;"), &position);
    auto* unplaced = TInterpretedDebugStatement::Create<TTestExit>(
        tree.Routine.get(), QStringLiteral("EXIT"), QStringLiteral("EXIT;"), nullptr);

    // Line and Column read straight from the SourcePosition given to Create (12 and 8 here).
    EXPECT_EQ(placed->Line(), 12);
    EXPECT_EQ(placed->Column(), 8);
    // With a null position both read 0 instead of dereferencing anything.
    EXPECT_EQ(unplaced->Line(), 0);
    EXPECT_EQ(unplaced->Column(), 0);
    EXPECT_EQ(placed->Text(), QStringLiteral("EXIT;"));
    placed->SetName(QStringLiteral("CALLED_PROC"));
    EXPECT_EQ(placed->Name(), QStringLiteral("CALLED_PROC"));
}

TEST(Exceptions, ClassesFormTheEngineHierarchy)
{
    // These checks run at compile time, so a change to the class tree breaks the build rather than
    // failing a run.
    static_assert(std::is_base_of_v<Exception, EDebuggerError>);
    static_assert(std::is_base_of_v<EDebuggerError, EDebuggerInternalError>);
    static_assert(std::is_base_of_v<EDebuggerError, EDebuggerObjectAlreadyOpenError>);
    static_assert(std::is_base_of_v<EDebuggerError, EDebuggerParserError>);
    static_assert(std::is_base_of_v<EDebuggerError, EDebuggerRuntimeError>);
    static_assert(std::is_base_of_v<EDebuggerRuntimeError, EDebuggerServerRuntimeError>);
    // Only the derived server error can be built from a message; the run-time base serves just as
    // a catch target.
    static_assert(!std::is_constructible_v<EDebuggerRuntimeError, QString>,
                  "the run-time base is never raised itself");

    TTestRoutine open;
    try {
        // Catching by base reference and then casting to the derived type checks that the thrown
        // object kept its dynamic type and its routine pointer.
        throw EDebuggerObjectAlreadyOpenError(QStringLiteral("open"), &open);
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("open"));
        EXPECT_EQ(dynamic_cast<const EDebuggerObjectAlreadyOpenError&>(error).OpenRoutine(), &open);
    }
}

TEST(Exceptions, PendingMeansANameOrAMessage)
{
    TTestRoutine routine;
    // HasPendingException counts only an exception name or a message, as the steps below show one
    // at a time.
    EXPECT_FALSE(routine.HasPendingException());
    routine.PendingException().SQLCODE = QStringLiteral("-803");
    EXPECT_FALSE(routine.HasPendingException()) << "codes alone are not an exception";
    routine.PendingException().ExceptionName = QStringLiteral("E");
    EXPECT_TRUE(routine.HasPendingException());
    routine.PendingException().ExceptionName.clear();
    routine.PendingException().Message = QStringLiteral("m");
    EXPECT_TRUE(routine.HasPendingException());

    // The first field is the class name, which ClearException keeps while it empties the codes and
    // the statement pointer.
    routine.PendingException() = {QStringLiteral("C"), QStringLiteral("m"), QStringLiteral("-1"),
                                  QStringLiteral("2"), QStringLiteral("E"), &routine};
    routine.ClearException();
    const TExceptionInfo& cleared = routine.PendingException();
    EXPECT_FALSE(routine.HasPendingException());
    EXPECT_TRUE(cleared.SQLCODE.isEmpty());
    EXPECT_TRUE(cleared.GDSCODE.isEmpty());
    EXPECT_EQ(cleared.Statement, nullptr);
    EXPECT_EQ(cleared.ClassName, QStringLiteral("C")) << "the class name is left alone";
}

TEST(SpecialVariables, NamesAreUpperCasedAndAbsentOnesReadZero)
{
    TTestRoutine routine;
    // Reading an absent name gives 0 and does not create it, as the next line checks.
    EXPECT_EQ(routine.GetSpecialVariable(QStringLiteral("row_count")), 0);
    EXPECT_FALSE(routine.HasSpecialVariable(QStringLiteral("ROW_COUNT")));
    // Names are upper-cased on both set and get, so any casing reaches the same entry.
    routine.SetSpecialVariable(QStringLiteral("row_count"), 3);
    routine.SetSpecialVariable(QStringLiteral("GDSCODE"), 335544665);
    EXPECT_EQ(routine.GetSpecialVariable(QStringLiteral("ROW_COUNT")), 3);
    EXPECT_EQ(routine.GetSpecialVariable(QStringLiteral("Row_Count")), 3);
    EXPECT_EQ(routine.GetSpecialVariable(QStringLiteral("gdscode")), 335544665);
    EXPECT_TRUE(routine.HasSpecialVariable(QStringLiteral("row_count")));
    // A second set overwrites the stored value rather than adding another entry.
    routine.SetSpecialVariable(QStringLiteral("ROW_COUNT"), -1);
    EXPECT_EQ(routine.GetSpecialVariable(QStringLiteral("row_count")), -1);
}

// ---------------------------------------------------------------------------
// Call stack

std::unique_ptr<TTestRoutine> RoutineWithVariables(const QString& name, const QString& module = {})
{
    // Each variable gets a current value different from its initial one (A: 1 then 10, B: Null
    // then 20), so tests can tell which of the two the stack copied.
    auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
    routine->RoutineName = name;
    routine->ModuleName = module;
    routine->Declare(QStringLiteral("A"), DebugVariableKind::Input, Variant(1))->Value =
        Variant(10);
    routine->Declare(QStringLiteral("B"), DebugVariableKind::Output, Variant::Null())->Value =
        Variant(20);
    return routine;
}

TEST(CallStack, PushCopiesVariablesAtTheirInitialValues)
{
    auto routine = RoutineWithVariables(QStringLiteral("P"));
    TCallStack stack;
    // A fresh push has no runtime routine and a call line of 0. Its copies hold the initial values
    // (A = 1, B = Null), while the routine still holds 10 and 20.
    TCallStackItem* item = stack.Push(routine.get());

    EXPECT_EQ(stack.CurrentStackItem(), item);
    EXPECT_EQ(item->DesignRoutine, routine.get());
    EXPECT_EQ(item->RuntimeRoutine, nullptr);
    EXPECT_EQ(item->CallLine, 0);
    ASSERT_EQ(item->Variables().size(), 2u);
    EXPECT_EQ(item->Variables()[0]->Name, QStringLiteral("A"));
    EXPECT_EQ(item->Variables()[0]->Kind, DebugVariableKind::Input);
    EXPECT_EQ(item->Variables()[0]->Value, Variant(1));
    EXPECT_EQ(item->Variables()[1]->Kind, DebugVariableKind::Output);
    EXPECT_TRUE(item->Variables()[1]->Value.IsNull());
    EXPECT_EQ(routine->Variables()[0]->Value, Variant(10)) << "the routine's own values stay";
}

// The outer module routine on an empty stack gets its 2 copies. The inner routine of the same
// module, pushed onto a non-empty stack, gets none. A routine with no module gets copies even when
// the stack is not empty.
TEST(CallStack, AModuleRoutineGetsVariableCopiesOnlyOnAnEmptyStack)
{
    auto outer = RoutineWithVariables(QStringLiteral("P"), QStringLiteral("M"));
    auto inner = RoutineWithVariables(QStringLiteral("Q"), QStringLiteral("M"));
    auto plain = RoutineWithVariables(QStringLiteral("R"));
    TCallStack stack;
    EXPECT_EQ(stack.Push(outer.get())->Variables().size(), 2u);
    EXPECT_EQ(stack.Push(inner.get())->Variables().size(), 0u);
    EXPECT_EQ(stack.Push(plain.get())->Variables().size(), 2u);
}

TEST(CallStack, PoppedItemsStayReadableUntilTheNextPush)
{
    auto p = RoutineWithVariables(QStringLiteral("P"));
    auto q = RoutineWithVariables(QStringLiteral("Q"));
    TCallStack stack;
    TCallStackItem* bottom = stack.Push(p.get());
    TCallStackItem* top = stack.Push(q.get());
    // Items counts from the top, so index 0 is the last push.
    EXPECT_EQ(stack.Items(0), top);
    EXPECT_EQ(stack.Items(1), bottom);
    EXPECT_EQ(stack.FindByRoutine(p.get()), bottom);

    // A popped item moves to the popped list and stays readable, but FindByRoutine no longer sees
    // it. The next push empties that list.
    stack.Pop();
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(stack.CurrentStackItem(), bottom);
    ASSERT_EQ(stack.PoppedCount(), 1);
    EXPECT_EQ(stack.Popped(0), top);
    EXPECT_EQ(top->GetDisplayName(), QStringLiteral("Q"));
    EXPECT_EQ(stack.FindByRoutine(q.get()), nullptr);

    stack.Push(q.get());
    EXPECT_EQ(stack.PoppedCount(), 0);
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
}

TEST(CallStack, AnEmptyStackHasNoCurrentItem)
{
    TCallStack stack;
    // An empty stack raises EAssertionFailed, carrying both a message and a unit name, instead of
    // returning null.
    try {
        stack.CurrentStackItem();
        FAIL() << "no error";
    } catch (const EAssertionFailed& failure) {
        EXPECT_EQ(failure.Message(),
                  QStringLiteral("No CurrentStackItem if there's no call-stack."));
        EXPECT_EQ(failure.Unit(), QStringLiteral("Classes/uDebugBase"));
    }
}

// Two records named N with different kinds must stay apart, so matching is expected to use the
// kind as well as the name.
TEST(CallStack, StoreAndRestoreMatchByNameAndKind)
{
    TCallStackItem item;
    TDebugVariableList list;
    auto add = [&](const char* name, std::uint8_t kind, Variant value) {
        list.push_back(std::make_unique<TDebugVariable>());
        list.back()->Name = QString::fromLatin1(name);
        list.back()->Kind = kind;
        list.back()->Value = value;
    };
    add("N", DebugVariableKind::Input, Variant(1));
    add("N", DebugVariableKind::Output, Variant(2));

    item.StoreFrom(list);
    ASSERT_EQ(item.Variables().size(), 2u);
    // Lower-case "n" finds the stored "N", so own-variable lookup ignores case like the other
    // lookups.
    EXPECT_EQ(item.FindOwnVariable(QStringLiteral("n"), {DebugVariableKind::Output})->Value,
              Variant(2));

    list[0]->Value = Variant(100);
    // A second store updates the records it already has (still 2) instead of appending new ones.
    item.StoreFrom(list);
    EXPECT_EQ(item.Variables().size(), 2u) << "stored again into the same records";
    EXPECT_EQ(item.FindOwnVariable(QStringLiteral("N"), {DebugVariableKind::Input})->Value,
              Variant(100));

    list[0]->Value = Variant(-1);
    list[1]->Value = Variant(-2);
    add("OTHER", DebugVariableKind::Local, Variant(5));
    // Restore writes back the stored 100 and 2 over -1 and -2. OTHER has no stored record, so it
    // keeps 5.
    item.RestoreInto(list);
    EXPECT_EQ(list[0]->Value, Variant(100));
    EXPECT_EQ(list[1]->Value, Variant(2));
    EXPECT_EQ(list[2]->Value, Variant(5)) << "no record of its own: left alone";
}

TEST(CallStack, RuntimeVariablesComeFromTheRuntimeRoutineOrOwnedValues)
{
    auto design = RoutineWithVariables(QStringLiteral("P"));
    auto runtime = RoutineWithVariables(QStringLiteral("P"));
    runtime->SetSpecialVariable(QStringLiteral("SQLCODE"), -803);
    TCallStack stack;
    TCallStackItem* item = stack.Push(design.get());

    // With neither a runtime routine nor owned values, both runtime queries raise EDebuggerError.
    try {
        item->GetRuntimeVariables();
        FAIL() << "no error";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("No runtime variables for this callstack item."));
    }
    try {
        item->GetSpecialVariable(QStringLiteral("SQLCODE"));
        FAIL() << "no error";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("No runtime special variables for this callstack item."));
    }

    // With OwnsValues set, the item's own copies serve as runtime variables, so A reads its
    // initial 1.
    item->OwnsValues = true;
    EXPECT_EQ(&item->GetRuntimeVariables(), &item->Variables());
    EXPECT_EQ(item->FindRuntimeVariable(QStringLiteral("a"))->Value, Variant(1));

    // A runtime routine takes precedence even while OwnsValues is still set, so A now reads the
    // routine's current 10.
    item->RuntimeRoutine = runtime.get();
    EXPECT_EQ(&item->GetRuntimeVariables(), &runtime->Variables());
    EXPECT_EQ(item->FindRuntimeVariable(QStringLiteral("a"))->Value, Variant(10));
    EXPECT_EQ(item->FindRuntimeVariable(QStringLiteral("a"), {DebugVariableKind::Output}), nullptr);
    // Special variables come back as text, and an absent one reads "0".
    EXPECT_EQ(item->GetSpecialVariable(QStringLiteral("sqlcode")), QStringLiteral("-803"));
    EXPECT_EQ(item->GetSpecialVariable(QStringLiteral("ROW_COUNT")), QStringLiteral("0"));
}

TEST(CallStack, CaptionShowsTheNameAndTheInputValues)
{
    struct Case
    {
        const char* Module;
        bool Qualified;
        std::vector<std::pair<std::uint8_t, Variant>> Variables;
        const char* Caption;
    };
    // The caption is the name, prefixed by the module and, when QualifiedNames is set, the schema.
    // Then come the Input and InputOutput values in brackets. Output and Local values are left
    // out. A string shows in single quotes with no escaping, Null and unassigned both show as
    // <null>, and the decimal {1250, 2} shows as 12.50. With no input values there are no
    // brackets, as the Output-only row shows.
    const Case cases[] = {
        {"", false, {}, "P"},
        {"",
         false,
         {{DebugVariableKind::Input, Variant(QStringLiteral("it's"))},
          {DebugVariableKind::Output, Variant(1)},
          {DebugVariableKind::InputOutput, Variant::Null()},
          {DebugVariableKind::Input, Variant(12)},
          {DebugVariableKind::Local, Variant(2)},
          {DebugVariableKind::Input, Variant(TDecimal{1250, 2})}},
         "P('it's', <null>, 12, 12.50)"},
        {"", false, {{DebugVariableKind::Output, Variant(1)}}, "P"},
        {"M", false, {}, "M.P"},
        {"M", true, {{DebugVariableKind::Input, Variant()}}, "S.M.P(<null>)"},
        {"", true, {}, "S.P"},
    };
    for (const Case& c : cases) {
        auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
        routine->RoutineName = QStringLiteral("P");
        routine->ModuleName = QString::fromLatin1(c.Module);
        routine->SchemaName = QStringLiteral("S");
        routine->QualifiedNames = c.Qualified;
        TCallStackItem item;
        item.DesignRoutine = routine.get();
        for (const auto& [kind, value] : c.Variables) {
            item.Variables().push_back(std::make_unique<TDebugVariable>());
            item.Variables().back()->Kind = kind;
            item.Variables().back()->Value = value;
        }
        EXPECT_EQ(item.GetCaption(), QString::fromLatin1(c.Caption));
    }
}

TEST(CallStack, ATriggersCaptionNamesTheRowItWasGiven)
{
    struct Case
    {
        std::vector<std::pair<const char*, Variant>> Fields; // as the trigger declares them
        const char* Caption;
    };
    // OLD fields come before NEW fields whatever order they were declared in, each shown as
    // NAME=value. A row whose fields are all NULL is left out; a row with one non-null field shows
    // its NULLs too, as NEW.QTY=<null> shows. With both rows empty the caption is just the name.
    const Case cases[] = {
        // An update: OLD then NEW, each field by name.
        {{{"OLD.ID", Variant(1)}, {"NEW.ID", Variant(1)}, {"OLD.QTY", Variant(2)},
          {"NEW.QTY", Variant(5)}},
         "T(OLD.ID=1, OLD.QTY=2, NEW.ID=1, NEW.QTY=5)"},
        // An insert has no OLD row: its NULLs are left out.
        {{{"OLD.ID", Variant::Null()}, {"NEW.ID", Variant(7)}, {"OLD.QTY", Variant::Null()},
          {"NEW.QTY", Variant::Null()}},
         "T(NEW.ID=7, NEW.QTY=<null>)"},
        // Nothing given at all.
        {{{"OLD.ID", Variant::Null()}, {"NEW.ID", Variant::Null()}}, "T"},
    };
    for (const Case& c : cases) {
        auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
        routine->RoutineName = QStringLiteral("T");
        TCallStackItem item;
        item.DesignRoutine = routine.get();
        for (const auto& [name, value] : c.Fields) {
            item.Variables().push_back(std::make_unique<TDebugVariable>());
            item.Variables().back()->Name = QString::fromLatin1(name);
            item.Variables().back()->Kind = DebugVariableKind::Input;
            item.Variables().back()->IsContextField = true;
            item.Variables().back()->Value = value;
        }
        EXPECT_EQ(item.GetCaption(), QString::fromLatin1(c.Caption));
    }
}

} // namespace

TEST(StatementDisplayText, ShowsTheTextAsItsAuthorWroteIt)
{
    // A leading "?" is dropped, and so is a colon that starts a parameter name, as after "(", "=",
    // a space or before a quoted name. Colons inside single or double quotes are kept. So is a
    // colon right after a letter or digit, as in "TS:MM" and "12:30".
    const struct
    {
        const char* Internal;
        const char* Shown;
    } cases[] = {
        {"?(:QTY >= 10 )", "(QTY >= 10 )"},
        {":RUNNING_TOTAL + :AMOUNT", "RUNNING_TOTAL + AMOUNT"},
        {"insert into T values (:ID, ':kept', \":Q\")", "insert into T values (ID, ':kept', \":Q\")"},
        {"'it''s :x' || :\"Mixed\"", "'it''s :x' || \"Mixed\""},
        {"X=:Y", "X=Y"},
        {"TS:MM", "TS:MM"},
        {"12:30", "12:30"},
        {"?:_A", "_A"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatementDisplayText(QString::fromLatin1(c.Internal)),
                  QString::fromLatin1(c.Shown))
            << c.Internal;
}
