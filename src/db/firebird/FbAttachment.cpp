/*
 * Owns one client-library connection to a database: it opens it by attach, by create or by
 * executing a CREATE DATABASE statement, then closes it by detach or drop. All three ways of
 * opening validate dialect and character set, load the client library, get a raw handle, and pass
 * it to Adopt. Adopt stores it in the shared state, reads the database dialect, and detaches the
 * handle again if that read fails. Detach and Drop first roll back every open transaction, then
 * clear the handles through ReleaseHandles. Cancel uses only the atomic copies of library and
 * handle that Adopt publishes.
 */
#include "db/firebird/FbAttachment.h"

#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbInfoBuffer.h"
#include "db/firebird/FbParamBlock.h"
#include "db/firebird/FbSqlText.h"
#include "db/firebird/FbTrace.h"
#include "db/firebird/FbTransaction.h"

static_assert(sizeof(isc_db_handle) == sizeof(std::uint32_t));

const TFbClientLibrary& TFbAttachmentState::Api() const
{
    // Every API use goes through here, so calls on an unattached state fail with a message instead
    // of using a null library.
    if (!Attached() || !Library)
        throw EFbError(QStringLiteral("The database is not connected"));
    return *Library;
}

void TFbAttachmentState::Check(const TFbStatus& status) const
{
    if (status.Failed())
        throw EIBCError::FromStatus(*Library, status.Vector, CharsetId);
}

namespace {

int CharsetIdOf(const QString& name)
{
    // A blank name means no character set; an unknown non-blank name fails before the library is
    // loaded.
    if (name.trimmed().isEmpty())
        return FbCharsets::None;
    const TFbCharset* charset = FbFindCharset(name);
    if (charset == nullptr)
        throw EFbError(QStringLiteral("Unknown character set \"%1\"").arg(name));
    return charset->Id;
}

void CheckDialect(int dialect)
{
    if (dialect != 1 && dialect != 3)
        throw EFbError(QStringLiteral("SQL dialect %1 is not supported; use 1 or 3").arg(dialect));
}

QString DescribeAttach(const QString& database, const QString& user)
{
    return user.isEmpty() ? database : QStringLiteral("%1 (user %2)").arg(database, user);
}

// Keeps a fresh handle until the attachment takes it over, so that a failure
// in between detaches it again.
class THandleGuard
{
public:
    THandleGuard(const TFbClientLibrary& library, isc_db_handle& handle)
        : FLibrary(library), FHandle(handle)
    {}
    // Detaches only a handle still nonzero at scope exit. The status is discarded, since this runs
    // while another error is already propagating.
    ~THandleGuard()
    {
        if (FHandle == 0)
            return;
        TFbTrace::Call("isc_detach_database");
        TFbStatus status;
        FLibrary.isc_detach_database(status.Get(), &FHandle);
    }
    THandleGuard(const THandleGuard&) = delete;
    THandleGuard& operator=(const THandleGuard&) = delete;

private:
    const TFbClientLibrary& FLibrary;
    isc_db_handle& FHandle;
};

} // namespace

TFbAttachment::TFbAttachment() : FState(std::make_shared<TFbAttachmentState>()) {}

TFbAttachment::~TFbAttachment()
{
    try {
        Detach();
    } catch (const Exception&) {
        // Detach has released the handles; a broken connection has nothing
        // left to report to.
    }
}

void TFbAttachment::Attach(const TFbConnectParams& params)
{
    if (Connected())
        throw EFbError(QStringLiteral("The database is already connected"));
    CheckDialect(params.Dialect);
    const int charsetId = CharsetIdOf(params.CharacterSet);
    auto library = TFbClientLibrary::Load(params.ClientLibrary);

    TFbParamBlock dpb(isc_dpb_version1);
    dpb.AddFlag(isc_dpb_utf8_filename);
    dpb.AddString(isc_dpb_user_name, params.UserName);
    dpb.AddString(isc_dpb_password, params.Password);
    dpb.AddString(isc_dpb_sql_role_name, params.Role);
    // CharsetIdOf returns None for a blank name, so this adds lc_ctype exactly when a non-blank
    // set name was given.
    if (charsetId != FbCharsets::None || !params.CharacterSet.trimmed().isEmpty())
        dpb.AddString(isc_dpb_lc_ctype, params.CharacterSet.trimmed().toUpper());
    dpb.AddInteger(isc_dpb_sql_dialect, params.Dialect);

    const QByteArray database = params.Database.toUtf8();
    isc_db_handle handle = 0;
    TFbTrace::Call("isc_attach_database",
                   [&] { return DescribeAttach(params.Database, params.UserName); });
    TFbStatus status;
    library->isc_attach_database(status.Get(), 0, database.constData(), &handle, dpb.Size(),
                                 dpb.Data());
    status.Check(*library, charsetId);
    Adopt(std::move(library), handle, charsetId, params.Dialect);
}

void TFbAttachment::CreateDatabase(const TFbCreateParams& params)
{
    if (Connected())
        throw EFbError(QStringLiteral("The database is already connected"));
    CheckDialect(params.Dialect);
    const int charsetId = CharsetIdOf(params.CharacterSet);
    // Called only to reject an unknown default character set before anything is created.
    CharsetIdOf(params.DefaultCharacterSet);
    auto library = TFbClientLibrary::Load(params.ClientLibrary);

    TFbParamBlock dpb(isc_dpb_version1);
    dpb.AddFlag(isc_dpb_utf8_filename);
    dpb.AddString(isc_dpb_user_name, params.UserName);
    dpb.AddString(isc_dpb_password, params.Password);
    if (params.PageSize > 0)
        dpb.AddInteger(isc_dpb_page_size, params.PageSize);
    // Unlike Attach, the character-set entries are added even when blank.
    dpb.AddString(isc_dpb_set_db_charset, params.DefaultCharacterSet.trimmed().toUpper());
    dpb.AddString(isc_dpb_lc_ctype, params.CharacterSet.trimmed().toUpper());
    dpb.AddInteger(isc_dpb_sql_dialect, params.Dialect);

    const QByteArray database = params.Database.toUtf8();
    isc_db_handle handle = 0;
    TFbTrace::Call("isc_create_database",
                   [&] { return DescribeAttach(params.Database, params.UserName); });
    TFbStatus status;
    library->isc_create_database(status.Get(), 0, database.constData(), &handle, dpb.Size(),
                                 dpb.Data(), 0);
    status.Check(*library, charsetId);
    Adopt(std::move(library), handle, charsetId, params.Dialect);
}

void TFbAttachment::ExecuteCreateDatabase(const QString& statement, int dialect,
                                          const QString& clientLibrary)
{
    if (Connected())
        throw EFbError(QStringLiteral("The database is already connected"));
    CheckDialect(dialect);
    auto library = TFbClientLibrary::Load(clientLibrary);
    const QByteArray text = statement.toUtf8();
    isc_db_handle handle = 0;
    // Both handles start at zero; executing the statement fills the database handle with the newly
    // created database.
    isc_tr_handle transaction = 0;
    // The traced text has passwords masked, since the statement may carry credentials.
    TFbTrace::Call("isc_dsql_execute_immediate", [&] { return FbMaskPasswords(statement); });
    TFbStatus status;
    library->isc_dsql_execute_immediate(status.Get(), &handle, &transaction, 0, text.constData(),
                                        static_cast<unsigned short>(dialect), nullptr);
    status.Check(*library, FbCharsets::None);
    Adopt(std::move(library), handle, FbCharsets::None, dialect);
}

void TFbAttachment::Adopt(std::shared_ptr<const TFbClientLibrary> library, std::uint32_t handle,
                          int charsetId, int dialect)
{
    // The guard refers to the local handle copy. Any throw before it is zeroed at the end detaches
    // the new connection.
    THandleGuard guard(*library, handle);
    TFbAttachmentState& state = *FState;
    state.Library = library;
    state.CharsetId = charsetId;
    state.Handle = handle;
    try {
        state.DatabaseDialect = static_cast<int>(InfoInteger(FbInfo::DbSqlDialect));
    } catch (...) {
        // Clears the stored handle so the state doesn't point at a connection the guard is about
        // to detach.
        state.Handle = 0;
        throw;
    }
    // The effective dialect is the lower of the requested and the database dialect. For example,
    // requesting 3 on a dialect 1 database gives 1.
    state.Dialect = std::min(dialect, state.DatabaseDialect);
    state.CancelLibrary.store(library.get());
    state.CancelHandle.store(handle);
    // Ownership has passed to the state; zeroing stops the guard from detaching.
    handle = 0;
}

void TFbAttachment::RollbackTransactions()
{
    // Ending a transaction takes it off the list.
    while (!FState->Transactions.empty())
        FbRollbackQuietly(*FState->Transactions.back());
}

void TFbAttachment::ReleaseHandles()
{
    TFbAttachmentState& state = *FState;
    state.CancelHandle.store(0);
    state.Handle = 0;
    // Generation is bumped each time the handles are released.
    ++state.Generation;
}

void TFbAttachment::Drop()
{
    const TFbClientLibrary& api = FState->Api();
    RollbackTransactions();
    isc_db_handle handle = FState->Handle;
    TFbTrace::Call("isc_drop_database");
    TFbStatus status;
    api.isc_drop_database(status.Get(), &handle);
    // Checked before ReleaseHandles, so a failed drop leaves the attachment connected.
    FState->Check(status);
    ReleaseHandles();
}

void TFbAttachment::Detach()
{
    if (!Connected())
        return;
    const TFbClientLibrary& api = *FState->Library;
    RollbackTransactions();
    isc_db_handle handle = FState->Handle;
    TFbTrace::Call("isc_detach_database");
    TFbStatus status;
    api.isc_detach_database(status.Get(), &handle);
    // Released before checking, so even a failed detach leaves the attachment disconnected; the
    // destructor relies on this.
    ReleaseHandles();
    FState->Check(status);
}

QByteArray TFbAttachment::Info(int item) const
{
    // The request is the single item followed by the end marker.
    const char items[] = {static_cast<char>(item), isc_info_end};
    return FbDatabaseInfo(*FState, QByteArray(items, sizeof items));
}

std::int64_t TFbAttachment::InfoInteger(int item) const
{
    return FbInfoInteger(Info(item), item);
}

QStringList TFbAttachment::InfoStrings(int item) const
{
    return FbInfoStrings(Info(item), item, FState->CharsetId);
}

QStringList TFbAttachment::UserNames() const
{
    return FbInfoUserNames(Info(FbInfo::UserNames), FState->CharsetId);
}

std::vector<TFbTableCount> TFbAttachment::TableCounts(int item) const
{
    // Only items from ReadSeqCount to ExpungeCount are accepted; anything else is rejected before
    // any request is sent.
    if (item < FbInfo::ReadSeqCount || item > FbInfo::ExpungeCount)
        throw EFbError(
            QStringLiteral("Database information item %1 is no per-table count").arg(item));
    return FbInfoTableCounts(Info(item), item);
}

bool TFbAttachment::Cancel()
{
    isc_db_handle handle = FState->CancelHandle.load();
    const TFbClientLibrary* api = FState->CancelLibrary.load();
    // Returns false without calling the library when nothing is attached.
    if (handle == 0 || api == nullptr)
        return false;
    TFbTrace::Call("fb_cancel_operation");
    TFbStatus status;
    api->fb_cancel_operation(status.Get(), &handle, fb_cancel_raise);
    // The attachment may have been closed since the handle was read.
    if (status.Code() == isc_nothing_to_cancel || status.Code() == isc_bad_db_handle)
        return false;
    // Any other failure status is raised as an error; success returns true.
    status.Check(*api, FbCharsets::None);
    return true;
}
