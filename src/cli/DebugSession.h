#pragma once

// One debugging of one stored procedure or trigger without a window: the
// connection and its schema, the debug transaction, the debugger with its
// events, the input values, the run to the end and what the routine
// produced. The one-shot `tamrin-cli run` uses it from start to end; an
// interactive front end steps the same debugger.

#include "engine/DebugBase.h"
#include "engine/DebugTrigger.h"

#include "support/Exceptions.h"
#include "support/Variant.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDBConnectedDatabase;
class TDBW_Transaction;
class TIBSSchema;
class TIBDebugRoutineCatalog;
class TIBDebugger;
class TDebugProcedure;
class IDebugRoutineSource;
class IInterpretedDebugRoutine;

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

// Why a session could not go on; the command line turns each into its own
// exit code.
enum class TDebugSessionFailure
{
    Connection,     // cannot connect, or the connection was lost
    UnknownRoutine, // no procedure or trigger of that name
    ParserErrors,   // the routine's source has parser errors
    BadInput,       // an input value or name the routine cannot take
    Debugger,       // anything else the engine or the server refused
};

class EDebugSessionError : public Exception
{
public:
    EDebugSessionError(TDebugSessionFailure failure, QString message)
        : Exception(std::move(message)), FFailure(failure)
    {}
    TDebugSessionFailure Failure() const { return FFailure; }

private:
    TDebugSessionFailure FFailure;
};

// A message of the routine's parser or of the debugger while it ran.
struct TSessionMessage
{
    QString Category; // the debugger's category, or "Parser error" and its kin
    int Line = -1;    // 0-based; -1 when the message belongs to no line
    QString Text;
};

// A value the routine produced, with the type it has in the routine.
struct TSessionValue
{
    QString Name;
    std::uint8_t DataType = 0;
    std::int16_t Scale = 0;
    Variant Value;
};
using TSessionValues = std::vector<TSessionValue>;

enum class TTriggerContext
{
    Old,
    New
};

// A routine of the database as a listing shows it.
struct TRoutineListing
{
    QString Kind;   // "procedure" or "trigger"
    QString Name;   // a trigger's as RELATION.NAME
    QString Detail; // a procedure's signature, a trigger's type text
};

class TDebugSession
{
public:
    TDebugSession();
    ~TDebugSession();
    TDebugSession(const TDebugSession&) = delete;
    TDebugSession& operator=(const TDebugSession&) = delete;

    // Connects and loads the schema; raises a Connection failure.
    void Open(const TConnectionSettings& settings);

    // The procedures, each with its signature "(A INTEGER) returns (B
    // VARCHAR(10))", then the triggers; both in name order.
    std::vector<TRoutineListing> ListRoutines() const;

    // Makes the debugger ready for the routine: parsed, inputs all NULL.
    // Raise UnknownRoutine, ParserErrors (the messages stay readable) or
    // BadInput (a trigger that does not fire on the operation).
    void PrepareProcedure(const QString& name);
    void PrepareTrigger(const QString& name, TTriggerOperation operation);

    // Input values as SQL literals; raise BadInput.
    void SetProcedureInput(const QString& name, const QString& literal);
    void SetTriggerValue(TTriggerContext context, const QString& column, const QString& literal);

    // Runs the routine from its start to its end, with Trace Into at every
    // step when traceInto (called procedures are interpreted too), else
    // with Run. A lost connection rolls back and raises a Connection
    // failure; nothing the routine itself raises escapes here.
    void RunToEnd(bool traceInto);

    // Ends the debug transaction: commits when commit and the routine ended
    // normally, else rolls back. True when it committed.
    bool EndTransaction(bool commit);

    // Ends the debugging of the prepared routine, also a half-prepared one:
    // what it did is rolled back, the debugger and the debug transaction go
    // with its messages and rows. Breakpoints go too. Another routine may be
    // prepared afterwards.
    void EndDebugging();
    bool IsDebugging() const { return FDebugger != nullptr; }

    QString RoutineName() const;
    bool IsTrigger() const { return FIsTrigger; }
    const std::vector<TSessionMessage>& ParserMessages() const { return FParserMessages; }
    bool HasParserErrors() const { return FHasParserErrors; }

    // Results of RunToEnd.
    const std::vector<TSessionValues>& Rows() const { return FRows; }
    const std::vector<TSessionMessage>& Messages() const { return FMessages; }
    TSessionValues Outputs() const;
    TSessionValues ContextValues(TTriggerContext context) const;
    bool EndedWithException() const;
    TExceptionInfo ExceptionInfo() const;

    TIBDebugger* Debugger() const { return FDebugger.get(); }

    // Told as things happen, before RunToEnd returns; empty ones are skipped.
    std::function<void(const TSessionMessage&)> OnMessage;
    std::function<void(const TSessionValues&)> OnRow;
    std::function<void(const QString& routine)> OnRoutineFinished;

private:
    void Prepare(IDebugRoutineSource* source, bool isTrigger);
    void CollectParserMessages();
    // prefix names a called routine whose messages these are.
    void AddParserMessages(IInterpretedDebugRoutine& routine, const QString& prefix);
    void CheckPrepared() const;
    void Close();

    std::unique_ptr<TDBConnectedDatabase> FConnected;
    TIBSSchema* FSchema = nullptr;
    std::unique_ptr<TIBDebugRoutineCatalog> FCatalog;
    std::unique_ptr<TDBW_Transaction> FTransaction;
    std::unique_ptr<TIBDebugger> FDebugger;
    IDebugRoutineSource* FSource = nullptr;
    bool FIsTrigger = false;
    bool FHasParserErrors = false;
    std::vector<TSessionMessage> FParserMessages;
    std::vector<TSessionMessage> FMessages;
    std::vector<TSessionValues> FRows;
};

// A variable's value as the session reports it: unassigned is NULL.
TSessionValue SessionValueOf(const TDebugVariable& variable, const QString& name);
// The output and input/output values of a routine's runtime copy.
TSessionValues OutputValuesOf(TDebugProcedure& runtime);
// routine's parser messages, with prefix before each text.
std::vector<TSessionMessage> ParserMessagesOf(IInterpretedDebugRoutine& routine,
                                              const QString& prefix = QString());

// Turns an SQL literal typed on the command line into the value of an input
// variable: 12, -7.50, 'O''Brien', '2024-01-31', TRUE, NULL, converted as the
// server converts it (the application's input conversion); raises BadInput
// with a message that names the variable.
void AssignLiteralToInput(TDebugProcedure* routine, TDebugVariable* variable,
                          const QString& literal);

// True for the literal forms above.
bool IsSqlLiteral(const QString& text);
