#pragma once

// The application data folder is shared by every program of the project.
// tamrin-cli once kept its files in a folder of its own; they move over.

#include <QStringList>

// Moves what an earlier tamrin-cli kept in its own folder (the generic data
// location + "/tamrin-cli/Tamrin for InterBase/") into the application data
// folder: every entry the shared folder does not have yet. Registrations
// that named a file in the old folder (the demo database) name it in the new
// one. Returns the names of the entries moved; nothing happens when there is
// no old folder. Entries that cannot be moved stay where they are.
QStringList MoveEarlierDataFiles();
