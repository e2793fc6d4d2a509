#include "support/Singleton.h"

#include "support/Exceptions.h"

#include <QString>

#include <memory>
#include <vector>

// Class to instance, in registration order. Keyed by the type's own identity
// rather than its plain name, so that equally named classes in different
// namespaces do not take each other's place.
class TpvSingletonRegistry
{
public:
    TpvSingletonRegistry() = default;
    TpvSingletonRegistry(const TpvSingletonRegistry&) = delete;
    TpvSingletonRegistry& operator=(const TpvSingletonRegistry&) = delete;

    ~TpvSingletonRegistry()
    {
        // One at a time from the front: a destructor may still look up (or
        // even create) a singleton, and must find only live instances.
        while (!FEntries.empty()) {
            TOwned instance = std::move(FEntries.front().Instance);
            FEntries.erase(FEntries.begin());
            instance.reset();
        }
    }

    static TpvSingletonRegistry& Instance()
    {
        static TpvSingletonRegistry registry;
        return registry;
    }

    TpvSingleton* Find(const std::type_info& singletonClass) const
    {
        for (const TEntry& entry : FEntries)
            if (*entry.Class == singletonClass)
                return entry.Instance.get();
        return nullptr;
    }

    void Add(const std::type_info& singletonClass, TpvSingleton* instance)
    {
        // Owned only once the entry is in place: a failed push_back must not
        // free an object that is still being constructed.
        FEntries.push_back(TEntry{&singletonClass, nullptr});
        FEntries.back().Instance.reset(instance);
    }

    // Hands the object back without freeing it; its memory is not ours to
    // free when its construction failed.
    void Withdraw(const TpvSingleton* instance)
    {
        for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
            if (entry->Instance.get() == instance) {
                static_cast<void>(entry->Instance.release());
                FEntries.erase(entry);
                return;
            }
        }
    }

private:
    struct TDeleter
    {
        void operator()(TpvSingleton* instance) const { delete instance; }
    };
    using TOwned = std::unique_ptr<TpvSingleton, TDeleter>;

    struct TEntry
    {
        const std::type_info* Class;
        TOwned Instance;
    };

    std::vector<TEntry> FEntries;
};

TpvSingleton::TpvSingleton(const std::type_info& singletonClass)
{
    TpvSingletonRegistry& registry = TpvSingletonRegistry::Instance();
    if (registry.Find(singletonClass) != nullptr)
        throw EpvSingletonException(
            QStringLiteral("Cannot create multiple instances of class \"%1\".")
                .arg(PlainClassName(singletonClass)));
    registry.Add(singletonClass, this);
}

TpvSingleton::~TpvSingleton()
{
    TpvSingletonRegistry::Instance().Withdraw(this);
}

TpvSingleton* TpvSingleton::FindInstance(const std::type_info& singletonClass)
{
    return TpvSingletonRegistry::Instance().Find(singletonClass);
}
