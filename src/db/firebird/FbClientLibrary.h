#pragma once

// The Firebird/InterBase client library, loaded at run time so that a
// connection can name the library it wants. Each library file is loaded once
// per process and its entry points are resolved once; every attachment,
// transaction and statement made through it shares that one table.

#include <ibase.h>

#include <QString>

#include <memory>

// The ISC entry points the native layer calls. All of them must be present:
// a library that lacks one is refused when it is loaded, not when the call
// is first needed.
#define TAMRIN_FB_ENTRY_POINTS(X)                                                                  \
    X(isc_attach_database)                                                                         \
    X(isc_create_database)                                                                         \
    X(isc_detach_database)                                                                         \
    X(isc_drop_database)                                                                           \
    X(isc_database_info)                                                                           \
    X(isc_start_multiple)                                                                          \
    X(isc_commit_transaction)                                                                      \
    X(isc_commit_retaining)                                                                        \
    X(isc_rollback_transaction)                                                                    \
    X(isc_rollback_retaining)                                                                      \
    X(fb_disconnect_transaction)                                                                   \
    X(isc_dsql_allocate_statement)                                                                 \
    X(isc_dsql_prepare)                                                                            \
    X(isc_dsql_describe)                                                                           \
    X(isc_dsql_describe_bind)                                                                      \
    X(isc_dsql_execute)                                                                            \
    X(isc_dsql_execute2)                                                                           \
    X(isc_dsql_execute_immediate)                                                                  \
    X(isc_dsql_fetch)                                                                              \
    X(isc_dsql_set_cursor_name)                                                                    \
    X(isc_dsql_free_statement)                                                                     \
    X(isc_dsql_sql_info)                                                                           \
    X(isc_open_blob2)                                                                              \
    X(isc_create_blob2)                                                                            \
    X(isc_get_segment)                                                                             \
    X(isc_put_segment)                                                                             \
    X(isc_close_blob)                                                                              \
    X(isc_cancel_blob)                                                                             \
    X(fb_interpret)                                                                                \
    X(isc_sqlcode)                                                                                 \
    X(fb_cancel_operation)

class QLibrary;

class TFbClientLibrary
{
public:
    // The library used when a connection names none, or names a file that
    // does not exist.
    static constexpr const char* DefaultFileName = "libfbclient.so.2";

    // The library for a connection's setting: the file at path when it
    // exists, the default library otherwise. Loads it on first use; raises
    // EFbError naming the library (and the entry point) when the file cannot
    // be loaded or lacks an entry point. Safe to call from any thread.
    static std::shared_ptr<const TFbClientLibrary> Load(const QString& path = QString());

    // The file Load would use for path.
    static QString ResolveFileName(const QString& path);

    ~TFbClientLibrary();
    TFbClientLibrary(const TFbClientLibrary&) = delete;
    TFbClientLibrary& operator=(const TFbClientLibrary&) = delete;

    const QString& FileName() const { return FFileName; }

#define TAMRIN_FB_DECLARE(name) decltype(&::name) name = nullptr;
    TAMRIN_FB_ENTRY_POINTS(TAMRIN_FB_DECLARE)
#undef TAMRIN_FB_DECLARE

private:
    explicit TFbClientLibrary(QString fileName);
    void LoadEntryPoints();

    QString FFileName;
    // Never unloaded: the client library keeps threads and static state that
    // do not survive being unmapped while the process runs.
    std::unique_ptr<QLibrary> FLibrary;
};
