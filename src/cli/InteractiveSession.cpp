#include "cli/InteractiveSession.h"

#include "app/InputValues.h"
#include "cli/CliFormat.h"
#include "cli/ExitCodes.h"
#include "cli/LineReader.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A command that cannot be done; code is the exit code it stands for.
class ECommandError : public Exception
{
public:
    ECommandError(int code, QString message, std::vector<TSessionMessage> messages = {})
        : Exception(std::move(message)), FCode(code), FMessages(std::move(messages))
    {}
    int Code() const { return FCode; }
    const std::vector<TSessionMessage>& Messages() const { return FMessages; }

private:
    int FCode;
    std::vector<TSessionMessage> FMessages;
};

[[noreturn]] void Usage(const QString& message)
{
    throw ECommandError(ExitUsage, message);
}

QString KindName(std::uint8_t kind, bool contextField)
{
    if (contextField)
        return QStringLiteral("context");
    switch (kind) {
    case DebugVariableKind::Input:
        return QStringLiteral("input");
    case DebugVariableKind::Output:
        return QStringLiteral("output");
    case DebugVariableKind::InputOutput:
        return QStringLiteral("input/output");
    case DebugVariableKind::Result:
        return QStringLiteral("result");
    default:
        return QStringLiteral("local");
    }
}

// A value of an expression, typed by what the server answered (a decimal
// is written with its scale whatever the column type).
TSessionValue ExpressionValue(const Variant& value)
{
    TSessionValue result;
    result.Value = value.IsUnassigned() ? Variant::Null() : value;
    return result;
}

QString RoutineOf(const TBreakPointInfo* breakpoint)
{
    return breakpoint->Statement && breakpoint->Statement->Routine()
               ? breakpoint->Statement->Routine()->RoutineName
               : QString();
}

QString PassesText(const TBreakPointInfo& breakpoint)
{
    return breakpoint.PassCount > 0
               ? QStringLiteral("%1 of %2").arg(breakpoint.Hits).arg(breakpoint.PassCount)
               : QString::number(breakpoint.Hits);
}

QString OneLine(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// A positive whole number, or -1.
int PositiveNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && number > 0 ? number : -1;
}

const char* const HelpText =
    "Starting and ending\n"
    "  debug procedure NAME [PARAM=VALUE]...   debug a procedure; VALUE is an SQL literal,\n"
    "                      NULL or DEFAULT; an input left out takes the value last used\n"
    "                      for the procedure in this session, else NULL\n"
    "  debug trigger NAME insert|update|delete [OLD.COLUMN=VALUE]... [NEW.COLUMN=VALUE]...\n"
    "  stop                end the debugging (its work is rolled back)\n"
    "  commit, rollback    end the debug transaction once the routine has finished\n"
    "  quit                end the session (uncommitted work is rolled back)\n"
    "Moving\n"
    "  step (n)            Step Over          into (s)   Trace Into\n"
    "  out                 Step Out           run (c)    Run to a breakpoint or the end\n"
    "  until LINE          Run to line LINE of the current routine\n"
    "  pause               (Ctrl+C while a run goes) pause at the next statement\n"
    "  reset               back to the start; what the routine did is rolled back\n"
    "Looking\n"
    "  where               the current line with its neighbours\n"
    "  source [ROUTINE]    the whole source with line numbers\n"
    "  vars                variables of the current call\n"
    "  eval EXPRESSION     evaluate in the current call (p for short)\n"
    "  set NAME = VALUE    modify a variable (VALUE may be an expression)\n"
    "  watch EXPRESSION    add a watch; watches; unwatch N; watch enable|disable N\n"
    "  stack               call stack          messages    the debugger's messages\n"
    "  last                the last statement sent to the server, with its plan\n"
    "  results [ROUTINE]   rows returned per routine\n"
    "  open ROUTINE        open another procedure (for breakpoints in it)\n"
    "Breakpoints\n"
    "  break [ROUTINE:]LINE [pass N] [if CONDITION]\n"
    "  breakpoints         list them with their numbers\n"
    "  enable N, disable N, delete N|all\n"
    "Input values\n"
    "  values              the value history; values save FILE; values load FILE\n"
    "  history             the commands of this session\n";

} // namespace

QStringList SplitCommandWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            word += c;
            if (c == quote) {
                // A doubled quote stays inside the quotes.
                if (i + 1 < line.size() && line[i + 1] == quote) {
                    word += line[++i];
                    continue;
                }
                quote = QChar();
            }
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        word += c;
        inWord = true;
    }
    if (inWord)
        words << word;
    return words;
}

TInteractiveSession::TInteractiveSession(TDebugSession& session, bool json, QTextStream& out,
                                         QTextStream& err)
    : FSession(session), FJson(json), FOut(out), FErr(err)
{
    FSession.OnMessage = [this](const TSessionMessage& message) {
        FMessages.push_back(message);
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"message\",") + JsonMessage(message).mid(1));
        else
            PrintMessage(FOut, message);
    };
    FSession.OnRow = [this](const TSessionValues& row) {
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"row\",\"values\":%1}").arg(JsonObject(row)));
    };
    FSession.OnRoutineFinished = [this](const QString& routine) {
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"finished\",\"routine\":%1}").arg(JsonString(routine)));
    };
}

TInteractiveSession::~TInteractiveSession() = default;

// --- output ---------------------------------------------------------------------

void TInteractiveSession::Json(const QString& object)
{
    FOut << object << '\n';
    FOut.flush();
}

void TInteractiveSession::Text(const QString& text)
{
    FOut << text;
    if (!text.endsWith(u'\n'))
        FOut << '\n';
    FOut.flush();
}

// --- dispatch ---------------------------------------------------------------------

int TInteractiveSession::Execute(const QString& line)
{
    if (FEnded)
        return FEndCode;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return ExitSuccess;
    FCommandHistory << trimmed;
    const QStringList words = SplitCommandWords(trimmed);
    const QString command = words.value(0).toLower();
    // The text after the command word, as typed.
    const QString rest = trimmed.mid(words.value(0).size()).trimmed();

    int code = ExitSuccess;
    QString failure;
    std::vector<TSessionMessage> failureMessages;
    try {
        if (command == QLatin1String("help") || command == QLatin1String("?"))
            Help();
        else if (command == QLatin1String("debug"))
            Debug(words);
        else if (QStringList{"step", "next", "n", "over", "into", "s", "trace", "out", "finish",
                             "run", "continue", "c", "until"}
                     .contains(command))
            Step(command, words);
        else if (command == QLatin1String("pause"))
            Pause();
        else if (command == QLatin1String("reset"))
            Reset();
        else if (command == QLatin1String("stop"))
            Stop();
        else if (command == QLatin1String("break") || command == QLatin1String("b"))
            Break(words, rest);
        else if (command == QLatin1String("breakpoints"))
            ListBreakpoints();
        else if (command == QLatin1String("enable") || command == QLatin1String("disable") ||
                 command == QLatin1String("delete"))
            ChangeBreakpoint(command, words);
        else if (command == QLatin1String("vars") || command == QLatin1String("variables"))
            Variables();
        else if (command == QLatin1String("eval") || command == QLatin1String("p") ||
                 command == QLatin1String("print"))
            Evaluate(rest);
        else if (command == QLatin1String("set") || command == QLatin1String("modify"))
            Modify(rest);
        else if (command == QLatin1String("watch"))
            Watch(words, rest);
        else if (command == QLatin1String("watches"))
            ListWatches();
        else if (command == QLatin1String("unwatch"))
            Unwatch(words);
        else if (command == QLatin1String("stack") || command == QLatin1String("bt"))
            Stack();
        else if (command == QLatin1String("messages"))
            Messages();
        else if (command == QLatin1String("last"))
            LastStatement();
        else if (command == QLatin1String("results"))
            Results(words);
        else if (command == QLatin1String("open"))
            Open(words);
        else if (command == QLatin1String("where") || command == QLatin1String("list")) {
            RequireDebugging();
            ShowPosition(QStringLiteral("where"));
        } else if (command == QLatin1String("source"))
            Source(words);
        else if (command == QLatin1String("commit") || command == QLatin1String("rollback"))
            EndTransaction(command == QLatin1String("commit"));
        else if (command == QLatin1String("values"))
            Values(words);
        else if (command == QLatin1String("history"))
            History();
        else if (command == QLatin1String("quit") || command == QLatin1String("exit") ||
                 command == QLatin1String("q")) {
            Finish();
            FEnded = true;
        } else
            Usage(QStringLiteral("Unknown command %1; help lists the commands.").arg(words[0]));
    } catch (const ECommandError& error) {
        code = error.Code();
        failure = error.Message();
        failureMessages = error.Messages();
    } catch (const EDebugSessionError& error) {
        if (error.Failure() == TDebugSessionFailure::Connection) {
            ConnectionLost(error.Message());
            code = FEndCode;
        } else {
            code = ExitCodeOf(error.Failure());
        }
        failure = error.Message();
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        code = FEndCode;
        failure = error.Message();
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        code = ExitDebuggerError;
        failure = ErrorMessageText(error);
    }

    if (code != ExitSuccess) {
        FErr << failure << '\n';
        for (const TSessionMessage& message : failureMessages)
            PrintMessage(FErr, message);
        FErr.flush();
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"error\",\"command\":%1,\"exitCode\":%2,\"message\":%3,"
                                "\"messages\":%4}")
                     .arg(JsonString(command))
                     .arg(code)
                     .arg(JsonString(failure), JsonMessages(failureMessages)));
    }
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"done\",\"command\":%1,\"ok\":%2}")
                 .arg(JsonString(command),
                      code == ExitSuccess ? QStringLiteral("true") : QStringLiteral("false")));
    return code;
}

void TInteractiveSession::ConnectionLost(const QString& message)
{
    // The server has dropped the transaction with the connection; what is
    // left here is rolled back quietly and the session ends.
    try {
        FSession.EndDebugging();
    } catch (const std::exception&) {
    }
    FEnded = true;
    FEndCode = ExitConnectionFailure;
    if (!FJson)
        FErr << "The connection to the database was lost: " << message
             << "\nThe debug transaction is rolled back; the session ends.\n";
}

void TInteractiveSession::Help()
{
    if (FJson) {
        Json(QStringLiteral("{\"kind\":\"help\",\"text\":%1}")
                 .arg(JsonString(QString::fromLatin1(HelpText))));
        return;
    }
    Text(QString::fromLatin1(HelpText));
}

// --- starting and ending ------------------------------------------------------------

void TInteractiveSession::RequireDebugging() const
{
    if (!FSession.IsDebugging())
        Usage(QStringLiteral("No routine is being debugged; start one with debug procedure NAME "
                             "or debug trigger NAME OPERATION."));
}

TIBDebugger& TInteractiveSession::Debugger() const
{
    RequireDebugging();
    return *FSession.Debugger();
}

void TInteractiveSession::Debug(const QStringList& words)
{
    if (FSession.IsDebugging())
        Usage(QStringLiteral("%1 is being debugged; stop it first (its work is rolled back) or "
                             "commit it once it has finished.")
                  .arg(FSession.RoutineName()));
    QString kind = words.value(1).toLower();
    qsizetype first = 2;
    if (kind != QLatin1String("procedure") && kind != QLatin1String("trigger")) {
        kind = QStringLiteral("procedure");
        first = 1;
    }
    const QString name = words.value(first);
    if (name.isEmpty() || name.contains(u'='))
        Usage(QStringLiteral("debug %1 needs the %1's name.").arg(kind));
    const bool trigger = kind == QLatin1String("trigger");
    TTriggerOperation operation = TTriggerOperation::Insert;
    qsizetype valuesFrom = first + 1;
    if (trigger) {
        try {
            operation = ParseTriggerOperation(words.value(first + 1));
        } catch (const EInputValueError&) {
            Usage(QStringLiteral("debug trigger %1 needs the operation: insert, update or delete.")
                      .arg(name));
        }
        ++valuesFrom;
    }
    TInputTexts texts;
    for (qsizetype i = valuesFrom; i < words.size(); ++i) {
        const qsizetype equals = words[i].indexOf(u'=');
        if (equals <= 0)
            Usage(QStringLiteral("%1 is not NAME=VALUE.").arg(words[i]));
        texts.emplace_back(words[i].left(equals), words[i].mid(equals + 1));
    }

    FMessages.clear();
    FResults.clear();
    FLast = TLastStatement();
    FFinishReported = false;
    FCanEndTransaction = false;
    FTransactionEnded = false;
    try {
        if (trigger)
            FSession.PrepareTrigger(name, operation);
        else
            FSession.PrepareProcedure(name);
    } catch (const EDebugSessionError& error) {
        const std::vector<TSessionMessage> messages = FSession.ParserMessages();
        FSession.EndDebugging();
        throw ECommandError(ExitCodeOf(error.Failure()), error.Message(), messages);
    }
    for (const TSessionMessage& message : FSession.ParserMessages())
        FSession.OnMessage(message);

    TIBDebugger& debugger = *FSession.Debugger();
    QStringList fromHistory;
    try {
        if (trigger) {
            SetTriggerValues(debugger, operation, texts);
        } else {
            // The inputs left out take the values last used for a
            // procedure with these parameters.
            QStringList names;
            for (const TDebugVariable* variable : InputParameters(debugger))
                names << variable->Name;
            if (const TParamValuesEntry* entry = FHistory.FindLatest(names)) {
                for (const TParamValue& value : TParamValuesCache::ValuesFromEntry(*entry, names)) {
                    const bool given =
                        std::any_of(texts.begin(), texts.end(), [&value](const auto& text) {
                            return VariableNameMatches(value.Name, text.first);
                        });
                    if (given || (!value.IsNull && !value.UseDefault && value.Value.isEmpty()))
                        continue;
                    texts.emplace_back(value.Name, InputTextOf(value));
                    fromHistory << value.Name;
                }
            }
            const std::vector<TParamValue> stored = SetInputTexts(debugger, texts);
            if (!stored.empty())
                FHistory.StoreValues(stored);
        }
    } catch (const EInputValueError& error) {
        FSession.EndDebugging();
        Usage(error.Message());
    }

    HookDebugger();
    debugger.StartExecute();

    TSessionValues inputs;
    for (const auto& variable : debugger.InitialValues()->Variables())
        if (variable->Kind == DebugVariableKind::Input ||
            variable->Kind == DebugVariableKind::InputOutput)
            inputs.push_back(SessionValueOf(*variable, variable->Name));
    if (FJson) {
        QStringList history;
        for (const QString& item : fromHistory)
            history << JsonString(item);
        Json(QStringLiteral("{\"kind\":\"started\",\"routine\":%1,\"trigger\":%2,%3\"inputs\":%4,"
                            "\"fromHistory\":[%5]}")
                 .arg(JsonString(FSession.RoutineName()),
                      trigger ? QStringLiteral("true") : QStringLiteral("false"),
                      trigger ? QStringLiteral("\"operation\":%1,")
                                    .arg(JsonString(TriggerOperationName(operation).toLower()))
                              : QString(),
                      JsonObject(inputs), history.join(u',')));
    } else {
        QString text = QStringLiteral("Debugging %1 %2")
                           .arg(trigger ? QStringLiteral("trigger") : QStringLiteral("procedure"),
                                FSession.RoutineName());
        if (trigger)
            text += QStringLiteral(" for %1").arg(TriggerOperationName(operation).toLower());
        Text(text);
        for (const TSessionValue& value : inputs)
            Text(QStringLiteral("  %1 = %2%3")
                     .arg(value.Name, DisplayText(value),
                          fromHistory.contains(value.Name) ? QStringLiteral("   (last used value)")
                                                           : QString()));
    }
    ShowPosition(QStringLiteral("start"));
}

void TInteractiveSession::HookDebugger()
{
    TIBDebugger& debugger = *FSession.Debugger();
    debugger.OnExecuteDML = [this](TDebugProcedure* routine, TDebugStatement* statement) {
        FLast = TLastStatement();
        FLast.Known = true;
        FLast.Routine = routine ? routine->RoutineName : QString();
        FLast.Line = statement ? statement->Line() : -1;
        if (auto* info = dynamic_cast<IDebugStatementInfo*>(statement)) {
            info->GetStatementSQL(FLast.SQL);
            info->GetStatementPlan(FLast.Plan);
        }
    };
    // Every routine's rows go to its results: those it returns through
    // SUSPEND and its output values when it ends.
    auto suspend = debugger.OnSuspend;
    debugger.OnSuspend = [this, suspend](TDebugProcedure* routine, TDebugProcedure* runtime) {
        if (suspend)
            suspend(routine, runtime);
        AddResultRow(runtime, false);
    };
    auto finished = debugger.OnRoutineFinished;
    debugger.OnRoutineFinished = [this, finished](TDebugProcedure* routine,
                                                  TDebugProcedure* runtime) {
        if (finished)
            finished(routine, runtime);
        AddResultRow(runtime, true);
    };
}

void TInteractiveSession::AddResultRow(TDebugProcedure* runtime, bool final)
{
    if (!runtime)
        return;
    TSessionValues row = OutputValuesOf(*runtime);
    if (row.empty())
        return;
    auto results = std::find_if(FResults.begin(), FResults.end(), [runtime](const TResults& item) {
        return item.Routine == runtime->RoutineName;
    });
    if (results == FResults.end())
        results = FResults.insert(FResults.end(), TResults{runtime->RoutineName, {}, {}, false});
    if (final) {
        results->Final = std::move(row);
        results->HasFinal = true;
    } else {
        results->Rows.push_back(std::move(row));
    }
}

void TInteractiveSession::Stop()
{
    RequireDebugging();
    Finish();
}

void TInteractiveSession::Finish()
{
    if (!FSession.IsDebugging())
        return;
    const QString routine = FSession.RoutineName();
    FSession.EndDebugging();
    FMessages.clear();
    FResults.clear();
    FWatches.clear();
    FLast = TLastStatement();
    FFinishReported = false;
    FCanEndTransaction = false;
    const bool rolledBack = !FTransactionEnded;
    FTransactionEnded = false;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"closed\",\"routine\":%1,\"rolledBack\":%2}")
                 .arg(JsonString(routine),
                      rolledBack ? QStringLiteral("true") : QStringLiteral("false")));
    else
        Text(rolledBack ? QStringLiteral("Stopped debugging %1; the debug transaction was "
                                         "rolled back.")
                              .arg(routine)
                        : QStringLiteral("Stopped debugging %1.").arg(routine));
}

void TInteractiveSession::EndTransaction(bool commit)
{
    RequireDebugging();
    if (!FCanEndTransaction)
        Usage(QStringLiteral("Commit and rollback are possible once the routine has finished "
                             "without an exception (and only once)."));
    const bool committed = FSession.EndTransaction(commit);
    FCanEndTransaction = false;
    FTransactionEnded = true;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"transaction\",\"action\":%1}")
                 .arg(JsonString(committed ? QStringLiteral("commit")
                                           : QStringLiteral("rollback"))));
    else
        Text(committed ? QStringLiteral("The debug transaction was committed.")
                       : QStringLiteral("The debug transaction was rolled back."));
}

// --- moving ---------------------------------------------------------------------------

bool TInteractiveSession::EnsureExecuting()
{
    TIBDebugger& debugger = Debugger();
    if (debugger.Running)
        return false;
    debugger.StartExecute();
    ShowPosition(QStringLiteral("start"));
    return true;
}

void TInteractiveSession::Step(const QString& command, const QStringList& words)
{
    TIBDebugger& debugger = Debugger();
    const bool until = command == QLatin1String("until") ||
                       (command == QLatin1String("run") && words.value(1).toLower() == "to");
    int line = -1;
    if (until) {
        line = PositiveNumber(words.value(command == QLatin1String("until") ? 1 : 2));
        if (line < 0)
            Usage(QStringLiteral("until needs a line number (1 or more)."));
    } else if (words.size() > 1) {
        Usage(QStringLiteral("%1 takes no arguments.").arg(command));
    }
    if (debugger.Running && debugger.IsFinished())
        Usage(QStringLiteral("%1 has finished; reset to debug it again, or stop.")
                  .arg(FSession.RoutineName()));
    FTransactionEnded = false;
    if (EnsureExecuting())
        return;

    QString reason;
    {
        // Ctrl+C pauses the run at the next statement.
        TPauseOnInterrupt pause(debugger);
        if (QStringList{"step", "next", "n", "over"}.contains(command)) {
            debugger.StepOver();
            reason = QStringLiteral("step");
        } else if (QStringList{"into", "s", "trace"}.contains(command)) {
            debugger.TraceInto();
            reason = QStringLiteral("step");
        } else if (command == QLatin1String("out") || command == QLatin1String("finish")) {
            debugger.StepOut();
            reason = QStringLiteral("step out");
        } else if (until) {
            debugger.Run(line - 1);
            reason = QStringLiteral("line");
        } else {
            debugger.Run(RunTarget::Run);
            reason = QStringLiteral("run");
        }
    }
    int breakpointNumber = 0;
    if (debugger.IsFinished()) {
        reason = QStringLiteral("end");
    } else if (debugger.PauseRequested()) {
        reason = QStringLiteral("pause");
    } else if (reason != QLatin1String("step") && debugger.CurrentStatement) {
        // Stopped at a breakpoint of the line it is on.
        const QString routine = debugger.GetCurrentRoutine()->RoutineName;
        const std::vector<TBreakPointInfo*>& all = debugger.GetAllBreakpoints();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!all[i]->Disabled && all[i]->Line == debugger.CurrentStatement->Line() &&
                RoutineOf(all[i]) == routine) {
                reason = QStringLiteral("breakpoint");
                breakpointNumber = static_cast<int>(i) + 1;
            }
    }
    ShowPosition(reason, breakpointNumber);
    CheckRoutineFinished();
}

void TInteractiveSession::Pause()
{
    // Runs end before the next command is read; a run in progress is paused
    // with Ctrl+C.
    Usage(QStringLiteral("Nothing runs now; Ctrl+C pauses a run while it goes."));
}

void TInteractiveSession::Reset()
{
    TIBDebugger& debugger = Debugger();
    debugger.ResetExecute();
    FTransactionEnded = true;
    FMessages.clear();
    FLast = TLastStatement();
    FFinishReported = false;
    FCanEndTransaction = false;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"reset\",\"routine\":%1}")
                 .arg(JsonString(FSession.RoutineName())));
    else
        Text(QStringLiteral("Reset: what %1 did is rolled back; the next step or run starts it "
                            "again.")
                 .arg(FSession.RoutineName()));
}

void TInteractiveSession::CheckRoutineFinished()
{
    TIBDebugger& debugger = Debugger();
    if (!debugger.IsFinished() || FFinishReported)
        return;
    FFinishReported = true;
    if (debugger.EndedWithException()) {
        // What the routine did before the exception is undone, as the
        // server undoes it.
        try {
            FSession.EndTransaction(false);
        } catch (const EDebugSessionError&) {
            // The connection is gone; the server has dropped the transaction.
        }
        FTransactionEnded = true;
        const TExceptionInfo info = debugger.GetExceptionInfo();
        if (FJson) {
            Json(QStringLiteral("{\"kind\":\"end\",\"routine\":%1,\"exception\":{\"name\":%2,"
                                "\"sqlcode\":%3,\"gdscode\":%4,\"message\":%5},\"outputs\":%6}")
                     .arg(JsonString(FSession.RoutineName()), JsonNullable(info.ExceptionName),
                          JsonCode(info.SQLCODE), JsonCode(info.GDSCODE), JsonString(info.Message),
                          JsonObject(FSession.Outputs())));
        } else {
            Text(QStringLiteral("Procedure was aborted because of an exception, changes have been "
                                "rolled back.\n\nException message:\n") +
                 info.Message);
        }
        return;
    }
    FCanEndTransaction = true;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"end\",\"routine\":%1,\"exception\":null,\"outputs\":%2,"
                            "\"new\":%3,\"old\":%4}")
                 .arg(JsonString(FSession.RoutineName()), JsonObject(FSession.Outputs()),
                      JsonObject(FSession.ContextValues(TTriggerContext::New)),
                      JsonObject(FSession.ContextValues(TTriggerContext::Old))));
    else
        Text(QStringLiteral("Procedure Finished\n(commit or rollback ends the debug transaction)"));
}

// --- showing where it is --------------------------------------------------------------------

void TInteractiveSession::ShowPosition(const QString& reason, int breakpoint)
{
    TIBDebugger& debugger = Debugger();
    TDebugProcedure* routine = debugger.GetCurrentRoutine();
    TInterpretedDebugStatement* statement = debugger.CurrentStatement;
    if (!debugger.Running) {
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,"
                                "\"line\":null,\"running\":false}")
                     .arg(JsonString(reason), JsonString(FSession.RoutineName())));
        else
            Text(QStringLiteral("%1 is not running; the next step or run starts it.")
                     .arg(FSession.RoutineName()));
        return;
    }
    const QString routineName = routine ? routine->RoutineName : FSession.RoutineName();
    if (!statement) {
        const bool inCallee = routine && routine != debugger.OutermostRuntime;
        if (FJson)
            Json(
                QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,"
                               "\"line\":null,\"atEnd\":true,\"finished\":%3}")
                    .arg(JsonString(reason), JsonString(routineName),
                         debugger.IsFinished() ? QStringLiteral("true") : QStringLiteral("false")));
        else
            Text(inCallee ? QStringLiteral("-- %1 has run to its end; the next step returns to "
                                           "its caller.")
                                .arg(routineName)
                          : QStringLiteral("-- %1 has run to its end.").arg(routineName));
        EvaluateWatches();
        return;
    }
    const QStringList lines = routine->GetDebugSource().split(u'\n');
    const int current = statement->Line();
    const int from = std::max(0, current - ContextLines);
    const int to = std::min<int>(static_cast<int>(lines.size()) - 1, current + ContextLines);
    if (FJson) {
        QStringList source;
        for (int line = from; line <= to; ++line)
            source << QStringLiteral("{\"line\":%1,\"text\":%2}")
                          .arg(line + 1)
                          .arg(JsonString(lines[line]));
        Json(QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,\"line\":%3,"
                            "\"breakpoint\":%4,\"depth\":%5,\"source\":[%6]}")
                 .arg(JsonString(reason), JsonString(routineName))
                 .arg(current + 1)
                 .arg(breakpoint > 0 ? QString::number(breakpoint) : QStringLiteral("null"))
                 .arg(debugger.CallStack().Count())
                 .arg(source.join(u',')));
    } else {
        QString heading = QStringLiteral("-- %1, line %2").arg(routineName).arg(current + 1);
        if (breakpoint > 0)
            heading += QStringLiteral(" (breakpoint %1)").arg(breakpoint);
        else if (reason == QLatin1String("pause"))
            heading += QStringLiteral(" (paused)");
        QString text = heading + u'\n';
        for (int line = from; line <= to; ++line) {
            const bool hasBreakpoint = routine->FindBreakpoint(line) != nullptr;
            text += QStringLiteral("%1%2 %3  %4\n")
                        .arg(line == current ? QChar(u'>') : QChar(u' '))
                        .arg(hasBreakpoint ? QChar(u'*') : QChar(u' '))
                        .arg(line + 1, 4)
                        .arg(QString(lines[line]).replace(u'\t', QStringLiteral("    ")));
        }
        Text(text);
    }
    EvaluateWatches();
}

void TInteractiveSession::Source(const QStringList& words)
{
    TIBDebugger& debugger = Debugger();
    TDebugProcedure* routine = RoutineNamed(words.value(1), true);
    const QStringList lines = routine->GetDebugSource().split(u'\n');
    TDebugProcedure* current = debugger.GetCurrentRoutine();
    const int currentLine =
        current && debugger.CurrentStatement && current->RoutineName == routine->RoutineName
            ? debugger.CurrentStatement->Line()
            : -1;
    if (FJson) {
        QStringList items;
        for (int line = 0; line < lines.size(); ++line)
            items << QStringLiteral("{\"line\":%1,\"text\":%2,\"statement\":%3,\"breakpoint\":%4}")
                         .arg(line + 1)
                         .arg(JsonString(lines[line]),
                              routine->FindStatementAtLine(line) ? QStringLiteral("true")
                                                                 : QStringLiteral("false"),
                              routine->FindBreakpoint(line) ? QStringLiteral("true")
                                                            : QStringLiteral("false"));
        Json(QStringLiteral("{\"kind\":\"source\",\"routine\":%1,\"current\":%2,\"lines\":[%3]}")
                 .arg(JsonString(routine->RoutineName),
                      currentLine < 0 ? QStringLiteral("null") : QString::number(currentLine + 1),
                      items.join(u',')));
        return;
    }
    // '>' the current line, '*' a breakpoint, '.' a line where a statement
    // begins (a breakpoint can go there).
    QString text = QStringLiteral("-- %1\n").arg(routine->RoutineName);
    for (int line = 0; line < lines.size(); ++line)
        text += QStringLiteral("%1%2 %3  %4\n")
                    .arg(line == currentLine ? QChar(u'>') : QChar(u' '))
                    .arg(routine->FindBreakpoint(line)        ? QChar(u'*')
                         : routine->FindStatementAtLine(line) ? QChar(u'.')
                                                              : u' ')
                    .arg(line + 1, 4)
                    .arg(QString(lines[line]).replace(u'\t', QStringLiteral("    ")));
    Text(text);
}

TDebugProcedure* TInteractiveSession::RoutineNamed(const QString& name, bool open)
{
    TIBDebugger& debugger = Debugger();
    if (name.isEmpty()) {
        // The design routine of the current call, or the debugged one.
        if (debugger.Running && debugger.CurrentProcedure)
            return debugger.CurrentProcedure;
        return debugger.OuterProcedure;
    }
    if (VariableNameMatches(debugger.OuterProcedure->RoutineName, name))
        return debugger.OuterProcedure;
    if (TDebugProcedure* found = debugger.FindOpenRoutine(name, QString(), QString()))
        return found;
    if (!open)
        Usage(QStringLiteral("%1 is not open; open it first.").arg(name));
    TDebugProcedure* routine = debugger.FindOrOpenRoutine(name, QString(), 0);
    if (!routine)
        throw ECommandError(ExitUnknownRoutine,
                            QStringLiteral("The database has no procedure %1.").arg(name));
    return routine;
}

void TInteractiveSession::Open(const QStringList& words)
{
    TIBDebugger& debugger = Debugger();
    const QString name = words.value(1);
    if (name.isEmpty() || words.size() > 2)
        Usage(QStringLiteral("open takes the name of one procedure."));
    const bool wasOpen = VariableNameMatches(debugger.OuterProcedure->RoutineName, name) ||
                         debugger.FindOpenRoutine(name, QString(), QString()) != nullptr;
    TDebugProcedure* routine = RoutineNamed(name, true);
    // A routine the parser could not read opens, but cannot be debugged.
    std::vector<TSessionMessage> messages;
    bool errors = false;
    if (auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine)) {
        messages = ParserMessagesOf(*interpreted);
        errors = interpreted->HasMessages({2});
    }
    if (FJson) {
        Json(QStringLiteral("{\"kind\":\"opened\",\"routine\":%1,\"alreadyOpen\":%2,"
                            "\"parserErrors\":%3,\"messages\":%4}")
                 .arg(JsonString(routine->RoutineName),
                      wasOpen ? QStringLiteral("true") : QStringLiteral("false"),
                      errors ? QStringLiteral("true") : QStringLiteral("false"),
                      JsonMessages(messages)));
    } else {
        Text(wasOpen ? QStringLiteral("%1 is open already.").arg(routine->RoutineName)
                     : QStringLiteral("Opened %1.").arg(routine->RoutineName));
        for (const TSessionMessage& message : messages)
            PrintMessage(FOut, message);
        if (errors)
            Text(QStringLiteral("Parser found errors, this routine cannot be debugged."));
    }
}

// --- breakpoints ------------------------------------------------------------------

void TInteractiveSession::Break(const QStringList& words, const QString& rest)
{
    TIBDebugger& debugger = Debugger();
    const QString where = words.value(1);
    QString routineName;
    QString lineText = where;
    const qsizetype colon = where.lastIndexOf(u':');
    if (colon >= 0) {
        routineName = where.left(colon);
        lineText = where.mid(colon + 1);
    }
    const int line = PositiveNumber(lineText);
    if (line < 0)
        Usage(QStringLiteral("break needs [ROUTINE:]LINE with a line number of 1 or more."));
    int passCount = 0;
    QString condition;
    qsizetype next = 2;
    if (words.value(next).toLower() == QLatin1String("pass")) {
        bool ok = false;
        passCount = words.value(next + 1).toInt(&ok);
        if (!ok || passCount < 0)
            Usage(QStringLiteral("pass needs a count of 0 or more."));
        next += 2;
    }
    if (words.value(next).toLower() == QLatin1String("if")) {
        // The condition is the rest of the line as typed.
        static const QRegularExpression ifWord(QStringLiteral("(^|\\s)if\\s"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = ifWord.match(rest);
        condition = rest.mid(match.capturedEnd()).trimmed();
        if (condition.isEmpty())
            Usage(QStringLiteral("if needs a condition."));
    } else if (next < words.size()) {
        Usage(QStringLiteral("break [ROUTINE:]LINE [pass N] [if CONDITION], not %1.")
                  .arg(words[next]));
    }

    TDebugProcedure* routine = RoutineNamed(routineName, true);
    TBreakPointInfo* breakpoint = routine->FindBreakpoint(line - 1);
    const bool existed = breakpoint != nullptr;
    if (!breakpoint)
        breakpoint = debugger.ToggleBreakpoint(routine, line - 1);
    if (!breakpoint)
        Usage(QStringLiteral("No statement begins on line %1 of %2; source %2 marks those lines "
                             "with a dot.")
                  .arg(line)
                  .arg(routine->RoutineName));
    breakpoint->PassCount = passCount;
    breakpoint->Condition = condition;
    if (breakpoint->Disabled)
        debugger.SetBreakpointEnabled(breakpoint, true);
    const std::vector<TBreakPointInfo*>& all = debugger.GetAllBreakpoints();
    const int number =
        static_cast<int>(std::find(all.begin(), all.end(), breakpoint) - all.begin()) + 1;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"breakpoint\",\"number\":%1,\"routine\":%2,\"line\":%3,"
                            "\"passCount\":%4,\"condition\":%5,\"changed\":%6}")
                 .arg(number)
                 .arg(JsonString(routine->RoutineName))
                 .arg(line)
                 .arg(passCount)
                 .arg(JsonNullable(condition),
                      existed ? QStringLiteral("true") : QStringLiteral("false")));
    else
        Text(QStringLiteral("Breakpoint %1 %2 on line %3 of %4")
                 .arg(number)
                 .arg(existed ? QStringLiteral("changed") : QStringLiteral("set"))
                 .arg(line)
                 .arg(routine->RoutineName));
}

void TInteractiveSession::ListBreakpoints()
{
    TIBDebugger& debugger = Debugger();
    const std::vector<TBreakPointInfo*> all = debugger.GetAllBreakpoints();
    if (FJson) {
        QStringList items;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TBreakPointInfo& b = *all[i];
            items << QStringLiteral("{\"number\":%1,\"routine\":%2,\"line\":%3,\"enabled\":%4,"
                                    "\"condition\":%5,\"passCount\":%6,\"hits\":%7,"
                                    "\"statement\":%8}")
                         .arg(i + 1)
                         .arg(JsonString(RoutineOf(&b)))
                         .arg(b.Line + 1)
                         .arg(b.Disabled ? QStringLiteral("false") : QStringLiteral("true"),
                              JsonNullable(b.Condition.trimmed()))
                         .arg(b.PassCount)
                         .arg(b.Hits)
                         .arg(JsonString(b.Statement ? OneLine(b.Statement->Text()) : QString()));
        }
        Json(QStringLiteral("{\"kind\":\"breakpoints\",\"breakpoints\":[%1]}")
                 .arg(items.join(u',')));
        return;
    }
    if (all.empty()) {
        Text(QStringLiteral("No breakpoints."));
        return;
    }
    QString text = QStringLiteral("  #  Line  Routine  Passes  Condition  Statement\n");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const TBreakPointInfo& b = *all[i];
        text +=
            QStringLiteral("%1 %2  %3  %4  %5  %6  %7\n")
                .arg(b.Disabled ? QChar(u'-') : QChar(u' '))
                .arg(i + 1, 2)
                .arg(b.Line + 1, 4)
                .arg(RoutineOf(&b), PassesText(b),
                     b.Condition.trimmed().isEmpty() ? QStringLiteral("-") : b.Condition.trimmed(),
                     b.Statement ? OneLine(b.Statement->Text()).left(60) : QString());
    }
    text += QStringLiteral("('-' before a number: disabled)");
    Text(text);
}

int TInteractiveSession::BreakpointNumber(const QString& word)
{
    const int number = PositiveNumber(word);
    const int count = static_cast<int>(Debugger().GetAllBreakpoints().size());
    if (number < 1 || number > count)
        Usage(count == 0 ? QStringLiteral("There are no breakpoints.")
                         : QStringLiteral("Give a breakpoint number from 1 to %1 (breakpoints "
                                          "lists them).")
                               .arg(count));
    return number;
}

void TInteractiveSession::ChangeBreakpoint(const QString& command, const QStringList& words)
{
    TIBDebugger& debugger = Debugger();
    if (words.size() != 2)
        Usage(QStringLiteral("%1 takes one breakpoint number%2.")
                  .arg(command,
                       command == QLatin1String("delete") ? QStringLiteral(" or all") : QString()));
    if (command == QLatin1String("delete") && words[1].toLower() == QLatin1String("all")) {
        debugger.RemoveAllBreakpoints();
    } else {
        const int number = BreakpointNumber(words[1]);
        TBreakPointInfo* breakpoint = debugger.GetAllBreakpoints()[number - 1];
        if (command == QLatin1String("delete"))
            debugger.RemoveBreakpoint(breakpoint);
        else
            debugger.SetBreakpointEnabled(breakpoint, command == QLatin1String("enable"));
    }
    ListBreakpoints();
}

// --- variables, evaluation, watches --------------------------------------------------

TDebugVariableList* TInteractiveSession::CurrentVariables() const
{
    TIBDebugger& debugger = Debugger();
    TCallStackItem* item = debugger.GetCurrentCallStackItem();
    if (!item)
        return nullptr;
    return item->RuntimeRoutine ? &item->RuntimeRoutine->Variables() : &item->Variables();
}

TDebugProcedure* TInteractiveSession::EvaluationRoutine() const
{
    TIBDebugger& debugger = Debugger();
    if (debugger.CallStack().Count() > 0 && debugger.CallStack().CurrentStackItem()->RuntimeRoutine)
        return debugger.CallStack().CurrentStackItem()->RuntimeRoutine;
    return debugger.GetCurrentRoutine() ? debugger.GetCurrentRoutine() : debugger.OuterProcedure;
}

void TInteractiveSession::Variables()
{
    TDebugVariableList* variables = CurrentVariables();
    TIBDebugger& debugger = Debugger();
    const QString routine = debugger.GetCurrentRoutine() ? debugger.GetCurrentRoutine()->RoutineName
                                                         : FSession.RoutineName();
    if (FJson) {
        QStringList items;
        if (variables)
            for (const auto& variable : *variables)
                items << QStringLiteral("{\"name\":%1,\"kind\":%2,\"type\":%3,\"value\":%4}")
                             .arg(JsonString(variable->Name),
                                  JsonString(KindName(variable->Kind, variable->IsContextField)),
                                  JsonString(variable->TypeText),
                                  JsonValueText(SessionValueOf(*variable, variable->Name)));
        Json(QStringLiteral("{\"kind\":\"variables\",\"routine\":%1,\"variables\":[%2]}")
                 .arg(JsonString(routine), items.join(u',')));
        return;
    }
    QString text = QStringLiteral("-- variables of %1\n").arg(routine);
    if (variables) {
        qsizetype width = 0;
        for (const auto& variable : *variables)
            width = std::max(width, variable->Name.size());
        for (const auto& variable : *variables)
            text += QStringLiteral("  %1  %2 = %3   (%4)\n")
                        .arg(KindName(variable->Kind, variable->IsContextField), -12)
                        .arg(variable->Name, -int(width))
                        .arg(DisplayText(SessionValueOf(*variable, variable->Name)),
                             variable->TypeText);
    }
    Text(text);
}

void TInteractiveSession::Evaluate(const QString& expression)
{
    if (expression.isEmpty())
        Usage(QStringLiteral("eval needs an expression."));
    TDebugVariableList* variables = CurrentVariables();
    // A variable of the current call shows its own value.
    if (TDebugVariable* variable = variables ? FindVariableIn(*variables, expression) : nullptr) {
        const TSessionValue value = SessionValueOf(*variable, variable->Name);
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"value\",\"expression\":%1,\"value\":%2,\"text\":%3,"
                                "\"variable\":true}")
                     .arg(JsonString(expression), JsonValueText(value),
                          JsonString(ValueToDisplayText(variable->Value))));
        else
            Text(QStringLiteral("%1 = %2").arg(expression, DisplayText(value)));
        return;
    }
    Variant value;
    int status = 0;
    try {
        EvaluationRoutine()->EvaluateExpression(expression, value, 0, status);
    } catch (const EDebuggerConnectionLost&) {
        throw;
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Invalid Expression: %1").arg(expression);
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"value\",\"expression\":%1,\"error\":%2,\"reason\":%3}")
                     .arg(JsonString(expression), JsonString(text),
                          JsonString(ErrorMessageText(error))));
        else
            Text(text + QStringLiteral("\n  ") + ErrorMessageText(error));
        return;
    }
    QString text = ValueToDisplayText(value);
    if (const QString* string = value.IfString())
        if (*string == QLatin1String("NULL") || *string == QLatin1String("<null>"))
            text = *string;
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"value\",\"expression\":%1,\"value\":%2,\"text\":%3,"
                            "\"variable\":false}")
                 .arg(JsonString(expression), JsonValueText(ExpressionValue(value)),
                      JsonString(text)));
    else
        Text(QStringLiteral("%1 = %2").arg(expression, text));
}

void TInteractiveSession::Modify(const QString& rest)
{
    RequireDebugging();
    const qsizetype equals = rest.indexOf(u'=');
    const QString name = equals > 0 ? rest.left(equals).trimmed() : QString();
    QString newValue = equals > 0 ? rest.mid(equals + 1).trimmed() : QString();
    if (name.isEmpty() || newValue.isEmpty())
        Usage(QStringLiteral("set needs NAME = VALUE."));
    TDebugVariableList* variables = CurrentVariables();
    TDebugVariable* variable = variables ? FindVariableIn(*variables, name) : nullptr;
    if (!variable)
        Usage(QStringLiteral("Undeclared identifier: %1").arg(name));
    // A date or time typed as such is a string literal for the server.
    if (IsDateTimeText(newValue) && !newValue.startsWith(u'\''))
        newValue = u'\'' + QString(newValue).replace(u'\'', QStringLiteral("''")) + u'\'';
    const QString invalid = QStringLiteral("Invalid Expression: %1").arg(newValue);
    try {
        Variant value;
        int status = 0;
        EvaluationRoutine()->EvaluateExpression(newValue, value, variable->DataType, status);
        if (status >= 1)
            Usage(invalid);
        // Before the start this is the value the routine starts with; either
        // way it is converted to the variable's type as an assignment is.
        AssignVariable(EvaluationRoutine(), variable->Name, value, variable, true);
    } catch (const ECommandError&) {
        throw;
    } catch (const EDebuggerConnectionLost&) {
        throw;
    } catch (const std::exception& error) {
        throw ECommandError(ExitUsage, invalid + QStringLiteral(": ") + ErrorMessageText(error));
    }
    const TSessionValue stored = SessionValueOf(*variable, variable->Name);
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"modified\",\"name\":%1,\"value\":%2}")
                 .arg(JsonString(variable->Name), JsonValueText(stored)));
    else
        Text(QStringLiteral("%1 = %2").arg(variable->Name, DisplayText(stored)));
}

void TInteractiveSession::EvaluateWatches()
{
    if (FWatches.empty() || !FSession.IsDebugging())
        return;
    TDebugProcedure* routine = EvaluationRoutine();
    for (TDebugWatch& watch : FWatches) {
        if (!watch.Enabled || watch.Expression.trimmed().isEmpty())
            continue;
        try {
            Variant value;
            int status = 0;
            routine->EvaluateExpression(watch.Expression.trimmed(), value, 0, status);
            if (status > 0)
                continue;
            watch.Value = value.IsEmpty() ? QStringLiteral("<null>") : value.AsString();
        } catch (const EDebuggerConnectionLost&) {
            throw;
        } catch (const std::exception&) {
            watch.Value = QStringLiteral("Invalid Expression: %1").arg(watch.Expression);
        }
    }
    ListWatches();
}

void TInteractiveSession::Watch(const QStringList& words, const QString& rest)
{
    RequireDebugging();
    const QString sub = words.value(1).toLower();
    if ((sub == QLatin1String("enable") || sub == QLatin1String("disable")) && words.size() == 3) {
        const int number = PositiveNumber(words[2]);
        if (number < 1 || number > static_cast<int>(FWatches.size()))
            Usage(QStringLiteral("There is no watch %1.").arg(words[2]));
        FWatches[std::size_t(number - 1)].Enabled = sub == QLatin1String("enable");
        EvaluateWatches();
        if (sub == QLatin1String("disable"))
            ListWatches();
        return;
    }
    if (rest.isEmpty())
        Usage(QStringLiteral("watch needs an expression."));
    TDebugWatch watch;
    watch.Expression = rest;
    FWatches.push_back(watch);
    EvaluateWatches();
}

void TInteractiveSession::ListWatches()
{
    if (FJson) {
        QStringList items;
        for (std::size_t i = 0; i < FWatches.size(); ++i)
            items << QStringLiteral("{\"number\":%1,\"expression\":%2,\"enabled\":%3,\"value\":%4}")
                         .arg(i + 1)
                         .arg(JsonString(FWatches[i].Expression),
                              FWatches[i].Enabled ? QStringLiteral("true")
                                                  : QStringLiteral("false"),
                              JsonString(FWatches[i].Value));
        Json(QStringLiteral("{\"kind\":\"watches\",\"watches\":[%1]}").arg(items.join(u',')));
        return;
    }
    if (FWatches.empty()) {
        Text(QStringLiteral("No watches."));
        return;
    }
    QString text;
    for (std::size_t i = 0; i < FWatches.size(); ++i)
        text += QStringLiteral("  watch %1: %2: %3\n")
                    .arg(i + 1)
                    .arg(FWatches[i].Expression,
                         FWatches[i].Enabled ? FWatches[i].Value : QStringLiteral("<disabled>"));
    Text(text);
}

void TInteractiveSession::Unwatch(const QStringList& words)
{
    RequireDebugging();
    const int number = PositiveNumber(words.value(1));
    if (words.size() != 2 || number < 1 || number > static_cast<int>(FWatches.size()))
        Usage(QStringLiteral("unwatch takes a watch number (watches lists them)."));
    FWatches.erase(FWatches.begin() + (number - 1));
    ListWatches();
}

// --- stack, messages, last statement, results --------------------------------------------

void TInteractiveSession::Stack()
{
    TIBDebugger& debugger = Debugger();
    TCallStack& stack = debugger.CallStack();
    QStringList items;
    QString text;
    for (int i = 0; i < stack.Count(); ++i) {
        TCallStackItem* item = stack.Items(i);
        int line = item->PausedLine >= 0 ? item->PausedLine : item->CallLine;
        if (i == 0)
            line = debugger.CurrentStatement ? debugger.CurrentStatement->Line() : -1;
        const QString lineJson = line < 0 ? QStringLiteral("null") : QString::number(line + 1);
        items << QStringLiteral("{\"routine\":%1,\"caption\":%2,\"line\":%3}")
                     .arg(JsonString(item->GetDisplayName()), JsonString(item->GetCaption()),
                          lineJson);
        text += QStringLiteral("  #%1 %2%3\n")
                    .arg(i)
                    .arg(item->GetCaption(),
                         line < 0 ? QString() : QStringLiteral(", line %1").arg(line + 1));
    }
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"stack\",\"frames\":[%1]}").arg(items.join(u',')));
    else
        Text(text.isEmpty() ? QStringLiteral("The call stack is empty (not running).") : text);
}

void TInteractiveSession::Messages()
{
    RequireDebugging();
    if (FJson) {
        Json(
            QStringLiteral("{\"kind\":\"messages\",\"messages\":%1}").arg(JsonMessages(FMessages)));
        return;
    }
    if (FMessages.empty()) {
        Text(QStringLiteral("No messages."));
        return;
    }
    for (const TSessionMessage& message : FMessages)
        PrintMessage(FOut, message);
    FOut.flush();
}

void TInteractiveSession::LastStatement()
{
    RequireDebugging();
    if (FJson) {
        if (!FLast.Known)
            Json(QStringLiteral("{\"kind\":\"lastStatement\",\"routine\":null,\"line\":null,"
                                "\"sql\":null,\"plan\":null}"));
        else
            Json(QStringLiteral("{\"kind\":\"lastStatement\",\"routine\":%1,\"line\":%2,"
                                "\"sql\":%3,\"plan\":%4}")
                     .arg(JsonString(FLast.Routine),
                          FLast.Line < 0 ? QStringLiteral("null") : QString::number(FLast.Line + 1),
                          JsonString(FLast.SQL), JsonNullable(FLast.Plan)));
        return;
    }
    if (!FLast.Known) {
        Text(QStringLiteral("No statement has been sent to the server yet."));
        return;
    }
    QString text = QStringLiteral("Statement:\n----------\n") + FLast.SQL + QStringLiteral("\n");
    if (!FLast.Plan.isEmpty())
        text += QStringLiteral("\nStatement Plan:\n---------------\n") + FLast.Plan;
    Text(text);
}

void TInteractiveSession::Results(const QStringList& words)
{
    RequireDebugging();
    const QString only = words.value(1);
    QStringList items;
    QString text;
    for (const TResults& results : FResults) {
        if (!only.isEmpty() && !VariableNameMatches(results.Routine, only))
            continue;
        QStringList rows;
        for (const TSessionValues& row : results.Rows)
            rows << JsonObject(row);
        items << QStringLiteral("{\"routine\":%1,\"rows\":[%2],\"final\":%3}")
                     .arg(JsonString(results.Routine), rows.join(u','),
                          results.HasFinal ? JsonObject(results.Final) : QStringLiteral("null"));
        if (!FJson) {
            FOut << "-- " << results.Routine << ": " << results.Rows.size()
                 << (results.Rows.size() == 1 ? " row" : " rows") << " returned\n";
            PrintTable(FOut, results.Rows);
            if (results.HasFinal)
                PrintValues(FOut, QStringLiteral("   output values at its end:"), results.Final);
        }
    }
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"results\",\"results\":[%1]}").arg(items.join(u',')));
    else if (items.isEmpty())
        Text(QStringLiteral("<no results to display>"));
    FOut.flush();
}

// --- value history -----------------------------------------------------------------

void TInteractiveSession::Values(const QStringList& words)
{
    const QString sub = words.value(1).toLower();
    if (sub.isEmpty() || sub == QLatin1String("list")) {
        QStringList items;
        QString text;
        for (int i = 0; i < FHistory.Count(); ++i) {
            const TParamValuesEntry* entry = FHistory.Entry(i);
            QStringList members;
            QStringList pairs;
            for (const auto& [name, value] : entry->Lines()) {
                members << JsonString(name) + u':' + JsonString(value);
                pairs << name + u'=' + value;
            }
            items << u'{' + members.join(u',') + u'}';
            text += QStringLiteral("  %1: %2\n").arg(i + 1).arg(pairs.join(QStringLiteral(", ")));
        }
        if (FJson)
            Json(QStringLiteral("{\"kind\":\"values\",\"entries\":[%1]}").arg(items.join(u',')));
        else
            Text(text.isEmpty() ? QStringLiteral("The value history is empty.") : text);
        return;
    }
    if ((sub != QLatin1String("save") && sub != QLatin1String("load")) || words.size() != 3)
        Usage(QStringLiteral("values, values save FILE or values load FILE."));
    QString fileName = words[2];
    if (fileName.size() >= 2 && (fileName.startsWith(u'\'') || fileName.startsWith(u'"')) &&
        fileName.endsWith(fileName[0]))
        fileName = fileName.mid(1, fileName.size() - 2);
    fileName = QFileInfo(fileName).absoluteFilePath();
    try {
        if (sub == QLatin1String("save"))
            FHistory.SaveToFile(fileName);
        else
            FHistory.LoadFromFile(fileName);
    } catch (const Exception& error) {
        // A damaged history file, or one that cannot be written.
        throw ECommandError(ExitFileError, error.Message());
    }
    SetLastUsedFolder(fileName);
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"values\",\"action\":%1,\"file\":%2,\"entries\":%3}")
                 .arg(JsonString(sub), JsonString(QDir::toNativeSeparators(fileName)))
                 .arg(FHistory.Count()));
    else
        Text(QStringLiteral("%1 %2 value sets %3 %4")
                 .arg(sub == QLatin1String("save") ? QStringLiteral("Saved")
                                                   : QStringLiteral("Loaded"))
                 .arg(FHistory.Count())
                 .arg(sub == QLatin1String("save") ? QStringLiteral("to") : QStringLiteral("from"),
                      QDir::toNativeSeparators(fileName)));
}

void TInteractiveSession::History()
{
    QStringList items;
    QString text;
    for (qsizetype i = 0; i < FCommandHistory.size(); ++i) {
        items << JsonString(FCommandHistory[i]);
        text += QStringLiteral("%1  %2\n").arg(i + 1, 4).arg(FCommandHistory[i]);
    }
    if (FJson)
        Json(QStringLiteral("{\"kind\":\"history\",\"commands\":[%1]}").arg(items.join(u',')));
    else
        Text(text);
}
