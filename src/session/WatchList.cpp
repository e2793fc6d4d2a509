/*
 * Keeps the debugger's watches in a vector in adding order, each stamped with an id from a counter
 * that only grows, so a removed id is never handed out again. Every change by id goes through
 * ById, which raises BadInput for an unknown id, and each new or changed expression goes through
 * ExpressionOf, which trims it and refuses an empty one. TakeValues merges values evaluated on an
 * earlier copy back into the live list, matching on both id and expression.
 */
#include "session/WatchList.h"

#include "session/SessionFailure.h"

#include <algorithm>

namespace {

QString ExpressionOf(const QString& text)
{
    const QString expression = text.trimmed();
    if (expression.isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A watch needs an expression."));
    return expression;
}

} // namespace

int TWatchList::Add(const QString& expression, const QString& routine)
{
    TWatchSnapshot watch;
    watch.Expression = ExpressionOf(expression);
    watch.Id = FNextId++;
    watch.Routine = routine;
    FWatches.push_back(watch);
    return watch.Id;
}

TWatchSnapshot& TWatchList::ById(int id)
{
    for (TWatchSnapshot& watch : FWatches)
        if (watch.Id == id)
            return watch;
    Fail(TSessionFailure::BadInput, QStringLiteral("There is no watch %1.").arg(id));
}

void TWatchList::Change(int id, const QString& expression)
{
    // The expression is checked before the watch is touched, so a refused expression leaves the
    // watch as it was; the old value is dropped because it belonged to the previous expression.
    const QString changed = ExpressionOf(expression);
    TWatchSnapshot& watch = ById(id);
    watch.Expression = changed;
    watch.Evaluated = false;
    watch.Failed = false;
    watch.Value.clear();
    watch.Error.clear();
}

void TWatchList::Remove(int id)
{
    // Called only for its BadInput on an unknown id, since erase_if would quietly remove nothing.
    ById(id);
    std::erase_if(FWatches, [id](const TWatchSnapshot& watch) { return watch.Id == id; });
}

void TWatchList::Enable(int id, bool enabled)
{
    ById(id).Enabled = enabled;
}

void TWatchList::EnableAll(bool enabled)
{
    for (TWatchSnapshot& watch : FWatches)
        watch.Enabled = enabled;
}

bool TWatchList::TakeValues(const TWatchSnapshots& evaluated)
{
    bool unevaluated = false;
    for (TWatchSnapshot& watch : FWatches) {
        const auto value =
            std::find_if(evaluated.begin(), evaluated.end(), [&watch](const auto& item) {
                // Matching on the expression too keeps a watch changed since the copy from taking
                // the old expression's value.
                return item.Id == watch.Id && item.Expression == watch.Expression;
            });
        // One disabled when the move began and enabled since has no value.
        if (value != evaluated.end() && (value->Enabled || !watch.Enabled)) {
            watch.InScope = value->InScope;
            watch.Evaluated = value->Evaluated;
            watch.Failed = value->Failed;
            watch.Value = value->Value;
            watch.Error = value->Error;
        } else if (watch.Enabled) {
            unevaluated = true;
        }
    }
    return unevaluated;
}
