/*
 * Shows one routine's source in a debug tab and turns the editor's margins, menus and hover into
 * requests to the debug session. LoadSource fills the editor and the message list from the
 * session's source and messages and marks each statement line. ShowBreakpoints, ShowExecutionPoint
 * and ShowLine then repaint markers from later snapshots. Margin clicks, the gutter menu, Add
 * Variable and the hover hint all call the session and emit changed() after a request.
 * FStatementLines, filled by LoadSource, is what ShowBreakpoints checks breakpoint lines against,
 * so a source must be loaded before breakpoints can show.
 */
#include "gui/DebugSingleProcedureFrame.h"

#include "gui/DebugBreakpointProperties.h"
#include "gui/ImageList.h"
#include "gui/MessageDialog.h"
#include "gui/SQLKeywords.h"
#include "gui/SyntaxEditor.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Width in pixels of each of the two symbol margins, the statement band and the execution band.
constexpr int BandWidth = 12;
// Starting height of the message list in the splitter, set against 400 for the editor; extra space
// goes to the editor alone, which has stretch factor 1.
constexpr int MessageHeight = 90;

// Columns of tvMessages; the line column also carries the zero-based message line as Qt::UserRole
// data.
enum TMessageColumn
{
    IconColumn = 0,
    LineColumn = 1,
    TextColumn = 2,
};

// The session moved the breakpoint off a line without a statement: the
// mark shows where, the window's status bar says why.
void ShowBreakpointNote(QWidget* frame, const TBreakpointSnapshot& breakpoint)
{
    // Only a frame inside a QMainWindow can show the note, and an empty note leaves the status bar
    // as it is.
    if (auto* window = qobject_cast<QMainWindow*>(frame->window());
        window && !breakpoint.Note.isEmpty())
        window->statusBar()->showMessage(breakpoint.Note);
}

// Marks in the statement band: red for an enabled breakpoint, green for a disabled one.
const QColor BreakpointColor(0xFF, 0x00, 0x00);
const QColor DisabledBreakpointColor(0x00, 0xFF, 0x00);
// The lines behind them are tinted only, so that the keywords' colours stay
// readable on them.
const QColor BreakpointLineColor(0xFF, 0xD0, 0xD0);
const QColor DisabledBreakpointLineColor(0xD8, 0xF0, 0xD8);

// Letters, digits and underscores of text: a routine's name as part of an
// object name.
QString NamePart(const QString& text)
{
    // Only ASCII letters and digits pass, so "_MY PROC$" gives "_MYPROC" and non-ASCII letters are
    // dropped.
    QString part;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
            c == u'_')
            part += c;
    return part;
}

// Hints and information share the information image.
TMessageImage MessageKind(TMessageSeverity severity)
{
    switch (severity) {
    case TMessageSeverity::Error:
        return TMessageImage::Error;
    case TMessageSeverity::Warning:
        return TMessageImage::Warning;
    case TMessageSeverity::Hint:
    case TMessageSeverity::Information:
        break;
    }
    return TMessageImage::Information;
}

} // namespace

// Builds the editor with its margins and markers, the hidden message list under it in a splitter,
// and the gutter and editor menus, then wires every signal to the session calls below.
TfrmDebugSingleProcedureFrame::TfrmDebugSingleProcedureFrame(TDebugSession& session,
                                                             const QString& routine,
                                                             QWidget* parent)
    : TfrmTamrinFrame(parent), memProcedure(new QsciScintilla),
      splitterSyntaxCheck(new QSplitter(Qt::Vertical, this)), tvMessages(new QTreeWidget),
      pmGutter(new QMenu(this)),
      miToggleBreakpoint(pmGutter->addAction(QStringLiteral("Toggle Breakpoint"))),
      miEnableBreakpoint(pmGutter->addAction(QStringLiteral("Enable Breakpoint"))),
      miBreakpointProperties(pmGutter->addAction(QStringLiteral("Breakpoint Properties"))),
      pmEditor(new QMenu(this)), aAddVariable(new QAction(QStringLiteral("Add Variable"), this)),
      FSession(session), FRoutine(routine)
{
    // For routine "MY PROC" the name is "TfrmDebugSingleProcedureFrame_MYPROC"; routines that
    // differ only in dropped characters get the same name.
    setObjectName(QStringLiteral("TfrmDebugSingleProcedureFrame") +
                  NamePart(QStringLiteral("_") + routine));
    memProcedure->setObjectName(QStringLiteral("memProcedure"));
    tvMessages->setObjectName(QStringLiteral("tvMessages"));
    splitterSyntaxCheck->setObjectName(QStringLiteral("splitterSyntaxCheck"));
    SetupEditor(InterBaseServerKind, *memProcedure, true);

    QsciScintilla& editor = *memProcedure;
    // StatementBand holds the statement and breakpoint marks and ExecutionBand only the arrow.
    // Both, and the line-number margin, are click sensitive, so a click in any of them reaches
    // MarginClicked.
    editor.setMarginType(StatementBand, QsciScintilla::SymbolMargin);
    editor.setMarginWidth(StatementBand, BandWidth);
    editor.setMarginMarkerMask(StatementBand, (1 << ExecutableLineMark) | (1 << BreakpointMark) |
                                                  (1 << DisabledBreakpointMark));
    editor.setMarginSensitivity(StatementBand, true);
    editor.setMarginType(ExecutionBand, QsciScintilla::SymbolMargin);
    editor.setMarginWidth(ExecutionBand, BandWidth);
    editor.setMarginMarkerMask(ExecutionBand, 1 << ExecutionPointMark);
    editor.setMarginSensitivity(ExecutionBand, true);
    // The line-number margin shows no markers at all.
    editor.setMarginMarkerMask(LineNumbers, 0);
    editor.setMarginSensitivity(LineNumbers, true);

    editor.markerDefine(QsciScintilla::SmallRectangle, ExecutableLineMark);
    editor.setMarkerBackgroundColor(QColor(0x40, 0x80, 0xC0), ExecutableLineMark);
    editor.setMarkerForegroundColor(QColor(0x20, 0x40, 0x80), ExecutableLineMark);
    editor.markerDefine(QsciScintilla::Circle, BreakpointMark);
    editor.setMarkerBackgroundColor(BreakpointColor, BreakpointMark);
    editor.setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), BreakpointMark);
    editor.markerDefine(QsciScintilla::Circle, DisabledBreakpointMark);
    editor.setMarkerBackgroundColor(DisabledBreakpointColor, DisabledBreakpointMark);
    editor.setMarkerForegroundColor(QColor(0x00, 0x80, 0x00), DisabledBreakpointMark);
    editor.markerDefine(QsciScintilla::RightArrow, ExecutionPointMark);
    editor.setMarkerBackgroundColor(QColor(0x00, 0x60, 0xFF), ExecutionPointMark);
    editor.setMarkerForegroundColor(QColor(0x00, 0x00, 0x80), ExecutionPointMark);
    // Background markers tint the whole line instead of drawing a symbol; HighlightLine takes the
    // palette's highlight as it is when the frame is built.
    editor.markerDefine(QsciScintilla::Background, BreakpointLine);
    editor.setMarkerBackgroundColor(BreakpointLineColor, BreakpointLine);
    editor.markerDefine(QsciScintilla::Background, DisabledBreakpointLine);
    editor.setMarkerBackgroundColor(DisabledBreakpointLineColor, DisabledBreakpointLine);
    editor.markerDefine(QsciScintilla::Background, HighlightLine);
    editor.setMarkerBackgroundColor(palette().color(QPalette::Highlight).lighter(160),
                                    HighlightLine);

    tvMessages->setColumnCount(3);
    tvMessages->setHeaderLabels({QString(), QStringLiteral("Line"), QStringLiteral("Message")});
    tvMessages->setRootIsDecorated(false);
    tvMessages->header()->resizeSection(IconColumn, 20);
    tvMessages->header()->resizeSection(LineColumn, 40);
    tvMessages->header()->setMinimumSectionSize(20);
    tvMessages->header()->setStretchLastSection(true);

    splitterSyntaxCheck->addWidget(memProcedure);
    splitterSyntaxCheck->addWidget(tvMessages);
    splitterSyntaxCheck->setStretchFactor(0, 1);
    splitterSyntaxCheck->setSizes({400, MessageHeight});
    // The list stays hidden until LoadSource gets at least one message.
    tvMessages->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitterSyntaxCheck);

    // The value of a variable under the mouse, while this routine runs.
    memProcedure->SendScintilla(QsciScintilla::SCI_SETMOUSEDWELLTIME, HoverDelay);
    connect(memProcedure, &QsciScintilla::SCN_DWELLSTART, this,
            Guarded([this](int position, int x, int y) { ShowHoverHint(position, QPoint(x, y)); }));
    connect(memProcedure, &QsciScintilla::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    pmEditor->setObjectName(QStringLiteral("pmEditor"));
    aAddVariable->setObjectName(QStringLiteral("aAddVariable"));
    pmEditor->addAction(aAddVariable);
    connect(aAddVariable, &QAction::triggered, this, Guarded([this] { AddVariable(); }));
    memProcedure->setContextMenuPolicy(Qt::CustomContextMenu);
    // Add Variable is offered only with a selection and while no move runs.
    connect(memProcedure, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        aAddVariable->setEnabled(memProcedure->hasSelectedText() &&
                                 FSession.State() != TSessionState::Running);
        pmEditor->popup(memProcedure->mapToGlobal(at));
    });

    connect(memProcedure, &QsciScintilla::marginClicked, this,
            Guarded([this](int margin, int line, Qt::KeyboardModifiers modifiers) {
                MarginClicked(margin, line, modifiers);
            }));
    pmGutter->setObjectName(QStringLiteral("pmGutter"));
    miToggleBreakpoint->setObjectName(QStringLiteral("miToggleBreakpoint"));
    miEnableBreakpoint->setObjectName(QStringLiteral("miEnableBreakpoint"));
    miBreakpointProperties->setObjectName(QStringLiteral("miBreakpointProperties"));
    // The menu acts on FGutterLine, the line last right-clicked; changed() is emitted only when
    // the dialog reports a change.
    connect(miBreakpointProperties, &QAction::triggered, this, Guarded([this] {
                const TBreakpointSnapshot breakpoint = BreakpointAt(FGutterLine);
                if (breakpoint.Id != 0 && EditBreakpointProperties(FSession, breakpoint.Id, this))
                    emit changed();
            }));
    connect(memProcedure, &QsciScintilla::marginRightClicked, this,
            Guarded([this](int, int line) { MarginRightClicked(line); }));
    // Toggling from the menu goes through the same session call and note as a margin click.
    connect(miToggleBreakpoint, &QAction::triggered, this, Guarded([this] {
                ShowBreakpointNote(this, FSession.ToggleBreakpoint(FRoutine, FGutterLine));
                emit changed();
            }));
    // Flips the breakpoint's enabled state; a line with no breakpoint does nothing.
    connect(miEnableBreakpoint, &QAction::triggered, this, Guarded([this] {
                const TBreakpointSnapshot breakpoint = BreakpointAt(FGutterLine);
                if (breakpoint.Id == 0)
                    return;
                FSession.EnableBreakpoint(breakpoint.Id, !breakpoint.Enabled);
                emit changed();
            }));
    // Both activation and a change of current item jump, so moving through the list with the arrow
    // keys follows the lines.
    connect(tvMessages, &QTreeWidget::itemActivated, this,
            Guarded([this](QTreeWidgetItem* item) { MessageActivated(item); }));
    connect(tvMessages, &QTreeWidget::currentItemChanged, this,
            Guarded([this](QTreeWidgetItem* item) { MessageActivated(item); }));
}

void TfrmDebugSingleProcedureFrame::LoadSource(const TRoutineSource& source,
                                               const TSessionMessages& messages)
{
    QStringList lines;
    // FStatementLines runs parallel to the editor's lines: index n tells whether zero-based line n
    // holds a statement.
    FStatementLines.clear();
    for (const TSourceLine& line : source.Lines) {
        lines << line.Text;
        FStatementLines.push_back(line.Statement);
    }
    memProcedure->setText(lines.join(u'\n'));
    // This removes every marker, breakpoints included, so ShowBreakpoints must run again after a
    // reload to bring them back.
    memProcedure->markerDeleteAll();
    for (std::size_t line = 0; line < FStatementLines.size(); ++line)
        if (FStatementLines[line])
            memProcedure->markerAdd(static_cast<int>(line), ExecutableLineMark);
    // The markers behind these are gone, so neither line is marked any more.
    FExecutionLine = -1;
    FHighlightedLine = -1;

    FMessages = messages;
    tvMessages->clear();
    for (const TSessionMessage& message : messages) {
        auto* item = new QTreeWidgetItem(tvMessages);
        item->setIcon(IconColumn, QIcon(MessageImage(MessageKind(message.Severity()), 16)));
        item->setText(LineColumn,
                      message.Line >= 0 ? QString::number(message.Line + 1) : QStringLiteral("-"));
        item->setTextAlignment(LineColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(TextColumn, message.Text);
        item->setData(LineColumn, Qt::UserRole, message.Line);
    }
    tvMessages->setVisible(!messages.empty());
    // A negative CurrentLine leaves the source with no execution point.
    if (source.CurrentLine >= 0)
        ShowExecutionPoint(source.CurrentLine);
}

bool TfrmDebugSingleProcedureFrame::HasParserErrors() const
{
    // Only messages in the parser's error category count; warnings and other categories do not.
    return std::any_of(FMessages.begin(), FMessages.end(), [](const TSessionMessage& message) {
        return message.Category == ParserMessageCategory(TMessageLevel::Error);
    });
}

void TfrmDebugSingleProcedureFrame::ClearMarker(TMarker marker)
{
    memProcedure->markerDeleteAll(marker);
}

void TfrmDebugSingleProcedureFrame::ShowBreakpoints(const TBreakpointSnapshots& breakpoints)
{
    // A breakpoint takes the place of the statement mark of its line; a
    // line without a statement shows none.
    for (const TMarker marker :
         {BreakpointMark, DisabledBreakpointMark, BreakpointLine, DisabledBreakpointLine})
        ClearMarker(marker);
    // Puts back statement marks that an earlier call took away for breakpoints, adding only where
    // missing so no line gets two.
    for (std::size_t line = 0; line < FStatementLines.size(); ++line)
        if (FStatementLines[line] &&
            !(memProcedure->markersAtLine(static_cast<int>(line)) & (1 << ExecutableLineMark)))
            memProcedure->markerAdd(static_cast<int>(line), ExecutableLineMark);
    for (const TBreakpointSnapshot& breakpoint : breakpoints) {
        if (breakpoint.Routine != FRoutine || breakpoint.Line < 0 ||
            breakpoint.Line >= static_cast<int>(FStatementLines.size()) ||
            !FStatementLines[static_cast<std::size_t>(breakpoint.Line)])
            continue;
        // The breakpoint replaces the statement mark and also tints its line.
        memProcedure->markerDelete(breakpoint.Line, ExecutableLineMark);
        memProcedure->markerAdd(breakpoint.Line,
                                breakpoint.Enabled ? BreakpointMark : DisabledBreakpointMark);
        memProcedure->markerAdd(breakpoint.Line,
                                breakpoint.Enabled ? BreakpointLine : DisabledBreakpointLine);
    }
}

void TfrmDebugSingleProcedureFrame::ShowExecutionPoint(int line)
{
    // Clears the old arrow and highlight first, so at most one execution point is shown.
    HideExecutionPoint();
    if (line < 0)
        line = std::max(0, memProcedure->lines() - 1);
    FExecutionLine = line;
    memProcedure->markerAdd(line, ExecutionPointMark);
    memProcedure->markerAdd(line, HighlightLine);
    GoToLine(line, 0);
}

void TfrmDebugSingleProcedureFrame::HideExecutionPoint()
{
    ClearMarker(ExecutionPointMark);
    ClearMarker(HighlightLine);
    FExecutionLine = -1;
    FHighlightedLine = -1;
}

void TfrmDebugSingleProcedureFrame::ShowLine(int line)
{
    // The old highlight is removed unless it sits on the execution line, which keeps its own.
    if (FHighlightedLine >= 0 && FHighlightedLine != FExecutionLine)
        memProcedure->markerDelete(FHighlightedLine, HighlightLine);
    // A negative line goes back to the execution line; with no execution point either, only the
    // old highlight is cleared.
    if (line < 0)
        line = FExecutionLine;
    if (line < 0)
        return;
    FHighlightedLine = line;
    // Added only when missing, so the execution line keeps a single highlight marker.
    if (!(memProcedure->markersAtLine(line) & (1 << HighlightLine)))
        memProcedure->markerAdd(line, HighlightLine);
    GoToLine(line, 0);
}

void TfrmDebugSingleProcedureFrame::GoToLine(int line, int column)
{
    memProcedure->setCursorPosition(line, column);
    memProcedure->ensureLineVisible(line);
}

int TfrmDebugSingleProcedureFrame::CaretLine() const
{
    int line = 0;
    int column = 0;
    memProcedure->getCursorPosition(&line, &column);
    // Zero-based, like every line number the frame uses.
    return line;
}

QList<int> TfrmDebugSingleProcedureFrame::MarkedLines(TMarker marker) const
{
    QList<int> lines;
    // Each search starts one past the last hit until none is found, giving the marked lines in
    // ascending order.
    for (int line = memProcedure->markerFindNext(0, 1 << marker); line >= 0;
         line = memProcedure->markerFindNext(line + 1, 1 << marker))
        lines << line;
    return lines;
}

void TfrmDebugSingleProcedureFrame::MarginClicked(int margin, int line,
                                                  Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(margin);
    Q_UNUSED(modifiers);
    // The session moves a breakpoint from a line without a statement to the
    // next one, and says when it cannot go there (no statement after the
    // line); a running move takes it at its next statement.
    ShowBreakpointNote(this, FSession.ToggleBreakpoint(FRoutine, line));
    emit changed();
}

TBreakpointSnapshot TfrmDebugSingleProcedureFrame::BreakpointAt(int line) const
{
    // A linear search of the session's list; callers here test Id against 0 to tell whether a
    // breakpoint was found.
    for (const TBreakpointSnapshot& breakpoint : FSession.Breakpoints())
        if (breakpoint.Routine == FRoutine && breakpoint.Line == line)
            return breakpoint;
    return TBreakpointSnapshot();
}

void TfrmDebugSingleProcedureFrame::MarginRightClicked(int line)
{
    // Remembered for the menu actions, which fire after the popup closes.
    FGutterLine = line;
    const TBreakpointSnapshot breakpoint = BreakpointAt(line);
    // Enable and Properties need a breakpoint on the line; the text reads "Disable" only for an
    // enabled one.
    miEnableBreakpoint->setEnabled(breakpoint.Id != 0);
    miBreakpointProperties->setEnabled(breakpoint.Id != 0);
    miEnableBreakpoint->setText(QStringLiteral("%1 Breakpoint")
                                    .arg(breakpoint.Id != 0 && breakpoint.Enabled
                                             ? QStringLiteral("Disable")
                                             : QStringLiteral("Enable")));
    pmGutter->popup(QCursor::pos());
}

void TfrmDebugSingleProcedureFrame::MessageActivated(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    // The list rows and FMessages are filled in the same order by LoadSource, so the row index
    // picks the message.
    const int index = tvMessages->indexOfTopLevelItem(item);
    if (index < 0 || index >= static_cast<int>(FMessages.size()))
        return;
    const int line = FMessages[static_cast<std::size_t>(index)].Line;
    if (line < 0)
        return;
    GoToLine(line, 0);
    memProcedure->setFocus();
}

void TfrmDebugSingleProcedureFrame::AddVariable()
{
    // " X " becomes "X"; a selection of only blanks does nothing.
    const QString name = memProcedure->selectedText().trimmed();
    if (name.isEmpty())
        return;
    // The session refuses while a move runs, and says when the routine has
    // the name already.
    FSession.AddVariable(FRoutine, name);
    emit changed();
}

QString TfrmDebugSingleProcedureFrame::HoverHint(const QString& word) const
{
    return FSession.HoverText(FRoutine, word);
}

void TfrmDebugSingleProcedureFrame::ShowHoverHint(int position, const QPoint& at)
{
    // Scintilla reports a negative position when the mouse rests away from the text.
    if (position < 0)
        return;
    const auto where = static_cast<unsigned long>(position);
    // Word bounds use word characters only, so resting anywhere inside COUNTER picks the whole
    // word.
    const auto start = static_cast<int>(
        memProcedure->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, where, true));
    const auto end = static_cast<int>(
        memProcedure->SendScintilla(QsciScintilla::SCI_WORDENDPOSITION, where, true));
    const QString word = memProcedure->text(start, end);
    const QString hint = HoverHint(word);
    // An empty hint, such as for a word that is not a variable, hides any tooltip still shown.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(memProcedure->viewport()->mapToGlobal(at), hint, memProcedure);
}
