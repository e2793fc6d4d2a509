#pragma once

// Classifies a connected database by a small version record (server version,
// dialect flag, ODS level), which the loaders and the routine parser use to
// decide what the server knows. Server builds are recognised by the stamps in
// "ibtypes.ini" in the application data folder.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TDBW_Connection;

// Server version codes (the InterBase release each stands for).
namespace ServerVersions {
inline constexpr std::uint8_t Unknown = 0;
inline constexpr std::uint8_t V4 = 1;
inline constexpr std::uint8_t V5 = 2;
inline constexpr std::uint8_t V6 = 3;
inline constexpr std::uint8_t V65 = 4;
inline constexpr std::uint8_t V7 = 5;
inline constexpr std::uint8_t V71 = 6;
inline constexpr std::uint8_t V75 = 7;
inline constexpr std::uint8_t V8 = 8;
inline constexpr std::uint8_t V9 = 9;
inline constexpr std::uint8_t V10 = 10;
} // namespace ServerVersions

struct TIBVersionRecord
{
    std::uint8_t ServerVersion = ServerVersions::V10;
    // 0 for a dialect 1 database, 1 otherwise.
    std::uint8_t DialectFlag = 1;
    std::uint8_t ODSLevel = 7;
    // Firebird's own release ("Firebird 3.0" in the version text); 0.0 for
    // an InterBase server. The version table above rates every Firebird by
    // the InterBase release its build stamp names, which says nothing about
    // what it can do.
    std::uint8_t FirebirdMajor = 0;
    std::uint8_t FirebirdMinor = 0;
    bool IsFirebird() const { return FirebirdMajor != 0; }
    // Firebird major.minor or later.
    bool FirebirdAtLeast(int major, int minor) const
    {
        return FirebirdMajor > major || (FirebirdMajor == major && FirebirdMinor >= minor);
    }
    bool operator==(const TIBVersionRecord&) const = default;
};

// One section of "ibtypes.ini".
struct TDBTypeInfo
{
    QString Section;
    QString Stamp = QStringLiteral("10.");
    QString Version = QStringLiteral("v10");
};

// The folder of the user's files, one for every program of the project:
// the generic data location (~/.local/share, or $XDG_DATA_HOME) +
// "/Tamrin for InterBase/", or the folder set here (tests).
QString ApplicationDataFolder();
void SetApplicationDataFolder(const QString& folder);
// Where "ibtypes.ini" is read from.
QString IBTypesFileName();
// Copies the supplied "ibtypes.ini" into the application data folder when
// it is not there. False when it could not be written.
bool InstallIBTypesFile();
// Shown when "ibtypes.ini" cannot be read; by default a warning on the log.
void SetVersionMessageHandler(std::function<void(const QString&)> handler);

// The entries of "ibtypes.ini" in section order, read on first use.
const std::vector<TDBTypeInfo>& DBTypeInfos();
// Forgets what was read, so that the next use reads the file again.
void ResetDBTypeInfos();

// The first entry whose stamp occurs in the version text (upper case);
// nullptr when none does.
const TDBTypeInfo* FindDBTypeInfo(const QString& versionText);
// "v10" ... "v4" to 10 ... 1; 10 for any other text.
std::uint8_t VersionCodeOf(const QString& versionValue);
// "4", "5", "6", "6.5", "7", "7.1", "7.5", "2007", "2009", "XE"; 0 when none.
std::uint8_t VersionCodeOfName(const QString& displayName);
// The display name of a code; "UNKNOWN" for 0 and anything out of range.
QString VersionName(std::uint8_t code);
// From the ODS as major * 10 + minor; an empty text is a programming error.
std::uint8_t ODSLevelOf(const QString& odsText);

// The release of "Firebird X.Y" in a server's version text; false when the
// text names no Firebird release.
bool FirebirdVersionOf(const QString& versionText, int& major, int& minor);

TIBVersionRecord GetServerVersionRecord(const QString& versionText, const QString& dialectText,
                                        const TDBW_Connection& connection);
