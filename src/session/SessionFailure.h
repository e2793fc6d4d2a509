#pragma once

// How the session's parts refuse a command: an ESessionError with the
// failure and the message every front end gives.

#include "session/SessionTypes.h"

[[noreturn]] inline void Fail(TSessionFailure failure, const QString& message,
                              TSessionMessages messages = {})
{
    throw ESessionError(failure, message, std::move(messages));
}
