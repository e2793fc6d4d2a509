#pragma once

// How tamrin-cli writes values and messages: as JSON (one object a line, the
// format README.md documents) and as readable text.

#include "session/SessionTypes.h"

#include <QString>
#include <QTextStream>

#include <vector>

// text as a JSON string; an empty text as null (JsonNullable).
QString JsonString(const QString& text);
QString JsonNullable(const QString& text);
// An error code as a JSON number when it is one.
QString JsonCode(const QString& code);

// A value as JSON: null, a number (integers exactly, however long), a
// string for NUMERIC and DECIMAL with their scale, texts, dates and times,
// true or false.
QString JsonValueText(const TSessionValue& value);
// {"NAME":value,...}
QString JsonObject(const TSessionValues& values);
// {"name":...,"sqlcode":...,"gdscode":...,"message":...}: the name null for
// an error that is no user exception, a code null when the error has none.
QString JsonException(const TExceptionSnapshot& exception);
// {"category":...,"line":...,"text":...} and a list of them.
QString JsonMessage(const TSessionMessage& message);
QString JsonMessages(const std::vector<TSessionMessage>& messages);

// A value as a person reads it: NULL, 'text' (quotes doubled), exact
// decimals, TRUE/FALSE, x'hex', dates and times as in JSON.
QString DisplayText(const TSessionValue& value);
// "exception NAME, SQLCODE -836, GDSCODE 335544517", of what the exception
// has; empty when it has none of them.
QString ExceptionCodesText(const TExceptionSnapshot& exception);
// "line N: " for a 0-based line, nothing for -1.
QString LineText(int line);
// "  [Category] line N: text"
void PrintMessage(QTextStream& stream, const TSessionMessage& message);
// rows as a table with a header of the first row's names.
void PrintTable(QTextStream& out, const std::vector<TSessionValues>& rows);
// heading, then "  NAME = value" a line; nothing for no values.
void PrintValues(QTextStream& out, const QString& heading, const TSessionValues& values);

// The exit code (cli/ExitCodes.h) of a session failure.
int ExitCodeOf(TSessionFailure failure);

// A failure of a command before a result exists: the message on err (with
// the parser's messages for parser errors) and, with json, the line
// {"kind":"error","exitCode":N,"message":...,"messages":[...]} on out.
// Returns code.
int PrintFailure(bool json, QTextStream& out, QTextStream& err, int code, const QString& message,
                 const std::vector<TSessionMessage>& messages = {});
