#pragma once

// Writing whole messages to the standard output of a program whose peer
// reads it as a protocol stream (the editor adapter, the assistants' server).

#include <QByteArray>

// Writes all of bytes, going on after interruptions; false when the reader
// has gone (the caller learns it from its input ending too).
bool WriteToStandardOutput(const QByteArray& bytes);
