#pragma once

// Registered databases: a display name with the connection properties,
// remembered in "databases.xml" in the application data folder, and the
// connection of a registration (or of a connection typed in directly) with
// its database session and schema.
//
// Passwords do not go into "databases.xml". They are kept in the desktop
// keyring under the registration's GUID; where there is no keyring they are
// not kept at all and come from the caller at connect time. A file written
// by an older version may still hold a "PASSWORD" property: it is read and
// used, moved into the keyring at the next save when there is one, and kept
// in the file as it was when there is none, so that it is never lost.

#include "schema/DBW_StatedObject.h"
#include "support/Exceptions.h"
#include "support/StringList.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class TDBW_Connection;
class IDBW_DatabaseSession;
class IDBW_DatabaseEx;
class IDBW_SchemaEx;
class TDBW_DatabaseSession;

inline constexpr const char* DBRegistrationUnit = "Classes/uDBRegistration";

// Unreadable or damaged registration file, unknown alias, unusable
// connection description. The message names the file or the alias.
class EDBRegistrationError : public Exception
{
public:
    using Exception::Exception;
};

// --- passwords --------------------------------------------------------------

// Where passwords of registrations are kept, by key.
class IPasswordStore
{
public:
    virtual ~IPasswordStore() = default;
    // The stored password; nullopt when there is none or the store cannot be
    // reached (LastError() tells which).
    virtual std::optional<QString> ReadPassword(const QString& key) = 0;
    // False when the password could not be stored (no keyring, refused).
    virtual bool WritePassword(const QString& key, const QString& password) = 0;
    // True when the entry is gone afterwards (also when there was none).
    virtual bool DeletePassword(const QString& key) = 0;
    // What went wrong in the last failed operation; empty after success.
    virtual QString LastError() const = 0;
};

// The desktop keyring through QtKeychain. Every operation waits for its job
// in a local event loop, at most TimeoutMs; a keyring that does not answer
// counts as absent, and after the first failure to reach it the store gives
// up at once for the rest of its life, so a missing secret service costs one
// timeout at most. Needs a QCoreApplication.
class TKeychainPasswordStore : public IPasswordStore
{
public:
    static inline const QString DefaultService = QStringLiteral("Tamrin");

    explicit TKeychainPasswordStore(QString service = DefaultService, int timeoutMs = 5000);

    std::optional<QString> ReadPassword(const QString& key) override;
    bool WritePassword(const QString& key, const QString& password) override;
    bool DeletePassword(const QString& key) override;
    QString LastError() const override { return FLastError; }

    // False once the keyring was found missing.
    bool Reachable() const { return !FUnreachable; }

private:
    QString FService;
    int FTimeoutMs;
    bool FUnreachable = false;
    QString FLastError;
};

// Passwords in memory, for tests and for programs that must not touch a
// keyring. An unavailable store behaves like a machine without a keyring.
class TMemoryPasswordStore : public IPasswordStore
{
public:
    explicit TMemoryPasswordStore(bool available = true) : FAvailable(available) {}

    std::optional<QString> ReadPassword(const QString& key) override;
    bool WritePassword(const QString& key, const QString& password) override;
    bool DeletePassword(const QString& key) override;
    QString LastError() const override { return FLastError; }

    bool Available() const { return FAvailable; }
    void SetAvailable(bool available) { FAvailable = available; }
    const std::map<QString, QString>& Entries() const { return FEntries; }

private:
    bool FAvailable;
    std::map<QString, QString> FEntries;
    QString FLastError;
};

// The environment variable scripts set the password in when there is no
// keyring: TAMRIN_PASSWORD. Empty when it is not set.
inline constexpr const char* PasswordEnvironmentVariable = "TAMRIN_PASSWORD";
QString PasswordFromEnvironment();
// Whether error is the server refusing a login (user name or password
// wrong or missing): the place to ask for them.
bool IsLoginRefused(const std::exception& error);

// --- registration properties ------------------------------------------------

// Connection properties as name=value lines. Setting a value changes the
// list only when it differs; booleans are "True" / "False" and a value that
// is not "True" reads as false.
class TBaseDBRegProperties : public TStringList
{
public:
    QString GetString(const QString& key) const { return Values(key); }
    void SetString(const QString& key, const QString& value);
    // defaultValue when the key is missing.
    bool GetBoolean(const QString& key, bool defaultValue) const;
    void SetBoolean(const QString& key, bool value);
};

class TGDSDBRegProperties : public TBaseDBRegProperties
{
public:
    static inline const QString HostNameKey = QStringLiteral("HOSTNAME");
    static inline const QString ProtocolKey = QStringLiteral("PROTOCOL");
    static inline const QString DatabaseKey = QStringLiteral("DATABASE");
    static inline const QString UserNameKey = QStringLiteral("USERNAME");
    static inline const QString PasswordKey = QStringLiteral("PASSWORD");
    static inline const QString RoleKey = QStringLiteral("ROLE");
    static inline const QString PromptForPasswordKey = QStringLiteral("PROMPT_FOR_PASSWORD");
    static inline const QString UseUnicodeClientKey = QStringLiteral("USE_UNICODE_CLIENT");
    static inline const QString CharsetKey = QStringLiteral("CHARSET");
    static inline const QString ClientLibraryKey = QStringLiteral("CLIENTLIBRARY");

    // "host" or "host/port"; empty for local.
    QString HostName() const { return GetString(HostNameKey); }
    void SetHostName(const QString& value) { SetString(HostNameKey, value); }
    // 0 "(local)", 1 "NetBEUI", 2 "TCP/IP", 3 "Novell SPX"; 0 when missing
    // or not a number.
    int Protocol() const;
    void SetProtocol(int value) { SetString(ProtocolKey, QString::number(value)); }
    QString Database() const { return GetString(DatabaseKey); }
    void SetDatabase(const QString& value) { SetString(DatabaseKey, value); }
    QString UserName() const { return GetString(UserNameKey); }
    void SetUserName(const QString& value) { SetString(UserNameKey, value); }
    // Only what this list holds; the registration also looks in the keyring
    // (TDBRegistration::StoredPassword).
    QString Password() const { return GetString(PasswordKey); }
    void SetPassword(const QString& value) { SetString(PasswordKey, value); }
    QString Role() const { return GetString(RoleKey); }
    void SetRole(const QString& value) { SetString(RoleKey, value); }
    bool PromptForPassword() const { return GetBoolean(PromptForPasswordKey, false); }
    void SetPromptForPassword(bool value) { SetBoolean(PromptForPasswordKey, value); }
    bool UseUnicodeClient() const { return GetBoolean(UseUnicodeClientKey, true); }
    void SetUseUnicodeClient(bool value) { SetBoolean(UseUnicodeClientKey, value); }
    QString Charset() const { return GetString(CharsetKey); }
    void SetCharset(const QString& value) { SetString(CharsetKey, value); }
    QString ClientLibrary() const { return GetString(ClientLibraryKey); }
    void SetClientLibrary(const QString& value) { SetString(ClientLibraryKey, value); }
};

class TDBRegProperties : public TGDSDBRegProperties
{};

// --- connecting -------------------------------------------------------------

// Everything a connection needs, from a registration or typed in.
struct TDBConnectionSpec
{
    // "host" or "host/port"; empty for the embedded engine.
    QString Server;
    // 0 local, 2 TCP/IP (the connection's protocol index).
    int Protocol = 0;
    QString Database;
    QString UserName;
    QString Password;
    QString Role;
    // Empty for none.
    QString CharacterSet;
    // Empty for the default client library.
    QString ClientLibrary;
    bool UseUnicodeClient = true;

    // "PATH" for the embedded engine or "HOST[/PORT]:PATH" for a server. A
    // drive letter ("C:\db.fdb") is a local path. Raises EDBRegistrationError
    // for an empty path, an empty host or a port that is not 1 to 65535.
    static TDBConnectionSpec Parse(const QString& text);
    // "HOST/PORT:PATH" or "PATH", for messages.
    QString DatabaseString() const;
};

// One open connection with its database session; owns both. The schema is
// made on first use.
class TDBConnectedDatabase
{
public:
    // Connects; on failure nothing is left open and the connection's error
    // (the server's message) is passed on. A client library that does not
    // exist is refused before connecting.
    static std::unique_ptr<TDBConnectedDatabase> Open(const TDBConnectionSpec& spec);
    ~TDBConnectedDatabase();
    TDBConnectedDatabase(const TDBConnectedDatabase&) = delete;
    TDBConnectedDatabase& operator=(const TDBConnectedDatabase&) = delete;

    TDBW_Connection* Connection() const { return FConnection.get(); }
    IDBW_DatabaseSession* Session() const;
    IDBW_DatabaseEx* Database();
    IDBW_SchemaEx* Schema();
    bool IsConnected() const;
    // Closes the session and the connection; errors of the disconnect are
    // passed on, but the object is closed either way. Called by the
    // destructor (which swallows the errors).
    void Close();

private:
    TDBConnectedDatabase() = default;

    std::unique_ptr<TDBW_Connection> FConnection;
    std::unique_ptr<TDBW_DatabaseSession> FSession;
};

// Registers the InterBase connectivity and schema model with their
// factories; done by every connect, harmless to repeat.
void EnsureInterBaseConnectivity();

// --- registrations ----------------------------------------------------------

class TDBRegistrationManager;

class TDBRegistration : public TStatedObject
{
public:
    // The only connection type this program knows (InterBase).
    static constexpr int InterBaseConnectionType = 2;
    // A login entry that was deliberately left empty: connect with an empty
    // user name or password instead of the stored one.
    static inline const QString EmptyPasswordMarker = QStringLiteral("<<EMPTY_PASSWORD>>");

    TDBRegistration();
    ~TDBRegistration() override;

    QString Alias() const { return FAlias; }
    void SetAlias(const QString& alias) { FAlias = alias; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString& description) { FDescription = description; }
    int ConnectionType() const { return FConnectionType; }
    TDBRegProperties& Properties() { return FProperties; }
    const TDBRegProperties& Properties() const { return FProperties; }
    // The keyring key: the GUID in braces.
    QString PasswordKey() const { return GetGUIDText(); }

    // The password to remember: goes to the keyring at the next save (an
    // empty one removes the stored password).
    void SetPassword(const QString& password);
    // The remembered password: the one set or read from the file, else the
    // keyring's (read once), else empty.
    QString StoredPassword();

    // Connects with the given user name and password; an empty argument
    // takes the stored value, EmptyPasswordMarker means empty. Raises the
    // assertion "Already connected." when connected. On failure the
    // registration stays disconnected and the error is passed on.
    void Connect(const QString& userName = QString(), const QString& password = QString());
    void Disconnect();
    bool IsConnected() const;
    // Null while disconnected.
    IDBW_DatabaseSession* Session() const;
    TDBConnectedDatabase* Connected() const { return FConnected.get(); }
    IDBW_SchemaEx* Schema();

    // The connection this registration describes, with the login rules of
    // Connect applied.
    TDBConnectionSpec ConnectionSpec(const QString& userName, const QString& password);

private:
    friend class TDBRegistrationManager;

    QString FAlias;
    QString FDescription;
    int FConnectionType = InterBaseConnectionType;
    TDBRegProperties FProperties;
    std::unique_ptr<TDBConnectedDatabase> FConnected;

    // The keyring the manager gave, null for a registration not in a list.
    IPasswordStore* FPasswordStore = nullptr;
    // The "PASSWORD" value the file holds, as it was read: written back
    // until the password is safely in the keyring.
    std::optional<QString> FFilePassword;
    // Set by SetPassword until the password reached the keyring.
    bool FPasswordChanged = false;
    // The keyring's password once read or written.
    std::optional<QString> FKeyringPassword;
};

// The registered databases of "databases.xml", in file order.
class TDBRegistrationManager
{
public:
    static inline const QString FileNameOnly = QStringLiteral("databases.xml");

    // The program's manager: "databases.xml" in the application data folder
    // with the desktop keyring, made and loaded on first use. Raises the load
    // error when the file cannot be read; the next call tries again.
    static TDBRegistrationManager& Instance();

    // A manager of the given file with the given password store; nothing is
    // read until Load.
    TDBRegistrationManager(QString fileName, std::shared_ptr<IPasswordStore> passwordStore);
    ~TDBRegistrationManager();
    TDBRegistrationManager(const TDBRegistrationManager&) = delete;
    TDBRegistrationManager& operator=(const TDBRegistrationManager&) = delete;

    const QString& FileName() const { return FFileName; }
    IPasswordStore& PasswordStore() const { return *FPasswordStore; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TDBRegistration* Items(int index) const;
    int IndexOf(const TDBRegistration* registration) const;
    // By GUID (with or without braces) or alias (ignoring case); null when
    // none matches. Raises EDBRegistrationError when an alias matches more
    // than one registration.
    TDBRegistration* Find(const QString& aliasOrId) const;
    // As Find, but raises EDBRegistrationError for an unknown alias.
    TDBRegistration* Get(const QString& aliasOrId) const;

    // A new registration with a new GUID and default properties, not yet in
    // the list.
    std::unique_ptr<TDBRegistration> NewRegistration() const;
    // Appends and saves. The registration stays in the list when the save
    // fails; the error is passed on.
    TDBRegistration* Add(std::unique_ptr<TDBRegistration> registration);
    // Disconnects, removes and frees it, saves, and then forgets its
    // password in the keyring.
    void Remove(TDBRegistration* registration);
    // Saves after a change of the registration.
    void Changed(TDBRegistration* registration);

    // Reads the file (a missing file means no registrations). On any error
    // the list stays as it was and EDBRegistrationError names the file; until
    // a Load succeeds, Save refuses to overwrite the file.
    void Load();
    // The last Load failed: the file holds registrations that are not in
    // the list.
    bool LoadFailed() const { return FLoadFailed; }
    // Moves pending passwords into the keyring, then replaces the file with
    // a complete new one (through a temporary file, so a failed save leaves
    // the old file as it was).
    void Save();

    // What the last save could not do, one line each (a password that could
    // not go to the keyring).
    const QStringList& SaveNotes() const { return FSaveNotes; }

private:
    void StorePassword(TDBRegistration& registration);

    QString FFileName;
    std::shared_ptr<IPasswordStore> FPasswordStore;
    std::vector<std::unique_ptr<TDBRegistration>> FItems;
    bool FLoadFailed = false;
    QStringList FSaveNotes;
};
