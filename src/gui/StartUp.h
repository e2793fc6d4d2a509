#pragma once

// What the desktop program does before its main window exists: the
// switches of its command line, the folders of the user's files, the files
// it ships installed there when they are missing, and the database
// connectivity registered.

#include <QString>
#include <QStringList>

struct TProgramSwitches
{
    bool Debug = false;        // "debug": no wait windows
    bool NoWaitDialog = false; // "nowaitdialog": no wait windows
    bool Demo = false;         // "demo": make and register the demo database first
    bool Help = false;         // "help" or "h"
    QStringList Unknown;       // everything else, as given
};

// A switch is written "-name", "--name" or "/name", in any case.
TProgramSwitches ParseProgramSwitches(const QStringList& arguments);

inline constexpr const char* ProgramUsage =
    "Usage: tamrin [-demo] [-nowaitdialog] [-debug]\n"
    "  -demo          make the demo database (first time only) and register it\n"
    "  -nowaitdialog  show no wait windows (as does -debug)\n"
    "Switches may also be written --name or /name.\n";

// The application data folder and the documents folder made, files of an
// earlier tamrin-cli moved over, "ibtypes.ini" and the shipped files
// installed where missing, the InterBase connectivity and schema
// registered. Returns what could not be done, one line each.
QStringList PrepareDataFolders();

// Copies each file the program ships (the welcome page with its picture,
// the keyword list, the help pages) into the application data folder where
// it is missing; a file the user changed stays as it is. Returns the files
// that could not be written.
QStringList InstallDefaultFiles();

class TDBRegistrationManager;

// Reads the registrations. An unreadable file is left as it is; the
// message that names it is returned (empty when the file was read).
QString LoadRegistrations(TDBRegistrationManager& registrations);

// The switches the program was started with (set once at start).
const TProgramSwitches& ProgramSwitches();
void SetProgramSwitches(const TProgramSwitches& switches);
