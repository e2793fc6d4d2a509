#pragma once

// Where the commands of an interactive debugging come from: a script file,
// or the standard input; on a terminal with a prompt, line editing and a
// history kept between sessions. Ctrl+C never ends the program here: while
// the debugger runs it asks the debugger to pause at the next statement;
// at the prompt it does nothing (quit or Ctrl+D ends the session).

#include <QString>

#include <cstdio>
#include <memory>

class TDebugSession;

class TLineReader
{
public:
    virtual ~TLineReader() = default;

    // The file's lines; null when it cannot be opened.
    static std::unique_ptr<TLineReader> ForFile(const QString& fileName);
    // The standard input: with a prompt and line editing when it is a
    // terminal and json is false; historyFile (may be empty) keeps the
    // prompt's history between sessions.
    static std::unique_ptr<TLineReader> ForStandardInput(bool json, const QString& historyFile);

    // The next line without its line end; false at the end of the input.
    virtual bool ReadLine(QString& line) = 0;
    // Whether a person types the lines at a prompt.
    virtual bool IsPrompting() const { return false; }
};

// Installs the Ctrl+C handler for as long as it lives.
class TInterruptHandler
{
public:
    TInterruptHandler();
    ~TInterruptHandler();
    TInterruptHandler(const TInterruptHandler&) = delete;
    TInterruptHandler& operator=(const TInterruptHandler&) = delete;
};

// While one lives, Ctrl+C asks the session to pause its run.
class TPauseOnInterrupt
{
public:
    explicit TPauseOnInterrupt(TDebugSession& session);
    ~TPauseOnInterrupt();
    TPauseOnInterrupt(const TPauseOnInterrupt&) = delete;
    TPauseOnInterrupt& operator=(const TPauseOnInterrupt&) = delete;
};
