#pragma once

// Exit codes of tamrin-cli; scripts rely on them (README.md).
enum : int
{
    ExitSuccess = 0,
    ExitUsage = 2,
    ExitFileError = 3,
    ExitConnectionFailure = 4, // cannot connect, or the connection was lost
    ExitParserErrors = 5,      // the routine cannot be debugged
    ExitRoutineException = 6,  // the routine ended with an exception
    ExitUnknownRoutine = 7,    // no procedure or trigger of that name
    ExitDebuggerError = 8,     // the debugger could not go on for another reason
};
