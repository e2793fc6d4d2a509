/*
 * Loads a client library file once per resolved path and keeps it in a process-wide cache guarded
 * by one mutex. Load resolves the path and returns the cached library when there is one. Otherwise
 * it constructs the library and resolves every entry point before caching it.
 */
#include "db/firebird/FbClientLibrary.h"

#include "db/firebird/FbError.h"

#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <mutex>

namespace {

std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by the resolved file name. Entries live until the process ends.
std::map<QString, std::shared_ptr<const TFbClientLibrary>>& Cache()
{
    static std::map<QString, std::shared_ptr<const TFbClientLibrary>> cache;
    return cache;
}

} // namespace

QString TFbClientLibrary::ResolveFileName(const QString& path)
{
    // A missing path, or one naming a directory, falls back to the default. Different spellings of
    // one existing file share a cache entry through the absolute path.
    if (!path.isEmpty()) {
        const QFileInfo file(path);
        if (file.exists() && file.isFile())
            return file.absoluteFilePath();
    }
    return QString::fromLatin1(DefaultFileName);
}

std::shared_ptr<const TFbClientLibrary> TFbClientLibrary::Load(const QString& path)
{
    const QString fileName = ResolveFileName(path);
    // The lock is held across loading, so two threads asking for the same file load it only once.
    const std::lock_guard lock(CacheMutex());
    auto& cache = Cache();
    if (auto found = cache.find(fileName); found != cache.end())
        return found->second;
    // A library that failed is not remembered: the user may fix the file and
    // try again.
    std::shared_ptr<TFbClientLibrary> library(new TFbClientLibrary(fileName));
    library->LoadEntryPoints();
    cache.emplace(fileName, library);
    return library;
}

TFbClientLibrary::TFbClientLibrary(QString fileName)
    : FFileName(std::move(fileName)), FLibrary(std::make_unique<QLibrary>())
{}

TFbClientLibrary::~TFbClientLibrary() = default;

void TFbClientLibrary::LoadEntryPoints()
{
    FLibrary->setFileName(FFileName);
    if (!FLibrary->load())
        throw EFbError(QStringLiteral("Cannot load the client library \"%1\": %2")
                           .arg(FFileName, FLibrary->errorString()));
    const auto resolve = [this](const char* name) {
        QFunctionPointer entry = FLibrary->resolve(name);
        if (entry == nullptr)
            throw EFbError(QStringLiteral("The client library \"%1\" has no entry point \"%2\"")
                               .arg(FFileName, QString::fromLatin1(name)));
        return entry;
    };
#define TAMRIN_FB_RESOLVE(name) name = reinterpret_cast<decltype(name)>(resolve(#name));
    // Expands to one assignment per listed entry point; the first missing one throws, and the
    // library is then not cached.
    TAMRIN_FB_ENTRY_POINTS(TAMRIN_FB_RESOLVE)
#undef TAMRIN_FB_RESOLVE
}
