/*
 * Keeps a process-wide table of trace listeners and passes each emitted text to all of them. Emit
 * copies the entry list under the registry lock and calls the entries outside that lock, each
 * under its own recursive Running mutex. RemoveListener takes that mutex after unlinking the
 * entry, so it returns only when no call of that listener is in progress. Count mirrors the table
 * size for the lock-free check in Active.
 */
#include "db/firebird/FbTrace.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TEntry
{
    explicit TEntry(TFbTrace::TListener listener) : Listener(std::move(listener)) {}

    TFbTrace::TListener Listener;
    // Held while the listener runs, so that removal waits for a running call
    // on another thread; recursive, so that a listener may remove itself.
    std::recursive_mutex Running;
    // Set under Running by RemoveListener; Emit reads it under the same mutex, so a snapshot taken
    // before the removal skips the entry.
    bool Removed = false;
};

struct TRegistry
{
    std::mutex Lock;
    std::map<int, std::shared_ptr<TEntry>> Entries;
    int NextId = 1;
    // Written while Lock is held, at every change to Entries.
    std::atomic<int> Count{0};
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

int TFbTrace::AddListener(TListener listener)
{
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.Lock);
    const int id = registry.NextId++;
    registry.Entries.emplace(id, std::make_shared<TEntry>(std::move(listener)));
    registry.Count.store(static_cast<int>(registry.Entries.size()), std::memory_order_release);
    return id;
}

void TFbTrace::RemoveListener(int id)
{
    TRegistry& registry = Registry();
    std::shared_ptr<TEntry> entry;
    {
        const std::lock_guard lock(registry.Lock);
        auto found = registry.Entries.find(id);
        if (found == registry.Entries.end())
            return;
        entry = found->second;
        registry.Entries.erase(found);
        registry.Count.store(static_cast<int>(registry.Entries.size()), std::memory_order_release);
    }
    const std::lock_guard running(entry->Running);
    entry->Removed = true;
}

bool TFbTrace::Active() noexcept
{
    return Registry().Count.load(std::memory_order_acquire) > 0;
}

void TFbTrace::Emit(const QString& text)
{
    TRegistry& registry = Registry();
    std::vector<std::shared_ptr<TEntry>> entries;
    {
        const std::lock_guard lock(registry.Lock);
        entries.reserve(registry.Entries.size());
        for (const auto& [id, entry] : registry.Entries)
            entries.push_back(entry);
    }
    for (const auto& entry : entries) {
        const std::lock_guard running(entry->Running);
        if (entry->Removed || !entry->Listener)
            continue;
        // A failing listener must not fail the database call it watches.
        try {
            entry->Listener(text);
        } catch (...) {
        }
    }
}
