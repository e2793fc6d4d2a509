#pragma once

// The commands of tamrin-cli debug, each defined once: its name, the other
// names it answers to, its arguments and its help. The dispatcher looks
// commands up here and the help command prints from here.

#include <QString>
#include <QStringList>

#include <vector>

enum class TCommand
{
    Debug,
    Stop,
    Commit,
    Rollback,
    Quit,
    StepOver,
    TraceInto,
    StepOut,
    Run,
    Until,
    Pause,
    Reset,
    Where,
    Source,
    Variables,
    Evaluate,
    Modify,
    Watch,
    Watches,
    Unwatch,
    Stack,
    Messages,
    Last,
    Results,
    Open,
    Break,
    Breakpoints,
    Enable,
    Disable,
    Delete,
    Catch,
    Values,
    History,
    Help,
};

struct TCommandSpec
{
    TCommand Command;
    QString Section; // the heading it is listed under in the help
    QString Name;
    QStringList Aliases;
    QString Arguments;
    QString Help;
};

const std::vector<TCommandSpec>& DebugCommands();
// The command a word names (any case), or null.
const TCommandSpec* FindDebugCommand(const QString& word);
// Every command with its arguments and help, by section.
QString DebugCommandsHelp();
