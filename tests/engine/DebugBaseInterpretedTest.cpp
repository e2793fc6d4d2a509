/*
 * Drives the interpreted debugger's statement tree step by step. Each test builds a routine of
 * blocks, assignments, WHEN handlers and loops with the test tree builder, then checks where
 * execution pauses, what was evaluated and which exception is pending. Step on a node does that
 * node's work and returns the next node to pause at, or nullptr when the routine ends. Trace
 * follows that chain from a node and lists the names it pauses at, with <end> for the final
 * nullptr. Sections cover plain stepping, the routing of errors through handlers, and how Reset
 * and loops restore blocks, variables and cursors.
 */
#include "EngineTestUtil.h"

#include "engine/interbase/IBDebugGDSCode.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Builds a QStringList from Latin-1 literals, for expected pause and evaluation lists.
QStringList L(std::initializer_list<const char*> labels)
{
    QStringList list;
    for (const char* label : labels)
        list << QString::fromLatin1(label);
    return list;
}

// Looks up the numeric GDS code of a symbolic name and gives it as decimal text, the form in which
// handlers and pending exceptions hold it.
QString Gds(const char* name)
{
    return QString::number(GDSCodeByName(QString::fromLatin1(name)));
}

// Server-like failures for Fail nodes, each a message, SQLCODE and GDSCODE; their SQLCODEs differ,
// so handlers can tell them apart.
const TTestFailure UniqueViolation{QStringLiteral("violation of PRIMARY or UNIQUE KEY"),
                                   QStringLiteral("-803"), Gds("unique_key_violation")};
const TTestFailure LockConflict{QStringLiteral("lock conflict on no wait transaction"),
                                QStringLiteral("-901"), Gds("lock_conflict")};
const TTestFailure ArithmeticError{QStringLiteral("arithmetic exception"), QStringLiteral("-802"),
                                   Gds("arith_except")};

// ---------------------------------------------------------------------------
// Stepping

TEST(Stepping, OneAssignmentPausesFirstThenExecutesAndEnds)
{
    TTreeBuilder tree;
    TTestRoutine& routine = *tree.Routine;
    TTestAssignment* assignment = tree.Assign(&routine, QStringLiteral("X = 7"));
    routine.Answers[QStringLiteral("X = 7")] = Variant(7);

    // The execution point starts at the routine node itself.
    EXPECT_EQ(routine.Step(), assignment);
    // Stepping the routine only moves to its first child; the assignment is evaluated when that
    // child is itself stepped.
    EXPECT_TRUE(routine.Evaluated.isEmpty());
    EXPECT_EQ(routine.FindVariable(QStringLiteral("X"))->Value, Variant::Null());

    // Stepping the last statement executes it and returns nullptr, the end of the routine.
    EXPECT_EQ(assignment->Step(), nullptr);
    EXPECT_EQ(routine.Evaluated, L({"X = 7"}));
    EXPECT_EQ(routine.FindVariable(QStringLiteral("X"))->Value, Variant(7));
    EXPECT_FALSE(routine.HasPendingException());
}

TEST(Stepping, NestedBlocksCostOneStepAtBeginAndNoneAtEnd)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    tree.Assign(r, QStringLiteral("A"));
    TDebugBeginEndBlock* outer = tree.Block(r, QStringLiteral("BEGIN outer"));
    tree.Assign(outer, QStringLiteral("B"));
    TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("BEGIN inner"));
    tree.Assign(inner, QStringLiteral("C"));
    tree.Block(r, QStringLiteral("BEGIN empty"));
    TDebugBeginEndBlock* onlyHandlers = tree.Block(r, QStringLiteral("BEGIN only handlers"));
    tree.Assign(tree.When(onlyHandlers, QStringLiteral("WHEN ANY"), {.Any = true}),
                QStringLiteral("never"));
    tree.Assign(r, QStringLiteral("D"));

    // A BEGIN pauses once on entry and not at its end. An empty block or one holding only handlers
    // still pauses at its BEGIN, and the handler body never runs because nothing failed.
    EXPECT_EQ(Trace(r), L({"A", "BEGIN outer", "B", "BEGIN inner", "C", "BEGIN empty",
                           "BEGIN only handlers", "D", "<end>"}));
    EXPECT_EQ(r->Evaluated, L({"A", "B", "C", "D"}));
}

TEST(Stepping, AnEmptyRoutineEndsAtItsFirstStep)
{
    TTreeBuilder tree;
    EXPECT_EQ(Trace(tree.Routine.get()), L({"<end>"}));
}

TEST(Stepping, ABlockThatIsNotBeginEndRunsItsFirstStatementOnEntry)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    auto* plain = TInterpretedDebugStatement::Create<TDebugStatementBlock>(
        r, QStringLiteral("plain block"), QString(), tree.NextPosition());
    tree.Assign(plain, QStringLiteral("A"));
    tree.Assign(plain, QStringLiteral("B"));
    tree.Assign(r, QStringLiteral("C"));

    EXPECT_EQ(r->Step(), plain);
    // Entering a plain TDebugStatementBlock runs its first statement at once, so A is evaluated
    // and the pause lands on B, unlike a BEGIN..END, which pauses before its first statement.
    EXPECT_EQ(plain->Step()->Name(), QStringLiteral("B"));
    EXPECT_EQ(r->Evaluated, L({"A"}));
}

TEST(Stepping, NextStatementSetByExecuteRedirectsTheStep)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    auto* jump = TInterpretedDebugStatement::Create<TTestJump>(r, QStringLiteral("JUMP"), QString(),
                                                               tree.NextPosition());
    tree.Assign(r, QStringLiteral("next in block"));
    TDebugBeginEndBlock* other = tree.Block(r, QStringLiteral("BEGIN"));
    jump->Target = tree.Assign(other, QStringLiteral("target"));

    EXPECT_EQ(r->Step(), jump);
    // The jump's execute sets a next statement, so Step goes straight to the target in another
    // block; nothing is evaluated and the routine's CurrentChild stays on the jump.
    EXPECT_EQ(jump->Step(), jump->Target);
    EXPECT_TRUE(r->Evaluated.isEmpty());
    EXPECT_EQ(r->CurrentChild, jump) << "the parent was not asked";

    // Without a target the parent decides again.
    jump->Target = nullptr;
    EXPECT_EQ(jump->Step()->Name(), QStringLiteral("next in block"));
}

TEST(Stepping, ExitEndsTheRoutineFromANestedBlock)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    TInterpretedDebugStatement::Create<TTestExit>(block, QStringLiteral("EXIT"), QString(),
                                                  tree.NextPosition());
    tree.Assign(block, QStringLiteral("after exit"));
    tree.Assign(r, QStringLiteral("after block"));

    // EXIT ends the routine from inside the block: neither the rest of the block nor the statement
    // after it runs.
    EXPECT_EQ(Trace(r), L({"BEGIN", "EXIT", "<end>"}));
    EXPECT_TRUE(r->Evaluated.isEmpty());
}

TEST(Stepping, ExitInsideALoopEndsTheRoutine)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    auto* loop = TInterpretedDebugStatement::Create<TTestLoop>(r, QStringLiteral("LOOP"), QString(),
                                                               tree.NextPosition(), 3);
    TDebugBeginEndBlock* body = tree.Block(loop, QStringLiteral("BEGIN body"));
    tree.Assign(body, QStringLiteral("A"));
    TInterpretedDebugStatement::Create<TTestExit>(body, QStringLiteral("EXIT"), QString(),
                                                  tree.NextPosition());
    tree.Assign(r, QStringLiteral("after loop"));

    // EXIT in the first of three iterations ends the routine, so A is evaluated once and the
    // statement after the loop never runs.
    EXPECT_EQ(Trace(r), L({"LOOP", "BEGIN body", "A", "EXIT", "<end>"}));
    EXPECT_EQ(r->Evaluated, L({"A"}));
}

TEST(Stepping, EveryNodeIsRegisteredWithItsRoutineAndFindsIt)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    TTestAssignment* a = tree.Assign(block, QStringLiteral("A"));
    TDebugExceptionHandler* handler = tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true});
    TTestAssignment* b = tree.Assign(handler, QStringLiteral("B"));

    // Nodes are registered in creation order, handler and handler body included. A statement
    // inside a handler reports the handler's block as its enclosing block, and the routine is its
    // own routine and enclosing block.
    EXPECT_EQ(r->Registered, (std::vector<TDebugStatement*>{block, a, handler, b}));
    for (TDebugStatement* node : r->Registered)
        EXPECT_EQ(node->Routine(), r) << node->Name().toStdString();
    EXPECT_EQ(r->Routine(), r);
    EXPECT_EQ(b->EnclosingBlock(), block);
    EXPECT_EQ(block->EnclosingBlock(), r);
    EXPECT_EQ(r->EnclosingBlock(), r);
}

// ---------------------------------------------------------------------------
// Exception handlers

TEST(Handlers, ErrorGoesToWhenAnyThenContinuesAfterTheBlockWithTheExceptionGone)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    TTestAssignment* failing = tree.Fail(block, QStringLiteral("FAIL"), ArithmeticError);
    tree.Assign(block, QStringLiteral("not run"));
    TDebugExceptionHandler* handler = tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true});
    tree.Assign(handler, QStringLiteral("handler body"));
    tree.Assign(r, QStringLiteral("after"));

    // Trace starts after BEGIN and FAIL: the failure sends the step to WHEN ANY, skipping the rest
    // of the block, and the routine goes on after the block.
    EXPECT_EQ(Trace(r->Step()->Step()), L({"WHEN ANY", "handler body", "after", "<end>"}));

    // Replay step by step to look at the pending exception on the way.
    r->Reset();
    r->ClearException();
    r->Step();
    EXPECT_EQ(block->Step(), failing);
    // The failing statement's Step returns the handler and records the exception together with the
    // statement that raised it.
    EXPECT_EQ(failing->Step(), handler);
    EXPECT_TRUE(r->HasPendingException());
    EXPECT_EQ(r->PendingException().SQLCODE, QStringLiteral("-802"));
    EXPECT_EQ(r->PendingException().GDSCODE, Gds("arith_except"));
    EXPECT_EQ(r->PendingException().Message, QStringLiteral("arithmetic exception"));
    EXPECT_EQ(r->PendingException().Statement, failing);
    TInterpretedDebugStatement* body = handler->Step();
    EXPECT_EQ(body->Name(), QStringLiteral("handler body"));
    EXPECT_TRUE(r->HasPendingException()) << "pending while the handler body runs";
    // Leaving the handler body clears the pending exception and continues after the block; the
    // handler's Entered flag is reset on the way out.
    EXPECT_EQ(body->Step()->Name(), QStringLiteral("after"));
    EXPECT_FALSE(r->HasPendingException());
    EXPECT_FALSE(handler->Entered);
}

// One tree, several errors: the inner block handles -803 only; the outer
// block has a handler for GDSCODE lock_conflict and then one for a user
// exception, tried in that order.
struct RoutingCase
{
    const char* Title;
    TTestFailure Failure;
    // The pauses after FAIL in order, including each handler tried that did not match.
    QStringList Pauses;
    // Whether the error is still pending when the routine ends.
    bool PendingAtEnd;
};

TEST(Handlers, ErrorsAreRoutedThroughHandlersInOrderAndOutToEnclosingBlocks)
{
    const RoutingCase cases[] = {
        {"covered by the inner block", UniqueViolation,
         L({"WHEN SQLCODE -803", "inner -803 body", "after inner", "after outer", "<end>"}), false},
        {"covered by the outer block's GDSCODE handler", LockConflict,
         L({"WHEN SQLCODE -803", "WHEN GDSCODE lock_conflict", "outer lock body", "after outer",
            "<end>"}),
         false},
        {"covered by nobody", ArithmeticError,
         L({"WHEN SQLCODE -803", "WHEN GDSCODE lock_conflict", "WHEN EXCEPTION E_USER", "<end>"}),
         true},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TTreeBuilder tree;
        TTestRoutine* r = tree.Routine.get();
        TDebugBeginEndBlock* outer = tree.Block(r, QStringLiteral("BEGIN outer"));
        TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("BEGIN inner"));
        TTestAssignment* failing = tree.Fail(inner, QStringLiteral("FAIL"), c.Failure);
        tree.Assign(inner, QStringLiteral("not run"));
        tree.Assign(
            tree.When(inner, QStringLiteral("WHEN SQLCODE -803"), {.SQLCodes = L({"-803"})}),
            QStringLiteral("inner -803 body"));
        tree.Assign(outer, QStringLiteral("after inner"));
        tree.Assign(tree.When(outer, QStringLiteral("WHEN GDSCODE lock_conflict"),
                              {.GDSCodes = {Gds("lock_conflict")}}),
                    QStringLiteral("outer lock body"));
        tree.Assign(tree.When(outer, QStringLiteral("WHEN EXCEPTION E_USER"),
                              {.ExceptionNames = L({"E_USER"})}),
                    QStringLiteral("outer user body"));
        tree.Assign(r, QStringLiteral("after outer"));

        // Every handler tried on the way out pauses, whether it matches or not. An error unmatched
        // by the inner -803 handler moves to the outer block's handlers in written order. If none
        // takes it, the routine ends with the failing statement's exception still pending.
        EXPECT_EQ(Trace(r), L({"BEGIN outer", "BEGIN inner", "FAIL"}) + c.Pauses);
        EXPECT_FALSE(r->Evaluated.contains(QStringLiteral("not run")));
        EXPECT_EQ(r->HasPendingException(), c.PendingAtEnd);
        if (c.PendingAtEnd) {
            EXPECT_EQ(r->PendingException().Statement, failing);
        }
    }
}

// The order a Firebird 3 server shows: handlers are tried as written and the
// first that matches runs; then the block's later WHEN ANY handlers run as
// well, with the error cleared (SQLCODE 0), while later handlers with codes
// no longer match.
TEST(Handlers, AreTriedAsWrittenAndALaterWhenAnyRunsAsWell)
{
    const struct
    {
        const char* Title;
        bool AnyFirst;
        QStringList Expected;
    } cases[] = {
        {"codes first", false,
         L({"BEGIN", "FAIL", "WHEN SQLCODE -803", "-803 body", "WHEN ANY", "any body", "<end>"})},
        {"any first", true, L({"BEGIN", "FAIL", "WHEN ANY", "any body", "<end>"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TTreeBuilder tree;
        TTestRoutine* r = tree.Routine.get();
        TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
        tree.Fail(block, QStringLiteral("FAIL"), UniqueViolation);
        const auto any = [&] {
            tree.Assign(tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true}),
                        QStringLiteral("any body"));
        };
        if (c.AnyFirst)
            any();
        tree.Assign(tree.When(block, QStringLiteral("WHEN SQLCODE -803"), {.SQLCodes = L({"-803"})}),
                    QStringLiteral("-803 body"));
        // Matches the same error, but comes after a handler that ran.
        tree.Assign(tree.When(block, QStringLiteral("WHEN GDSCODE"),
                              {.GDSCodes = {Gds("unique_key_violation")}}),
                    QStringLiteral("gds body"));
        if (!c.AnyFirst)
            any();

        EXPECT_EQ(Trace(r), c.Expected);
        EXPECT_FALSE(r->HasPendingException());
        // SQLCODE reads 0 when WHEN ANY ran after the -803 handler, because the error was cleared
        // by then; when WHEN ANY came first it still reads -803.
        EXPECT_EQ(r->GetSpecialVariable(QStringLiteral("SQLCODE")), c.AnyFirst ? -803 : 0);
    }
}

TEST(Handlers, MatchingComparesCodesAndNamesAsText)
{
    struct Case
    {
        const char* Title;
        TTreeBuilder::THandlerSpec Spec;
        TExceptionInfo Pending;
        bool Matches;
    };
    const QString unique = Gds("unique_key_violation");
    // A GDSCODE handler does not match an error that carries only an SQLCODE. Exception names
    // compare regardless of case, and a handler listing several codes matches any one of them.
    const Case cases[] = {
        {"any", {.Any = true}, {.Message = QStringLiteral("x")}, true},
        {"sqlcode",
         {.SQLCodes = L({"-803"})},
         {.Message = QStringLiteral("x"), .SQLCODE = QStringLiteral("-803")},
         true},
        {"other sqlcode",
         {.SQLCodes = L({"-803"})},
         {.Message = QStringLiteral("x"), .SQLCODE = QStringLiteral("-802")},
         false},
        {"gdscode by number",
         {.GDSCodes = {unique}},
         {.Message = QStringLiteral("x"), .GDSCODE = unique},
         true},
        {"gdscode not carried",
         {.GDSCodes = {unique}},
         {.Message = QStringLiteral("x"), .SQLCODE = QStringLiteral("-803")},
         false},
        {"exception name ignoring case",
         {.ExceptionNames = L({"E_USER"})},
         {.ExceptionName = QStringLiteral("e_user")},
         true},
        {"other exception",
         {.ExceptionNames = L({"E_USER"})},
         {.ExceptionName = QStringLiteral("E_OTHER")},
         false},
        {"one of several",
         {.SQLCodes = L({"-901", "-803"})},
         {.Message = QStringLiteral("x"), .SQLCODE = QStringLiteral("-803")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TTreeBuilder tree;
        TDebugExceptionHandler* handler =
            tree.When(tree.Routine.get(), QStringLiteral("WHEN"), c.Spec);
        // The pending exception is set directly, so Matches is checked without running a failing
        // statement.
        tree.Routine->PendingException() = c.Pending;
        EXPECT_EQ(handler->Matches(), c.Matches);
    }
}

TEST(Handlers, MatchingWithoutPendingExceptionIsAnInternalError)
{
    TTreeBuilder tree;
    TDebugExceptionHandler* handler =
        tree.When(tree.Routine.get(), QStringLiteral("WHEN ANY"), {.Any = true});
    try {
        // Matches needs a pending exception; without one it throws an internal error.
        handler->Matches();
        FAIL() << "no error";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Cannot reach exception block if no exception happened."));
    }
}

TEST(Handlers, AHandlerWhoseTestFailedIsTestedAgainWhenSelectedLater)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    tree.Assign(block, QStringLiteral("A"));
    TDebugExceptionHandler* handler =
        tree.When(block, QStringLiteral("WHEN SQLCODE -803"), {.SQLCodes = L({"-803"})});
    TTestAssignment* body = tree.Assign(handler, QStringLiteral("body"));

    r->PendingException() = {.Message = QStringLiteral("x"), .SQLCODE = QStringLiteral("-802")};
    // With a non-matching error the handler's Step returns nullptr, since no other handler exists,
    // and Entered stays false.
    EXPECT_EQ(handler->Step(), nullptr) << "no other handler anywhere";
    EXPECT_FALSE(handler->Entered);

    r->PendingException() = {.Message = QStringLiteral("y"), .SQLCODE = QStringLiteral("-803")};
    // Stepped again with a matching error, the same handler is tested afresh and enters its body.
    EXPECT_EQ(handler->Step(), body);
    EXPECT_TRUE(handler->Entered);
}

TEST(Handlers, RaiseInsideAHandlerIsNotCaughtByTheSameBlock)
{
    struct Case
    {
        const char* Title;
        bool OuterHandler;
        QStringList Pauses;
    };
    const Case cases[] = {
        {"an outer block catches it", true,
         L({"BEGIN outer", "BEGIN inner", "FAIL", "WHEN ANY", "EXCEPTION E_AGAIN",
            "outer WHEN E_AGAIN", "caught outside", "after", "<end>"})},
        {"nobody catches it", false,
         L({"BEGIN outer", "BEGIN inner", "FAIL", "WHEN ANY", "EXCEPTION E_AGAIN", "<end>"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TTreeBuilder tree;
        TTestRoutine* r = tree.Routine.get();
        TDebugBeginEndBlock* outer = tree.Block(r, QStringLiteral("BEGIN outer"));
        TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("BEGIN inner"));
        tree.Fail(inner, QStringLiteral("FAIL"), ArithmeticError);
        TDebugExceptionHandler* any = tree.When(inner, QStringLiteral("WHEN ANY"), {.Any = true});
        TInterpretedDebugStatement::Create<TTestRaise>(any, QStringLiteral("EXCEPTION E_AGAIN"),
                                                       QStringLiteral("E_AGAIN"),
                                                       tree.NextPosition());
        // The inner block's own E_AGAIN handler must not take the error raised in its WHEN ANY
        // body; only the outer block may catch it.
        tree.Assign(tree.When(inner, QStringLiteral("inner WHEN E_AGAIN"),
                              {.ExceptionNames = L({"E_AGAIN"})}),
                    QStringLiteral("same block"));
        if (c.OuterHandler)
            tree.Assign(tree.When(outer, QStringLiteral("outer WHEN E_AGAIN"),
                                  {.ExceptionNames = L({"E_AGAIN"})}),
                        QStringLiteral("caught outside"));
        tree.Assign(r, QStringLiteral("after"));

        EXPECT_EQ(Trace(r), c.Pauses);
        EXPECT_FALSE(r->Evaluated.contains(QStringLiteral("same block")));
        EXPECT_FALSE(any->Entered) << "the handler that was left is ready to run again";
        // Without an outer handler the routine ends with E_AGAIN pending in place of the
        // arithmetic error.
        EXPECT_EQ(r->HasPendingException(), !c.OuterHandler);
        if (!c.OuterHandler) {
            EXPECT_EQ(r->PendingException().ExceptionName, QStringLiteral("E_AGAIN"));
        }
    }
}

TEST(Handlers, AServerErrorInAHandlerBodyGoesToTheEnclosingBlock)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* outer = tree.Block(r, QStringLiteral("BEGIN outer"));
    TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("BEGIN inner"));
    tree.Fail(inner, QStringLiteral("FAIL"), ArithmeticError);
    TDebugExceptionHandler* any = tree.When(inner, QStringLiteral("WHEN ANY"), {.Any = true});
    TDebugBeginEndBlock* body = tree.Block(any, QStringLiteral("BEGIN handler body"));
    tree.Fail(body, QStringLiteral("FAIL in handler"), LockConflict);
    tree.Assign(tree.When(outer, QStringLiteral("outer WHEN -901"), {.SQLCodes = L({"-901"})}),
                QStringLiteral("outer body"));

    // The lock conflict raised in the handler body leaves the inner block and is taken by the
    // outer -901 handler, and nothing is left pending.
    EXPECT_EQ(Trace(r), L({"BEGIN outer", "BEGIN inner", "FAIL", "WHEN ANY", "BEGIN handler body",
                           "FAIL in handler", "outer WHEN -901", "outer body", "<end>"}));
    EXPECT_FALSE(r->HasPendingException());
}

TEST(Handlers, AHandlerBodyThatHandlesItsOwnErrorLeavesNothingPending)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    tree.Fail(block, QStringLiteral("FAIL"), ArithmeticError);
    TDebugExceptionHandler* any = tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true});
    TDebugBeginEndBlock* body = tree.Block(any, QStringLiteral("BEGIN handler body"));
    tree.Fail(body, QStringLiteral("FAIL again"), LockConflict);
    tree.Assign(tree.When(body, QStringLiteral("WHEN -901"), {.SQLCodes = L({"-901"})}),
                QStringLiteral("inner handled"));
    tree.Assign(r, QStringLiteral("after"));

    // The handler body's own -901 handler takes the second error, and the routine then goes on
    // after the outer block.
    EXPECT_EQ(Trace(r), L({"BEGIN", "FAIL", "WHEN ANY", "BEGIN handler body", "FAIL again",
                           "WHEN -901", "inner handled", "after", "<end>"}));
    EXPECT_FALSE(r->HasPendingException());
}

TEST(Handlers, EveryErrorOfExecuteBecomesThePendingException)
{
    struct Case
    {
        const char* Title;
        std::function<void()> Thrower;
        QString Message;
    };
    const Case cases[] = {
        {"engine's server-like error",
         [] {
             throw EDebuggerServerRuntimeError(
                 QStringLiteral("Multiple rows in singleton select."));
         },
         QStringLiteral("Multiple rows in singleton select.")},
        {"engine's internal error", [] { throw EDebuggerInternalError(QStringLiteral("broken")); },
         QStringLiteral("broken")},
        {"assertion", [] { RaiseAssertion(QStringLiteral("unit")); },
         QStringLiteral("Assertion failure")},
        {"standard library error", [] { throw std::runtime_error("bad"); }, QStringLiteral("bad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TTreeBuilder tree;
        TTestRoutine* r = tree.Routine.get();
        auto* statement = TInterpretedDebugStatement::Create<TTestThrow>(
            r, QStringLiteral("THROW"), QString(), tree.NextPosition());
        statement->Thrower = c.Thrower;
        tree.Assign(r, QStringLiteral("not run"));

        TInterpretedDebugStatement* next = nullptr;
        // For each of these four kinds, Step catches what execute throws, returns nullptr as no
        // handler exists, and logs the message with an Exception: prefix.
        EXPECT_NO_THROW(next = statement->Step());
        EXPECT_EQ(next, nullptr);
        EXPECT_EQ(r->PendingException().Message, c.Message);
        EXPECT_EQ(r->PendingException().Statement, statement);
        EXPECT_EQ(r->Messages, QStringList{QStringLiteral("Exception: ") + c.Message});
    }
}

// With the block-undo model (1 and 3) a handled error abandons the rest of
// the block; with any other model the block goes on after the failed
// statement once the handler is done.
TEST(Handlers, ExceptionModelDecidesWhereTheBlockContinues)
{
    const struct
    {
        int Model;
        QStringList Pauses;
    } cases[] = {
        {1, L({"BEGIN", "FAIL", "WHEN ANY", "body", "after", "<end>"})},
        {3, L({"BEGIN", "FAIL", "WHEN ANY", "body", "after", "<end>"})},
        {2, L({"BEGIN", "FAIL", "WHEN ANY", "body", "rest of block", "after", "<end>"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Model);
        TTreeBuilder tree;
        TTestRoutine* r = tree.Routine.get();
        r->ExceptionModel = c.Model;
        TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
        tree.Fail(block, QStringLiteral("FAIL"), ArithmeticError);
        tree.Assign(block, QStringLiteral("rest of block"));
        tree.Assign(tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true}),
                    QStringLiteral("body"));
        tree.Assign(r, QStringLiteral("after"));
        // Of these three models only 2 is not block-undo, so only with it does the block resume at
        // the statement after FAIL.
        EXPECT_EQ(block->UsesBlockUndoModel(), c.Model != 2);
        EXPECT_EQ(Trace(r), c.Pauses);
    }
}

TEST(Handlers, EnteringAHandlerOfAnotherBlockIsAnInternalError)
{
    TTreeBuilder tree;
    TDebugBeginEndBlock* a = tree.Block(tree.Routine.get(), QStringLiteral("A"));
    TDebugBeginEndBlock* b = tree.Block(tree.Routine.get(), QStringLiteral("B"));
    TDebugExceptionHandler* handlerOfB = tree.When(b, QStringLiteral("WHEN ANY"), {.Any = true});
    try {
        // EnterHandler checks that the handler belongs to this block and throws an internal error
        // for one of another block.
        a->EnterHandler(handlerOfB);
        FAIL() << "no error";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Exception handler not found in BEGIN..END block."));
    }
}

// ---------------------------------------------------------------------------
// Blocks: variables and resets

TEST(Blocks, VariableLookupCountsUsesAndOnlyTheResultMayBeAskedByKind)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugVariable* input = r->Declare(QStringLiteral("P"), DebugVariableKind::Input);
    TDebugVariable* result = r->Declare(QStringLiteral("RESULT"), DebugVariableKind::Result);

    // Lookup ignores surrounding blanks and letter case, and each successful lookup counts a use,
    // so two finds give UseCount 2; a missing name gives nullptr.
    EXPECT_EQ(r->FindVariable(QStringLiteral(" p ")), input);
    EXPECT_EQ(r->FindVariable(QStringLiteral("P")), input);
    EXPECT_EQ(input->UseCount, 2);
    EXPECT_EQ(r->FindVariable(QStringLiteral("Q")), nullptr);
    EXPECT_EQ(r->GetVariableByKind(DebugVariableKind::Result), result);
    // Each raw kind value from 0 to 3 raises an assertion carrying the unit name, while asking for
    // Result returned the declared variable.
    for (std::uint8_t kind : {0, 1, 2, 3}) {
        try {
            r->GetVariableByKind(kind);
            ADD_FAILURE() << "kind " << int(kind) << " accepted";
        } catch (const EAssertionFailed& failure) {
            EXPECT_EQ(failure.Message(), QStringLiteral("Assertion failure"));
            EXPECT_EQ(failure.Unit(), QStringLiteral("Classes/uDebugBaseInterpreted"));
        }
    }
}

TEST(Blocks, ResetRestoresLocalsAndOutputsKeepsInputsAndClearsState)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    struct Var
    {
        std::uint8_t Kind;
        bool Restored;
    };
    // Reset puts locals and outputs back to their declared value 0 and keeps the changed values of
    // inputs, in-out and result variables.
    const Var vars[] = {{DebugVariableKind::Local, true},
                        {DebugVariableKind::Input, false},
                        {DebugVariableKind::Output, true},
                        {DebugVariableKind::InputOutput, false},
                        {DebugVariableKind::Result, false}};
    std::vector<TDebugVariable*> declared;
    for (const Var& v : vars) {
        declared.push_back(r->Declare(QStringLiteral("V%1").arg(v.Kind), v.Kind, Variant(0)));
        declared.back()->Value = Variant(QStringLiteral("changed"));
    }
    // A cursor with a position, the after-last flag and a cached row, all of which Reset clears.
    TCursorInfo* cursor = r->AddCursor();
    cursor->Position = 4;
    cursor->AfterLast = true;
    cursor->Rows.push_back({Variant(1)});

    TDebugBeginEndBlock* block = tree.Block(r, QStringLiteral("BEGIN"));
    auto* counted = TInterpretedDebugStatement::Create<TDebugRowCountStatement>(
        block, QStringLiteral("UPDATE"), QString(), tree.NextPosition());
    counted->RowCount = 3;
    TDebugExceptionHandler* handler = tree.When(block, QStringLiteral("WHEN ANY"), {.Any = true});
    tree.Assign(handler, QStringLiteral("body"));
    // Entered, State and one step of routine and block are set up by hand, so there is per-node
    // state for Reset to clear.
    handler->Entered = true;
    r->Step();
    block->Step();
    block->State = 5;

    // Reset on the routine reaches the nested block and its statements: row count back to -1,
    // handler not entered, and each compound with no current child, state 0 and index 0.
    r->Reset();
    for (std::size_t i = 0; i < declared.size(); ++i)
        EXPECT_EQ(declared[i]->Value,
                  vars[i].Restored ? Variant(0) : Variant(QStringLiteral("changed")))
            << "kind " << int(vars[i].Kind);
    EXPECT_EQ(cursor->Position, 0);
    EXPECT_FALSE(cursor->AfterLast);
    EXPECT_TRUE(cursor->Rows.empty());
    EXPECT_EQ(counted->RowCount, -1);
    EXPECT_FALSE(handler->Entered);
    for (TDebugCompoundStatement* compound :
         {static_cast<TDebugCompoundStatement*>(r), static_cast<TDebugCompoundStatement*>(block)}) {
        EXPECT_EQ(compound->CurrentChild, nullptr);
        EXPECT_EQ(compound->State, 0);
        EXPECT_EQ(compound->CurrentIndex, 0);
    }
}

TEST(Blocks, AfterResetTheSameTreeRunsTheSameWayAgain)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    TDebugBeginEndBlock* outer = tree.Block(r, QStringLiteral("BEGIN outer"));
    TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("BEGIN inner"));
    tree.Fail(inner, QStringLiteral("FAIL"), UniqueViolation);
    tree.Assign(tree.When(inner, QStringLiteral("WHEN -803"), {.SQLCodes = L({"-803"})}),
                QStringLiteral("body"));
    tree.Assign(outer, QStringLiteral("B"));
    tree.Assign(r, QStringLiteral("C"));

    // After Reset the same tree gives the same pauses, handler included.
    const QStringList first = Trace(r);
    EXPECT_EQ(first,
              L({"BEGIN outer", "BEGIN inner", "FAIL", "WHEN -803", "body", "B", "C", "<end>"}));
    r->Reset();
    EXPECT_EQ(Trace(r), first);
}

TEST(Blocks, ALoopResetsItsBodySoHandlersWorkOnEveryIteration)
{
    TTreeBuilder tree;
    TTestRoutine* r = tree.Routine.get();
    auto* loop = TInterpretedDebugStatement::Create<TTestLoop>(r, QStringLiteral("LOOP"), QString(),
                                                               tree.NextPosition(), 2);
    TDebugBeginEndBlock* body = tree.Block(loop, QStringLiteral("BEGIN"));
    tree.Fail(body, QStringLiteral("FAIL"), UniqueViolation);
    tree.Assign(tree.When(body, QStringLiteral("WHEN -803"), {.SQLCodes = L({"-803"})}),
                QStringLiteral("handled"));
    tree.Assign(r, QStringLiteral("after"));

    // The loop runs its body twice and the -803 handler takes the error each time, which needs the
    // body's handler state cleared between iterations.
    EXPECT_EQ(Trace(r), L({"LOOP", "BEGIN", "FAIL", "WHEN -803", "handled", "BEGIN", "FAIL",
                           "WHEN -803", "handled", "after", "<end>"}));
    EXPECT_FALSE(r->HasPendingException());
}

TEST(Blocks, ANodeOutsideAnyRoutineCannotBeInitialized)
{
    TTestAssignment orphan(nullptr, QStringLiteral("A"), QStringLiteral("A"), nullptr,
                           QStringLiteral("X"));
    try {
        // A node built with null arguments belongs to no routine, so Initialize throws an internal
        // error.
        orphan.Initialize();
        FAIL() << "no error";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("No debug procedure found"));
    }
}

} // namespace
