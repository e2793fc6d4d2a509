#pragma once

// The user's settings every program reads: "settings.ini" in the application
// data folder. Today one: how the debugger has the server evaluate.
//
//   [Evaluation]
//   Mode=client        ; literal, prepared or client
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
