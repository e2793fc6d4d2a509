#pragma once

// Status codes of the Firebird/InterBase client interface by name, as a WHEN
// GDSCODE clause names them (lock_conflict, unique_key_violation, ...).

#include <QString>

#include <cstddef>
#include <cstdint>

struct TGDSCodeEntry
{
    const char* Name;
    std::int64_t Code;
};

// Generated from the client library's error header, in its order.
extern const TGDSCodeEntry GDSCodeEntries[];
extern const std::size_t GDSCodeEntryCount;

// The code for a status-code name, compared ignoring case; -1 when unknown.
std::int64_t GDSCodeByName(const QString& name);
