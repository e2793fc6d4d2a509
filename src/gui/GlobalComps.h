#pragma once

// What every window of the program shares: the settings files of the
// application data folder. (The images are in ImageList.h.)

#include <QSettings>
#include <QString>

#include <memory>

// "MiscSettings.ini": window states and window properties.
QString MiscSettingsFileName();
std::unique_ptr<QSettings> OpenMiscSettings();
// "DockingSettings.ini": the dock layout of the main window.
QString DockingSettingsFileName();
// The input values of earlier debuggings, kept from one start of the
// program to the next.
QString ValueHistoryFileName();
