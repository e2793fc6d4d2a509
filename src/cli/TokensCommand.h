#pragma once

#include <QString>
#include <QTextStream>

// Prints the tokens of a routine source file, one a line: kind, line:column
// and the text with control characters escaped. White space is left out.
// Returns the process exit code.
int RunTokensCommand(const QString& fileName, QTextStream& out, QTextStream& err);
