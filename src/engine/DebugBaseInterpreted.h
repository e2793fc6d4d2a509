#pragma once

// The stepping protocol: every node of an interpreted tree answers Step with
// the statement at which the debugger pauses next (null when the routine has
// run to its end). All control flow, including the search for a WHEN handler
// after an error, follows from what Step returns; the debugger only ever
// steps its current statement.

#include "engine/DebugBase.h"

#include "support/StringList.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

inline constexpr const char* DebugBaseInterpretedUnit = "Classes/uDebugBaseInterpreted";

class TDebugMultiStatement;
class TDebugBeginEndBlock;
class TDebugExceptionHandler;
class TDebugCallSite;

class TInterpretedDebugStatement : public TDebugStatement
{
public:
    TInterpretedDebugStatement(TDebugMultiStatement* parent, QString name, QString text,
                               SourcePosition* position);

    // Executes at most one unit of work and returns where to pause next.
    virtual TInterpretedDebugStatement* Step() = 0;

    // Whether the server runs the statement under a savepoint of its own
    // (inside a block with handlers): an error it raises then undoes its
    // own work only. An error of any other statement (an assignment, a
    // condition, a procedure call, a fetch) undoes all the work of the
    // innermost block or loop with a savepoint around it.
    virtual bool HasOwnSavepoint() const { return false; }

    // An error raised below the node is leaving it for the handlers further
    // out, or for the end of the routine.
    virtual void LeftByError() {}
    // LEAVE, CONTINUE or EXIT is leaving the node from below it.
    virtual void LeftByJump() {}

    // The call the statement makes of a routine the debugger can run;
    // null for a statement that calls none.
    virtual TDebugCallSite* CallSite() { return nullptr; }
    // SUSPEND: the routine returns a row.
    virtual bool Suspends() const { return false; }
    // The expression the statement evaluates as a whole (an assignment's
    // value, a condition), whose function calls Trace Into can enter; empty
    // when there is none.
    virtual QString EvaluatedExpression() const { return QString(); }

    TDebugStatement* ParentStatement() const override;
    TDebugMultiStatement* Parent() const { return FParent; }

    // An Execute may set it to continue there instead of at what the parent
    // would yield next.
    TInterpretedDebugStatement* NextStatement = nullptr;

    // The routine object itself, or the nearest BEGIN..END block above.
    TDebugBeginEndBlock* EnclosingBlock();

    // Where to continue after this node raised an error that is now the
    // routine's pending exception: the first handler to try, or null when no
    // handler is left and the routine ends with the exception pending.
    TInterpretedDebugStatement* FindHandlerForError();

    // Builds a node the way the parser does: construct, Initialize once the
    // whole object exists (virtual calls do not reach derived classes from a
    // constructor), then give it to its parent, which owns it from then on.
    template <class T, class... Args>
    static T* Create(TDebugMultiStatement* parent, const QString& name, const QString& text,
                     SourcePosition* position, Args&&... extra);

    // A routine object: the root of a tree, owned by whoever made it.
    template <class T, class... Args> static std::unique_ptr<T> CreateRoot(Args&&... args)
    {
        auto node = std::make_unique<T>(std::forward<Args>(args)...);
        node->Initialize();
        return node;
    }

private:
    TDebugMultiStatement* FParent;
};

// A statement that does its work in Execute and then hands over to its parent.
class TDebugSingleStatement : public TInterpretedDebugStatement
{
public:
    using TInterpretedDebugStatement::TInterpretedDebugStatement;
    TInterpretedDebugStatement* Step() override;

protected:
    // Execute; an error it raises becomes the routine's pending exception
    // and the answer is false.
    bool ExecuteHandlingErrors();
};

class TDebugRowCountStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Reset() override;

    // -1 until the statement has run, like after a reset.
    int RowCount = -1;
    // The rows written that a positioned UPDATE or DELETE counts on from
    // once this statement has run, given those before it: the server's
    // ROW_COUNT goes on across positioned writes until a statement counts
    // afresh. A select or a fetch counts no written rows.
    virtual int WrittenRowsAfter(int /*before*/) const { return 0; }
};

class TDebugMultiStatement : public TInterpretedDebugStatement
{
public:
    using TInterpretedDebugStatement::TInterpretedDebugStatement;

    void Reset() override;
    // Takes ownership of child, which must name this node as its parent.
    virtual TInterpretedDebugStatement*
    AddStatement(std::unique_ptr<TInterpretedDebugStatement> child);

    int StatementCount() const { return static_cast<int>(FStatements.size()); }
    TInterpretedDebugStatement* Statements(int index) const { return FStatements.at(index).get(); }
    int IndexOfStatement(const TDebugStatement* child) const;

private:
    // Children own their subtrees, so freeing the routine object frees the
    // whole tree and nothing else ever frees a node.
    std::vector<std::unique_ptr<TInterpretedDebugStatement>> FStatements;
};

class TDebugCompoundStatement : public TDebugMultiStatement
{
public:
    using TDebugMultiStatement::TDebugMultiStatement;
    void Reset() override;

    TInterpretedDebugStatement* CurrentChild = nullptr;
    int State = 0; // free for subclasses
    int CurrentIndex = 0;
};

class TDebugStatementBlock : public TDebugCompoundStatement
{
public:
    using TDebugCompoundStatement::TDebugCompoundStatement;
    TInterpretedDebugStatement* Step() override;

protected:
    TInterpretedDebugStatement* LeaveBlock();
};

class TDebugBeginEndBlock : public TDebugStatementBlock
{
public:
    using TDebugStatementBlock::TDebugStatementBlock;

    void Reset() override;
    virtual TDebugVariable* GetVariableByKind(std::uint8_t kind);
    virtual TDebugVariable* FindVariable(const QString& name);

    TDebugVariable* AddVariable();
    TDebugVariableList& Variables() { return FVariables; }
    const TDebugVariableList& Variables() const { return FVariables; }

    TCursorInfo* AddCursor();
    const std::vector<std::unique_ptr<TCursorInfo>>& Cursors() const { return FCursors; }

    void AddHandler(TDebugExceptionHandler* handler);
    // In the order in which they are tried: as written.
    const std::vector<TDebugExceptionHandler*>& Handlers() const { return FHandlers; }
    // The first WHEN ANY written after `after`, or null.
    TDebugExceptionHandler* NextAnyHandler(const TDebugExceptionHandler* after) const;

    bool UsesBlockUndoModel() const;
    void EnterHandler(TDebugExceptionHandler* handler);
    // The handler to try after `after` (from the first when null), moving on
    // to the enclosing blocks when this block has none left.
    TInterpretedDebugStatement* FindHandler(TDebugExceptionHandler* after);

private:
    std::vector<TDebugExceptionHandler*> FHandlers; // as written
    std::vector<std::unique_ptr<TCursorInfo>> FCursors;
    TDebugVariableList FVariables;
};

// A WHEN clause of a BEGIN..END block; its body is its single child.
class TDebugExceptionHandler : public TDebugMultiStatement
{
public:
    using TDebugMultiStatement::TDebugMultiStatement;

    void Initialize() override;
    void Reset() override;
    TInterpretedDebugStatement* Step() override;

    // Whether the handler covers the routine's pending exception.
    bool Matches() const;
    TInterpretedDebugStatement* Body() const;

    bool IsAny = false;
    TStringList GDSCodes; // decimal texts
    TStringList SQLCodes; // decimal texts
    TStringList ExceptionNames;
    // The body is running (or has run and is handing over to the block).
    bool Entered = false;
    // Runs after an earlier handler of its block without testing: a WHEN
    // ANY that the server reaches with the error already cleared.
    bool FollowsHandler = false;

    // The error being handled left the body: the handler is ready to be
    // selected afresh.
    void Abandon();
};

template <class T, class... Args>
T* TInterpretedDebugStatement::Create(TDebugMultiStatement* parent, const QString& name,
                                      const QString& text, SourcePosition* position,
                                      Args&&... extra)
{
    Assert(parent != nullptr, DebugBaseInterpretedUnit);
    auto node = std::make_unique<T>(parent, name, text, position, std::forward<Args>(extra)...);
    node->Initialize();
    T* result = node.get();
    parent->AddStatement(std::move(node));
    return result;
}
