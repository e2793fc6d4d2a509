#pragma once

// The application's folders. The data folder is shared by every program of
// the project; tamrin-cli once kept its files in a folder of its own, and
// they move over. The documents folder and the folder file dialogs start in
// belong to the desktop program.

#include <QString>
#include <QStringList>

// The documents folder ("Tamrin for InterBase" in the user's documents),
// created when missing.
QString ApplicationDocumentsFolder();
// Where file dialogs start: the folder of the file last chosen, else the
// documents folder.
QString GetLastUsedFolder();
// The folder part of fileName, with a trailing separator.
void SetLastUsedFolder(const QString& fileName);

// Moves what an earlier tamrin-cli kept in its own folder (the generic data
// location + "/tamrin-cli/Tamrin for InterBase/") into the application data
// folder: every entry the shared folder does not have yet. Registrations
// that named a file in the old folder (the demo database) name it in the new
// one. Returns the names of the entries moved; nothing happens when there is
// no old folder. Entries that cannot be moved stay where they are.
QStringList MoveEarlierDataFiles();
