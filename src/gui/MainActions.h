#pragma once

// The actions of the main window, each defined once: its name, caption,
// hint, shortcut, image and the rule that says when it is enabled. Menus,
// tool bars and popups place them by id; handlers are connected by whoever
// serves them.

#include "gui/DatabasesTree.h"
#include "gui/ImageList.h"

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

enum class TActionId
{
    aDebugStepOver,
    aDebugTraceInto,
    aDebugStepOut,
    aDebugToggleBreakpoint,
    aDebugShowExecutionPoint,
    aDebugReset,
    aDebugRun,
    aDebugPause,
    aDebugEvaluate,
    aDebugAddWatch,
    aDebugRunToCursor,
    aDebugStop,
    aDebugRestart,
    aSQLEditor,
    aCommit,
    aRollback,
    aOpen,
    aRoutineDebug,
    aRoutineOpen,
    aDBRegister,
    aDBUnregister,
    aDBRegProperties,
    aDBConnect,
    aSearchFind,
    aSearchFindNext,
    aSearchFindInDatabase,
    aSearchOpenSearchBar,
    aMenuHelp,
    aMenuAbout,
    aMenuExit,
    // Not an action: where menus, tool bars and popups draw a line.
    Separator,
};

// What the enabled state of the actions depends on.
struct TActionState
{
    // The kind of the selected tree node; none when nothing is selected.
    std::optional<NodeKind> SelectedKind;
    // The selected node is a routine or trigger, which can be debugged.
    bool SelectedDebuggable = false;
    // The selected node belongs to the database being debugged.
    bool SelectedOnDebugDatabase = false;
    // A routine is debugged and takes commands: no move runs and nothing
    // waits for the server.
    bool DebugActions = false;
    // A routine is being debugged.
    bool Debugging = false;
    // A step or run executes.
    bool Running = false;
    // The routine can move: it was prepared, reset or stopped before a
    // statement (not finished).
    bool CanMove = false;
    // A statement of the SQL editor runs in the debug transaction.
    bool SqlRunning = false;
    // The debug transaction can be committed or rolled back.
    bool CanEndTransaction = false;
    // The focused control is a routine's source editor.
    bool SourceEditorFocused = false;
};

struct TActionSpec
{
    TActionId Id;
    const char* Name;
    const char* Text;
    const char* Hint; // empty: the text
    QKeySequence Shortcut;
    TImageIndex Image;
    std::function<bool(const TActionState&)> EnabledWhen;
    bool Visible = true;
    // Where the shortcut works: the whole window, or only in the controls
    // the action is added to (the quick find's Shift+F would otherwise take
    // every capital F typed in the window).
    Qt::ShortcutContext Context = Qt::WindowShortcut;
};

// An action's text without its mnemonic mark.
QString PlainActionText(QString text);

// The table of every action.
const std::vector<TActionSpec>& MainActionSpecs();

// The actions made from the table, owned by a window.
class TActionList : public QObject
{
    Q_OBJECT

public:
    explicit TActionList(QWidget& owner);

    QAction* Action(TActionId id) const;
    // Sets every action's enabled state by its rule.
    void Update(const TActionState& state);

    // Appends the actions (and separators) to a menu, tool bar or popup.
    template <class TBar> void Place(TBar& bar, std::initializer_list<TActionId> ids) const
    {
        for (const TActionId id : ids)
            if (id == TActionId::Separator)
                bar.addSeparator();
            else
                bar.addAction(Action(id));
    }

private:
    std::vector<QAction*> FActions;
};
