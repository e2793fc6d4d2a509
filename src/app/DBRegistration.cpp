/*
 * Keeps the registered databases in an XML file and their passwords in the system keyring, and
 * opens connections from a registration. TDBRegistrationManager loads the file into
 * TDBRegistration objects, and every Add, Remove or Changed rewrites the whole file. The manager
 * owns the password store and lends it to each registration as a raw pointer. Saving first moves
 * changed passwords to the keyring; a password stays in the file only while it was there already
 * and the keyring cannot take it. Connecting turns a registration into a TDBConnectionSpec, which
 * TDBConnectedDatabase::Open turns into an owned connection and session.
 */
#include "app/DBRegistration.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/FbError.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBSSchema.h"
#include "schema/interbase/IBVersion.h"
#include "support/Singleton.h"
#include "support/XMLFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <algorithm>

namespace {

const QString RootElement = QStringLiteral("REGISTERED_DATABASES");
const QString DatabaseElement = QStringLiteral("DATABASE");
const QString PropertiesElement = QStringLiteral("PROPERTIES");
const QString GIDAttribute = QStringLiteral("GID");
const QString AliasAttribute = QStringLiteral("ALIAS");
const QString DescriptionAttribute = QStringLiteral("DESCRIPTION");
const QString ConnectionTypeAttribute = QStringLiteral("CONNECTIONTYPE");

// This is how booleans are written. GetBoolean compares case-insensitively, so "TRUE" reads as
// true and any other text as false.
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

// --- keyring jobs -------------------------------------------------------------

QString KeychainErrorText(QKeychain::Error error, const QString& detail)
{
    QString text;
    // NoError gives an empty text. Every other error gives a fixed phrase, with the library's own
    // detail appended unless it is empty or its generic "Unknown error".
    switch (error) {
    case QKeychain::NoError:
        return QString();
    case QKeychain::EntryNotFound:
        text = QStringLiteral("no password is stored");
        break;
    case QKeychain::CouldNotDeleteEntry:
        text = QStringLiteral("the stored password cannot be deleted");
        break;
    case QKeychain::AccessDeniedByUser:
        text = QStringLiteral("access to the keyring was refused");
        break;
    case QKeychain::AccessDenied:
        text = QStringLiteral("access to the keyring was denied");
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        text = QStringLiteral("no keyring is available");
        break;
    case QKeychain::OtherError:
        text = QStringLiteral("the keyring cannot be reached");
        break;
    }
    if (!detail.isEmpty() && detail != QLatin1String("Unknown error"))
        text += QStringLiteral(": ") + detail;
    return text;
}

// Finished tells an answered job from a timed-out one. Data is filled only for a read that ended
// without error.
struct TJobResult
{
    bool Finished = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QString Data;
};

// Starts the job and waits for it in a local event loop, at most timeoutMs.
// The job frees itself when it ends, also after a timeout, so nothing here
// touches it once the wait is over.
TJobResult RunJob(QKeychain::Job* job, int timeoutMs, bool readsData)
{
    TJobResult result;
    QEventLoop loop;
    job->setAutoDelete(true);
    // The lambda captures result and loop by reference, and both live only for this call.
    QObject::connect(job, &QKeychain::Job::finished, &loop,
                     [&result, &loop, readsData](QKeychain::Job* finished) {
                         result.Finished = true;
                         result.Error = finished->error();
                         result.ErrorText =
                             KeychainErrorText(finished->error(), finished->errorString());
                         // The cast holds because only ReadPassword passes readsData as true, and
                         // it passes a ReadPasswordJob.
                         if (readsData && result.Error == QKeychain::NoError)
                             result.Data =
                                 static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
                         loop.quit();
                     });
    // The timer's context is the loop, so a timeout that has not fired yet is dropped with the
    // loop when this function returns.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The finished signal is connected before the job starts, so an answer cannot arrive before
    // anyone listens for it.
    job->start();
    // This is a nested event loop. Other queued events of the program are processed while it
    // waits.
    loop.exec();
    if (!result.Finished) {
        // The loop is gone with this function; the job must not report to it.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        // A timeout counts as OtherError, which MeansUnreachable treats as unreachable. The store
        // then refuses every later call without asking the keyring again.
        result.Error = QKeychain::OtherError;
        result.ErrorText = QStringLiteral("the keyring did not answer within %1 ms").arg(timeoutMs);
    }
    return result;
}

// Errors after which asking again is pointless.
bool MeansUnreachable(QKeychain::Error error)
{
    // EntryNotFound, a refusal by the user and a failed delete leave the store usable. Access
    // denied, no backend, not implemented, other errors and timeouts mark it unreachable for good,
    // since nothing shown resets FUnreachable.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound &&
           error != QKeychain::AccessDeniedByUser && error != QKeychain::CouldNotDeleteEntry;
}

QString LoadErrorText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot load the database registrations from \"%1\": %2")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

// The singleton that owns the program's manager.
class TDBRegistrationManagerHolder : public TpvSingletonOf<TDBRegistrationManagerHolder>
{
public:
    // The file is read when the singleton is first constructed, with the keyring store. An
    // exception from Load leaves this constructor.
    TDBRegistrationManagerHolder()
        : Manager(ApplicationDataFolder() + TDBRegistrationManager::FileNameOnly,
                  std::make_shared<TKeychainPasswordStore>())
    {
        Manager.Load();
    }

    TDBRegistrationManager Manager;

private:
    ~TDBRegistrationManagerHolder() override = default;
};

} // namespace

// --- passwords ----------------------------------------------------------------

TKeychainPasswordStore::TKeychainPasswordStore(QString service, int timeoutMs)
    : FService(std::move(service)), FTimeoutMs(timeoutMs)
{}

// FLastError is cleared first, so after every call it describes that call only. Without a
// QCoreApplication no job can run, so the store marks itself unreachable at once. An absent entry
// returns nullopt with no error text.
std::optional<QString> TKeychainPasswordStore::ReadPassword(const QString& key)
{
    FLastError.clear();
    if (FUnreachable || QCoreApplication::instance() == nullptr) {
        FUnreachable = true;
        FLastError = QStringLiteral("no keyring is available");
        return std::nullopt;
    }
    auto* job = new QKeychain::ReadPasswordJob(FService);
    job->setKey(key);
    const TJobResult result = RunJob(job, FTimeoutMs, true);
    if (result.Error == QKeychain::NoError)
        return result.Data;
    if (result.Error != QKeychain::EntryNotFound)
        FLastError = result.ErrorText;
    FUnreachable = MeansUnreachable(result.Error);
    return std::nullopt;
}

// Follows the same guard as ReadPassword. Any failure, including a missing entry, leaves its text
// in FLastError.
bool TKeychainPasswordStore::WritePassword(const QString& key, const QString& password)
{
    FLastError.clear();
    if (FUnreachable || QCoreApplication::instance() == nullptr) {
        FUnreachable = true;
        FLastError = QStringLiteral("no keyring is available");
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(FService);
    job->setKey(key);
    job->setTextData(password);
    const TJobResult result = RunJob(job, FTimeoutMs, false);
    if (result.Error == QKeychain::NoError)
        return true;
    FLastError = result.ErrorText;
    FUnreachable = MeansUnreachable(result.Error);
    return false;
}

// A missing entry counts as success, since there is then nothing left to delete.
bool TKeychainPasswordStore::DeletePassword(const QString& key)
{
    FLastError.clear();
    if (FUnreachable || QCoreApplication::instance() == nullptr) {
        FUnreachable = true;
        FLastError = QStringLiteral("no keyring is available");
        return false;
    }
    auto* job = new QKeychain::DeletePasswordJob(FService);
    job->setKey(key);
    const TJobResult result = RunJob(job, FTimeoutMs, false);
    if (result.Error == QKeychain::NoError || result.Error == QKeychain::EntryNotFound)
        return true;
    FLastError = result.ErrorText;
    FUnreachable = MeansUnreachable(result.Error);
    return false;
}

// The keyring's in-memory counterpart. With FAvailable false every call fails with the same text
// as an unavailable keyring, and a missing key returns nullopt with an empty error, just as
// TKeychainPasswordStore does.
std::optional<QString> TMemoryPasswordStore::ReadPassword(const QString& key)
{
    FLastError.clear();
    if (!FAvailable) {
        FLastError = QStringLiteral("no keyring is available");
        return std::nullopt;
    }
    const auto it = FEntries.find(key);
    if (it == FEntries.end())
        return std::nullopt;
    return it->second;
}

bool TMemoryPasswordStore::WritePassword(const QString& key, const QString& password)
{
    FLastError.clear();
    if (!FAvailable) {
        FLastError = QStringLiteral("no keyring is available");
        return false;
    }
    FEntries[key] = password;
    return true;
}

bool TMemoryPasswordStore::DeletePassword(const QString& key)
{
    FLastError.clear();
    if (!FAvailable) {
        FLastError = QStringLiteral("no keyring is available");
        return false;
    }
    // Erasing a key that is not there changes nothing and still succeeds.
    FEntries.erase(key);
    return true;
}

QString PasswordFromEnvironment()
{
    return qEnvironmentVariable(PasswordEnvironmentVariable);
}

bool IsLoginRefused(const std::exception& error)
{
    // isc_login: "Your user name and password are not defined."
    constexpr std::int64_t LoginRefused = 335544472;
    // Only an EIBCError with that GDS code counts; any other exception type yields false.
    const auto* server = dynamic_cast<const EIBCError*>(&error);
    return server && server->GdsCode() == LoginRefused;
}

// --- registration properties ------------------------------------------------

void TBaseDBRegProperties::SetString(const QString& key, const QString& value)
{
    // An absent line and an empty value read the same.
    if (Values(key) != value || (value.isEmpty() && IndexOfName(key) >= 0))
        SetValue(key, value);
}

// The default applies only when the line is absent. A present line reads true only for "True" in
// any case, so "yes" or "1" read false.
bool TBaseDBRegProperties::GetBoolean(const QString& key, bool defaultValue) const
{
    if (IndexOfName(key) < 0)
        return defaultValue;
    return Values(key).compare(TrueText, Qt::CaseInsensitive) == 0;
}

// An absent key is written even for false. Otherwise GetBoolean would go on returning whatever
// default its caller passes.
void TBaseDBRegProperties::SetBoolean(const QString& key, bool value)
{
    if (IndexOfName(key) >= 0 && GetBoolean(key, false) == value)
        return;
    SetValue(key, value ? TrueText : FalseText);
}

// Text that is empty or not a number gives 0, the protocol of a local database in Parse and
// DatabaseString.
int TGDSDBRegProperties::Protocol() const
{
    bool ok = false;
    const int protocol = GetString(ProtocolKey).trimmed().toInt(&ok);
    return ok ? protocol : 0;
}

// --- connecting -------------------------------------------------------------

TDBConnectionSpec TDBConnectionSpec::Parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw EDBRegistrationError(QStringLiteral("No database given."));

    // Example: "host/3051:/db/x.fdb" splits at the first colon into Server "host/3051" and
    // Database "/db/x.fdb" with Protocol 2. The port is only checked, and Server keeps it.
    TDBConnectionSpec spec;
    // A bracketed IPv6 address holds colons of its own.
    qsizetype searchFrom = 0;
    // For a bracketed host the colon search starts at the closing bracket. Without a closing
    // bracket it starts at the beginning.
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0)
            searchFrom = close;
    }
    const qsizetype colon = trimmed.indexOf(u':', searchFrom);
    // No colon means a local path, kept whole with Protocol 0.
    bool local = colon < 0;
#ifdef Q_OS_WIN
    // "C:\db.fdb" and "C:/db.fdb" are paths, not a host named C.
    if (colon == 1 && trimmed.at(0).isLetter() &&
        (trimmed.size() == 2 || trimmed.at(2) == u'\\' || trimmed.at(2) == u'/'))
        local = true;
#endif
    if (local) {
        spec.Database = trimmed;
        spec.Protocol = 0;
        return spec;
    }

    // Only the first colon splits, so any further colons stay in the path.
    const QString host = trimmed.left(colon).trimmed();
    const QString path = trimmed.mid(colon + 1).trimmed();
    if (host.isEmpty())
        throw EDBRegistrationError(
            QStringLiteral("The database \"%1\" has no server name before \":\".").arg(trimmed));
    if (path.isEmpty())
        throw EDBRegistrationError(
            QStringLiteral("The database \"%1\" has no path after \":\".").arg(trimmed));
    const qsizetype slash = host.lastIndexOf(u'/');
    if (slash >= 0) {
        const QString name = host.left(slash);
        const QString portText = host.mid(slash + 1);
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (name.isEmpty())
            throw EDBRegistrationError(
                QStringLiteral("The database \"%1\" has no server name before \"/\".")
                    .arg(trimmed));
        // "/0", "/70000" or "/abc" are rejected, while "/1" through "/65535" pass.
        if (!ok || port < 1 || port > 65535)
            throw EDBRegistrationError(
                QStringLiteral("\"%1\" is not a port number (1 to 65535).").arg(portText));
    }
    spec.Server = host;
    spec.Protocol = 2;
    spec.Database = path;
    return spec;
}

// This is the inverse of Parse for a remote spec: "host:path". A local spec, or one with no
// server, gives the path alone.
QString TDBConnectionSpec::DatabaseString() const
{
    if (Protocol == 0 || Server.isEmpty())
        return Database;
    return Server + u':' + Database;
}

void EnsureInterBaseConnectivity()
{
    RegisterInterBaseConnectivity();
    RegisterInterBaseSchema();
}

std::unique_ptr<TDBConnectedDatabase> TDBConnectedDatabase::Open(const TDBConnectionSpec& spec)
{
    EnsureInterBaseConnectivity();
    // The connection would quietly fall back to the default library.
    if (!spec.ClientLibrary.isEmpty() && !QFileInfo(spec.ClientLibrary).isFile())
        throw EDBRegistrationError(QStringLiteral("The client library \"%1\" does not exist.")
                                       .arg(QDir::toNativeSeparators(spec.ClientLibrary)));

    // If any later step throws, result and connection are released on the way out, so no
    // half-opened object escapes.
    std::unique_ptr<TDBConnectedDatabase> result(new TDBConnectedDatabase);
    std::unique_ptr<TDBW_Connection> connection =
        TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    connection->SetServer(spec.Server);
    connection->SetDatabase(spec.Database);
    connection->SetUserName(spec.UserName);
    connection->SetPassword(spec.Password);
    connection->Params.SetValue(QStringLiteral("CLIENT_LIBRARY"), spec.ClientLibrary);
    connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), spec.CharacterSet);
    // NO_UNICODE_CLIENT is the opposite of UseUnicodeClient: "0" when the Unicode client is
    // wanted.
    connection->Params.SetValue(QStringLiteral("NO_UNICODE_CLIENT"),
                                spec.UseUnicodeClient ? QStringLiteral("0") : QStringLiteral("1"));
    connection->Params.SetValue(QStringLiteral("SQLROLE"), spec.Role);
    connection->SetProtocol(QString::number(spec.Protocol));
    // A failed connect frees the connection on the way out.
    connection->SetSQLDialect(3);
    connection->Connect();
    // A dialect 1 database is talked to in its own dialect.
    if (connection->GetSQLDialect() == 1) {
        connection->Disconnect();
        connection->SetSQLDialect(1);
        connection->Connect();
    }
    result->FConnection = std::move(connection);
    // The session is made only after the final successful connect, on the connection the result
    // now owns.
    result->FSession = std::make_unique<TDBW_DatabaseSession>(result->FConnection.get());
    return result;
}

TDBConnectedDatabase::~TDBConnectedDatabase()
{
    try {
        Close();
    } catch (...) {
        // The connection is gone either way; there is nobody to tell.
    }
}

IDBW_DatabaseSession* TDBConnectedDatabase::Session() const
{
    return FSession.get();
}

// Returns null once the object is closed. It throws if the session produced something that is not
// an IDBW_DatabaseEx.
IDBW_DatabaseEx* TDBConnectedDatabase::Database()
{
    if (!FSession)
        return nullptr;
    auto* database = dynamic_cast<IDBW_DatabaseEx*>(FSession->GetDatabase().get());
    if (database == nullptr)
        throw EDBRegistrationError(
            QStringLiteral("The database session made no database object for this connection."));
    return database;
}

IDBW_SchemaEx* TDBConnectedDatabase::Schema()
{
    IDBW_DatabaseEx* database = Database();
    return database != nullptr ? database->GetSchema() : nullptr;
}

bool TDBConnectedDatabase::IsConnected() const
{
    return FConnection && FConnection->GetConnected();
}

void TDBConnectedDatabase::Close()
{
    // Each member is moved out before its close call, so a throw still drops that member and a
    // later Close does not retry it. The session is closed before the connection it was made on.
    if (FSession) {
        std::unique_ptr<TDBW_DatabaseSession> session = std::move(FSession);
        session->CloseSession();
    }
    if (FConnection) {
        std::unique_ptr<TDBW_Connection> connection = std::move(FConnection);
        if (connection->GetConnected())
            connection->Disconnect();
    }
}

// --- registrations ----------------------------------------------------------

TDBRegistration::TDBRegistration() = default;

TDBRegistration::~TDBRegistration() = default;

// Marking the password changed makes StoredPassword stop falling back on the keyring. An empty
// password also forgets the file's copy, so Save will not write it back.
void TDBRegistration::SetPassword(const QString& password)
{
    FProperties.SetPassword(password);
    FPasswordChanged = true;
    if (password.isEmpty())
        FFilePassword.reset();
}

QString TDBRegistration::StoredPassword()
{
    // The properties line wins, even when it is empty. After that comes an explicit change, then
    // the cached keyring value, then one read from the store. Only a successful read is cached, so
    // a missing entry is asked for again on the next call.
    if (FProperties.IndexOfName(TDBRegProperties::PasswordKey) >= 0)
        return FProperties.Password();
    if (FPasswordChanged)
        return QString();
    if (FKeyringPassword)
        return *FKeyringPassword;
    if (FPasswordStore != nullptr && !PasswordKey().isEmpty()) {
        if (std::optional<QString> password = FPasswordStore->ReadPassword(PasswordKey())) {
            FKeyringPassword = *password;
            return *password;
        }
    }
    return QString();
}

TDBConnectionSpec TDBRegistration::ConnectionSpec(const QString& userName, const QString& password)
{
    TDBConnectionSpec spec;
    spec.Server = FProperties.HostName();
    spec.Protocol = FProperties.Protocol();
    spec.Database = FProperties.Database();
    // For both the user name and the password, EmptyPasswordMarker forces an empty value, and an
    // empty argument falls back on the registration. Passing "" as password uses StoredPassword,
    // while passing the marker connects with no password.
    if (userName == EmptyPasswordMarker)
        spec.UserName.clear();
    else if (!userName.isEmpty())
        spec.UserName = userName;
    else
        spec.UserName = FProperties.UserName();
    if (password == EmptyPasswordMarker)
        spec.Password.clear();
    else if (!password.isEmpty())
        spec.Password = password;
    else
        spec.Password = StoredPassword();
    spec.Role = FProperties.Role();
    spec.CharacterSet = FProperties.Charset();
    spec.ClientLibrary = FProperties.ClientLibrary();
    spec.UseUnicodeClient = FProperties.UseUnicodeClient();
    return spec;
}

void TDBRegistration::Connect(const QString& userName, const QString& password)
{
    Assert(!FConnected, DBRegistrationUnit, QStringLiteral("Already connected."));
    // If Open throws, FConnected stays null, and Connect may be called again.
    FConnected = TDBConnectedDatabase::Open(ConnectionSpec(userName, password));
}

void TDBRegistration::Disconnect()
{
    if (!FConnected)
        return;
    // The connection is moved out before Close, so the registration counts as disconnected even
    // when Close throws.
    std::unique_ptr<TDBConnectedDatabase> connected = std::move(FConnected);
    connected->Close();
}

bool TDBRegistration::IsConnected() const
{
    return FConnected && FConnected->IsConnected();
}

IDBW_DatabaseSession* TDBRegistration::Session() const
{
    return FConnected ? FConnected->Session() : nullptr;
}

IDBW_SchemaEx* TDBRegistration::Schema()
{
    return FConnected ? FConnected->Schema() : nullptr;
}

// --- manager ------------------------------------------------------------------

TDBRegistrationManager& TDBRegistrationManager::Instance()
{
    return TDBRegistrationManagerHolder::GetInstance()->Manager;
}

TDBRegistrationManager::TDBRegistrationManager(QString fileName,
                                               std::shared_ptr<IPasswordStore> passwordStore)
    : FFileName(std::move(fileName)), FPasswordStore(std::move(passwordStore))
{
    // A TMemoryPasswordStore constructed with false is used when no store is given, so
    // FPasswordStore is never null afterwards. Remove and StorePassword use it unchecked.
    if (!FPasswordStore)
        FPasswordStore = std::make_shared<TMemoryPasswordStore>(false);
}

TDBRegistrationManager::~TDBRegistrationManager() = default;

TDBRegistration* TDBRegistrationManager::Items(int index) const
{
    Assert(index >= 0 && index < Count(), DBRegistrationUnit);
    return FItems[static_cast<std::size_t>(index)].get();
}

int TDBRegistrationManager::IndexOf(const TDBRegistration* registration) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[static_cast<std::size_t>(i)].get() == registration)
            return i;
    }
    return -1;
}

TDBRegistration* TDBRegistrationManager::Find(const QString& aliasOrId) const
{
    // The argument is tried first as a GUID and then as an alias. No match gives nullptr, and two
    // matching aliases throw with both GUIDs.
    const QString wanted = aliasOrId.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    // A GUID may be given with or without braces; it is wrapped in braces when they are missing.
    // Text that is not a GUID gives a null QUuid and skips the GUID search.
    const QUuid id = QUuid::fromString(wanted.startsWith(u'{') ? wanted : u'{' + wanted + u'}');
    if (!id.isNull()) {
        // idText is the upper-case braced form, so a match needs GetGUIDText to produce exactly
        // that text.
        const QString idText = id.toString(QUuid::WithBraces).toUpper();
        for (const auto& item : FItems) {
            if (item->GetGUIDText() == idText)
                return item.get();
        }
    }
    TDBRegistration* found = nullptr;
    for (const auto& item : FItems) {
        // Aliases are compared trimmed and case-insensitively, so "Main " and "main" collide.
        if (item->Alias().trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (found != nullptr)
            throw EDBRegistrationError(
                QStringLiteral("More than one database is registered as \"%1\"; use its GUID %2 "
                               "or %3.")
                    .arg(wanted, found->GetGUIDText(), item->GetGUIDText()));
        found = item.get();
    }
    return found;
}

TDBRegistration* TDBRegistrationManager::Get(const QString& aliasOrId) const
{
    if (TDBRegistration* registration = Find(aliasOrId))
        return registration;
    throw EDBRegistrationError(QStringLiteral("No database is registered as \"%1\" in \"%2\".")
                                   .arg(aliasOrId, QDir::toNativeSeparators(FFileName)));
}

// The result is not in the list and has no password store until it is passed to Add.
std::unique_ptr<TDBRegistration> TDBRegistrationManager::NewRegistration() const
{
    auto registration = std::make_unique<TDBRegistration>();
    registration->EnsureGUID();
    registration->SetNew();
    return registration;
}

// The store pointer is lent here, and the file is saved at once. If Save throws, the registration
// is already in the list and owned by it.
TDBRegistration* TDBRegistrationManager::Add(std::unique_ptr<TDBRegistration> registration)
{
    Assert(registration != nullptr, DBRegistrationUnit);
    registration->EnsureGUID();
    registration->FPasswordStore = FPasswordStore.get();
    TDBRegistration* added = registration.get();
    FItems.push_back(std::move(registration));
    Save();
    return added;
}

void TDBRegistrationManager::Remove(TDBRegistration* registration)
{
    const int index = IndexOf(registration);
    Assert(index >= 0, DBRegistrationUnit, QStringLiteral("The registration is not in the list."));
    // The key is read before the registration is destroyed, because it is needed after the save. A
    // failed keyring delete is not reported.
    const QString key = registration->PasswordKey();
    std::unique_ptr<TDBRegistration> removed = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    // The destructor disconnects too, but quietly; a failing disconnect has
    // nothing to tell the caller that the removal does not.
    removed.reset();
    Save();
    // Only once no file refers to it any more.
    FPasswordStore->DeletePassword(key);
}

void TDBRegistrationManager::Changed(TDBRegistration* registration)
{
    Assert(IndexOf(registration) >= 0, DBRegistrationUnit,
           QStringLiteral("The registration is not in the list."));
    Save();
}

void TDBRegistrationManager::Load()
{
    // Items are built into a local vector, so a failure leaves FItems as it was and sets
    // FLoadFailed, which makes Save throw. A missing file gives an empty list and clears
    // FLoadFailed.
    std::vector<std::unique_ptr<TDBRegistration>> items;
    if (QFileInfo::exists(FFileName)) {
        try {
            TpvXMLFile file;
            file.LoadFromFile(FFileName);
            const TpvXMLNode* root = file.FindNode(RootElement);
            if (root == nullptr)
                throw EDBRegistrationError(LoadErrorText(
                    FFileName, QStringLiteral("the file has no element \"%1\".").arg(RootElement)));
            for (const auto& node : root->Nodes()) {
                const int connectionType =
                    node->FindAttribute(ConnectionTypeAttribute, true)->AsInteger();
                // Entries of any other connection type are not kept, so the next Save writes the
                // file without them.
                if (connectionType != TDBRegistration::InterBaseConnectionType)
                    continue;
                auto registration = std::make_unique<TDBRegistration>();
                registration->SetLoading();
                const QString gid = node->FindAttribute(GIDAttribute, true)->AsString();
                registration->SetGUIDText(gid);
                if (registration->GetGUIDText().isEmpty())
                    throw EDBRegistrationError(
                        LoadErrorText(FFileName, QStringLiteral("\"%1\" is not a GUID.").arg(gid)));
                registration->FAlias = node->FindAttribute(AliasAttribute, true)->AsString();
                registration->FDescription =
                    node->FindAttribute(DescriptionAttribute, true)->AsString();
                registration->FConnectionType = connectionType;
                TDBRegProperties& properties = registration->FProperties;
                if (const TpvXMLNode* propertiesNode = node->FindNode(PropertiesElement)) {
                    for (const auto& attribute : propertiesNode->Attributes())
                        properties.Add(attribute->Name() + u'=' + attribute->AsString());
                }
                // A registration without the key reads as using the Unicode client.
                if (properties.IndexOfName(TDBRegProperties::UseUnicodeClientKey) < 0)
                    properties.SetUseUnicodeClient(true);
                if (properties.IndexOfName(TDBRegProperties::PasswordKey) >= 0)
                    registration->FFilePassword = properties.Password();
                registration->FPasswordStore = FPasswordStore.get();
                registration->SetClean();
                items.push_back(std::move(registration));
            }
        } catch (const EDBRegistrationError&) {
            FLoadFailed = true;
            throw;
        } catch (const Exception& error) {
            FLoadFailed = true;
            throw EDBRegistrationError(LoadErrorText(FFileName, error.Message()));
        } catch (const std::exception& error) {
            FLoadFailed = true;
            throw EDBRegistrationError(LoadErrorText(FFileName, QString::fromUtf8(error.what())));
        }
    }
    FItems = std::move(items);
    FLoadFailed = false;
}

void TDBRegistrationManager::StorePassword(TDBRegistration& registration)
{
    TDBRegProperties& properties = registration.FProperties;
    const bool hasLine = properties.IndexOfName(TDBRegProperties::PasswordKey) >= 0;
    // An untouched password with no line in the properties leaves both the keyring and the file
    // alone.
    if (!registration.FPasswordChanged && !hasLine)
        return;
    const QString password = properties.Password();
    const QString key = registration.PasswordKey();

    // An empty password clears the keyring entry. FKeyringPassword becomes empty only when the
    // delete succeeds, yet the file copy and the change flag are dropped either way.
    if (password.isEmpty()) {
        // Cleared on purpose.
        if (FPasswordStore->DeletePassword(key))
            registration.FKeyringPassword = QString();
        registration.FFilePassword.reset();
        registration.FPasswordChanged = false;
        return;
    }
    // The keyring already holds this value, so the file's copy is dropped without writing again.
    if (registration.FKeyringPassword == password) {
        registration.FFilePassword.reset();
        registration.FPasswordChanged = false;
        return;
    }
    if (FPasswordStore->WritePassword(key, password)) {
        registration.FKeyringPassword = password;
        registration.FFilePassword.reset();
        registration.FPasswordChanged = false;
        return;
    }
    // Example: with the keyring unreachable, a password loaded from the file keeps FFilePassword
    // and stays in the file with a note. A newly typed one has no file copy and is stored nowhere.
    // FPasswordChanged stays set in both cases, so the next Save tries again.
    const QString reason = FPasswordStore->LastError();
    if (registration.FFilePassword)
        FSaveNotes << QStringLiteral("The password of \"%1\" stays in \"%2\" as it was: it cannot "
                                     "be moved to the keyring (%3).")
                          .arg(registration.FAlias, QDir::toNativeSeparators(FFileName), reason);
    else
        FSaveNotes << QStringLiteral("The password of \"%1\" is not stored: no keyring is "
                                     "available (%2). Give it when connecting.")
                          .arg(registration.FAlias, reason);
}

void TDBRegistrationManager::Save()
{
    if (FLoadFailed)
        throw EDBRegistrationError(
            QStringLiteral("The database registrations are not saved: \"%1\" could not be read, "
                           "and saving would replace it.")
                .arg(QDir::toNativeSeparators(FFileName)));
    // FSaveNotes describes this save only and is left for the caller to read afterwards.
    FSaveNotes.clear();
    // Keyring first: should the file then fail, the password is in both.
    for (const auto& registration : FItems)
        StorePassword(*registration);

    TpvXMLFile file;
    TpvXMLNode* root = file.AddNode(RootElement);
    for (const auto& registration : FItems) {
        TpvXMLNode* node = root->AddNode(DatabaseElement);
        registration->EnsureGUID();
        node->AddAttribute(GIDAttribute, registration->GetGUIDText());
        node->AddAttribute(AliasAttribute, registration->FAlias);
        node->AddAttribute(DescriptionAttribute, registration->FDescription);
        node->AddIntegerAttribute(ConnectionTypeAttribute, registration->FConnectionType);
        TpvXMLNode* propertiesNode = node->AddNode(PropertiesElement);
        const TDBRegProperties& properties = registration->FProperties;
        for (int i = 0; i < properties.Count(); ++i) {
            const QString name = properties.Names(i);
            // Lines that have no name are dropped from the file.
            if (name.isEmpty())
                continue;
            if (name.compare(TDBRegProperties::PasswordKey, Qt::CaseInsensitive) == 0) {
                // Only what the file held already, until the keyring has it.
                if (registration->FFilePassword)
                    propertiesNode->AddAttribute(name, *registration->FFilePassword);
                continue;
            }
            propertiesNode->AddAttribute(name, properties.ValueFromIndex(i));
        }
    }

    // The folder is created when missing; mkpath also succeeds when it already exists.
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw EDBRegistrationError(
            QStringLiteral("Cannot save the database registrations: the folder \"%1\" cannot be "
                           "created.")
                .arg(QDir::toNativeSeparators(folder)));
    // The XML file replaces the old one only when it is complete.
    try {
        file.SaveToFile(FFileName);
    } catch (const Exception& error) {
        throw EDBRegistrationError(
            QStringLiteral("Cannot save the database registrations to \"%1\": %2")
                .arg(QDir::toNativeSeparators(FFileName), error.Message()));
    }
    // Registrations are marked clean only after the file has been written; a failed save leaves
    // them as they were.
    for (const auto& registration : FItems)
        registration->SetClean();
}
