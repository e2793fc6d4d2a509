#pragma once

// Procedures and triggers of an InterBase or Firebird database, interpreted
// on the client. The server cannot evaluate an expression in the context of
// a routine it is not running, so every expression and condition is rewritten
// with the variables' current values and sent as a one-row query against
// RDB$DATABASE. Server errors are read into the pending exception with their
// codes and, for user exceptions, the exception's name.

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"
#include "engine/EvaluationCache.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class IDBW_SchemaEx;

// What procedures and triggers share; TBase is the interpreted procedure or
// trigger class.
template <class TBase> class TIBDebugRoutineOf : public TBase
{
public:
    TIBDebugRoutineOf() : TBase(QString(), QString(), nullptr) {}
    ~TIBDebugRoutineOf() override;

    void GenerateExecutionTree() override;
    void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                            int& status) override;
    void HandleException(const std::exception& error, TDebugStatement* statement) override;
    void LoadKnownNames() override;
    bool IsKnownName(const QString& name) const override;
    // An error handled by a WHEN clause undoes the work of its block.
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }

    // What the server undoes, the debugger undoes with savepoints in the
    // debug transaction, so that the database shows what the routine would
    // have left. The server keeps a savepoint for a call, for a block with
    // handlers, and (inside a block with handlers) for every nested block,
    // FOR loop and statement of its own (HasOwnSavepoint). An error undoes
    // the work of every such block and loop it leaves; the block whose
    // handler catches it keeps its own work, unless the error came from a
    // statement directly in it without a savepoint of its own. A call that
    // ends with an exception leaves nothing.
    void ScopeEntered(TInterpretedDebugStatement* scope) override;
    void ScopeLeft(TInterpretedDebugStatement* scope) override;
    void BlockCaughtError(TDebugBeginEndBlock* block) override;
    void RoutineEnded() override;
    void Suspended() override;
    void Abandoned() override;
    void Resumed() override;
    std::size_t UndoMark() const override { return FSavepoints.size(); }
    void DropUndoPoints(std::size_t mark) override
    {
        if (mark < FSavepoints.size())
            FSavepoints.resize(mark);
    }

protected:
    void ReadErrorInfo(const std::exception& error, QString& sqlcode, QString& gdscode,
                       QString& message) const override;
    // Marks the evaluation queries in a monitor's log.
    virtual QString QueryComment() const = 0;
    // Whether variable gets the "declared but never used" hint.
    virtual bool ReportsUnused(const TDebugVariable& variable) const;
    // Whether the client computes the entry's text itself.
    bool EvaluatesInClient(TTemplateCache::TEntry& entry, const QString& text);
    // A user's text with the bare calls of its package's routines qualified.
    QString QualifiedUserText(const QString& text) const;

    IDBW_SchemaEx* Schema() const;

private:
    // Runs a savepoint command; false, with a warning, when it fails.
    bool Savepoint(const QString& command);
    // Lets go of all the routine's savepoints; with a reason, its work is
    // undone first, which a message says with the reason.
    void EndUndoPoints(const QString& undoneBecause);
    // Raises EDebuggerConnectionLost when error says the attachment is gone:
    // no handler of the routine may see it, and nothing can go on.
    void ThrowIfConnectionLost(const std::exception& error) const;

    // Whether the server keeps a savepoint for scope.
    bool HasSavepoint(TInterpretedDebugStatement* scope);

    std::unique_ptr<TDBW_Statement> FUndoStatement;
    // The savepoints set, innermost last.
    std::vector<std::pair<TInterpretedDebugStatement*, QString>> FSavepoints;
    // A SUSPEND released the savepoints: going on sets a new one.
    bool FUndoAfterSuspend = false;
};

class TDebugProcedureIB : public TIBDebugRoutineOf<TInterpretedDebugProcedure>
{
protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override;
    QString QueryComment() const override { return QStringLiteral("/* TDebugProcedureIB */"); }
};

class TDebugTriggerIB : public TIBDebugRoutineOf<TInterpretedDebugTrigger>
{
public:
    // ":NEW.PRICE" finds NEW.PRICE.
    TDebugVariable* FindVariable(const QString& name) override;

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override;
    QString QueryComment() const override { return QStringLiteral("/* TDebugTriggerIB */"); }
    bool ReportsUnused(const TDebugVariable& variable) const override;
};

extern template class TIBDebugRoutineOf<TInterpretedDebugProcedure>;
extern template class TIBDebugRoutineOf<TInterpretedDebugTrigger>;
