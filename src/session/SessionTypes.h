#pragma once

// What a debugging session hands to its front ends: value snapshots of the
// engine's state (names, types, values and their display texts, lines,
// frames), never pointers into the engine. A view, an item model or a JSON
// writer may keep them for as long as it likes while the engine moves on.

#include "engine/DebugTrigger.h"
#include "engine/Debugger.h"

#include "support/Exceptions.h"
#include "support/Variant.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

// Where the database is and how to log in. Database is a file path (the
// embedded engine opens it in-process) or HOST[/PORT]:PATH (a server).
struct TConnectionSettings
{
    QString Database;
    QString User;
    QString Password;
    QString Charset = QStringLiteral("UTF8");
    QString Role;          // none when empty
    QString ClientLibrary; // the default client library when empty
};

// What kind of routine is debugged.
enum class TRoutineKind
{
    Procedure,
    Function,
    Trigger,
};

// "procedure", "function", "trigger".
QString RoutineKindName(TRoutineKind kind);
// "Procedure", "Function", "Trigger".
QString RoutineKindTitle(TRoutineKind kind);

// The routine a debugging is for. Name is PACKAGE.NAME for a routine of a
// package; a trigger's may be RELATION.NAME as listings give it. A trigger
// is debugged for one operation (what INSERTING, UPDATING and DELETING say).
struct TRoutineRef
{
    TRoutineKind Kind = TRoutineKind::Procedure;
    QString Name;
    TTriggerOperation Operation = TTriggerOperation::Insert;
};

// Where a debugging stands.
enum class TSessionState
{
    NotDebugging, // nothing prepared
    Idle,         // prepared, or reset: the next step or run starts the routine
    Paused,       // executing, stopped before a statement (or at a routine's end)
    Running,      // a step or run executes on the worker thread
    Finished,     // the debugged routine has ended, with or without an exception
};

QString SessionStateName(TSessionState state);

// The changes of state a session makes: prepared (NotDebugging to Idle), a
// move begins (Idle, Paused or Finished to Running) and stops (to Paused or
// Finished), Reset (to Idle), Stop or a lost connection (to NotDebugging).
bool IsStateChangeAllowed(TSessionState from, TSessionState to);

// Why a command of the session could not be done; front ends turn each into
// their own answer (the command line into an exit code).
enum class TSessionFailure
{
    Connection,     // cannot connect, or the connection was lost
    UnknownRoutine, // no routine of that name
    ParserErrors,   // the routine's source has parser errors
    BadInput,       // an input value, name or argument the session cannot take
    Refused,        // the command is not possible in the session's state
    File,           // a file cannot be read or written
    Debugger,       // anything else the engine or the server refused
};

// How much a message matters; every front end shows it so (an icon, an
// output channel, a JSON field).
enum class TMessageSeverity
{
    Hint,
    Information,
    Warning,
    Error,
};

// "hint", "information", "warning", "error".
QString MessageSeverityName(TMessageSeverity severity);

// The severity of a message of category: parser errors, errors and
// exceptions are errors, parser warnings and warnings are warnings, parser
// hints are hints; everything else the debugger tells (statements, loops,
// cursors, events) is information.
TMessageSeverity SeverityOfCategory(const QString& category);

// A message of a routine's parser or of the debugger while it ran.
struct TSessionMessage
{
    QString Category; // the debugger's category, or "Parser error" and its kin
    int Line = -1;    // 0-based; -1 when the message belongs to no line
    QString Text;
    QString Routine; // the routine it belongs to; empty when unknown

    TMessageSeverity Severity() const { return SeverityOfCategory(Category); }
};
using TSessionMessages = std::vector<TSessionMessage>;

class ESessionError : public Exception
{
public:
    ESessionError(TSessionFailure failure, QString message, TSessionMessages messages = {})
        : Exception(std::move(message)), FFailure(failure), FMessages(std::move(messages))
    {}
    TSessionFailure Failure() const { return FFailure; }
    // The parser's messages when the failure is ParserErrors.
    const TSessionMessages& Messages() const { return FMessages; }

private:
    TSessionFailure FFailure;
    TSessionMessages FMessages;
};

// A value with the type it has in the routine. Unassigned is NULL.
struct TSessionValue
{
    QString Name;
    std::uint8_t DataType = 0; // generic data type code; 0 when the server chose
    std::int16_t Scale = 0;
    Variant Value;
    QString TypeText; // as declared; empty for an expression's value
    QString Text;     // as the desktop program shows it
};
using TSessionValues = std::vector<TSessionValue>;

enum class TVariableKind
{
    Local,
    Input,
    Output,
    InputOutput,
    Result,
    Context, // a trigger's OLD or NEW column
};

// "local", "input", "output", "input/output", "result", "context".
QString VariableKindName(TVariableKind kind);

struct TVariableSnapshot
{
    TVariableKind Kind = TVariableKind::Local;
    TSessionValue Value; // Name, types and the value
};
using TVariableSnapshots = std::vector<TVariableSnapshot>;

// One call on the stack, innermost first.
struct TFrameSnapshot
{
    QString Routine; // the routine's display name
    QString Caption; // with the arguments: NAME(1, 'x')
    int Line = -1;   // 0-based line it stands on or calls from; -1 none
};
using TFrameSnapshots = std::vector<TFrameSnapshot>;

// A breakpoint keeps its Id for as long as it exists; deleting others never
// changes it.
struct TBreakpointSnapshot
{
    int Id = 0;
    QString Routine;
    int Line = -1; // 0-based
    bool Enabled = true;
    QString Condition;
    int PassCount = 0; // 0: every arrival
    int Hits = 0;      // arrivals counted towards the pass count
    QString Statement; // the statement's text on one line
    // Only in the answer to setting or toggling one: the line asked for
    // (0-based) and, when the breakpoint went to a later line because no
    // statement begins there, why.
    int RequestedLine = -1;
    QString Note;
};
using TBreakpointSnapshots = std::vector<TBreakpointSnapshot>;

struct TWatchSnapshot
{
    int Id = 0;
    QString Expression;
    QString Routine; // evaluated only where this routine is the current call; empty: everywhere
    bool InScope = true; // false when the last evaluation found another routine current
    bool Enabled = true;
    bool Evaluated = false; // false until evaluated once
    bool Failed = false;    // the last evaluation failed
    QString Value;          // the value as shown, "Invalid Expression: ..." when it failed
    QString Error;          // the server's reason when it failed
};
using TWatchSnapshots = std::vector<TWatchSnapshot>;

enum class TStopReason
{
    Start,      // execution stands before the routine's first statement
    Step,       // after Step Over or Trace Into
    StepOut,    // Step Out arrived
    Run,        // Run stopped for no other reason given here
    Line,       // Run to a line arrived
    Breakpoint, // a breakpoint stopped the run
    Pause,      // a pause request stopped the run
    End,        // the debugged routine has finished
    Exception,  // an exception was raised; no handler has run yet
};

// "start", "step", "step out", "run", "line", "breakpoint", "pause", "end",
// "exception".
QString StopReasonName(TStopReason reason);

// "none", "user" (user exceptions), "all" (all errors).
QString ExceptionStopsName(TExceptionStops stops);

// Where execution stands.
struct TPosition
{
    bool Executing = false; // false when idle: nothing runs until the next move
    QString Routine;        // the current routine (the debugged one when idle)
    int Line = -1;          // 0-based line of the next statement; -1 at a routine's end
    bool AtEnd = false;     // the current routine has run to its end
    bool Finished = false;  // the debugged routine has finished
    int Depth = 0;          // calls on the stack
};

struct TExceptionSnapshot
{
    QString Name;    // the user exception's name; empty for other errors
    QString SQLCODE; // empty when the error carries none
    QString GDSCODE;
    QString Message;
};

// How the debugged routine ended.
struct TEndSnapshot
{
    QString Routine;
    TRoutineKind Kind = TRoutineKind::Procedure;
    bool Trigger = false;
    bool Exception = false;
    TExceptionSnapshot ExceptionInfo;
    bool RolledBack = false; // the exception rolled the debug transaction back
    // The session committed the debug transaction at the end (see
    // TDebugSession::SetCommitOnEnd); CommitError says why it could not.
    bool Committed = false;
    QString CommitError;
    TSessionValues Outputs;  // output parameters (empty for a trigger)
    TSessionValues New;      // a trigger's NEW and OLD values
    TSessionValues Old;
};

// An exception the last step raised, where it was raised.
struct TRaiseSnapshot
{
    bool Raised = false;
    bool User = false; // an exception of the database, not another error
    QString Routine;
    int Line = -1; // of the statement that raised it
    TExceptionSnapshot Exception;
};

// What a move ended with; carried by TDebugSession::stopped.
// What the statements beginning on one line (0-based) of a routine cost
// since the start: how often they ran, and their own time in nanoseconds on
// the client's clock, of which ServerNanoseconds waiting for the server.
struct TLineProfileSnapshot
{
    int Line = -1;
    int Hits = 0;
    std::int64_t Nanoseconds = 0;
    std::int64_t ServerNanoseconds = 0;
};

// The lines of one routine that ran (called ones too), in line order.
struct TRoutineProfileSnapshot
{
    QString Routine;
    std::vector<TLineProfileSnapshot> Lines;
};
using TProfileSnapshots = std::vector<TRoutineProfileSnapshot>;

struct TStopSnapshot
{
    TStopReason Reason = TStopReason::Step;
    TSessionState State = TSessionState::Paused;
    TPosition Position;
    int BreakpointId = 0; // the breakpoint that stopped a run; 0 none
    TRaiseSnapshot Raise; // what the last step raised
    TFrameSnapshots Frames;
    TVariableSnapshots Variables; // of the current call
    TWatchSnapshots Watches;
    TBreakpointSnapshots Breakpoints; // with their hit counts
    // Every routine that ran since the start, its lines with their counts
    // and times; empty again after a reset.
    TProfileSnapshots Profile;
    // The move failed: what the engine said. The position is where it stood.
    bool Failed = false;
    TSessionFailure Failure = TSessionFailure::Debugger;
    QString Error;
    TSessionMessages ErrorMessages;
};

// The last statement sent to the server, with its plan.
struct TLastStatement
{
    bool Known = false;
    QString Routine;
    int Line = -1;
    QString SQL;
    QString Plan; // empty when none
};

// What one routine returned: its SUSPEND rows and its output values when it
// last ended. Every routine of the debugging has its own.
struct TRoutineResults
{
    QString Routine;
    std::vector<TSessionValues> Rows;
    TSessionValues Final;
    bool HasFinal = false;
};

// What every front end says when the debugged routine has ended: "Procedure
// Finished" (the routine's kind named), or that it was aborted because of an
// exception, with the exception's message. A front end adds its own hint.
QString EndSummary(const TEndSnapshot& end);

// A routine of the database as a listing shows it.
struct TRoutineListing
{
    QString Kind;   // "procedure", "function", "package" or "trigger"
    QString Name;   // a trigger's as RELATION.NAME
    QString Detail; // a procedure's signature, a trigger's type text
};

// The start values of a debugging once they are set.
struct TStartValues
{
    QString Routine;
    bool Trigger = false;
    TTriggerOperation Operation = TTriggerOperation::Insert;
    TSessionValues Inputs;   // a procedure's inputs; a trigger's context values
    QStringList FromHistory; // inputs whose values came from the value history
};

struct TOpenedRoutine
{
    QString Routine;
    bool AlreadyOpen = false;
    bool ParserErrors = false;
    TSessionMessages Messages;
};

// A line of a routine's source as a source view shows it.
struct TSourceLine
{
    QString Text;
    bool Statement = false; // a statement begins here: a breakpoint can go here
    int BreakpointId = 0;   // 0 none
};

struct TRoutineSource
{
    QString Routine;
    int CurrentLine = -1; // 0-based execution point in this routine; -1 none
    std::vector<TSourceLine> Lines;
};

// The answer of an evaluation.
struct TEvaluation
{
    QString Expression;
    bool IsVariable = false; // the expression names a variable of the current call
    bool Failed = false;
    TSessionValue Value;
    QString Text;   // the value as the desktop program shows it
    QString Error;  // "Invalid Expression: ..." when it failed
    QString Reason; // the server's reason
};

Q_DECLARE_METATYPE(TSessionState)
Q_DECLARE_METATYPE(TSessionMessage)
Q_DECLARE_METATYPE(TSessionValues)
Q_DECLARE_METATYPE(TStopSnapshot)
Q_DECLARE_METATYPE(TEndSnapshot)
Q_DECLARE_METATYPE(TLastStatement)
Q_DECLARE_METATYPE(TBreakpointSnapshots)
Q_DECLARE_METATYPE(TWatchSnapshots)
Q_DECLARE_METATYPE(TOpenedRoutine)
Q_DECLARE_METATYPE(TStartValues)
