#pragma once

// tamrin-cli demo: makes the demo database in the application data folder
// on first use (from the script the program ships), registers it as "Demo",
// and debugs one of its procedures: a breakpoint, stepping into a call,
// the variables and the rows it returns.

#include <QTextStream>

int RunDemoCommand(QTextStream& out, QTextStream& err);
