#pragma once

// The session's snapshots made from the engine's objects: values of
// variables, the outputs of a routine, the parser's messages, the signature
// texts of the routine listings, and the SQL literals that the command line
// and the editor adapter take as values.

#include "session/SessionTypes.h"

#include <QString>

struct TDebugVariable;
class TDebugProcedure;
class IInterpretedDebugRoutine;
class IDBW_Routine;

// A variable's value under name: unassigned is NULL.
TSessionValue SessionValueOf(const TDebugVariable& variable, const QString& name);
// The value of an expression, typed by what the server answered.
TSessionValue ExpressionValue(const QString& name, const Variant& value);
TVariableKind VariableKindOf(const TDebugVariable& variable);
// The output and input/output values of a routine's runtime copy, and what
// a function returned.
TSessionValues OutputValuesOf(TDebugProcedure& runtime);
// routine's parser messages, with prefix before each text.
TSessionMessages ParserMessagesOf(IInterpretedDebugRoutine& routine, const QString& routineName,
                                  const QString& prefix = QString());

// "(A INTEGER, B VARCHAR(10)) returns (C INTEGER)"; empty for a procedure
// without parameters. A function's: "(A INTEGER) returns NUMERIC(10,2)".
QString ProcedureSignature(IDBW_Routine& procedure);

// True for the literal forms the command line takes: 12, -7.50, 'O''Brien',
// TRUE, FALSE, NULL.
bool IsSqlLiteral(const QString& text);

// text on one line: every run of blanks and line ends one blank.
QString OneLine(QString text);
