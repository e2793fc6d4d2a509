#pragma once

// How tamrin-cli debug writes what the session answers and what happens
// while it runs: as readable text, or as one JSON object a line (README.md,
// "tamrin-cli debug"). The dispatcher decides what to say; a renderer only
// decides how.

#include "session/SessionTypes.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

class TParamValuesCache;

class TSessionRenderer
{
public:
    virtual ~TSessionRenderer() = default;

    static std::unique_ptr<TSessionRenderer> Create(bool json, QTextStream& out);

    // Events as they happen.
    virtual void Message(const TSessionMessage& message) = 0;
    virtual void Row(const TSessionValues& row) = 0;
    virtual void RoutineFinished(const QString& routine) = 0;

    // The answers of the commands.
    virtual void Started(const TStartValues& start) = 0;
    // source: the lines around the position (empty when not executing or at
    // an end); debugged: the routine being debugged.
    virtual void Position(const TStopSnapshot& stop, const QString& reason,
                          const TRoutineSource& source, int contextLines,
                          const QString& debugged) = 0;
    virtual void Ended(const TEndSnapshot& end) = 0;
    virtual void Watches(const TWatchSnapshots& watches) = 0;
    virtual void Variables(const QString& routine, const TVariableSnapshots& variables) = 0;
    virtual void Value(const TEvaluation& evaluation) = 0;
    virtual void Modified(const TSessionValue& value) = 0;
    virtual void Breakpoint(const TBreakpointSnapshot& breakpoint, bool changed) = 0;
    virtual void Breakpoints(const TBreakpointSnapshots& breakpoints) = 0;
    // Where moves stop for exceptions.
    virtual void ExceptionStops(TExceptionStops stops) = 0;
    virtual void Stack(const TFrameSnapshots& frames) = 0;
    virtual void Messages(const TSessionMessages& messages) = 0;
    virtual void LastStatement(const TLastStatement& statement) = 0;
    virtual void Results(const std::vector<TRoutineResults>& results) = 0;
    virtual void Source(const TRoutineSource& source) = 0;
    virtual void Opened(const TOpenedRoutine& opened) = 0;
    virtual void Reset(const QString& routine) = 0;
    virtual void Closed(const QString& routine, bool rolledBack) = 0;
    virtual void Transaction(bool committed) = 0;
    virtual void ValueHistory(const TParamValuesCache& history) = 0;
    virtual void ValuesFile(bool saved, const QString& fileName, int entries) = 0;
    virtual void History(const QStringList& commands) = 0;
    virtual void Help(const QString& text) = 0;

    // The end of every command (JSON only).
    virtual void Error(const QString& command, int code, const QString& message,
                       const TSessionMessages& messages) = 0;
    virtual void Done(const QString& command, bool ok) = 0;

protected:
    explicit TSessionRenderer(QTextStream& out) : FOut(out) {}
    QTextStream& FOut;
};
