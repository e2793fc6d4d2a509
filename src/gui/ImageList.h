#pragma once

// The shared image list of actions, trees, panels and tabs. The numbers of
// the tree, panel and tab images are fixed (saved layouts and every view
// refer to them); the action images have numbers of their own in the gaps.

#include <QIcon>
#include <QPixmap>

enum class TImageIndex
{
    None = -1,
    DatabaseDisconnected = 0,
    DatabaseConnected = 1,
    ProceduresFolder = 2,
    Procedure = 3,
    TriggersFolder = 4,
    Trigger = 5,
    Output = 6, // the second parameter folder, output parameters and variables
    Input = 7,  // the first parameter folder, input parameters and variables
    Run = 8,
    Pause = 9,
    StepOver = 10,
    TraceInto = 11,
    StepOut = 12,
    RunToCursor = 13,
    CallStack = 14,
    ShowExecutionPoint = 15,
    Evaluate = 16,
    Breakpoints = 17,
    AddWatch = 18,
    Watches = 19,
    Messages = 20,
    Reset = 21,
    LastStatement = 22,
    Results = 23,
    Stop = 24,
    BreakpointEnabled = 25,
    BreakpointDisabled = 26,
    InputOutput = 27,
    LocalVariable = 28,
    RegisterDatabase = 30,
    UnregisterDatabase = 31,
    DatabaseProperties = 32,
    DebugRoutine = 33,
    OpenRoutines = 34,
    SQLEditor = 35,
    Commit = 36,
    Rollback = 37,
    Find = 38,
    FindNext = 39,
    Help = 40,
    About = 41,
    Exit = 42,
    Connect = 43,
    Welcome = 68,
    FunctionsFolder = 69,
    Function = 70,
};

// The image at its index, in the sizes the program shows (16 and 32 pixels);
// a null icon for None.
QIcon ImageListIcon(TImageIndex index);
// One picture of it, size pixels square.
QPixmap ImageListPixmap(TImageIndex index, int size);

// The icons of the message boxes and the message window, by the message
// kind: 0 information, 1 warning, 2 error, 3 confirmation.
enum class TMessageImage
{
    Information = 0,
    Warning = 1,
    Error = 2,
    Confirmation = 3,
};
QPixmap MessageImage(TMessageImage kind, int size = 32);

// The program's picture: the splash, the about box and the welcome page.
QPixmap ProgramPicture();
