#pragma once

// The demo database every program of the project offers: made on first use
// in the application data folder from the script the programs ship
// (products, orders, a category tree, procedures with loops, handlers, a
// recursive call and SUSPEND rows, a trigger), opened with the embedded
// engine, and registered as "Demo".

#include "session/SessionTypes.h"

#include <QString>

class TDBRegistrationManager;

struct TDemoDatabase
{
    QString Path;
    bool Created = false;    // made now
    bool Registered = false; // registered now
    QString RegistrationFile;
};

// Makes and registers the demo database where it is missing; raises
// Exception when it cannot (the message says why). Made under a temporary
// name and put in place only when complete.
TDemoDatabase EnsureDemoDatabase();
// The same, registered with registrations (loaded) instead of the
// program's manager.
TDemoDatabase EnsureDemoDatabase(TDBRegistrationManager& registrations);

// How to connect to it.
TConnectionSettings DemoConnection(const QString& path);

extern const char* const DemoAlias;
