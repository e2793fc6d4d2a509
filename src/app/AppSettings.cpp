/*
 * Reads the user's settings.ini in the application data folder through QSettings in INI format,
 * opening the file again on every call, so each read sees its current content. A mode name that is
 * not recognised yields the client-side default plus a description of the problem. The assistant
 * permissions are off unless their values read as true.
 */
#include "app/AppSettings.h"

#include "schema/interbase/IBVersion.h"

#include <QSettings>

namespace {

const QString ModeKey = QStringLiteral("Evaluation/Mode");
constexpr TEvaluationMode DefaultMode = TEvaluationMode::ClientSide;

} // namespace

QString SettingsFileName()
{
    return ApplicationDataFolder() + QStringLiteral("settings.ini");
}

TEvaluationMode ReadEvaluationMode(QString& problem)
{
    const QSettings settings(SettingsFileName(), QSettings::IniFormat);
    const QString name = settings.value(ModeKey).toString().trimmed();
    TEvaluationMode mode = DefaultMode;
    // An empty name covers a missing file and a missing key alike. EvaluationModeOfName fills mode
    // only when it recognises the name.
    if (name.isEmpty() || EvaluationModeOfName(name, mode))
        return mode;
    problem = QStringLiteral("%1 in %2 is not literal, prepared or client; client serves.")
                  .arg(ModeKey, SettingsFileName());
    return DefaultMode;
}

TAssistantPermissions ReadAssistantPermissions()
{
    const QSettings settings(SettingsFileName(), QSettings::IniFormat);
    const auto allowed = [&settings](const char* key) {
        // Values are trimmed and lowered, so " Yes " or "TRUE" allow. Anything else, including a
        // missing key, denies.
        const QString value = settings.value(QLatin1String(key)).toString().trimmed().toLower();
        return value == QLatin1String("true") || value == QLatin1String("1") ||
               value == QLatin1String("yes") || value == QLatin1String("on");
    };
    TAssistantPermissions permissions;
    permissions.Commit = allowed("Assistants/AllowCommit");
    permissions.Sql = allowed("Assistants/AllowSql");
    return permissions;
}
