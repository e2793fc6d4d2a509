/*
 * Runs the commands typed at the debugger prompt against a TDebugSession and sends every answer to
 * a renderer that writes either text or JSON. Execute trims a line and splits it into words with
 * SplitCommandWords. It looks the first word up in the command table, and Dispatch passes it to a
 * handler that checks the arguments before calling the session. Argument mistakes are raised
 * through Usage as ECommandError, and the session's own refusals come as ESessionError. Execute
 * turns both, and any other std::exception, into an exit code written to the error stream and to
 * the renderer. Signals from the session are forwarded to the renderer while a command runs, and a
 * lost connection ends the prompt for all later lines.
 */
#include "cli/InteractiveSession.h"

#include "app/DataFolder.h"
#include "cli/CliFormat.h"
#include "cli/CommandTable.h"
#include "cli/ExitCodes.h"
#include "cli/LineReader.h"
#include "engine/DebugRoutines.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// A command that cannot be done as written; code is the exit code it
// stands for.
class ECommandError : public Exception
{
public:
    // Code is one of the ExitCodes values: Usage gives ExitUsage and a history-file failure gives
    // ExitFileError.
    ECommandError(int code, QString message) : Exception(std::move(message)), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// The session's refusals name no command of ours; the hint tells the user
// which command helps.
template <typename Call> void WithCommandHint(const QString& hint, Call&& call)
{
    // Only ESessionError is rewrapped, keeping its failure kind and messages with the hint after a
    // space; other exceptions pass through unchanged.
    try {
        call();
    } catch (const ESessionError& error) {
        throw ESessionError(error.Failure(), error.Message() + u' ' + hint, error.Messages());
    }
}

// Never returns, so handlers call it as a guard and go on as if the argument were valid.
[[noreturn]] void Usage(const QString& message)
{
    throw ECommandError(ExitUsage, message);
}

// A positive whole number, or -1.
int PositiveNumber(const QString& text)
{
    // Empty text (what words.value gives past the end), "0", "-3" and "abc" all give -1, so
    // callers test for less than 1.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && number > 0 ? number : -1;
}

// [ROUTINE:]LINE: the routine (empty for the current one) and the 1-based
// line, -1 when it is none.
std::pair<QString, int> RoutineLine(const QString& where)
{
    // The last colon splits the text: "ORDER_LINES:7" gives ("ORDER_LINES", 7), "7" gives ("", 7),
    // and "X:" gives ("X", -1).
    const qsizetype colon = where.lastIndexOf(u':');
    if (colon < 0)
        return {QString(), PositiveNumber(where)};
    return {where.left(colon), PositiveNumber(where.mid(colon + 1))};
}

} // namespace

// Splits on whitespace except inside single or double quotes, and keeps the quotes in the word.
// For example, NAME='O''Brien X' is one word. An unclosed quote takes the rest of the line into
// the last word.
QStringList SplitCommandWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // While a quote is open every character, spaces included, goes into the current word.
        if (!quote.isNull()) {
            word += c;
            if (c == quote) {
                // A doubled quote stays inside the quotes.
                if (i + 1 < line.size() && line[i + 1] == quote) {
                    // Both quote characters are kept, and the index skips the second so it does
                    // not close the quote.
                    word += line[++i];
                    continue;
                }
                // Closing the quote does not end the word; it goes on until the next whitespace.
                quote = QChar();
            }
            continue;
        }
        // Runs of spaces yield no empty words because inWord is already false after the first.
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

// The lambdas capture this, which is why the destructor must drop the connections before the
// object goes.
TInteractiveSession::TInteractiveSession(TDebugSession& session, bool json, QTextStream& out,
                                         QTextStream& err)
    : FSession(session), FRenderer(TSessionRenderer::Create(json, out)), FErr(err), FJson(json)
{
    // What happens while a command runs is written as it happens.
    QObject::connect(&FSession, &TDebugSession::messageAdded,
                     [this](const TSessionMessage& message) { FRenderer->Message(message); });
    // Rows whose debugged flag is false are not rendered.
    QObject::connect(&FSession, &TDebugSession::rowReturned,
                     [this](const QString&, const TSessionValues& row, bool debugged) {
                         if (debugged)
                             FRenderer->Row(row);
                     });
    QObject::connect(&FSession, &TDebugSession::routineFinished,
                     [this](const QString& routine) { FRenderer->RoutineFinished(routine); });
    QObject::connect(&FSession, &TDebugSession::stopped, [this](const TStopSnapshot& stop) {
        // A move that failed shows no position; its error is the answer.
        if (!stop.Failed)
            ShowStop(stop);
    });
    QObject::connect(&FSession, &TDebugSession::ended,
                     [this](const TEndSnapshot& end) { FRenderer->Ended(end); });
    // From here every Execute returns ExitConnectionFailure without looking at the line; the text
    // notice is written only in non-JSON mode.
    QObject::connect(&FSession, &TDebugSession::connectionLost, [this](const QString& message) {
        FEnded = true;
        FEndCode = ExitConnectionFailure;
        if (!FJson)
            FErr << "The connection to the database was lost: " << message
                 << "\nThe debug transaction is rolled back; the session ends.\n";
    });
}

TInteractiveSession::~TInteractiveSession()
{
    // Removes every connection from the session's signals, not only the ones made in the
    // constructor.
    QObject::disconnect(&FSession, nullptr, nullptr, nullptr);
}

// --- dispatch -----------------------------------------------------------------------

int TInteractiveSession::Execute(const QString& line)
{
    if (FEnded)
        return FEndCode;
    const QString trimmed = line.trimmed();
    // Blank and # lines succeed silently: no history entry and no renderer output, not even Done.
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return ExitSuccess;
    // Recorded before the command is checked, so unknown or failing commands appear in the history
    // too.
    FCommandHistory << trimmed;
    const QStringList words = SplitCommandWords(trimmed);
    const QString command = words.value(0).toLower();
    // The text after the command word, as typed.
    const QString rest = trimmed.mid(words.value(0).size()).trimmed();

    int code = ExitSuccess;
    QString failure;
    TSessionMessages failureMessages;
    try {
        const TCommandSpec* spec = FindDebugCommand(command);
        if (!spec)
            Usage(QStringLiteral("Unknown command %1; help lists the commands.").arg(words[0]));
        Dispatch(*spec, words, rest);
    } catch (const ECommandError& error) {
        code = error.Code();
        failure = error.Message();
    } catch (const ESessionError& error) {
        // A connection failure maps to ExitConnectionFailure; other session failures go through
        // ExitCodeOf.
        code = error.Failure() == TSessionFailure::Connection ? ExitConnectionFailure
                                                              : ExitCodeOf(error.Failure());
        failure = error.Message();
        failureMessages = error.Messages();
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        code = ExitDebuggerError;
        failure = ErrorMessageText(error);
    }

    // On failure the text and any session messages go to the error stream in both modes, then to
    // the renderer; Done follows in every case with the success flag.
    if (code != ExitSuccess) {
        FErr << failure << '\n';
        for (const TSessionMessage& message : failureMessages)
            PrintMessage(FErr, message);
        FErr.flush();
        FRenderer->Error(command, code, failure, failureMessages);
    }
    FRenderer->Done(command, code == ExitSuccess);
    return code;
}

void TInteractiveSession::CheckDebugging() const
{
    WithCommandHint(
        QStringLiteral("Start one with debug procedure NAME or debug trigger NAME OPERATION."),
        [this] { FSession.CheckDebugging(); });
}

void TInteractiveSession::Dispatch(const TCommandSpec& spec, const QStringList& words,
                                   const QString& rest)
{
    // Lets a command reject a stray argument such as "reset now" before touching the session.
    const auto noArguments = [&words]() {
        if (words.size() > 1)
            Usage(QStringLiteral("%1 takes no arguments.").arg(words[0]));
    };
    switch (spec.Command) {
    case TCommand::Help:
        FRenderer->Help(DebugCommandsHelp());
        return;
    case TCommand::Debug:
        Debug(words);
        return;
    case TCommand::StepOver:
    case TCommand::TraceInto:
    case TCommand::StepOut:
    case TCommand::Run:
    case TCommand::Until:
        Move(spec, words);
        return;
    case TCommand::Pause:
        // Commands run one after another: a run in progress is paused with
        // Ctrl+C.
        if (!FSession.Pause())
            Usage(QStringLiteral("Nothing runs now; Ctrl+C pauses a run while it goes."));
        return;
    case TCommand::Reset:
        noArguments();
        FSession.Reset();
        FRenderer->Reset(FSession.RoutineName());
        return;
    case TCommand::Stop:
        noArguments();
        CheckDebugging();
        // CheckDebugging makes "stop" an error when nothing is debugged, while "quit" accepts that
        // because Finish returns early.
        Finish();
        return;
    case TCommand::Quit:
        Finish();
        // After quit every later line returns FEndCode without being run.
        FEnded = true;
        return;
    case TCommand::Commit:
    case TCommand::Rollback:
        noArguments();
        if (spec.Command == TCommand::Commit)
            FSession.Commit();
        else
            FSession.Rollback();
        // Reached only when Commit or Rollback returned, so a refused commit shows its error and
        // no transaction line.
        FRenderer->Transaction(spec.Command == TCommand::Commit);
        return;
    case TCommand::Break:
        Break(words, rest);
        return;
    case TCommand::Breakpoints:
        CheckDebugging();
        FRenderer->Breakpoints(FSession.Breakpoints());
        return;
    case TCommand::Enable:
    case TCommand::Disable:
    case TCommand::Delete:
        ChangeBreakpoint(spec, words);
        return;
    case TCommand::Catch:
        Catch(words);
        return;
    case TCommand::Variables:
        CheckDebugging();
        FRenderer->Variables(FSession.Position().Routine, FSession.Variables(0));
        return;
    case TCommand::Evaluate:
        if (rest.isEmpty())
            Usage(QStringLiteral("eval needs an expression."));
        FRenderer->Value(FSession.Evaluate(rest));
        return;
    case TCommand::Modify: {
        // Splits at the first '=', so the value may hold more of them: "A = 'x=y'" gives A and
        // 'x=y'; a leading '=' leaves no name and is refused.
        const qsizetype equals = rest.indexOf(u'=');
        const QString name = equals > 0 ? rest.left(equals).trimmed() : QString();
        const QString value = equals > 0 ? rest.mid(equals + 1).trimmed() : QString();
        if (name.isEmpty() || value.isEmpty())
            Usage(QStringLiteral("set needs NAME = VALUE."));
        FRenderer->Modified(FSession.Modify(name, value));
        return;
    }
    case TCommand::Watch:
        Watch(words, rest);
        return;
    case TCommand::Watches:
        FRenderer->Watches(FSession.Watches());
        return;
    case TCommand::Unwatch: {
        CheckDebugging();
        // A missing or non-numeric argument yields -1, which the size check and the range check
        // both reject.
        const int number = PositiveNumber(words.value(1));
        if (words.size() != 2 || number < 1)
            Usage(QStringLiteral("unwatch takes a watch number (watches lists them)."));
        WithCommandHint(QStringLiteral("(watches lists them)"),
                        [&] { FSession.RemoveWatch(number); });
        FRenderer->Watches(FSession.Watches());
        return;
    }
    case TCommand::Stack:
        CheckDebugging();
        FRenderer->Stack(FSession.CallStack());
        return;
    case TCommand::Messages:
        CheckDebugging();
        FRenderer->Messages(FSession.Messages());
        return;
    case TCommand::Last:
        CheckDebugging();
        FRenderer->LastStatement(FSession.LastStatement());
        return;
    case TCommand::Results: {
        CheckDebugging();
        // With no argument every routine's results are shown; otherwise only those whose name
        // VariableNameMatches accepts.
        const QString only = words.value(1);
        std::vector<TRoutineResults> results;
        for (const TRoutineResults& routine : FSession.Results())
            if (only.isEmpty() || VariableNameMatches(routine.Routine, only))
                results.push_back(routine);
        FRenderer->Results(results);
        return;
    }
    case TCommand::Open:
        CheckDebugging();
        if (words.size() != 2)
            Usage(QStringLiteral("open takes the name of one procedure."));
        FRenderer->Opened(FSession.OpenRoutine(words[1]));
        return;
    case TCommand::Where:
        CheckDebugging();
        ShowWhere();
        return;
    case TCommand::Source:
        CheckDebugging();
        FRenderer->Source(FSession.Source(words.value(1)));
        return;
    case TCommand::Values:
        Values(words);
        return;
    case TCommand::History:
        FRenderer->History(FCommandHistory);
        return;
    }
}

// --- starting and ending ------------------------------------------------------------

void TInteractiveSession::Debug(const QStringList& words)
{
    // The kind word is optional: "debug ORDER_LINES ORDER_ID=1" reads ORDER_LINES as a procedure
    // name starting at word 1.
    QString kind = words.value(1).toLower();
    qsizetype first = 2;
    if (kind != QLatin1String("procedure") && kind != QLatin1String("function") &&
        kind != QLatin1String("trigger")) {
        kind = QStringLiteral("procedure");
        first = 1;
    }
    const QString name = words.value(first);
    // A name containing '=' means the name was left out, as in "debug procedure ORDER_ID=1".
    if (name.isEmpty() || name.contains(u'='))
        Usage(QStringLiteral("debug %1 needs the %1's name.").arg(kind));
    const bool trigger = kind == QLatin1String("trigger");
    TTriggerOperation operation = TTriggerOperation::Insert;
    qsizetype valuesFrom = first + 1;
    // For a trigger the operation word follows the name, so the NAME=VALUE words start one word
    // later.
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
    // Each remaining word must be NAME=VALUE with a non-empty name, split at its first '='; quoted
    // values with spaces reach here as one word.
    for (qsizetype i = valuesFrom; i < words.size(); ++i) {
        const qsizetype equals = words[i].indexOf(u'=');
        if (equals <= 0)
            Usage(QStringLiteral("%1 is not NAME=VALUE.").arg(words[i]));
        texts.emplace_back(words[i].left(equals), words[i].mid(equals + 1));
    }

    // Non-trigger routines still pass Insert as the operation.
    FSession.Prepare({trigger                                ? TRoutineKind::Trigger
                      : kind == QLatin1String("function") ? TRoutineKind::Function
                                                          : TRoutineKind::Procedure,
                      name, operation});
    TStartValues start;
    try {
        // A procedure's inputs left out come from the value history.
        start = FSession.SetInputs(texts, !trigger);
    } catch (const ESessionError&) {
        // A debugging without the values asked for is no debugging.
        FSession.Stop();
        throw;
    }
    // Started is shown before Start; WaitForStop then blocks until the first stop, which the
    // stopped handler renders.
    FRenderer->Started(start);
    FSession.Start();
    FSession.WaitForStop();
}

void TInteractiveSession::Finish()
{
    if (!FSession.IsDebugging())
        return;
    // The name is read before Stop ends the debugging, and Stop's result tells whether the work
    // was rolled back.
    const QString routine = FSession.RoutineName();
    const bool rolledBack = FSession.Stop();
    FRenderer->Closed(routine, rolledBack);
}

// --- moving -----------------------------------------------------------------------

void TInteractiveSession::Move(const TCommandSpec& spec, const QStringList& words)
{
    // Either "until LINE" or "run to LINE"; for example, "run to LINE_PRICE:4" gives routine
    // LINE_PRICE and RunToLine gets the 0-based 3.
    const bool until = spec.Command == TCommand::Until ||
                       (spec.Command == TCommand::Run && words.value(1).toLower() == "to");
    QString routine;
    int line = -1;
    if (until) {
        std::tie(routine, line) = RoutineLine(words.value(spec.Command == TCommand::Until ? 1 : 2));
        if (line < 0)
            Usage(QStringLiteral("until needs a line number (1 or more)."));
    } else if (words.size() > 1) {
        Usage(QStringLiteral("%1 takes no arguments.").arg(words[0]));
    }
    // The inner block limits the Ctrl+C pause handling to the move and its wait, so it is over
    // before any failure is thrown.
    TStopSnapshot stop;
    {
        // Ctrl+C pauses the run at the next statement.
        TPauseOnInterrupt pause(FSession);
        if (until)
            FSession.RunToLine(routine, line - 1);
        else if (spec.Command == TCommand::StepOver)
            FSession.StepOver();
        else if (spec.Command == TCommand::TraceInto)
            FSession.TraceInto();
        else if (spec.Command == TCommand::StepOut)
            FSession.StepOut();
        else
            FSession.Run();
        stop = FSession.WaitForStop();
    }
    // The stopped handler showed nothing for a failed move; throwing here makes Execute report the
    // error with its exit code.
    if (stop.Failed)
        throw ESessionError(stop.Failure, stop.Error, stop.ErrorMessages);
}

// --- showing where it is --------------------------------------------------------------

void TInteractiveSession::ShowStop(const TStopSnapshot& stop)
{
    // Source is fetched only when execution stands on a line; otherwise the renderer gets an empty
    // source.
    const TPosition& position = stop.Position;
    TRoutineSource source;
    if (position.Executing && position.Line >= 0)
        source = FSession.Source(position.Routine);
    FRenderer->Position(stop, StopReasonName(stop.Reason), source, ContextLines,
                        FSession.RoutineName());
    if (position.Executing && !stop.Watches.empty())
        FRenderer->Watches(stop.Watches);
}

void TInteractiveSession::ShowWhere()
{
    // A copy of the last stop with its breakpoint number cleared, so repeating the position does
    // not present it as a new breakpoint hit.
    TStopSnapshot stop = FSession.LastStop();
    stop.BreakpointId = 0;
    TRoutineSource source;
    if (stop.Position.Executing && stop.Position.Line >= 0)
        source = FSession.Source(stop.Position.Routine);
    FRenderer->Position(stop, QStringLiteral("where"), source, ContextLines,
                        FSession.RoutineName());
    // Watches are refreshed only when there are any, so their values are current at this position.
    if (stop.Position.Executing && !FSession.Watches().empty()) {
        FSession.RefreshWatches();
        FRenderer->Watches(FSession.Watches());
    }
}

// --- breakpoints --------------------------------------------------------------------

void TInteractiveSession::Break(const QStringList& words, const QString& rest)
{
    CheckDebugging();
    const auto [routine, line] = RoutineLine(words.value(1));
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
    bool changed = false;
    const TBreakpointSnapshot breakpoint =
        FSession.SetBreakpoint(routine, line - 1, passCount, condition, &changed);
    FRenderer->Breakpoint(breakpoint, changed);
}

void TInteractiveSession::ChangeBreakpoint(const TCommandSpec& spec, const QStringList& words)
{
    CheckDebugging();
    const bool remove = spec.Command == TCommand::Delete;
    // Enable, disable and delete take exactly one argument; only delete also accepts "all".
    if (words.size() != 2)
        Usage(QStringLiteral("%1 takes one breakpoint number%2.")
                  .arg(spec.Name, remove ? QStringLiteral(" or all") : QString()));
    if (remove && words[1].toLower() == QLatin1String("all")) {
        FSession.RemoveAllBreakpoints();
    } else {
        const int number = PositiveNumber(words[1]);
        if (number < 1)
            Usage(QStringLiteral("Give a breakpoint number (breakpoints lists them)."));
        WithCommandHint(QStringLiteral("(breakpoints lists them)"), [&] {
            if (remove)
                FSession.RemoveBreakpoint(number);
            else
                FSession.EnableBreakpoint(number, spec.Command == TCommand::Enable);
        });
    }
    FRenderer->Breakpoints(FSession.Breakpoints());
}

void TInteractiveSession::Catch(const QStringList& words)
{
    // With no argument, catch only shows the current setting.
    if (words.size() > 2)
        Usage(QStringLiteral("catch takes one of user, all or none."));
    if (words.size() == 2) {
        const QString word = words[1].toLower();
        // The typed word is compared with each choice's ExceptionStopsName after lowercasing, so
        // only those exact names are accepted.
        const TExceptionStops choices[] = {TExceptionStops::UserExceptions,
                                           TExceptionStops::AllErrors, TExceptionStops::None};
        const auto chosen =
            std::find_if(std::begin(choices), std::end(choices), [&word](TExceptionStops stops) {
                return ExceptionStopsName(stops) == word;
            });
        if (chosen == std::end(choices))
            Usage(QStringLiteral("catch takes user, all or none, not %1.").arg(words[1]));
        FSession.SetExceptionStops(*chosen);
    }
    FRenderer->ExceptionStops(FSession.ExceptionStops());
}

// --- watches ------------------------------------------------------------------------

void TInteractiveSession::Watch(const QStringList& words, const QString& rest)
{
    CheckDebugging();
    const QString sub = words.value(1).toLower();
    // Only "watch enable N" and "watch disable N" with exactly three words change a watch; any
    // other form takes the whole rest as the expression to watch.
    if ((sub == QLatin1String("enable") || sub == QLatin1String("disable")) && words.size() == 3) {
        const int number = PositiveNumber(words[2]);
        if (number < 1)
            Usage(QStringLiteral("There is no watch %1.").arg(words[2]));
        WithCommandHint(QStringLiteral("(watches lists them)"),
                        [&] { FSession.EnableWatch(number, sub == QLatin1String("enable")); });
    } else {
        if (rest.isEmpty())
            Usage(QStringLiteral("watch needs an expression."));
        FSession.AddWatch(rest);
    }
    FRenderer->Watches(FSession.Watches());
}

// --- value history --------------------------------------------------------------------

void TInteractiveSession::Values(const QStringList& words)
{
    TParamValuesCache& history = FSession.ValueHistory();
    const QString sub = words.value(1).toLower();
    // With no word or "list" the history is shown; save and load need exactly one file name.
    if (sub.isEmpty() || sub == QLatin1String("list")) {
        FRenderer->ValueHistory(history);
        return;
    }
    if ((sub != QLatin1String("save") && sub != QLatin1String("load")) || words.size() != 3)
        Usage(QStringLiteral("values, values save FILE or values load FILE."));
    QString fileName = words[2];
    // One pair of matching outer quotes is stripped, so 'my values.txt' becomes my values.txt; the
    // name is then made absolute against the current folder.
    if (fileName.size() >= 2 && (fileName.startsWith(u'\'') || fileName.startsWith(u'"')) &&
        fileName.endsWith(fileName[0]))
        fileName = fileName.mid(1, fileName.size() - 2);
    fileName = QFileInfo(fileName).absoluteFilePath();
    try {
        if (sub == QLatin1String("save"))
            history.SaveToFile(fileName);
        else
            history.LoadFromFile(fileName);
    } catch (const Exception& error) {
        // A damaged history file, or one that cannot be written.
        throw ECommandError(ExitFileError, error.Message());
    }
    // The folder is remembered only after the save or load succeeded.
    SetLastUsedFolder(fileName);
    FRenderer->ValuesFile(sub == QLatin1String("save"), fileName, history.Count());
}
