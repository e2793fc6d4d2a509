#pragma once

// Splits an SQL script into statements the way the isql tool does: a
// statement ends at the current terminator (";" at first) outside string
// literals, quoted identifiers and comments, and SET TERM changes the
// terminator. SET TERM itself is consumed, never returned.

#include <QString>

#include <vector>

struct TScriptStatement
{
    QString Text;  // trimmed, without the terminator
    // 1-based position of the statement's first and last character.
    int StartLine = 0;
    int StartColumn = 0;
    int EndLine = 0;
    int EndColumn = 0;
};

std::vector<TScriptStatement> SplitScript(const QString& script);

// The statement without the comments and blanks in front of it, for telling
// what kind of statement it is.
QString StripLeadingComments(const QString& text);
