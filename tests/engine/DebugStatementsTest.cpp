// Assignment, IF, WHILE, EXCEPTION, EXIT, POST_EVENT and savepoints on
// hand-built trees; expressions are answered by the test routine's table.

#include "engine/DebugConditionalStatements.h"
#include "engine/DebugExpressionStatements.h"
#include "engine/DebugLoopStatements.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/DebugTransactionalStatements.h"

#include "EngineTestUtil.h"
#include "schema/DBW_DBDatatypeStrings.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Fixture for the statement tests; gtest builds a new one for each test, so each test gets its own
// TTreeBuilder and routine. Statements are attached in the order the helpers are called, and the
// expected traces assume that order.
class StatementsTest : public ::testing::Test
{
protected:
    // Returns the builder's routine. Tests pass it as the parent of top-level statements and use
    // it to fill the Answers, Computed and Failures tables and to read back Messages, variables
    // and the pending exception.
    TTestRoutine& R() { return *Tree.Routine; }

    // Creates a T under parent with the given label and expression text. It takes a fresh position
    // from Tree, so nodes made here and nodes made by Tree's own helpers (Assign, Block, When)
    // share one position sequence.
    template <class T>
    T* Node(TDebugMultiStatement* parent, const QString& label, const QString& text)
    {
        return TInterpretedDebugStatement::Create<T>(parent, label, text, Tree.NextPosition());
    }

    // Declares the local C as INTEGER with value 0 and registers "C + 1" as a computed answer. The
    // lambda reads C's current value at each evaluation, so repeated assignments count upward:
    // with C at 2, "C + 1" yields 3. Each test calls it at most once.
    TDebugVariable* Counter()
    {
        TDebugVariable* counter =
            R().Declare(QStringLiteral("C"), DebugVariableKind::Local, Variant(0));
        counter->DataType = DataTypes::Integer;
        counter->TypeText = QStringLiteral("INTEGER");
        R().Computed[QStringLiteral("C + 1")] = [](TTestRoutine& routine) {
            return Variant(routine.FindVariable(QStringLiteral("C"))->Value.AsInt64() + 1);
        };
        return counter;
    }

    // WHILE (C < limit) DO C = C + 1;
    TDebugWhileDoStatement* CountingLoop(TDebugMultiStatement* parent, int limit)
    {
        // For limit 3 the condition text is "?C < 3". The lambda captures limit by value and
        // answers 1 or 0. Because C starts at 0 and the body adds 1, the body runs limit times for
        // any non-negative limit.
        TDebugVariable* counter = Counter();
        const QString condition = QStringLiteral("?C < %1").arg(limit);
        R().Computed[condition] = [limit](TTestRoutine& routine) {
            return Variant(routine.FindVariable(QStringLiteral("C"))->Value.AsInt64() < limit ? 1
                                                                                              : 0);
        };
        auto* loop = Node<TDebugWhileDoStatement>(parent, QStringLiteral("while"), condition);
        // The counter is passed to Create as the assignment target, instead of being set through
        // Variable afterwards as the assignment tests do.
        TInterpretedDebugStatement::Create<TDebugAssignmentStatement>(
            loop, QStringLiteral("body"), QStringLiteral("C + 1"), Tree.NextPosition(), counter);
        return loop;
    }

    // Keeps the messages that start with "category: " and strips that prefix, in their original
    // order. For example, "Loop: Loop executed 3 times." with category "Loop" becomes "Loop
    // executed 3 times.".
    QStringList MessagesOf(const QString& category) const
    {
        QStringList result;
        for (const QString& message : Tree.Routine->Messages)
            if (message.startsWith(category + QStringLiteral(": ")))
                result << message.mid(category.size() + 2);
        return result;
    }

    // Holds the routine and the position counter shared by every helper above.
    TTreeBuilder Tree;
};

// ---------------------------------------------------------------------------
// Loops

TEST_F(StatementsTest, WhileThatNeverRunsReportsZeroAndSkipsTheBody)
{
    // With limit 0 the first evaluation of the condition answers 0, so the debugger pauses at the
    // loop, skips the body and goes straight to "after".
    TDebugWhileDoStatement* loop = CountingLoop(&R(), 0);
    Tree.Assign(&R(), QStringLiteral("after"));
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "after", EndOfRoutine}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Loop")), QStringList{"Loop executed 0 times."});
    EXPECT_EQ(loop->State, 1);
}

TEST_F(StatementsTest, WhilePausesAtTheBodyOfEveryIteration)
{
    CountingLoop(&R(), 3);
    Tree.Assign(&R(), QStringLiteral("after"));
    // The body is a single assignment, and it is paused once per iteration: three times for limit
    // 3.
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "body", "body", "body", "after", EndOfRoutine}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Loop")), QStringList{"Loop executed 3 times."});
    // Three increments from 0 leave C at 3, which is the value whose comparison ended the loop.
    EXPECT_EQ(R().FindVariable(QStringLiteral("C"))->Value, Variant(3));
    // Evaluated before every iteration and once more to end.
    EXPECT_EQ(R().Evaluated.count(QStringLiteral("?C < 3")), 4);
}

TEST_F(StatementsTest, ResetRunsTheLoopAgainFromTheStart)
{
    CountingLoop(&R(), 2);
    // The first run is traced to the end. Before the second run the test sets C back to 0 and
    // empties Messages itself, so the checks below see only the second run.
    Trace(&R());
    R().Reset();
    R().FindVariable(QStringLiteral("C"))->Value = 0;
    R().Messages.clear();
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "body", "body", EndOfRoutine}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Loop")), QStringList{"Loop executed 2 times."});
}

TEST_F(StatementsTest, LoopAcceptsOneBodyOnly)
{
    // CountingLoop already gave this loop its body, so adding a second statement must throw. FAIL
    // is reached only if Assign returns normally.
    TDebugWhileDoStatement* loop = CountingLoop(&R(), 1);
    try {
        Tree.Assign(loop, QStringLiteral("second"));
        FAIL() << "no error";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("This loop can only have a single (DO) statement."));
    }
}

TEST_F(StatementsTest, FailingLoopConditionGoesToTheHandler)
{
    // No answer is registered for "?bad"; instead the Failures entry makes its evaluation fail
    // with this message and SQLCODE -802.
    auto* loop =
        Node<TDebugWhileDoStatement>(&R(), QStringLiteral("while"), QStringLiteral("?bad"));
    Tree.Assign(loop, QStringLiteral("body"));
    R().Failures[QStringLiteral("?bad")] = {QStringLiteral("division by zero"),
                                            QStringLiteral("-802"), QStringLiteral("335544778")};
    Tree.Assign(&R(), QStringLiteral("after"));
    // The handler is added after "after" in the same parent and matches SQLCODE -802. The trace
    // therefore goes from the loop straight to the handler, skipping both the body and "after".
    TDebugExceptionHandler* handler =
        Tree.When(&R(), QStringLiteral("when"), {.SQLCodes = {"-802"}});
    Tree.Assign(handler, QStringLiteral("handled"));
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "when", "handled", EndOfRoutine}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Error")), QStringList{"division by zero"});
    // A handled error leaves no pending exception once the routine has ended.
    EXPECT_FALSE(R().HasPendingException());
}

TEST_F(StatementsTest, ExitInsideALoopEndsTheRoutine)
{
    // The condition always answers 1, so only the EXIT can end this loop.
    R().Answers[QStringLiteral("?1 = 1")] = Variant(1);
    auto* loop =
        Node<TDebugWhileDoStatement>(&R(), QStringLiteral("while"), QStringLiteral("?1 = 1"));
    TDebugBeginEndBlock* body = Tree.Block(loop, QStringLiteral("body"));
    Tree.Assign(body, QStringLiteral("work"));
    Node<TDebugExitStatement>(body, QStringLiteral("exit"), QString());
    Tree.Assign(body, QStringLiteral("unreached"));
    Tree.Assign(&R(), QStringLiteral("after"));
    // EXIT ends the whole routine, not just the loop: "unreached" and "after" are never paused,
    // and no exception is left pending.
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "body", "work", "exit", EndOfRoutine}));
    EXPECT_FALSE(R().HasPendingException());
}

// ---------------------------------------------------------------------------
// IF

TEST_F(StatementsTest, IfBranches)
{
    // Condition is the answer given for "?X = 1". WithElse adds an ELSE statement. Pauses is the
    // expected trace. Value is how the answer appears in the evaluation message. Branch is the
    // second message.
    struct TCase
    {
        Variant Condition;
        bool WithElse;
        QStringList Pauses;
        QString Value;
        QString Branch;
    };
    // Only the answer 1 takes THEN. An answer of 0, NULL or 2 takes ELSE when there is one;
    // otherwise the statement is left with "Leaving branching statement.".
    const TCase cases[] = {
        {Variant(1), true, {"if", "then", "after", EndOfRoutine}, "1", "Branching to IF."},
        {Variant(0), true, {"if", "else", "after", EndOfRoutine}, "0", "Branching to ELSE."},
        {Variant(0), false, {"if", "after", EndOfRoutine}, "0", "Leaving branching statement."},
        {Variant::Null(),
         true,
         {"if", "else", "after", EndOfRoutine},
         "NULL",
         "Branching to ELSE."},
        {Variant::Null(),
         false,
         {"if", "after", EndOfRoutine},
         "NULL",
         "Leaving branching statement."},
        {Variant(2), false, {"if", "after", EndOfRoutine}, "2", "Leaving branching statement."},
    };
    for (const TCase& c : cases) {
        // Each case builds its own tree instead of using the fixture's, so answers and messages
        // from one case cannot reach the next.
        TTreeBuilder tree;
        TTestRoutine& routine = *tree.Routine;
        routine.Answers[QStringLiteral("?X = 1")] = c.Condition;
        auto* node = TInterpretedDebugStatement::Create<TDebugIfThenStatement>(
            &routine, QStringLiteral("if"), QStringLiteral("?X = 1"), tree.NextPosition());
        tree.Assign(node, QStringLiteral("then"));
        if (c.WithElse)
            tree.Assign(node, QStringLiteral("else"));
        tree.Assign(&routine, QStringLiteral("after"));
        // Streams the case's printed value so a failing case can be identified.
        EXPECT_EQ(Trace(&routine), c.Pauses) << c.Value.toStdString();
        // Routine messages must be exactly these two. The expression appears in the message
        // without its leading "?".
        EXPECT_EQ(routine.Messages,
                  (QStringList{QStringLiteral("Message: Value expression \"X = 1\" evaluated to "
                                              "value %1.")
                                   .arg(c.Value),
                               QStringLiteral("Message: ") + c.Branch}));
    }
}

TEST_F(StatementsTest, IfInsideALoopIsEvaluatedEveryIteration)
{
    // C is 0 on the first iteration, so THEN runs. It is 1 on the second, so ELSE runs. At 2 the
    // loop ends. The block, the IF and the increment are paused on every iteration.
    TDebugVariable* counter = Counter();
    R().Computed[QStringLiteral("?C < 2")] = [](TTestRoutine& routine) {
        return Variant(routine.FindVariable(QStringLiteral("C"))->Value.AsInt64() < 2 ? 1 : 0);
    };
    R().Computed[QStringLiteral("?C = 0")] = [](TTestRoutine& routine) {
        return Variant(routine.FindVariable(QStringLiteral("C"))->Value.AsInt64() == 0 ? 1 : 0);
    };
    auto* loop =
        Node<TDebugWhileDoStatement>(&R(), QStringLiteral("while"), QStringLiteral("?C < 2"));
    TDebugBeginEndBlock* body = Tree.Block(loop, QStringLiteral("body"));
    auto* branch =
        Node<TDebugIfThenStatement>(body, QStringLiteral("if"), QStringLiteral("?C = 0"));
    Tree.Assign(branch, QStringLiteral("then"));
    Tree.Assign(branch, QStringLiteral("else"));
    // The increment is the block's last statement, so it runs after whichever branch was taken.
    TInterpretedDebugStatement::Create<TDebugAssignmentStatement>(
        body, QStringLiteral("inc"), QStringLiteral("C + 1"), Tree.NextPosition(), counter);
    EXPECT_EQ(Trace(&R()), (QStringList{"while", "body", "if", "then", "inc", "body", "if", "else",
                                        "inc", EndOfRoutine}));
}

TEST_F(StatementsTest, IfTakesTwoBranchesAtMost)
{
    // No answer is registered for "?1". The test never traces, so only the construction-time check
    // on a third branch is exercised.
    auto* node = Node<TDebugIfThenStatement>(&R(), QStringLiteral("if"), QStringLiteral("?1"));
    Tree.Assign(node, QStringLiteral("then"));
    Tree.Assign(node, QStringLiteral("else"));
    try {
        Tree.Assign(node, QStringLiteral("third"));
        FAIL() << "no error";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("Cannot add a third statement to an IF...THEN[...ELSE] statement"));
    }
}

TEST_F(StatementsTest, FailingIfConditionGoesToTheHandler)
{
    // The failure carries SQLCODE -413, but the handler below catches any error, so its codes do
    // not matter for matching.
    R().Failures[QStringLiteral("?bad")] = {QStringLiteral("conversion error"),
                                            QStringLiteral("-413"), QStringLiteral("335544334")};
    auto* node = Node<TDebugIfThenStatement>(&R(), QStringLiteral("if"), QStringLiteral("?bad"));
    Tree.Assign(node, QStringLiteral("then"));
    TDebugExceptionHandler* handler = Tree.When(&R(), QStringLiteral("when"), {.Any = true});
    Tree.Assign(handler, QStringLiteral("handled"));
    EXPECT_EQ(Trace(&R()), (QStringList{"if", "when", "handled", EndOfRoutine}));
    EXPECT_EQ(MessagesOf(QStringLiteral("Error")), QStringList{"conversion error"});
    // Once the handler has run, the pending exception records no statement.
    EXPECT_EQ(R().PendingException().Statement, nullptr); // handled and cleared
}

// ---------------------------------------------------------------------------
// Assignment, POST_EVENT, SUSPEND

TEST_F(StatementsTest, AssignmentConvertsToTheVariablesType)
{
    // AMOUNT is NUMERIC with scale 2; the assignment must convert the double answer to that scale.
    TDebugVariable* amount = R().Declare(QStringLiteral("AMOUNT"), DebugVariableKind::Local);
    amount->DataType = DataTypes::Numeric;
    amount->Scale = 2;
    amount->TypeText = QStringLiteral("NUMERIC(18,2)");
    R().Answers[QStringLiteral("0.1 + 0.2")] = Variant(0.30000000000000004);
    // Here the target is set through Variable after Create, which has the same effect as passing
    // it to Create.
    Node<TDebugAssignmentStatement>(&R(), QStringLiteral("assign"), QStringLiteral("0.1 + 0.2"))
        ->Variable = amount;
    EXPECT_EQ(Trace(&R()), (QStringList{"assign", EndOfRoutine}));
    // The double with stray trailing digits is stored at the variable's scale, written here as
    // TDecimal{30, 2}.
    EXPECT_EQ(amount->Value, Variant(TDecimal{30, 2}));
}

TEST_F(StatementsTest, AssignmentConversionErrorGoesToTheHandler)
{
    TDebugVariable* number = R().Declare(QStringLiteral("X"), DebugVariableKind::Local);
    number->DataType = DataTypes::Integer;
    number->TypeText = QStringLiteral("INTEGER");
    // The text "abc" cannot become the INTEGER variable X, so the assignment fails. The handler
    // then runs and "after" is skipped.
    R().Answers[QStringLiteral("S")] = Variant("abc");
    Node<TDebugAssignmentStatement>(&R(), QStringLiteral("assign"), QStringLiteral("S"))->Variable =
        number;
    Tree.Assign(&R(), QStringLiteral("after"));
    TDebugExceptionHandler* handler = Tree.When(&R(), QStringLiteral("when"), {.Any = true});
    Tree.Assign(handler, QStringLiteral("handled"));
    EXPECT_EQ(Trace(&R()), (QStringList{"assign", "when", "handled", EndOfRoutine}));
    // contains() is used because the conversion error may add other Exception messages besides
    // this one.
    EXPECT_TRUE(MessagesOf(QStringLiteral("Exception"))
                    .contains(QStringLiteral("Cannot assign \"abc\" to variable \"X\"")));
}

// The server refuses a text longer than the variable: the routine's
// handlers see its SQLCODE.
TEST_F(StatementsTest, AssignmentTruncationFailsLikeTheServer)
{
    // V holds at most 3 characters and starts as "old", so the test can show that the failed
    // assignment leaves its value unchanged.
    TDebugVariable* text = R().Declare(QStringLiteral("V"), DebugVariableKind::Local);
    text->DataType = DataTypes::VarChar;
    text->Size = 3;
    text->Value = Variant("old");
    R().Answers[QStringLiteral("'abcd'")] = Variant("abcd");
    Node<TDebugAssignmentStatement>(&R(), QStringLiteral("assign"), QStringLiteral("'abcd'"))
        ->Variable = text;
    // There is no handler, so the routine still runs to its end; the error stays pending with the
    // server's SQLCODE -802.
    EXPECT_EQ(Trace(&R()), (QStringList{"assign", EndOfRoutine}));
    EXPECT_EQ(text->Value, Variant("old"));
    EXPECT_EQ(R().PendingException().SQLCODE, QStringLiteral("-802"));
}

TEST_F(StatementsTest, AssignmentWithoutTargetIsAnAssertion)
{
    // Calling Execute directly on an assignment with no Variable set raises EAssertionFailed; it
    // does not report an error to the routine's handlers.
    auto* node =
        Node<TDebugAssignmentStatement>(&R(), QStringLiteral("assign"), QStringLiteral("1"));
    EXPECT_THROW(node->Execute(), EAssertionFailed);
}

TEST_F(StatementsTest, PostEventAndSuspendReport)
{
    // POST_EVENT evaluates its expression, so the message shows the answer, not the text "EVT".
    R().Answers[QStringLiteral("EVT")] = Variant("NEW_ORDER");
    Node<TDebugPostEventStatement>(&R(), QStringLiteral("post"), QStringLiteral("EVT"));
    Node<TDebugSuspendStatement>(&R(), QStringLiteral("suspend"), QString());
    EXPECT_EQ(Trace(&R()), (QStringList{"post", "suspend", EndOfRoutine}));
    // The messages must be exactly these two, in statement order.
    EXPECT_EQ(R().Messages, (QStringList{"Event: Event posted: NEW_ORDER",
                                         "Suspend: Returning output parameters to the client."}));
}

// ---------------------------------------------------------------------------
// EXCEPTION

TEST_F(StatementsTest, RaisedExceptionIsCaughtByItsBlock)
{
    // ExceptionMessage is the fixed text that appears in the "raised" message.
    auto* raise =
        Node<TDebugRaiseExceptionStatement>(&R(), QStringLiteral("raise"), QStringLiteral("E1"));
    raise->ExceptionMessage = QStringLiteral("Order not found");
    Tree.Assign(&R(), QStringLiteral("after"));
    TDebugExceptionHandler* other =
        Tree.When(&R(), QStringLiteral("when other"), {.ExceptionNames = {"E9"}});
    Tree.Assign(other, QStringLiteral("other"));
    TDebugExceptionHandler* handler =
        Tree.When(&R(), QStringLiteral("when e1"), {.ExceptionNames = {"E1"}});
    Tree.Assign(handler, QStringLiteral("handled"));
    // Handlers are tried in the order they were added. The debugger pauses at "when other" even
    // though its E9 does not match, then at "when e1", which does match. "after" is skipped.
    EXPECT_EQ(Trace(&R()),
              (QStringList{"raise", "when other", "when e1", "handled", EndOfRoutine}));
    EXPECT_TRUE(
        R().Messages.contains(QStringLiteral("Exception: Exception E1 raised: Order not found")));
}

// EXIT in a handler's body leaves the routine with the error handled.
TEST_F(StatementsTest, ExitInsideAHandlerEndsTheRoutineNormally)
{
    Node<TDebugRaiseExceptionStatement>(&R(), QStringLiteral("raise"), QStringLiteral("E1"));
    Tree.Assign(&R(), QStringLiteral("after"));
    TDebugExceptionHandler* handler =
        Tree.When(&R(), QStringLiteral("when e1"), {.ExceptionNames = {"E1"}});
    TDebugBeginEndBlock* body = Tree.Block(handler, QStringLiteral("body"));
    Node<TDebugExitStatement>(body, QStringLiteral("exit"), QString());
    // The handler's body ends with EXIT, and the routine ends with nothing pending.
    EXPECT_EQ(Trace(&R()), (QStringList{"raise", "when e1", "body", "exit", EndOfRoutine}));
    EXPECT_FALSE(R().HasPendingException());
}

TEST_F(StatementsTest, ExceptionWithoutHandlerEndsTheRoutinePending)
{
    Node<TDebugRaiseExceptionStatement>(&R(), QStringLiteral("raise"), QStringLiteral("E1"));
    Tree.Assign(&R(), QStringLiteral("after"));
    // With no handler, the exception ends the routine at once, so "after" is never paused.
    EXPECT_EQ(Trace(&R()), (QStringList{"raise", EndOfRoutine}));
    EXPECT_EQ(R().PendingException().ExceptionName, QStringLiteral("E1"));
    // Without an ExceptionMessage or a MessageExpression, the pending message is "user-defined
    // exception".
    EXPECT_EQ(R().PendingException().Message, QStringLiteral("user-defined exception"));
}

TEST_F(StatementsTest, ExceptionInsideAHandlerIsNotCaughtByItsOwnBlock)
{
    // E1 is caught by the inner block's own handler. That handler raises E2, and the inner block's
    // E2 handler is not even visited: the trace goes straight to the outer one.
    TDebugBeginEndBlock* inner = Tree.Block(&R(), QStringLiteral("inner"));
    Node<TDebugRaiseExceptionStatement>(inner, QStringLiteral("raise e1"), QStringLiteral("E1"));
    TDebugExceptionHandler* first =
        Tree.When(inner, QStringLiteral("when e1"), {.ExceptionNames = {"E1"}});
    Node<TDebugRaiseExceptionStatement>(first, QStringLiteral("raise e2"), QStringLiteral("E2"));
    TDebugExceptionHandler* same =
        Tree.When(inner, QStringLiteral("when e2 inner"), {.ExceptionNames = {"E2"}});
    Tree.Assign(same, QStringLiteral("wrong"));
    Tree.Assign(&R(), QStringLiteral("after"));
    TDebugExceptionHandler* outer =
        Tree.When(&R(), QStringLiteral("when e2 outer"), {.ExceptionNames = {"E2"}});
    Tree.Assign(outer, QStringLiteral("right"));
    EXPECT_EQ(Trace(&R()), (QStringList{"inner", "raise e1", "when e1", "raise e2", "when e2 outer",
                                        "right", EndOfRoutine}));
    EXPECT_FALSE(R().HasPendingException());
}

TEST_F(StatementsTest, RaisedExceptionCarriesTheServersCodes)
{
    Node<TDebugRaiseExceptionStatement>(&R(), QStringLiteral("raise"), QStringLiteral("E1"));
    TDebugExceptionHandler* handler =
        Tree.When(&R(), QStringLiteral("when"), {.SQLCodes = {"-836"}});
    // Reads the SQLCODE special variable at evaluation time, so it sees the codes set while the
    // exception is handled.
    R().Computed[QStringLiteral("SQLCODE")] = [](TTestRoutine& routine) {
        return Variant(routine.GetSpecialVariable(QStringLiteral("SQLCODE")));
    };
    // CODE has a DataType but no TypeText; the assignment below stores -836 into it.
    TDebugVariable* code = R().Declare(QStringLiteral("CODE"), DebugVariableKind::Local);
    code->DataType = DataTypes::Integer;
    TInterpretedDebugStatement::Create<TDebugAssignmentStatement>(
        handler, QStringLiteral("code"), QStringLiteral("SQLCODE"), Tree.NextPosition(), code);
    EXPECT_EQ(Trace(&R()), (QStringList{"raise", "when", "code", EndOfRoutine}));
    EXPECT_EQ(code->Value, Variant(-836));
    // The raise also sets GDSCODE, which is read directly from the routine.
    EXPECT_EQ(R().GetSpecialVariable(QStringLiteral("GDSCODE")), 335544517);
}

TEST_F(StatementsTest, ExceptionMessageExpressionIsEvaluated)
{
    // The answer for the message expression is fixed here, so the test checks only that the raise
    // uses the evaluated result.
    R().Answers[QStringLiteral("'Bad ' || X")] = Variant("Bad 7");
    auto* raise =
        Node<TDebugRaiseExceptionStatement>(&R(), QStringLiteral("raise"), QStringLiteral("E1"));
    raise->MessageExpression = QStringLiteral("'Bad ' || X");
    Trace(&R());
    // No handler exists, so the evaluated message remains on the pending exception after the run.
    EXPECT_EQ(R().PendingException().Message, QStringLiteral("Bad 7"));
}

// ---------------------------------------------------------------------------
// Savepoints

TEST_F(StatementsTest, SavepointsTraceTheirWork)
{
    // The loop runs twice, so the savepoint statement inside its body runs twice.
    TDebugVariable* counter = Counter();
    R().Computed[QStringLiteral("?C < 2")] = [](TTestRoutine& routine) {
        return Variant(routine.FindVariable(QStringLiteral("C"))->Value.AsInt64() < 2 ? 1 : 0);
    };
    auto* loop =
        Node<TDebugWhileDoStatement>(&R(), QStringLiteral("while"), QStringLiteral("?C < 2"));
    TDebugBeginEndBlock* body = Tree.Block(loop, QStringLiteral("body"));
    // The first run creates SP1. The second meets the existing SP1 and reports it released and
    // recreated.
    Node<TDebugCreateSavepointStatement>(body, QStringLiteral("savepoint"), QStringLiteral("SP1"));
    TInterpretedDebugStatement::Create<TDebugAssignmentStatement>(
        body, QStringLiteral("inc"), QStringLiteral("C + 1"), Tree.NextPosition(), counter);
    // The rollback and release sit at routine level, after the loop, so they run once each after
    // both iterations.
    Node<TDebugRollbackSavepointStatement>(&R(), QStringLiteral("rollback"), QStringLiteral("SP1"));
    Node<TDebugReleaseSavepointStatement>(&R(), QStringLiteral("release"), QStringLiteral("SP1"));

    const QStringList expected{"Savepoint SP1 created.", "Savepoint SP1 released and recreated.",
                               "Work rolled back to savepoint SP1.", "Savepoint SP1 released."};
    Trace(&R());
    EXPECT_EQ(MessagesOf(QStringLiteral("Savepoint")), expected);

    // A fresh run starts without the savepoint.
    R().Reset();
    // C and Messages are reset by hand, as in the loop reset test. The second run must produce the
    // same four messages, starting with "created", which shows that Reset forgot SP1.
    counter->Value = 0;
    R().Messages.clear();
    Trace(&R());
    EXPECT_EQ(MessagesOf(QStringLiteral("Savepoint")), expected);
}

} // namespace
