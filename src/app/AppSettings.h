#pragma once

// The user's settings every program reads: "settings.ini" in the application
// data folder: how the debugger has the server evaluate, and what the
// assistants' server (tamrin-mcp) may do beyond debugging rolled back.
//
//   [Evaluation]
//   Mode=client        ; literal, prepared or client
//
//   [Assistants]
//   AllowCommit=false  ; true: runs and debuggings may commit when asked
//   AllowSql=false     ; true: a tool runs any SQL statement it is given
//
// "literal" writes the values into every statement (a new text and a new
// prepare at every step), "prepared" sends typed parameters to statements
// prepared once, "client" (the default) also computes in the client what
// the client computes exactly as the server does. A missing file, key or an
// unknown value leaves the default.

#include "engine/EvaluationCache.h"

#include <QString>

// The settings file's path.
QString SettingsFileName();

// The mode the settings file gives, or the default. problem tells of a value
// that is not a mode (then the default serves); left alone otherwise.
TEvaluationMode ReadEvaluationMode(QString& problem);

// What an AI assistant may do through tamrin-mcp; both off unless the file
// says "true" (or 1, yes, on).
struct TAssistantPermissions
{
    bool Commit = false;
    bool Sql = false;
};

TAssistantPermissions ReadAssistantPermissions();
