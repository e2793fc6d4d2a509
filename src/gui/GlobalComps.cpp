/*
 * Builds the settings and history file paths by appending fixed names to ApplicationDataFolder(),
 * with no separator added here; OpenMiscSettings returns a new INI-format QSettings that the
 * caller owns.
 */
#include "gui/GlobalComps.h"

#include "schema/interbase/IBVersion.h"

QString MiscSettingsFileName()
{
    return ApplicationDataFolder() + QStringLiteral("MiscSettings.ini");
}

std::unique_ptr<QSettings> OpenMiscSettings()
{
    return std::make_unique<QSettings>(MiscSettingsFileName(), QSettings::IniFormat);
}

QString DockingSettingsFileName()
{
    return ApplicationDataFolder() + QStringLiteral("DockingSettings.ini");
}

QString ValueHistoryFileName()
{
    return ApplicationDataFolder() + QStringLiteral("ValueHistory.pvh");
}
