#pragma once

// What a debugging keeps so that the server prepares each statement once.
// Every expression, condition and data statement of a routine is read once
// into a template (DebugRoutines.h) whose typed form carries a parameter of
// each variable's declared type; the server prepares that text once on the
// debug transaction's attachment and it runs again and again with the
// current values. The prepared statements live here, by their text, until
// the debugging is reset or stopped or its transaction ends; texts that
// change on every execution (a user's watch, the text of EXECUTE STATEMENT)
// are kept in a smaller pool that lets the least recently used go.

#include "engine/ClientEvaluation.h"
#include "engine/DebugBase.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class TDBW_Connection;
class TDBW_Dataset;
class TDBW_Transaction;
class TDebugProcedure;
class TDebugStatement;
class TSqlTemplate;

// How the debugger has the server evaluate.
enum class TEvaluationMode : std::uint8_t
{
    // The values written into every statement as literals: a new text, and
    // a new prepare, at every step (a server that refuses typed parameters).
    Literal,
    // Typed parameters: each statement prepared once and run with the
    // current values.
    Prepared,
    // Prepared, and what the client computes exactly as the server does
    // (integer arithmetic, comparisons of integers, IS NULL, a copied
    // variable) is not sent at all.
    ClientSide,
};

// "literal", "prepared", "client".
QString EvaluationModeName(TEvaluationMode mode);
// False for a name that is none of those (any case).
bool EvaluationModeOfName(const QString& name, TEvaluationMode& mode);

class TEvaluationCache;

// A prepared dataset taken from the cache for one use, or (a cursor) for as
// long as the cursor is open; it goes back to the cache when the lease ends,
// or is freed when the cache has let go of its statements meanwhile.
class TStatementLease
{
public:
    TStatementLease() = default;
    TStatementLease(TStatementLease&& other) noexcept = default;
    TStatementLease& operator=(TStatementLease&& other) noexcept;
    ~TStatementLease();

    explicit operator bool() const { return FDataset != nullptr; }
    TDBW_Dataset* operator->() const { return FDataset.get(); }
    TDBW_Dataset& operator*() const { return *FDataset; }
    TDBW_Dataset* Get() const { return FDataset.get(); }

    // The plan of the statement, asked of the server once per prepared
    // statement.
    QString Plan();
    // Gives the dataset back now.
    void Return();
    // Frees the dataset instead of giving it back.
    void Discard();

private:
    friend class TEvaluationCache;
    std::weak_ptr<TEvaluationCache> FCache;
    std::unique_ptr<TDBW_Dataset> FDataset;
    QString FKey;
    QString FPlan;
    bool FPlanRead = false;
    bool FTransient = false;
    std::uint64_t FGeneration = 0;
};

class TEvaluationCache : public std::enable_shared_from_this<TEvaluationCache>
{
public:
    struct TStatistics
    {
        std::int64_t Prepared = 0; // statements the server prepared
        std::int64_t Reused = 0;   // executions of a statement prepared before
        std::int64_t Client = 0;   // evaluations the client answered itself
    };

    explicit TEvaluationCache(TEvaluationMode mode = TEvaluationMode::ClientSide);
    ~TEvaluationCache();
    TEvaluationCache(const TEvaluationCache&) = delete;
    TEvaluationCache& operator=(const TEvaluationCache&) = delete;

    TEvaluationMode Mode;
    // Statements kept at most: texts of the routines, and texts that change
    // (watches, EXECUTE STATEMENT); the least recently used go first.
    std::size_t SourceCapacity = 2000;
    std::size_t TransientCapacity = 64;

    // A dataset on connection in transaction with sql prepared (TRIMCHAR
    // FALSE with keepBlanks): one of the cache's when it has one free, else
    // a new one. Raises when the server refuses sql. Whatever the cache
    // keeps is let go first when transaction (the debug transaction) has
    // ended since it was kept. With runIn (an autonomous transaction of the
    // same attachment) the statement runs there until it is given back.
    TStatementLease Acquire(TDBW_Connection& connection, TDBW_Transaction& transaction,
                            const QString& sql, bool keepBlanks, bool transient,
                            TDBW_Transaction* runIn = nullptr);
    // Lets go of every prepared statement: at a reset, a stop, the end of
    // the debug transaction. Leases still out free theirs when they end.
    void Release();

    // Prepared statements kept (free ones; leased ones are out).
    std::size_t StatementCount() const;
    TStatistics& Statistics() { return FStatistics; }

private:
    friend class TStatementLease;
    struct TPrepared
    {
        std::unique_ptr<TDBW_Dataset> Dataset;
        QString Plan;
        bool PlanRead = false;
    };
    struct TEntry
    {
        std::vector<TPrepared> Free;
        bool Transient = false;
        std::list<QString>::iterator Use; // in the pool's use order
    };

    void Return(TStatementLease& lease);
    void Trim(bool transient);
    std::list<QString>& UseOrder(bool transient) { return transient ? FTransientUse : FSourceUse; }

    std::unordered_map<QString, TEntry> FEntries;
    // Most recently used first.
    std::list<QString> FSourceUse;
    std::list<QString> FTransientUse;
    std::uint64_t FGeneration = 1;
    TDBW_Transaction* FTransaction = nullptr;
    std::uint64_t FTransactionEnds = 0;
    TStatistics FStatistics;
};

// What a node remembers of its typed form: whether the server refused it,
// so that the node goes on with the literal form, said once.
struct TTypedState
{
    bool Refused = false;
    QString Reason;
    bool Reported = false;
};

// The templates of a routine's expression texts, by text: those of the
// routine's source for as long as the routine lives, a user's (watches,
// Evaluate, breakpoint conditions) in a small pool of the most recently
// used.
class TTemplateCache
{
public:
    struct TEntry
    {
        std::unique_ptr<TSqlTemplate> Template;
        // The query sent for the text with a typed template, made once.
        QString Sql;
        bool SqlMade = false;
        std::uint8_t DataType = 0;
        TTypedState Typed;
        // What the client computes itself; null when the server must.
        std::unique_ptr<TClientExpression> Client;
        bool ClientRead = false;
    };

    ~TTemplateCache();
    // The entry of text (a condition begins with "?"), read now when it is
    // new or no longer current.
    TEntry& Expression(TDebugProcedure* routine, const QString& text, bool user);
    std::size_t UserCapacity = 64;
    std::size_t Count() const;
    std::size_t Footprint() const;

private:
    std::unordered_map<QString, std::unique_ptr<TEntry>> FSource;
    std::unordered_map<QString, std::unique_ptr<TEntry>> FUser;
    std::list<QString> FUserUse; // most recently used first
};

// A data statement of a node (INSERT, UPDATE, DELETE, SELECT, a cursor's
// SELECT) read once; its typed form prepared once by the cache.
class TTypedStatement
{
public:
    TTypedStatement();
    ~TTypedStatement();
    // A dataset with the typed form of text prepared and the current values
    // bound; an empty lease when the literal form serves instead: the mode
    // says so, the text has no typed form, or the server refused it.
    TStatementLease Acquire(TDebugProcedure* routine, const QString& text, bool keepBlanks);
    // The text with the values written in, as the last Acquire saw them:
    // what the user is shown as the statement sent.
    const QString& Shown() const { return FShown; }
    TTypedState State;

private:
    std::unique_ptr<TSqlTemplate> FTemplate;
    QString FText;
    QString FShown;
};

// A dataset with sql prepared and values bound, or an empty lease when the
// server refuses to prepare sql or a value does not bind (the state keeps
// the refusal; the caller goes on with the literal form).
TStatementLease AcquireTyped(TDebugProcedure* routine, TTypedState& state, const QString& sql,
                             bool keepBlanks, bool transient, const std::vector<Variant>& values);
// After the literal form has served where the typed one was refused: says
// so in the messages, once.
void ReportTypedRefusal(TDebugProcedure* routine, TDebugStatement* statement, TTypedState& state);

// Runs the literal form where the typed one was refused. When it fails too,
// the refusal was no fault of the typed form (the statement is wrong, or
// refers to what does not exist yet): nothing is said and the typed form is
// tried again the next time.
template <class F>
void RunLiteralInstead(TDebugProcedure* routine, TDebugStatement* statement, TTypedState& state,
                       F&& literal)
{
    try {
        literal();
    } catch (...) {
        if (!state.Reported)
            state.Refused = false;
        throw;
    }
    ReportTypedRefusal(routine, statement, state);
}
