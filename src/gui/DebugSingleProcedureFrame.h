#pragma once

// One routine open in the debugging: its source read-only with line
// numbers, the gutter marks of the lines that hold statements, of the
// breakpoints (enabled and disabled) and of the execution point, and the
// parser's messages for the routine under the source. The frame keeps no
// debugger state of its own: it shows the session's snapshots, and a click
// in the gutter goes to the session as a breakpoint toggle.

#include "gui/TamrinFrame.h"
#include "session/SessionTypes.h"

#include <QString>

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TDebugSession;

class TfrmDebugSingleProcedureFrame : public TfrmTamrinFrame
{
    Q_OBJECT

public:
    // The markers of the gutter and the line colours that go with them.
    enum TMarker
    {
        ExecutableLineMark = 0,
        BreakpointMark = 1,
        DisabledBreakpointMark = 2,
        ExecutionPointMark = 3,
        BreakpointLine = 4,
        DisabledBreakpointLine = 5,
        HighlightLine = 6,
    };
    // The margins: line numbers, then the two bands of marks.
    enum TMargin
    {
        LineNumbers = 0,
        StatementBand = 1,
        ExecutionBand = 2,
    };

    TfrmDebugSingleProcedureFrame(TDebugSession& session, const QString& routine,
                                  QWidget* parent = nullptr);

    const QString& RoutineName() const { return FRoutine; }

    // Puts the routine's source into the editor with its statement marks
    // and breakpoints, and fills the message list (hidden without messages).
    void LoadSource(const TRoutineSource& source, const TSessionMessages& messages);
    bool HasParserErrors() const;
    // The breakpoint marks of this routine's lines among breakpoints.
    void ShowBreakpoints(const TBreakpointSnapshots& breakpoints);
    // Marks line (0-based) as the execution point and moves the caret
    // there; a negative line (the routine has run to its end) marks the
    // last line of the text.
    void ShowExecutionPoint(int line);
    void HideExecutionPoint();
    // Highlights line for a moment's attention (call stack, breakpoints):
    // the caret goes to its start.
    void ShowLine(int line);
    int CaretLine() const;
    // The line the execution point marks; -1 when none.
    int ExecutionLine() const { return FExecutionLine; }
    // The lines that carry a mark, 0-based.
    QList<int> MarkedLines(TMarker marker) const;

    QsciScintilla* memProcedure;
    QSplitter* splitterSyntaxCheck;
    QTreeWidget* tvMessages;
    // The gutter's popup, for the line it was opened on.
    QMenu* pmGutter;
    QAction* miToggleBreakpoint;
    QAction* miEnableBreakpoint;
    QAction* miBreakpointProperties;
    // The popup of the text: "Add Variable", then what its owner puts in.
    QMenu* pmEditor;
    // Adds a variable named by the selected text to the routine.
    QAction* aAddVariable;

    // What the mouse over word shows: "WORD = value" for a special variable
    // (SQLCODE, ROW_COUNT ...) or a variable of this routine's innermost
    // running call, "No running instance." when it has none, else nothing.
    QString HoverHint(const QString& word) const;
    void AddVariable();

signals:
    // The breakpoints of the routine changed through the gutter, or a
    // variable was added.
    void changed();

private:
    void MarginClicked(int margin, int line, Qt::KeyboardModifiers modifiers);
    void MarginRightClicked(int line);
    void ShowHoverHint(int position, const QPoint& at);
    // The breakpoint of this routine on line, from the session's last
    // snapshot; Id 0 when there is none.
    TBreakpointSnapshot BreakpointAt(int line) const;
    void MessageActivated(QTreeWidgetItem* item);
    void ClearMarker(TMarker marker);
    void GoToLine(int line, int column);

    static constexpr int HoverDelay = 500; // milliseconds

    TDebugSession& FSession;
    QString FRoutine;
    TSessionMessages FMessages;
    std::vector<bool> FStatementLines;
    int FExecutionLine = -1;
    int FHighlightedLine = -1;
    int FGutterLine = -1;
};
