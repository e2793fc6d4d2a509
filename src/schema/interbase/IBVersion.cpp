/*
 * Maps a server's version text to a TIBVersionRecord using the stamp sections of ibtypes.ini, and
 * turns section values, dialect text and ODS text into small codes. DBTypeInfos copies the file
 * from the resource on first use, parses it once with ReadInfos and caches the entries until
 * ResetDBTypeInfos. FindDBTypeInfo then scans that cache in file order. The folder override, the
 * message handler and the cache are function-local statics shared by every caller. A folder or
 * handler set after the first lookup therefore has no effect on the cached entries until a reset.
 */
#include "schema/interbase/IBVersion.h"

#include "db/DB.h"
#include "support/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <array>
#include <optional>

namespace {

const char* const UnitName = "DB/InterBase/uIBVersion";
const char* const ResourceFile = ":/schema/ibtypes.ini";

struct TVersionNames
{
    const char* FileValue;
    const char* Display;
};

// Indexed by the ServerVersions code, so index n holds the file value and display name of code n.
// Entry 0 is the unknown slot with an empty file value.
constexpr std::array<TVersionNames, 11> Versions = {{
    {"", "UNKNOWN"},
    {"v4", "4"},
    {"v5", "5"},
    {"v6", "6"},
    {"v6.5", "6.5"},
    {"v7", "7"},
    {"v71", "7.1"},
    {"v75", "7.5"},
    {"v8", "2007"},
    {"v9", "2009"},
    {"v10", "XE"},
}};

// Empty unless SetApplicationDataFolder was called; ApplicationDataFolder falls back to the
// standard location while it is empty.
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& MessageHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

// Disengaged until the first DBTypeInfos call. After a failed read it holds an empty vector, so
// the failure is reported once and not retried until ResetDBTypeInfos.
std::optional<std::vector<TDBTypeInfo>>& Cache()
{
    static std::optional<std::vector<TDBTypeInfo>> infos;
    return infos;
}

// Without a handler set, the text goes to qWarning instead.
void ShowMessage(const QString& text)
{
    if (MessageHandler())
        MessageHandler()(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

// Sections in file order: QSettings would hand them back sorted, and the
// first matching stamp decides.
std::vector<TDBTypeInfo> ReadInfos(const QString& fileName)
{
    // Failing to open is the only error thrown here; DBTypeInfos catches it and passes its message
    // to ShowMessage.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Database compatible information file not found."));
    std::vector<TDBTypeInfo> infos;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and lines starting with ';' or '#' are comments.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A header starts a new entry with the struct's default stamp and version, which later
            // keys in the section overwrite. For example, "[ IB 7 ]" gives Section "IB 7".
            infos.push_back(TDBTypeInfo{line.mid(1, line.size() - 2).trimmed()});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines without '=', and key lines before any section, are dropped.
        if (equals < 0 || infos.empty())
            continue;
        // Keys are compared in lower case and only stamp and version are kept. A repeated key in
        // one section overwrites the earlier value.
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("stamp"))
            infos.back().Stamp = value;
        else if (key == QLatin1String("version"))
            infos.back().Version = value;
    }
    return infos;
}

} // namespace

QString ApplicationDataFolder()
{
    QString folder = FolderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Tamrin for InterBase/");
    // Appends a trailing slash so that callers can add a file name directly, also to an override
    // given without one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void SetApplicationDataFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString IBTypesFileName()
{
    return ApplicationDataFolder() + QStringLiteral("ibtypes.ini");
}

bool InstallIBTypesFile()
{
    const QString target = IBTypesFileName();
    // An existing file is never overwritten, so edits to the user's copy survive.
    if (QFile::exists(target))
        return true;
    if (!QDir().mkpath(ApplicationDataFolder()))
        return false;
    if (!QFile::copy(QString::fromLatin1(ResourceFile), target))
        return false;
    // Resource files are read-only; the user may edit the copy.
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void SetVersionMessageHandler(std::function<void(const QString&)> handler)
{
    MessageHandler() = std::move(handler);
}

const std::vector<TDBTypeInfo>& DBTypeInfos()
{
    if (!Cache()) {
        // The result is ignored: if the copy fails, the read below reports the missing file.
        InstallIBTypesFile();
        try {
            Cache() = ReadInfos(IBTypesFileName());
        } catch (const Exception& error) {
            ShowMessage(error.Message());
            Cache() = std::vector<TDBTypeInfo>();
        }
    }
    // Always engaged at this point. The reference stays valid until ResetDBTypeInfos or the next
    // assignment to the cache.
    return *Cache();
}

void ResetDBTypeInfos()
{
    Cache().reset();
}

const TDBTypeInfo* FindDBTypeInfo(const QString& versionText)
{
    // Both sides are upper-cased, so stamps match regardless of case. Entries with an empty stamp
    // never match, and the first match in file order wins.
    const QString upper = versionText.toUpper();
    for (const TDBTypeInfo& info : DBTypeInfos())
        if (!info.Stamp.isEmpty() && upper.contains(info.Stamp.toUpper()))
            return &info;
    return nullptr;
}

std::uint8_t VersionCodeOf(const QString& versionValue)
{
    // Starts at 1 so that the empty file value of entry 0 cannot match. For example, "V71" gives
    // 6; unmatched text, including empty text, gives V10.
    for (std::size_t code = 1; code < Versions.size(); ++code)
        if (versionValue.compare(QLatin1String(Versions[code].FileValue), Qt::CaseInsensitive) == 0)
            return static_cast<std::uint8_t>(code);
    return ServerVersions::V10;
}

std::uint8_t VersionCodeOfName(const QString& displayName)
{
    // Exact, case-sensitive match on the display name: "2007" gives 8, while "xe" gives Unknown.
    for (std::size_t code = 1; code < Versions.size(); ++code)
        if (displayName == QLatin1String(Versions[code].Display))
            return static_cast<std::uint8_t>(code);
    return ServerVersions::Unknown;
}

QString VersionName(std::uint8_t code)
{
    return QString::fromLatin1(code < Versions.size() ? Versions[code].Display
                                                      : Versions[0].Display);
}

std::uint8_t ODSLevelOf(const QString& odsText)
{
    // Empty or whitespace-only text fails the Assert. Non-numeric text returns 7, the same as an
    // ODS outside every listed range.
    Assert(!odsText.trimmed().isEmpty(), UnitName, QStringLiteral("ODS string is empty"));
    bool ok = false;
    const int ods = odsText.trimmed().toInt(&ok);
    if (!ok)
        return 7;
    // Each range maps to one level, checked in order. For example, "112" gives 4, "111" gives 3
    // and "79" falls through to 7.
    if (ods >= 80 && ods <= 89)
        return 0;
    if (ods >= 90 && ods <= 99)
        return 1;
    if (ods >= 100 && ods <= 109)
        return 2;
    if (ods >= 110 && ods <= 111)
        return 3;
    if (ods >= 112 && ods <= 119)
        return 4;
    if (ods >= 120 && ods <= 129)
        return 5;
    if (ods >= 130 && ods <= 139)
        return 6;
    return 7;
}

bool FirebirdVersionOf(const QString& versionText, int& major, int& minor)
{
    // Static, so the pattern is compiled once. The \b stops a longer word ending in "Firebird"
    // from matching, and only the first match counts.
    static const QRegularExpression pattern(QStringLiteral("\\bFirebird\\s+(\\d+)\\.(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(versionText);
    if (!match.hasMatch())
        return false;
    major = match.captured(1).toInt();
    minor = match.captured(2).toInt();
    // Major 0 or values of 256 and above give false, so the narrowing casts in
    // GetServerVersionRecord cannot wrap. Note that major and minor are already written even when
    // false is returned.
    return major > 0 && major < 256 && minor >= 0 && minor < 256;
}

TIBVersionRecord GetServerVersionRecord(const QString& versionText, const QString& dialectText,
                                        const TDBW_Connection& connection)
{
    TIBVersionRecord record;
    const TDBTypeInfo* info = FindDBTypeInfo(versionText);
    // A version text with no matching stamp is treated as V10, the same as an unrecognised version
    // value.
    record.ServerVersion = info ? VersionCodeOf(info->Version) : ServerVersions::V10;
    bool ok = false;
    int dialect = dialectText.trimmed().toInt(&ok);
    // Unparseable dialect text counts as dialect 3, so only an explicit 1 gives DialectFlag 0.
    if (!ok)
        dialect = 3;
    record.DialectFlag = dialect == 1 ? 0 : 1;
    record.ODSLevel = ODSLevelOf(connection.DatabaseInfo.Values(QStringLiteral("ODS")));
    int major = 0;
    int minor = 0;
    // The Firebird fields keep their defaults of 0 when the text names no valid Firebird release.
    if (FirebirdVersionOf(versionText, major, minor)) {
        record.FirebirdMajor = static_cast<std::uint8_t>(major);
        record.FirebirdMinor = static_cast<std::uint8_t>(minor);
    }
    return record;
}
