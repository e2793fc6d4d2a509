/*
 * Turns the events of a debug session into output on one stream, either as readable text or as one
 * JSON object per line. TSessionRenderer::Create picks the renderer from a flag, and both
 * renderers override the same set of virtual methods, so a caller reports each event without
 * knowing the format. The events include a start, a stop position, an end, watches, breakpoints,
 * results and errors. Both renderers write through the base's FOut stream and flush after each
 * event, and both show 0-based lines as 1-based, with a negative line meaning no line. The text
 * renderer prints nothing for rows, finished routines, errors and done events, while the JSON
 * renderer emits an object for each of them.
 */
#include "cli/SessionRenderer.h"

#include "app/InputValues.h"
#include "app/ParamValuesCache.h"
#include "cli/CliFormat.h"

#include <QDir>

#include <algorithm>

namespace {

// Gives a bare JSON literal, so it is spliced unquoted into the hand-built JSON templates below.
QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A 0-based line as JSON: 1-based, or null.
QString JsonLine(int line)
{
    return line < 0 ? QStringLiteral("null") : QString::number(line + 1);
}

// What an exception stop stopped for; null otherwise.
const TExceptionSnapshot* StoppedFor(const TStopSnapshot& stop)
{
    // Returns null for stops caused by a breakpoint, a step or a pause, and also for an exception
    // stop whose Raise.Raised is false, so callers can test the pointer alone.
    return stop.Reason == TStopReason::Exception && stop.Raise.Raised ? &stop.Raise.Exception
                                                                      : nullptr;
}

QString PassesText(const TBreakpointSnapshot& breakpoint)
{
    // With a pass count the hits are shown against it, e.g. 2 hits with a count of 5 gives "2 of
    // 5"; with a count of 0 or less only the hits are shown, "2".
    return breakpoint.PassCount > 0
               ? QStringLiteral("%1 of %2").arg(breakpoint.Hits).arg(breakpoint.PassCount)
               : QString::number(breakpoint.Hits);
}

// --- text ------------------------------------------------------------------------

class TTextRenderer : public TSessionRenderer
{
public:
    // Readable renderer: each event becomes prose or a small table, written through Text so every
    // event ends with a newline and is flushed at once.
    explicit TTextRenderer(QTextStream& out) : TSessionRenderer(out) {}

    void Message(const TSessionMessage& message) override
    {
        // Printed and flushed as it arrives, so it appears before whatever the session reports
        // next.
        PrintMessage(FOut, message);
        FOut.flush();
    }
    // Rows and a routine's finish print nothing one by one here; Results prints the rows as tables
    // instead.
    void Row(const TSessionValues&) override {}
    void RoutineFinished(const QString&) override {}

    void Started(const TStartValues& start) override
    {
        // A trigger also gets its operation name in lower case after "for"; a procedure gets the
        // heading alone.
        QString text =
            QStringLiteral("Debugging %1 %2")
                .arg(start.Trigger ? QStringLiteral("trigger") : QStringLiteral("procedure"),
                     start.Routine);
        if (start.Trigger)
            text += QStringLiteral(" for %1").arg(TriggerOperationName(start.Operation).toLower());
        Text(text);
        // One line per input; an input whose name is in FromHistory is marked as a last used
        // value.
        for (const TSessionValue& value : start.Inputs)
            Text(QStringLiteral("  %1 = %2%3")
                     .arg(value.Name, DisplayText(value),
                          start.FromHistory.contains(value.Name)
                              ? QStringLiteral("   (last used value)")
                              : QString()));
    }

    void Position(const TStopSnapshot& stop, const QString& reason, const TRoutineSource& source,
                  int contextLines, const QString& debugged) override
    {
        const TPosition& position = stop.Position;
        // Not executing means there is no position to show, so the name comes from debugged rather
        // than from the position.
        if (!position.Executing) {
            Text(
                QStringLiteral("%1 is not running; the next step or run starts it.").arg(debugged));
            return;
        }
        const TExceptionSnapshot* exception = StoppedFor(stop);
        // A negative line while executing means the routine has run to its end; above depth 1 the
        // next step returns to a caller, which is why the two messages differ.
        if (position.Line < 0) {
            Text(position.Depth > 1
                     ? QStringLiteral("-- %1 has run to its end; the next step returns to its "
                                      "caller.")
                           .arg(position.Routine)
                     : QStringLiteral("-- %1 has run to its end.").arg(position.Routine));
            if (exception)
                Text(RaisedText(*exception));
            return;
        }
        // Only one cause is named: a breakpoint number wins over a pause, which wins over an
        // exception.
        QString heading =
            QStringLiteral("-- %1, line %2").arg(position.Routine).arg(position.Line + 1);
        if (stop.BreakpointId > 0)
            heading += QStringLiteral(" (breakpoint %1)").arg(stop.BreakpointId);
        else if (reason == QLatin1String("pause"))
            heading += QStringLiteral(" (paused)");
        else if (exception)
            heading += QStringLiteral(" (exception raised%1)").arg(RaisedWhere(stop));
        QString text = heading + u'\n';
        // The exception's message and codes go between the heading and the source lines.
        if (exception)
            text += RaisedText(*exception);
        const int last = static_cast<int>(source.Lines.size()) - 1;
        for (int line = std::max(0, position.Line - contextLines);
             line <= std::min(last, position.Line + contextLines); ++line)
            text += SourceLine(source, line, line == position.Line ? u'>' : u' ',
                               source.Lines[line].BreakpointId ? u'*' : u' ');
        Text(text);
    }

    void Ended(const TEndSnapshot& end) override
    {
        // Only an end without an exception adds the note that commit or rollback ends the debug
        // transaction.
        if (end.Exception)
            Text(EndSummary(end));
        else
            Text(EndSummary(end) +
                 QStringLiteral("\n(commit or rollback ends the debug transaction)"));
    }

    void Watches(const TWatchSnapshots& watches) override
    {
        if (watches.empty()) {
            Text(QStringLiteral("No watches."));
            return;
        }
        QString text;
        // A disabled watch shows "<disabled>" in place of its value.
        for (const TWatchSnapshot& watch : watches)
            text += QStringLiteral("  watch %1: %2: %3\n")
                        .arg(watch.Id)
                        .arg(watch.Expression,
                             watch.Enabled ? watch.Value : QStringLiteral("<disabled>"));
        Text(text);
    }

    void Variables(const QString& routine, const TVariableSnapshots& variables) override
    {
        QString text = QStringLiteral("-- variables of %1\n").arg(routine);
        // Names are padded to the longest name so the values line up; a negative field width in
        // QString::arg pads on the right, and the kind is padded to 12 columns the same way.
        qsizetype width = 0;
        for (const TVariableSnapshot& variable : variables)
            width = std::max(width, variable.Value.Name.size());
        for (const TVariableSnapshot& variable : variables)
            text += QStringLiteral("  %1  %2 = %3   (%4)\n")
                        .arg(VariableKindName(variable.Kind), -12)
                        .arg(variable.Value.Name, -int(width))
                        .arg(DisplayText(variable.Value), variable.Value.TypeText);
        Text(text);
    }

    void Value(const TEvaluation& evaluation) override
    {
        // A failed evaluation shows its error, then its reason indented on the next line. A
        // variable is shown through DisplayText, and any other expression shows the text the
        // evaluation produced.
        if (evaluation.Failed)
            Text(evaluation.Error + QStringLiteral("\n  ") + evaluation.Reason);
        else if (evaluation.IsVariable)
            Text(QStringLiteral("%1 = %2").arg(evaluation.Expression,
                                               DisplayText(evaluation.Value)));
        else
            Text(QStringLiteral("%1 = %2").arg(evaluation.Expression, evaluation.Text));
    }

    void Modified(const TSessionValue& value) override
    {
        // Shows a value after it was changed, in the same NAME = VALUE form as Value.
        Text(QStringLiteral("%1 = %2").arg(value.Name, DisplayText(value)));
    }

    void Breakpoint(const TBreakpointSnapshot& breakpoint, bool changed) override
    {
        // The stored 0-based line is shown 1-based; a non-empty note follows on its own line.
        Text(QStringLiteral("Breakpoint %1 %2 on line %3 of %4")
                 .arg(breakpoint.Id)
                 .arg(changed ? QStringLiteral("changed") : QStringLiteral("set"))
                 .arg(breakpoint.Line + 1)
                 .arg(breakpoint.Routine));
        if (!breakpoint.Note.isEmpty())
            Text(breakpoint.Note);
    }

    void Breakpoints(const TBreakpointSnapshots& breakpoints) override
    {
        if (breakpoints.empty()) {
            Text(QStringLiteral("No breakpoints."));
            return;
        }
        // In each row the first column is '-' for a disabled breakpoint. The number is
        // right-aligned in 2 columns and the line in 4, the condition shows '-' when empty, and
        // the statement is cut to its first 60 characters.
        QString text = QStringLiteral("  #  Line  Routine  Passes  Condition  Statement\n");
        for (const TBreakpointSnapshot& b : breakpoints)
            text += QStringLiteral("%1 %2  %3  %4  %5  %6  %7\n")
                        .arg(b.Enabled ? QChar(u' ') : QChar(u'-'))
                        .arg(b.Id, 2)
                        .arg(b.Line + 1, 4)
                        .arg(b.Routine, PassesText(b),
                             b.Condition.isEmpty() ? QStringLiteral("-") : b.Condition,
                             b.Statement.left(60));
        text += QStringLiteral("('-' before a number: disabled)");
        Text(text);
    }

    void ExceptionStops(TExceptionStops stops) override
    {
        // Each of the three modes has its own sentence; with no default branch, a value outside
        // these three prints nothing.
        switch (stops) {
        case TExceptionStops::None:
            Text(QStringLiteral("Exceptions stop nothing."));
            return;
        case TExceptionStops::UserExceptions:
            Text(QStringLiteral("Stops where a user exception is raised, before any handler "
                                "runs."));
            return;
        case TExceptionStops::AllErrors:
            Text(QStringLiteral("Stops where any error is raised, before any handler runs."));
            return;
        }
    }

    void Stack(const TFrameSnapshots& frames) override
    {
        QString text;
        // Frames are numbered from 0 in the order given; a frame with a negative line shows its
        // caption alone.
        for (std::size_t i = 0; i < frames.size(); ++i)
            text +=
                QStringLiteral("  #%1 %2%3\n")
                    .arg(i)
                    .arg(frames[i].Caption,
                         frames[i].Line < 0 ? QString()
                                            : QStringLiteral(", line %1").arg(frames[i].Line + 1));
        // No frames means nothing is running.
        Text(text.isEmpty() ? QStringLiteral("The call stack is empty (not running).") : text);
    }

    void Messages(const TSessionMessages& messages) override
    {
        if (messages.empty()) {
            Text(QStringLiteral("No messages."));
            return;
        }
        // Unlike Message, the whole list is printed first and the stream is flushed once.
        for (const TSessionMessage& message : messages)
            PrintMessage(FOut, message);
        FOut.flush();
    }

    void LastStatement(const TLastStatement& statement) override
    {
        // Known false means no statement has been sent yet; otherwise the SQL is printed, and the
        // plan follows only when it is non-empty.
        if (!statement.Known) {
            Text(QStringLiteral("No statement has been sent to the server yet."));
            return;
        }
        QString text =
            QStringLiteral("Statement:\n----------\n") + statement.SQL + QStringLiteral("\n");
        if (!statement.Plan.isEmpty())
            text += QStringLiteral("\nStatement Plan:\n---------------\n") + statement.Plan;
        Text(text);
    }

    void Results(const std::vector<TRoutineResults>& results) override
    {
        if (results.empty()) {
            Text(QStringLiteral("<no results to display>"));
            return;
        }
        for (const TRoutineResults& routine : results) {
            // Singular only for exactly one: "1 row", "0 rows", "3 rows".
            FOut << "-- " << routine.Routine << ": " << routine.Rows.size()
                 << (routine.Rows.size() == 1 ? " row" : " rows") << " returned\n";
            PrintTable(FOut, routine.Rows);
            // The output values follow the table only when the routine has final values.
            if (routine.HasFinal)
                PrintValues(FOut, QStringLiteral("   output values at its end:"), routine.Final);
        }
        FOut.flush();
    }

    void Source(const TRoutineSource& source) override
    {
        // '>' the current line, '*' a breakpoint, '.' a line where a
        // statement begins (a breakpoint can go there).
        QString text = QStringLiteral("-- %1\n").arg(source.Routine);
        // Full listing with '>' on CurrentLine. The second column prefers '*' for a breakpoint
        // over '.' for a statement start, so a line with both shows '*'.
        for (int line = 0; line < static_cast<int>(source.Lines.size()); ++line) {
            const TSourceLine& item = source.Lines[line];
            text += SourceLine(source, line, line == source.CurrentLine ? u'>' : u' ',
                               item.BreakpointId ? u'*'
                               : item.Statement  ? u'.'
                                                 : u' ');
        }
        Text(text);
    }

    void Opened(const TOpenedRoutine& opened) override
    {
        // Messages from opening are printed even when the routine was open already, and the
        // parser-error note comes after them.
        Text(opened.AlreadyOpen ? QStringLiteral("%1 is open already.").arg(opened.Routine)
                                : QStringLiteral("Opened %1.").arg(opened.Routine));
        for (const TSessionMessage& message : opened.Messages)
            PrintMessage(FOut, message);
        if (opened.ParserErrors)
            Text(QStringLiteral("Parser found errors, this routine cannot be debugged."));
    }

    void Reset(const QString& routine) override
    {
        // After a reset the routine is not running, so the next step or run starts it from the
        // beginning.
        Text(QStringLiteral("Reset: what %1 did is rolled back; the next step or run starts it "
                            "again.")
                 .arg(routine));
    }

    void Closed(const QString& routine, bool rolledBack) override
    {
        // The rollback is mentioned only when closing rolled back the debug transaction.
        Text(rolledBack ? QStringLiteral("Stopped debugging %1; the debug transaction was "
                                         "rolled back.")
                              .arg(routine)
                        : QStringLiteral("Stopped debugging %1.").arg(routine));
    }

    void Transaction(bool committed) override
    {
        Text(committed ? QStringLiteral("The debug transaction was committed.")
                       : QStringLiteral("The debug transaction was rolled back."));
    }

    void ValueHistory(const TParamValuesCache& history) override
    {
        QString text;
        // Value sets are numbered from 1, each shown as NAME=VALUE pairs joined by commas in the
        // order Lines gives them.
        for (int i = 0; i < history.Count(); ++i) {
            QStringList pairs;
            for (const auto& [name, value] : history.Entry(i)->Lines())
                pairs << name + u'=' + value;
            text += QStringLiteral("  %1: %2\n").arg(i + 1).arg(pairs.join(QStringLiteral(", ")));
        }
        Text(text.isEmpty() ? QStringLiteral("The value history is empty.") : text);
    }

    void ValuesFile(bool saved, const QString& fileName, int entries) override
    {
        // One template serves both directions: saving 3 sets gives "Saved 3 value sets to FILE"
        // and loading gives "Loaded 3 value sets from FILE", with the platform's path separators.
        Text(QStringLiteral("%1 %2 value sets %3 %4")
                 .arg(saved ? QStringLiteral("Saved") : QStringLiteral("Loaded"))
                 .arg(entries)
                 .arg(saved ? QStringLiteral("to") : QStringLiteral("from"),
                      QDir::toNativeSeparators(fileName)));
    }

    void History(const QStringList& commands) override
    {
        QString text;
        // Commands are numbered from 1, with the number right-aligned in 4 columns.
        for (qsizetype i = 0; i < commands.size(); ++i)
            text += QStringLiteral("%1  %2\n").arg(i + 1, 4).arg(commands[i]);
        Text(text);
    }

    void Help(const QString& text) override { Text(text); }
    // Errors and command completion print nothing in text mode; only the JSON renderer reports
    // them.
    void Error(const QString&, int, const QString&, const TSessionMessages&) override {}
    void Done(const QString&, bool) override {}

private:
    // A newline is added only when the text lacks one, so blocks built with a trailing '\n' get no
    // blank line, and each event is flushed.
    void Text(const QString& text)
    {
        FOut << text;
        if (!text.endsWith(u'\n'))
            FOut << '\n';
        FOut.flush();
    }

    // Where the exception was raised when that is not the position: a
    // handler is about to run, or a routine called unseen raised it.
    static QString RaisedWhere(const TStopSnapshot& stop)
    {
        const TRaiseSnapshot& raise = stop.Raise;
        if (raise.Line < 0 ||
            (raise.Routine == stop.Position.Routine && raise.Line == stop.Position.Line))
            return QString();
        if (raise.Routine == stop.Position.Routine)
            return QStringLiteral(" on line %1").arg(raise.Line + 1);
        return QStringLiteral(" in %1, line %2").arg(raise.Routine).arg(raise.Line + 1);
    }

    // The exception's message and codes, indented under the position.
    static QString RaisedText(const TExceptionSnapshot& exception)
    {
        QString text;
        // The message is trimmed, then each of its lines is indented three spaces; the codes line
        // is added only when ExceptionCodesText returns text.
        for (const QString& line : exception.Message.trimmed().split(u'\n'))
            text += QStringLiteral("   %1\n").arg(line);
        const QString codes = ExceptionCodesText(exception);
        if (!codes.isEmpty())
            text += QStringLiteral("   (%1)\n").arg(codes);
        return text;
    }

    static QString SourceLine(const TRoutineSource& source, int line, QChar first, QChar second)
    {
        // Markers, then the 1-based number right-aligned in 4 columns, then the text with each tab
        // widened to four spaces. The text is copied first because replace changes the string it
        // is called on.
        return QStringLiteral("%1%2 %3  %4\n")
            .arg(first)
            .arg(second)
            .arg(line + 1, 4)
            .arg(QString(source.Lines[line].Text).replace(u'\t', QStringLiteral("    ")));
    }
};

// --- JSON ------------------------------------------------------------------------

class TJsonRenderer : public TSessionRenderer
{
public:
    // Machine-readable renderer: each event becomes one JSON object on one line with a "kind"
    // member. Values are encoded by JsonString, JsonObject and the like before being substituted,
    // so every placeholder receives finished JSON.
    explicit TJsonRenderer(QTextStream& out) : TSessionRenderer(out) {}

    void Message(const TSessionMessage& message) override
    {
        // The first character of JsonMessage's text is dropped and replaced by an opening brace
        // followed by the kind member, so the message's members share one object.
        Json(QStringLiteral("{\"kind\":\"message\",") + JsonMessage(message).mid(1));
    }

    void Row(const TSessionValues& row) override
    {
        // Each row is reported as it comes, unlike the text renderer.
        Json(QStringLiteral("{\"kind\":\"row\",\"values\":%1}").arg(JsonObject(row)));
    }

    void RoutineFinished(const QString& routine) override
    {
        Json(QStringLiteral("{\"kind\":\"finished\",\"routine\":%1}").arg(JsonString(routine)));
    }

    void Started(const TStartValues& start) override
    {
        QStringList history;
        for (const QString& item : start.FromHistory)
            history << JsonString(item);
        // The operation member appears only for triggers; for a procedure %3 expands to nothing,
        // which is why the template has no comma of its own before "inputs".
        Json(QStringLiteral("{\"kind\":\"started\",\"routine\":%1,\"trigger\":%2,%3\"inputs\":%4,"
                            "\"fromHistory\":[%5]}")
                 .arg(JsonString(start.Routine), Bool(start.Trigger),
                      start.Trigger
                          ? QStringLiteral("\"operation\":%1,")
                                .arg(JsonString(TriggerOperationName(start.Operation).toLower()))
                          : QString(),
                      JsonObject(start.Inputs), history.join(u',')));
    }

    void Position(const TStopSnapshot& stop, const QString& reason, const TRoutineSource& source,
                  int contextLines, const QString& debugged) override
    {
        const TPosition& position = stop.Position;
        // Not running: line is null and running is false, and the routine is named from debugged.
        if (!position.Executing) {
            Json(QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,"
                                "\"line\":null,\"running\":false}")
                     .arg(JsonString(reason), JsonString(debugged)));
            return;
        }
        const TExceptionSnapshot* raised = StoppedFor(stop);
        // With where it was raised, which a handler about to run is not.
        const QString exception =
            raised ? JsonException(*raised).chopped(1) +
                         QStringLiteral(",\"routine\":%1,\"line\":%2}")
                             .arg(JsonString(stop.Raise.Routine), JsonLine(stop.Raise.Line))
                   : QStringLiteral("null");
        // At a routine's end, line is null and atEnd is true, and finished carries
        // Position.Finished.
        if (position.Line < 0) {
            Json(QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,"
                                "\"line\":null,\"atEnd\":true,\"finished\":%3,\"exception\":%4}")
                     .arg(JsonString(reason), JsonString(position.Routine), Bool(position.Finished),
                          exception));
            return;
        }
        QStringList lines;
        const int last = static_cast<int>(source.Lines.size()) - 1;
        // Same context window as the text renderer, with each line carrying its 1-based number and
        // its text.
        for (int line = std::max(0, position.Line - contextLines);
             line <= std::min(last, position.Line + contextLines); ++line)
            lines << QStringLiteral("{\"line\":%1,\"text\":%2}")
                         .arg(line + 1)
                         .arg(JsonString(source.Lines[line].Text));
        // breakpoint is the stop's breakpoint number, or null when BreakpointId is 0 or less;
        // depth is given as is.
        Json(QStringLiteral("{\"kind\":\"position\",\"reason\":%1,\"routine\":%2,\"line\":%3,"
                            "\"breakpoint\":%4,\"depth\":%5,\"exception\":%6,\"source\":[%7]}")
                 .arg(JsonString(reason), JsonString(position.Routine))
                 .arg(position.Line + 1)
                 .arg(stop.BreakpointId > 0 ? QString::number(stop.BreakpointId)
                                            : QStringLiteral("null"))
                 .arg(position.Depth)
                 .arg(exception, lines.join(u',')));
    }

    void Ended(const TEndSnapshot& end) override
    {
        // With an exception the end object carries the exception and the outputs only; otherwise
        // exception is null and the new and old objects are added.
        if (end.Exception)
            Json(QStringLiteral("{\"kind\":\"end\",\"routine\":%1,\"exception\":%2,\"outputs\":%3}")
                     .arg(JsonString(end.Routine), JsonException(end.ExceptionInfo),
                          JsonObject(end.Outputs)));
        else
            Json(QStringLiteral("{\"kind\":\"end\",\"routine\":%1,\"exception\":null,"
                                "\"outputs\":%2,\"new\":%3,\"old\":%4}")
                     .arg(JsonString(end.Routine), JsonObject(end.Outputs), JsonObject(end.New),
                          JsonObject(end.Old)));
    }

    void Watches(const TWatchSnapshots& watches) override
    {
        QStringList items;
        for (const TWatchSnapshot& watch : watches)
            items << QStringLiteral("{\"number\":%1,\"expression\":%2,\"enabled\":%3,\"value\":%4}")
                         .arg(watch.Id)
                         .arg(JsonString(watch.Expression), Bool(watch.Enabled),
                              JsonString(watch.Value));
        Json(QStringLiteral("{\"kind\":\"watches\",\"watches\":[%1]}").arg(items.join(u',')));
    }

    void Variables(const QString& routine, const TVariableSnapshots& variables) override
    {
        QStringList items;
        // The value goes through JsonValueText while the name, kind and type are encoded as
        // strings.
        for (const TVariableSnapshot& variable : variables)
            items << QStringLiteral("{\"name\":%1,\"kind\":%2,\"type\":%3,\"value\":%4}")
                         .arg(JsonString(variable.Value.Name),
                              JsonString(VariableKindName(variable.Kind)),
                              JsonString(variable.Value.TypeText), JsonValueText(variable.Value));
        Json(QStringLiteral("{\"kind\":\"variables\",\"routine\":%1,\"variables\":[%2]}")
                 .arg(JsonString(routine), items.join(u',')));
    }

    void Value(const TEvaluation& evaluation) override
    {
        // A failed evaluation has error and reason but no value; a successful one has value, text
        // and whether it was a variable.
        if (evaluation.Failed)
            Json(QStringLiteral("{\"kind\":\"value\",\"expression\":%1,\"error\":%2,\"reason\":%3}")
                     .arg(JsonString(evaluation.Expression), JsonString(evaluation.Error),
                          JsonString(evaluation.Reason)));
        else
            Json(QStringLiteral("{\"kind\":\"value\",\"expression\":%1,\"value\":%2,\"text\":%3,"
                                "\"variable\":%4}")
                     .arg(JsonString(evaluation.Expression), JsonValueText(evaluation.Value),
                          JsonString(evaluation.Text), Bool(evaluation.IsVariable)));
    }

    void Modified(const TSessionValue& value) override
    {
        Json(QStringLiteral("{\"kind\":\"modified\",\"name\":%1,\"value\":%2}")
                 .arg(JsonString(value.Name), JsonValueText(value)));
    }

    void Breakpoint(const TBreakpointSnapshot& breakpoint, bool changed) override
    {
        // Both the line the breakpoint sits on and the line that was asked for are given 1-based;
        // the condition and note go through JsonNullable.
        Json(QStringLiteral("{\"kind\":\"breakpoint\",\"number\":%1,\"routine\":%2,\"line\":%3,"
                            "\"requestedLine\":%4,\"passCount\":%5,\"condition\":%6,"
                            "\"changed\":%7,\"note\":%8}")
                 .arg(breakpoint.Id)
                 .arg(JsonString(breakpoint.Routine))
                 .arg(breakpoint.Line + 1)
                 .arg(breakpoint.RequestedLine + 1)
                 .arg(breakpoint.PassCount)
                 .arg(JsonNullable(breakpoint.Condition), Bool(changed),
                      JsonNullable(breakpoint.Note)));
    }

    void Breakpoints(const TBreakpointSnapshots& breakpoints) override
    {
        QStringList items;
        for (const TBreakpointSnapshot& b : breakpoints)
            items << QStringLiteral("{\"number\":%1,\"routine\":%2,\"line\":%3,\"enabled\":%4,"
                                    "\"condition\":%5,\"passCount\":%6,\"hits\":%7,"
                                    "\"statement\":%8}")
                         .arg(b.Id)
                         .arg(JsonString(b.Routine))
                         .arg(b.Line + 1)
                         .arg(Bool(b.Enabled), JsonNullable(b.Condition))
                         .arg(b.PassCount)
                         .arg(b.Hits)
                         .arg(JsonString(b.Statement));
        Json(QStringLiteral("{\"kind\":\"breakpoints\",\"breakpoints\":[%1]}")
                 .arg(items.join(u',')));
    }

    void ExceptionStops(TExceptionStops stops) override
    {
        Json(QStringLiteral("{\"kind\":\"catch\",\"stops\":%1}")
                 .arg(JsonString(ExceptionStopsName(stops))));
    }

    void Stack(const TFrameSnapshots& frames) override
    {
        QStringList items;
        // Frames keep the order given, and a negative line becomes null.
        for (const TFrameSnapshot& frame : frames)
            items << QStringLiteral("{\"routine\":%1,\"caption\":%2,\"line\":%3}")
                         .arg(JsonString(frame.Routine), JsonString(frame.Caption),
                              JsonLine(frame.Line));
        Json(QStringLiteral("{\"kind\":\"stack\",\"frames\":[%1]}").arg(items.join(u',')));
    }

    void Messages(const TSessionMessages& messages) override
    {
        Json(QStringLiteral("{\"kind\":\"messages\",\"messages\":%1}").arg(JsonMessages(messages)));
    }

    void LastStatement(const TLastStatement& statement) override
    {
        // When no statement is known, every member except kind is null.
        if (!statement.Known)
            Json(QStringLiteral("{\"kind\":\"lastStatement\",\"routine\":null,\"line\":null,"
                                "\"sql\":null,\"plan\":null}"));
        else
            Json(QStringLiteral("{\"kind\":\"lastStatement\",\"routine\":%1,\"line\":%2,"
                                "\"sql\":%3,\"plan\":%4}")
                     .arg(JsonString(statement.Routine), JsonLine(statement.Line),
                          JsonString(statement.SQL), JsonNullable(statement.Plan)));
    }

    void Results(const std::vector<TRoutineResults>& results) override
    {
        QStringList items;
        for (const TRoutineResults& routine : results) {
            QStringList rows;
            // Each routine's rows become an array of objects; final is null when HasFinal is
            // false.
            for (const TSessionValues& row : routine.Rows)
                rows << JsonObject(row);
            items << QStringLiteral("{\"routine\":%1,\"rows\":[%2],\"final\":%3}")
                         .arg(JsonString(routine.Routine), rows.join(u','),
                              routine.HasFinal ? JsonObject(routine.Final)
                                               : QStringLiteral("null"));
        }
        Json(QStringLiteral("{\"kind\":\"results\",\"results\":[%1]}").arg(items.join(u',')));
    }

    void Source(const TRoutineSource& source) override
    {
        QStringList items;
        // Every source line, with whether a statement begins there and whether a breakpoint is set
        // there (any non-zero BreakpointId); current is 1-based or null.
        for (int line = 0; line < static_cast<int>(source.Lines.size()); ++line)
            items << QStringLiteral("{\"line\":%1,\"text\":%2,\"statement\":%3,\"breakpoint\":%4}")
                         .arg(line + 1)
                         .arg(JsonString(source.Lines[line].Text),
                              Bool(source.Lines[line].Statement),
                              Bool(source.Lines[line].BreakpointId != 0));
        Json(QStringLiteral("{\"kind\":\"source\",\"routine\":%1,\"current\":%2,\"lines\":[%3]}")
                 .arg(JsonString(source.Routine), JsonLine(source.CurrentLine), items.join(u',')));
    }

    void Opened(const TOpenedRoutine& opened) override
    {
        Json(QStringLiteral("{\"kind\":\"opened\",\"routine\":%1,\"alreadyOpen\":%2,"
                            "\"parserErrors\":%3,\"messages\":%4}")
                 .arg(JsonString(opened.Routine), Bool(opened.AlreadyOpen),
                      Bool(opened.ParserErrors), JsonMessages(opened.Messages)));
    }

    void Reset(const QString& routine) override
    {
        Json(QStringLiteral("{\"kind\":\"reset\",\"routine\":%1}").arg(JsonString(routine)));
    }

    void Closed(const QString& routine, bool rolledBack) override
    {
        Json(QStringLiteral("{\"kind\":\"closed\",\"routine\":%1,\"rolledBack\":%2}")
                 .arg(JsonString(routine), Bool(rolledBack)));
    }

    void Transaction(bool committed) override
    {
        Json(QStringLiteral("{\"kind\":\"transaction\",\"action\":%1}")
                 .arg(JsonString(committed ? QStringLiteral("commit")
                                           : QStringLiteral("rollback"))));
    }

    void ValueHistory(const TParamValuesCache& history) override
    {
        QStringList items;
        // This "values" object carries an entries array, while ValuesFile's "values" object
        // carries action, file and a count; readers tell them apart by the members present.
        for (int i = 0; i < history.Count(); ++i) {
            QStringList members;
            for (const auto& [name, value] : history.Entry(i)->Lines())
                members << JsonString(name) + u':' + JsonString(value);
            // Each value set becomes an object mapping names to string values, in the order Lines
            // gives.
            items << u'{' + members.join(u',') + u'}';
        }
        Json(QStringLiteral("{\"kind\":\"values\",\"entries\":[%1]}").arg(items.join(u',')));
    }

    void ValuesFile(bool saved, const QString& fileName, int entries) override
    {
        // The two-argument arg fills %1 and %2; the following arg fills %3 with the count.
        Json(QStringLiteral("{\"kind\":\"values\",\"action\":%1,\"file\":%2,\"entries\":%3}")
                 .arg(JsonString(saved ? QStringLiteral("save") : QStringLiteral("load")),
                      JsonString(QDir::toNativeSeparators(fileName)))
                 .arg(entries));
    }

    void History(const QStringList& commands) override
    {
        QStringList items;
        for (const QString& command : commands)
            items << JsonString(command);
        Json(QStringLiteral("{\"kind\":\"history\",\"commands\":[%1]}").arg(items.join(u',')));
    }

    void Help(const QString& text) override
    {
        Json(QStringLiteral("{\"kind\":\"help\",\"text\":%1}").arg(JsonString(text)));
    }

    void Error(const QString& command, int code, const QString& message,
               const TSessionMessages& messages) override
    {
        // Reports a failed command with its exit code, its message and any session messages that
        // came with it.
        Json(QStringLiteral("{\"kind\":\"error\",\"command\":%1,\"exitCode\":%2,\"message\":%3,"
                            "\"messages\":%4}")
                 .arg(JsonString(command))
                 .arg(code)
                 .arg(JsonString(message), JsonMessages(messages)));
    }

    void Done(const QString& command, bool ok) override
    {
        // Each command ends with a done object stating whether it succeeded.
        Json(QStringLiteral("{\"kind\":\"done\",\"command\":%1,\"ok\":%2}")
                 .arg(JsonString(command), Bool(ok)));
    }

private:
    void Json(const QString& object)
    {
        // One object per line, flushed at once so a reading program sees each event as it happens.
        FOut << object << '\n';
        FOut.flush();
    }
};

} // namespace

std::unique_ptr<TSessionRenderer> TSessionRenderer::Create(bool json, QTextStream& out)
{
    // A true flag gives one JSON object per line, false gives the readable text; both write to
    // out.
    if (json)
        return std::make_unique<TJsonRenderer>(out);
    return std::make_unique<TTextRenderer>(out);
}
