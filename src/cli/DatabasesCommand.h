#pragma once

// tamrin-cli databases: the registered databases of "databases.xml" in the
// application data folder, listed, added and removed.

#include <QStringList>
#include <QTextStream>

extern const char* const DatabasesUsage;

int RunDatabasesCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
