/*
 * Lends prepared server statements for evaluation and caches the SQL templates of expressions.
 * AcquireTyped asks the routine's TEvaluationCache for a lease: Acquire hands out a free statement
 * pooled under the same text and blank handling, or prepares a new one. When the lease is
 * destroyed, Return closes the statement and pools it again, and each kind of statement keeps only
 * its most recently used texts. A change of transaction, or of its Ends value, releases the whole
 * pool and raises the generation, so leases handed out earlier are no longer taken back.
 */
#include "engine/EvaluationCache.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

#include <algorithm>
#include <utility>

namespace {

struct TModeName
{
    TEvaluationMode Mode;
    const char* Name;
};

const TModeName ModeNames[] = {
    {TEvaluationMode::Literal, "literal"},
    {TEvaluationMode::Prepared, "prepared"},
    {TEvaluationMode::ClientSide, "client"},
};

// A text kept once for statements that keep trailing blanks and once for
// those that do not: the same text makes two statements.
QString CacheKey(const QString& sql, bool keepBlanks)
{
    return (keepBlanks ? QStringLiteral("K:") : QStringLiteral("T:")) + sql;
}

} // namespace

// Gives an empty string for a mode that is not in ModeNames.
QString EvaluationModeName(TEvaluationMode mode)
{
    for (const TModeName& name : ModeNames)
        if (name.Mode == mode)
            return QString::fromLatin1(name.Name);
    return QString();
}

// Matches names without regard to case; mode is left as it was when no name matches.
bool EvaluationModeOfName(const QString& name, TEvaluationMode& mode)
{
    for (const TModeName& known : ModeNames)
        if (name.compare(QLatin1String(known.Name), Qt::CaseInsensitive) == 0) {
            mode = known.Mode;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// TStatementLease

TStatementLease& TStatementLease::operator=(TStatementLease&& other) noexcept
{
    // Return first hands back whatever statement this lease still holds, so it is not lost when
    // overwritten.
    if (this != &other) {
        Return();
        FCache = std::move(other.FCache);
        FDataset = std::move(other.FDataset);
        FKey = std::move(other.FKey);
        FPlan = std::move(other.FPlan);
        FPlanRead = other.FPlanRead;
        FTransient = other.FTransient;
        FGeneration = other.FGeneration;
    }
    return *this;
}

TStatementLease::~TStatementLease()
{
    Return();
}

// The plan is asked of the server at most once per statement; a pooled statement brings along a
// plan it has already read.
QString TStatementLease::Plan()
{
    if (!FPlanRead) {
        FPlan = FDataset->GetPlan();
        FPlanRead = true;
    }
    return FPlan;
}

void TStatementLease::Return()
{
    if (!FDataset)
        return;
    // Once the cache is gone, the lease keeps nothing and the dataset is simply destroyed.
    if (const std::shared_ptr<TEvaluationCache> cache = FCache.lock())
        cache->Return(*this);
    FDataset.reset();
}

void TStatementLease::Discard()
{
    // The statement is dropped rather than returned, so it is never pooled.
    FDataset.reset();
}

// ---------------------------------------------------------------------------
// TEvaluationCache

TEvaluationCache::TEvaluationCache(TEvaluationMode mode) : Mode(mode) {}

TEvaluationCache::~TEvaluationCache() = default;

TStatementLease TEvaluationCache::Acquire(TDBW_Connection& connection,
                                          TDBW_Transaction& transaction, const QString& sql,
                                          bool keepBlanks, bool transient, TDBW_Transaction* runIn)
{
    // The pooled statements belong to the transaction they were prepared in, so a different
    // transaction, or a new Ends value, empties the pool.
    if (FTransaction != &transaction || FTransactionEnds != transaction.Ends) {
        if (FTransaction)
            Release();
        FTransaction = &transaction;
        FTransactionEnds = transaction.Ends;
    }
    TStatementLease lease;
    lease.FCache = weak_from_this();
    lease.FKey = CacheKey(sql, keepBlanks);
    lease.FTransient = transient;
    // Return compares this generation with the cache's and refuses leases made before a Release.
    lease.FGeneration = FGeneration;
    const auto found = FEntries.find(lease.FKey);
    // An entry can exist with no free statement while all of its statements are on lease; then a
    // further one is prepared.
    if (found != FEntries.end() && !found->second.Free.empty()) {
        TEntry& entry = found->second;
        TPrepared prepared = std::move(entry.Free.back());
        entry.Free.pop_back();
        std::list<QString>& use = UseOrder(entry.Transient);
        // Moves the key to the front of its use list, marking it most recently used.
        use.splice(use.begin(), use, entry.Use);
        lease.FDataset = std::move(prepared.Dataset);
        lease.FPlan = std::move(prepared.Plan);
        lease.FPlanRead = prepared.PlanRead;
        if (runIn && lease.FDataset->GetTransaction() != runIn)
            lease.FDataset->SetTransaction(runIn);
        ++FStatistics.Reused;
        return lease;
    }
    // A new statement gets an entry only when it is returned, not now.
    std::unique_ptr<TDBW_Dataset> dataset = connection.CreateDataset();
    if (keepBlanks)
        dataset->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
    dataset->SetTransaction(runIn ? runIn : &transaction);
    dataset->SetSQLText(sql);
    dataset->Prepare();
    ++FStatistics.Prepared;
    lease.FDataset = std::move(dataset);
    return lease;
}

void TEvaluationCache::Return(TStatementLease& lease)
{
    // A lease from before a Release keeps its dataset, which is then destroyed with the lease.
    if (lease.FGeneration != FGeneration)
        return;
    // A cursor left open (a loop left early) is closed before the next use;
    // a statement that cannot be closed any more is let go. One that ran in
    // an autonomous transaction goes back to the debug transaction first:
    // the other one has ended or ends before long.
    try {
        if (FTransaction && lease.FDataset->GetTransaction() != FTransaction)
            lease.FDataset->SetTransaction(FTransaction);
        if (lease.FDataset->GetActive())
            lease.FDataset->Close();
    } catch (const std::exception&) {
        // A statement that cannot be moved back or closed stays with the lease and is destroyed
        // with it.
        return;
    }
    auto found = FEntries.find(lease.FKey);
    if (found == FEntries.end()) {
        // A text returned for the first time enters at the front of its kind's use list.
        std::list<QString>& use = UseOrder(lease.FTransient);
        use.push_front(lease.FKey);
        TEntry entry;
        entry.Transient = lease.FTransient;
        entry.Use = use.begin();
        found = FEntries.emplace(lease.FKey, std::move(entry)).first;
    }
    TEntry& entry = found->second;
    entry.Free.push_back(TPrepared{std::move(lease.FDataset), lease.FPlan, lease.FPlanRead});
    Trim(entry.Transient);
}

void TEvaluationCache::Trim(bool transient)
{
    std::list<QString>& use = UseOrder(transient);
    const std::size_t capacity = transient ? TransientCapacity : SourceCapacity;
    // Drops the least recently used texts, with all their free statements: with capacity 2 and use
    // order B, A, returning C gives C, B, A, and A is erased.
    while (use.size() > capacity) {
        FEntries.erase(use.back());
        use.pop_back();
    }
}

void TEvaluationCache::Release()
{
    // Outstanding leases now carry an older generation, so Return drops them instead of pooling
    // them.
    ++FGeneration;
    FEntries.clear();
    FSourceUse.clear();
    FTransientUse.clear();
    FTransaction = nullptr;
}

std::size_t TEvaluationCache::StatementCount() const
{
    // Counts only pooled statements, not those out on lease.
    std::size_t count = 0;
    for (const auto& [key, entry] : FEntries)
        count += entry.Free.size();
    return count;
}

// ---------------------------------------------------------------------------
// TTemplateCache

TTemplateCache::~TTemplateCache() = default;

TTemplateCache::TEntry& TTemplateCache::Expression(TDebugProcedure* routine, const QString& text,
                                                   bool user)
{
    // Only the user pool is bounded. The key keeps a leading '?' but the template body loses it,
    // so "?x" and "x" are separate entries with the same body.
    auto& pool = user ? FUser : FSource;
    const QString body = text.startsWith(u'?') ? text.mid(1) : text;
    auto found = pool.find(text);
    if (found == pool.end()) {
        found = pool.emplace(text, std::make_unique<TEntry>()).first;
        found->second->Template = TSqlTemplate::Expression(routine, body);
    } else if (!found->second->Template->IsCurrent()) {
        *found->second = TEntry();
        found->second->Template = TSqlTemplate::Expression(routine, body);
    }
    TEntry& entry = *found->second;
    if (user) {
        // Moves the text to the front of the user use order; beyond UserCapacity the least recent
        // ones are evicted.
        FUserUse.remove(text);
        FUserUse.push_front(text);
        while (FUserUse.size() > UserCapacity) {
            FUser.erase(FUserUse.back());
            FUserUse.pop_back();
        }
    }
    return entry;
}

std::size_t TTemplateCache::Count() const
{
    return FSource.size() + FUser.size();
}

std::size_t TTemplateCache::Footprint() const
{
    std::size_t bytes = 0;
    for (const auto* pool : {&FSource, &FUser})
        for (const auto& [text, entry] : *pool)
            bytes += static_cast<std::size_t>(text.capacity() + entry->Sql.capacity()) * 2 +
                     sizeof(TEntry) + entry->Template->Footprint();
    return bytes;
}

// ---------------------------------------------------------------------------
// TTypedStatement

TTypedStatement::TTypedStatement() = default;
TTypedStatement::~TTypedStatement() = default;

TStatementLease TTypedStatement::Acquire(TDebugProcedure* routine, const QString& text,
                                         bool keepBlanks)
{
    // In literal mode no typed statement is used, and the lease comes back empty.
    if (routine->EvaluationCache().Mode == TEvaluationMode::Literal)
        return {};
    // The template is rebuilt when there is none, the text changed, or it is no longer current.
    if (!FTemplate || FText != text || !FTemplate->IsCurrent()) {
        FTemplate = TSqlTemplate::Statement(routine, text);
        FText = text;
    }
    // The shown text is renewed on every call, even when no lease is given.
    FShown = FTemplate->Literal().trimmed();
    // Once refused, State keeps this statement from being tried with typed parameters again.
    if (State.Refused || !FTemplate->HasTypedForm())
        return {};
    return AcquireTyped(routine, State, FTemplate->Typed(), keepBlanks, false, FTemplate->Values());
}

// ---------------------------------------------------------------------------

TStatementLease AcquireTyped(TDebugProcedure* routine, TTypedState& state, const QString& sql,
                             bool keepBlanks, bool transient, const std::vector<Variant>& values)
{
    Assert(routine->Transaction != nullptr, DebugDMLStatementsUnit,
           QStringLiteral("No transaction assigned to the routine, cannot run a statement"));
    TDBW_Connection& connection = DebugDML::RoutineConnection(routine);
    TStatementLease lease;
    try {
        lease =
            routine->EvaluationCache().Acquire(connection, *routine->Transaction, sql, keepBlanks,
                                               transient, routine->RunningTransaction());
        // A parameter count that does not match the values is treated like any other failure
        // below.
        if (lease->GetParamCount() != static_cast<int>(values.size()))
            throw EDebuggerInternalError(
                QStringLiteral("The statement has %1 parameters for %2 values.")
                    .arg(lease->GetParamCount())
                    .arg(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            lease->SetParamValue(static_cast<int>(i), values[i]);
    } catch (const std::exception& error) {
        // Any failure, whether preparing, binding or the count, marks the state refused with its
        // message and gives an empty lease.
        state.Refused = true;
        state.Reason = ErrorMessageText(error);
        return {};
    }
    return lease;
}

void ReportTypedRefusal(TDebugProcedure* routine, TDebugStatement* statement, TTypedState& state)
{
    // Warns at most once for each refused state.
    if (!state.Refused || state.Reported)
        return;
    state.Reported = true;
    routine->ReportMessage(
        statement, QStringLiteral("Warning"),
        QStringLiteral("The server does not take this statement with typed parameters (%1); it "
                       "runs with the values written into it, prepared anew each time.")
            .arg(state.Reason.simplified()));
}
