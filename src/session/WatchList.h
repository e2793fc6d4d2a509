#pragma once

// The watches of a debugging, in the order they were added: their
// expressions, routines and switches, and the values their last evaluation
// gave. Ids are never used twice. Evaluating them is the session's: this is
// the list it evaluates.

#include "session/SessionTypes.h"

class TWatchList
{
public:
    // Raise BadInput for an empty expression or a watch not there.
    int Add(const QString& expression, const QString& routine);
    void Change(int id, const QString& expression);
    void Remove(int id);
    void Clear() { FWatches.clear(); }
    void Enable(int id, bool enabled);
    void EnableAll(bool enabled);

    // Takes the values a stop brought, evaluated on a copy made when its
    // move began, for the watches not changed since; true when an enabled
    // watch is left without its value (added, changed or enabled since).
    bool TakeValues(const TWatchSnapshots& evaluated);

    const TWatchSnapshots& Items() const { return FWatches; }
    // For the evaluation.
    TWatchSnapshots& Items() { return FWatches; }

private:
    TWatchSnapshot& ById(int id);

    TWatchSnapshots FWatches;
    int FNextId = 1;
};
