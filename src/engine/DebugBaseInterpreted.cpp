#include "engine/DebugBaseInterpreted.h"

#include "engine/DebugCursorStatements.h"

#include "engine/DebugProcedure.h"

#include <algorithm>

namespace {

// The first handler that may cover an error raised below `from`, searching
// from `from` upwards. An error that leaves the body of a WHEN handler is not
// caught by the handlers of that handler's own block (the server does not do
// that either): trying them again would select the running handler, which
// would take its body-finished path and silently drop the error. The handler
// it leaves is made ready to be selected afresh.
TInterpretedDebugStatement* HandlerAbove(TInterpretedDebugStatement* from)
{
    bool leftHandler = false;
    for (TInterpretedDebugStatement* node = from; node; node = node->Parent()) {
        node->LeftByError();
        if (auto* handler = dynamic_cast<TDebugExceptionHandler*>(node)) {
            handler->Abandon();
            leftHandler = true;
        } else if (auto* block = dynamic_cast<TDebugBeginEndBlock*>(node)) {
            if (!leftHandler)
                return block->FindHandler(nullptr);
            leftHandler = false;
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// TInterpretedDebugStatement

TInterpretedDebugStatement::TInterpretedDebugStatement(TDebugMultiStatement* parent, QString name,
                                                       QString text, SourcePosition* position)
    : TDebugStatement(position, std::move(name), std::move(text)), FParent(parent)
{}

TDebugStatement* TInterpretedDebugStatement::ParentStatement() const
{
    return FParent;
}

TDebugBeginEndBlock* TInterpretedDebugStatement::EnclosingBlock()
{
    if (auto* routine = dynamic_cast<TDebugProcedure*>(this))
        return routine;
    for (TInterpretedDebugStatement* node = FParent; node; node = node->Parent())
        if (auto* block = dynamic_cast<TDebugBeginEndBlock*>(node))
            return block;
    return nullptr;
}

TInterpretedDebugStatement* TInterpretedDebugStatement::FindHandlerForError()
{
    if (auto* routine = dynamic_cast<TDebugProcedure*>(this))
        return routine->FindHandler(nullptr);
    return HandlerAbove(FParent);
}

// ---------------------------------------------------------------------------
// TDebugSingleStatement

bool TDebugSingleStatement::ExecuteHandlingErrors()
{
    NextStatement = nullptr;
    try {
        Execute();
        return true;
    } catch (const std::exception& error) {
        // Whatever Execute raised, the server's errors and the engine's own,
        // belongs to the debugged routine now: it goes to the WHEN handlers.
        Routine()->HandleException(error, this);
        return false;
    }
}

TInterpretedDebugStatement* TDebugSingleStatement::Step()
{
    if (!ExecuteHandlingErrors())
        return FindHandlerForError();
    if (NextStatement)
        return NextStatement;
    return Parent() ? Parent()->Step() : nullptr;
}

// ---------------------------------------------------------------------------
// TDebugRowCountStatement

void TDebugRowCountStatement::Reset()
{
    TDebugSingleStatement::Reset();
    RowCount = -1;
}

// ---------------------------------------------------------------------------
// TDebugMultiStatement

void TDebugMultiStatement::Reset()
{
    TInterpretedDebugStatement::Reset();
    for (const auto& child : FStatements)
        child->Reset();
}

TInterpretedDebugStatement*
TDebugMultiStatement::AddStatement(std::unique_ptr<TInterpretedDebugStatement> child)
{
    Assert(child != nullptr && child->Parent() == this, DebugBaseInterpretedUnit);
    TInterpretedDebugStatement* added = child.get();
    FStatements.push_back(std::move(child));
    Routine()->RegisterStatement(added);
    return added;
}

int TDebugMultiStatement::IndexOfStatement(const TDebugStatement* child) const
{
    for (std::size_t i = 0; i < FStatements.size(); ++i)
        if (FStatements[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// TDebugCompoundStatement

void TDebugCompoundStatement::Reset()
{
    TDebugMultiStatement::Reset();
    CurrentChild = nullptr;
    State = 0;
    CurrentIndex = 0;
}

// ---------------------------------------------------------------------------
// TDebugStatementBlock

TInterpretedDebugStatement* TDebugStatementBlock::Step()
{
    const auto isHandler = [](const TInterpretedDebugStatement* node) {
        return dynamic_cast<const TDebugExceptionHandler*>(node) != nullptr;
    };

    if (CurrentChild) {
        // A child has finished. Handlers are skipped in normal flow, and as
        // they come last, reaching one leaves the block.
        do {
            ++CurrentIndex;
            if (CurrentIndex >= StatementCount())
                return LeaveBlock();
            CurrentChild = Statements(CurrentIndex);
        } while (isHandler(CurrentChild));
        return CurrentChild;
    }

    CurrentIndex = 0;
    if (dynamic_cast<TDebugBeginEndBlock*>(this))
        Routine()->ScopeEntered(this);
    while (CurrentIndex < StatementCount() && isHandler(Statements(CurrentIndex)))
        ++CurrentIndex;
    if (CurrentIndex >= StatementCount())
        return LeaveBlock();
    CurrentChild = Statements(CurrentIndex);
    // Entering a BEGIN..END block is a step of its own: the debugger pauses
    // at the first statement before anything has run.
    if (dynamic_cast<TDebugBeginEndBlock*>(this))
        return CurrentChild;
    return CurrentChild->Step();
}

TInterpretedDebugStatement* TDebugStatementBlock::LeaveBlock()
{
    if (dynamic_cast<TDebugBeginEndBlock*>(this))
        Routine()->ScopeLeft(this);
    return Parent() ? Parent()->Step() : nullptr;
}

// ---------------------------------------------------------------------------
// TDebugBeginEndBlock

void TDebugBeginEndBlock::Reset()
{
    TDebugStatementBlock::Reset();
    for (const auto& variable : FVariables)
        if (variable->Kind == DebugVariableKind::Local ||
            variable->Kind == DebugVariableKind::Output)
            variable->Value = variable->InitialValue;
    for (const auto& cursor : FCursors)
        CloseDeclaredCursor(*cursor);
}

TDebugVariable* TDebugBeginEndBlock::GetVariableByKind(std::uint8_t kind)
{
    Assert(kind == DebugVariableKind::Result, DebugBaseInterpretedUnit);
    for (const auto& variable : FVariables)
        if (variable->Kind == kind)
            return variable.get();
    return nullptr;
}

TDebugVariable* TDebugBeginEndBlock::FindVariable(const QString& name)
{
    TDebugVariable* variable = FindVariableIn(FVariables, name);
    if (variable)
        ++variable->UseCount;
    return variable;
}

TDebugVariable* TDebugBeginEndBlock::AddVariable()
{
    FVariables.push_back(std::make_unique<TDebugVariable>());
    return FVariables.back().get();
}

TCursorInfo* TDebugBeginEndBlock::AddCursor()
{
    FCursors.push_back(std::make_unique<TCursorInfo>());
    return FCursors.back().get();
}

void TDebugBeginEndBlock::AddHandler(TDebugExceptionHandler* handler)
{
    Assert(handler != nullptr, DebugBaseInterpretedUnit);
    FHandlers.push_back(handler);
}

TDebugExceptionHandler*
TDebugBeginEndBlock::NextAnyHandler(const TDebugExceptionHandler* after) const
{
    auto next = std::find(FHandlers.begin(), FHandlers.end(), after);
    if (next == FHandlers.end())
        return nullptr;
    for (++next; next != FHandlers.end(); ++next)
        if ((*next)->IsAny)
            return *next;
    return nullptr;
}

bool TDebugBeginEndBlock::UsesBlockUndoModel() const
{
    const int model = Routine()->GetExceptionModel();
    return model == 1 || model == 3;
}

void TDebugBeginEndBlock::EnterHandler(TDebugExceptionHandler* handler)
{
    if (!UsesBlockUndoModel())
        return;
    const int index = IndexOfStatement(handler);
    if (index < 0)
        throw EDebuggerInternalError(
            QStringLiteral("Exception handler not found in BEGIN..END block."));
    // The rest of the block is abandoned: once the handler's body is done,
    // the block continues after the handler, which leaves it.
    CurrentIndex = index;
    CurrentChild = handler;
}

TInterpretedDebugStatement* TDebugBeginEndBlock::FindHandler(TDebugExceptionHandler* after)
{
    // The server tries a block's handlers in the order they are written and
    // takes the first that matches.
    auto next = FHandlers.begin();
    if (after) {
        next = std::find(FHandlers.begin(), FHandlers.end(), after);
        if (next != FHandlers.end())
            ++next;
    }
    if (next != FHandlers.end())
        return *next;
    return HandlerAbove(Parent());
}

// ---------------------------------------------------------------------------
// TDebugExceptionHandler

void TDebugExceptionHandler::Initialize()
{
    TDebugMultiStatement::Initialize();
    TDebugBeginEndBlock* block = EnclosingBlock();
    Assert(block != nullptr, DebugBaseInterpretedUnit);
    block->AddHandler(this);
}

void TDebugExceptionHandler::Reset()
{
    TDebugMultiStatement::Reset();
    Entered = false;
    FollowsHandler = false;
}

TInterpretedDebugStatement* TDebugExceptionHandler::Body() const
{
    return StatementCount() > 0 ? Statements(0) : nullptr;
}

bool TDebugExceptionHandler::Matches() const
{
    const TExceptionInfo& pending = Routine()->PendingException();
    if (!pending.IsPending())
        throw EDebuggerInternalError(
            QStringLiteral("Cannot reach exception block if no exception happened."));
    if (IsAny)
        return true;
    return GDSCodes.IndexOf(pending.GDSCODE) >= 0 || SQLCodes.IndexOf(pending.SQLCODE) >= 0 ||
           ExceptionNames.IndexOf(pending.ExceptionName) >= 0;
}

TInterpretedDebugStatement* TDebugExceptionHandler::Step()
{
    TDebugBeginEndBlock* block = EnclosingBlock();
    if (!Entered) {
        // Selected by FindHandler, or following a handler of the same block:
        // the debugger paused at the WHEN line.
        block->EnterHandler(this);
        if (FollowsHandler) {
            FollowsHandler = false;
        } else {
            if (!Matches())
                // Entered stays false: a later selection must test again
                // rather than take the body-finished path below.
                return block->FindHandler(this);
            Routine()->BlockCaughtError(block);
        }
        Entered = true;
        if (TInterpretedDebugStatement* body = Body())
            return body;
    }

    // The body has finished: the error it handled is done with. The body
    // may have handled an error of its own, which leaves nothing pending.
    Entered = false;
    if (TInterpretedDebugStatement* body = Body())
        body->Reset();
    if (Routine()->HasPendingException() && Matches())
        Routine()->ClearException();
    // The server goes on through the block's later handlers with the error
    // cleared, so only a WHEN ANY still matches; it runs as well, and sees
    // SQLCODE and GDSCODE as 0.
    if (TDebugExceptionHandler* any = block->NextAnyHandler(this)) {
        Routine()->SetSpecialVariable(QStringLiteral("SQLCODE"), 0);
        Routine()->SetSpecialVariable(QStringLiteral("GDSCODE"), 0);
        any->FollowsHandler = true;
        return any;
    }
    // The block goes on after this handler, which leaves it.
    return Parent() ? Parent()->Step() : nullptr;
}

void TDebugExceptionHandler::Abandon()
{
    Entered = false;
    FollowsHandler = false;
    if (TInterpretedDebugStatement* body = Body())
        body->Reset();
}
