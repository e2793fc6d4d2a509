/*
 * Holds the table that defines every action of the main window and builds QActions from it.
 * MainActionSpecs returns a function-local static vector that is built on the first call.
 * TActionList turns each spec into a QAction owned by the window and stores it at the index of its
 * TActionId. Update evaluates each spec's EnabledWhen rule against one TActionState, so the window
 * only has to supply a fresh state whenever something changes. The small rules in the anonymous
 * namespace are shared, so related commands are enabled and disabled together.
 */
#include "gui/MainActions.h"

#include "support/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

namespace {

using S = const TActionState&;

// Always is for actions that depend on no state, Never for the action that is kept disabled.
bool Always(S)
{
    return true;
}
bool Never(S)
{
    return false;
}
// A statement of the SQL editor holds the debugger as a move does.
bool DebugActions(S s)
{
    // A statement running in the SQL editor disables the debug commands even while the session
    // otherwise takes them.
    return s.DebugActions && !s.SqlRunning;
}
// Breakpoints and watches change while a move runs too.
bool Edits(S s)
{
    // An edit is also allowed during a move: with Running true and SqlRunning false this gives
    // true even though DebugActions is false.
    return DebugActions(s) || (s.Running && !s.SqlRunning);
}
// A finished routine takes no step until it is reset.
bool Moves(S s)
{
    // Moves need a routine that can still step; a finished one has CanMove false until it is
    // reset.
    return DebugActions(s) && s.CanMove;
}
bool OnDatabase(S s)
{
    return s.SelectedKind == NodeKind::Database;
}
bool SourceEditor(S s)
{
    return s.SourceEditorFocused;
}

} // namespace

// Each single ampersand is removed, and the search then goes on after the character that took its
// place: "Step &Over" gives "Step Over", and "A && B" loses its first ampersand and skips the
// second, giving "A & B".
QString PlainActionText(QString text)
{
    // "&&" stands for an ampersand shown; a single one marks the mnemonic.
    for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at + 1))
        text.remove(at, 1);
    return text;
}

const std::vector<TActionSpec>& MainActionSpecs()
{
    using A = TActionId;
    using I = TImageIndex;
    // The entries need not follow the TActionId order because slots are chosen by Id. There are 30
    // entries, one for each id before Separator, so each slot from 0 to 29 is filled.
    static const std::vector<TActionSpec> specs = {
        {A::aDebugStepOver, "aDebugStepOver", "Step &Over", "", Qt::Key_F8, I::StepOver,
         Moves},
        {A::aDebugTraceInto, "aDebugTraceInto", "&Trace Into", "", Qt::Key_F7, I::TraceInto,
         Moves},
        {A::aDebugStepOut, "aDebugStepOut", "Step O&ut", "", Qt::SHIFT | Qt::Key_F8, I::StepOut,
         Moves},
        {A::aDebugToggleBreakpoint, "aDebugToggleBreakpoint", "Toggle &Breakpoint", "", Qt::Key_F5,
         I::BreakpointEnabled, Edits},
        {A::aDebugShowExecutionPoint, "aDebugShowExecutionPoint", "Show E&xecution Point", "",
         QKeySequence(), I::ShowExecutionPoint, DebugActions},
        {A::aDebugReset, "aDebugReset", "R&eset", "", Qt::CTRL | Qt::Key_F2, I::Reset, DebugActions},
        {A::aDebugRun, "aDebugRun", "&Run", "Run (to Breakpoint)", Qt::Key_F9, I::Run, Moves},
        {A::aDebugPause, "aDebugPause", "&Pause", "", Qt::Key_F6, I::Pause,
         [](S s) { return s.Running; }},
        {A::aDebugEvaluate, "aDebugEvaluate", "E&valuate/Modify...", "", Qt::CTRL | Qt::Key_F7,
         I::Evaluate, DebugActions},
        {A::aDebugAddWatch, "aDebugAddWatch", "Add &Watch", "", Qt::CTRL | Qt::Key_F5, I::AddWatch,
         Edits},
        {A::aDebugRunToCursor, "aDebugRunToCursor", "Run To &Cursor", "", Qt::Key_F4, I::RunToCursor,
         Moves},
        {A::aDebugStop, "aDebugStop", "&Stop", "", Qt::SHIFT | Qt::Key_F5, I::Stop, DebugActions},
        {A::aDebugRestart, "aDebugRestart", "Restart with &New Values...",
         "Restart the routine with other input values (its work is rolled back)",
         Qt::CTRL | Qt::SHIFT | Qt::Key_F2, I::Reset, DebugActions},
        {A::aSQLEditor, "aSQLEditor", "&SQL Editor to Test Routine Results (uses same transaction)",
         "", Qt::CTRL | Qt::SHIFT | Qt::Key_E, I::SQLEditor, [](S s) { return s.Debugging && !s.Running; }},
        {A::aCommit, "aCommit", "&Commit Transaction", "", Qt::CTRL | Qt::ALT | Qt::Key_C, I::Commit,
         [](S s) { return s.CanEndTransaction; }},
        {A::aRollback, "aRollback", "&Rollback Transaction", "", Qt::CTRL | Qt::ALT | Qt::Key_R, I::Rollback,
         [](S s) { return s.CanEndTransaction; }},
        {A::aOpen, "aOpen", "Open &Additional Routines for Debugging", "", Qt::CTRL | Qt::Key_O,
         I::OpenRoutines, DebugActions},
        {A::aRoutineDebug, "aRoutineDebug", "&Debug Routine", "", Qt::CTRL | Qt::SHIFT | Qt::Key_D, I::DebugRoutine,
         [](S s) { return s.SelectedDebuggable && !s.Running && !s.SqlRunning; }},
        {A::aRoutineOpen, "aRoutineOpen", "Open as Add&itional Routine", "", QKeySequence(),
         I::OpenRoutines,
         [](S s) { return s.SelectedDebuggable && s.Debugging && s.SelectedOnDebugDatabase; }},
        {A::aDBRegister, "aDBRegister", "&Register Database...", "", QKeySequence(),
         I::RegisterDatabase, Always},
        {A::aDBUnregister, "aDBUnregister", "&Unregister Database", "", QKeySequence(),
         I::UnregisterDatabase, OnDatabase},
        {A::aDBRegProperties, "aDBRegProperties", "Database Registration &Properties...", "",
         QKeySequence(), I::DatabaseProperties, OnDatabase},
        {A::aDBConnect, "aDBConnect", "Connect to Database", "", QKeySequence(), I::Connect,
         OnDatabase},
        {A::aSearchFind, "aSearchFind", "&Find...", "", Qt::CTRL | Qt::Key_F, I::Find, SourceEditor},
        {A::aSearchFindNext, "aSearchFindNext", "Find &Next", "", Qt::Key_F3, I::FindNext,
         SourceEditor},
        {A::aSearchFindInDatabase, "aSearchFindInDatabase", "Find in Database...", "",
         Qt::SHIFT | Qt::CTRL | Qt::Key_F, I::None, Never, false},
        {A::aSearchOpenSearchBar, "aSearchOpenSearchBar", "&Quick Find", "", Qt::SHIFT | Qt::Key_F,
         I::None, Always, true, Qt::WidgetWithChildrenShortcut},
        {A::aMenuHelp, "aMenuHelp", "&Contents...", "", Qt::Key_F1, I::Help, Always},
        {A::aMenuAbout, "aMenuAbout", "&About...", "", QKeySequence(), I::About, Always},
        {A::aMenuExit, "aMenuExit", "E&xit", "", Qt::CTRL | Qt::Key_Q, I::Exit, Always},
    };
    // The same vector is returned on every call; both the constructor and Update walk it.
    return specs;
}

TActionList::TActionList(QWidget& owner) : QObject(&owner)
{
    const auto& specs = MainActionSpecs();
    // The slots are made first so that each spec can be stored at its id's index whatever the
    // table's order.
    FActions.resize(specs.size(), nullptr);
    for (const TActionSpec& spec : specs) {
        // Each action is parented to the owner window, so it lives as long as the window and not
        // just as long as this list.
        auto* action = new QAction(QString::fromLatin1(spec.Text), &owner);
        action->setObjectName(QString::fromLatin1(spec.Name));
        // The ampersand marks the menu's mnemonic; hints show the plain text.
        const QString hint =
            *spec.Hint ? QString::fromLatin1(spec.Hint) : PlainActionText(action->text());
        action->setStatusTip(hint);
        // The tooltip adds the shortcut as the platform writes it: with the hint "Step Over" and
        // F8 it reads "Step Over (F8)".
        action->setToolTip(spec.Shortcut.isEmpty()
                               ? hint
                               : QStringLiteral("%1 (%2)").arg(
                                     hint, spec.Shortcut.toString(QKeySequence::NativeText)));
        action->setShortcut(spec.Shortcut);
        action->setIcon(ImageListIcon(spec.Image));
        action->setVisible(spec.Visible);
        action->setShortcutContext(spec.Context);
        // Only window-wide shortcuts are added to the owner. A WidgetWithChildrenShortcut action,
        // such as Quick Find, works only in the widgets it is placed in.
        if (spec.Context == Qt::WindowShortcut)
            owner.addAction(action);
        // The id is cast to size_t to index the vector; Separator has no slot.
        FActions[static_cast<std::size_t>(spec.Id)] = action;
    }
    // The default state has nothing selected and no debugging, so at first only the actions whose
    // rule is Always are enabled.
    Update(TActionState());
}

QAction* TActionList::Action(TActionId id) const
{
    // Separator equals the table's size, 30, and would index one past the end of FActions.
    Assert(id != TActionId::Separator, "GUI/fMain");
    return FActions[static_cast<std::size_t>(id)];
}

void TActionList::Update(const TActionState& state)
{
    // Every spec is evaluated on each call; no earlier state is kept.
    for (const TActionSpec& spec : MainActionSpecs())
        Action(spec.Id)->setEnabled(spec.EnabledWhen(state));
}
