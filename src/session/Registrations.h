#pragma once

// A registered database as the session connects to it.

#include "session/SessionTypes.h"

#include <QString>

// The connection of the database registered as alias: its place, user,
// character set, role and client library from the registration, the
// password from the desktop keyring. Of given, a user and a password win
// over the registration's, and so do a role and a client library; its
// character set serves when the registration names none. Raises
// EDBRegistrationError (no such registration, a damaged "databases.xml").
TConnectionSettings RegisteredConnection(const QString& alias, const TConnectionSettings& given);
