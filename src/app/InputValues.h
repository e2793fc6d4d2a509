#pragma once

// The values a debugging starts with, given as texts: the input parameters of
// a stored procedure or function, or for a trigger the operation it fires for
// and the OLD and NEW values of the row. A text is an SQL literal as typed on
// a command line (12, -7.50, 'O''Brien', '2024-01-31', DATE '2024-01-31',
// TRUE) or one of the words NULL and DEFAULT. Texts are converted to the
// variable's type the way the server converts them; what the server refuses
// is refused here, before the debugging starts.
//
// Every function here works on a prepared debugger (PrepareInternals done,
// StartExecute not yet): the values go into its InitialValues.

#include "app/ParamValuesCache.h"

#include "engine/DebugTrigger.h"

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TDebugger;
class TDebugProcedure;
struct TDebugVariable;

// A start value that cannot be used; the message names the parameter or
// column and the text.
class EInputValueError : public Exception
{
public:
    using Exception::Exception;
};

// A name and the text typed for it.
using TInputTexts = std::vector<std::pair<QString, QString>>;

// The text parsed: the word NULL sets IsNull, the word DEFAULT UseDefault
// (both in any case, without quotes); any other text is the value text.
TParamValue ParseInputText(const QString& name, const QString& text);
// The text that ParseInputText reads back as value.
QString InputTextOf(const TParamValue& value);

// The input parameters of the debugged stored procedure or function, in
// declaration order: the variables of the debugger's InitialValues.
std::vector<TDebugVariable*> InputParameters(TDebugger& debugger);

// One value per input parameter, in declaration order, with the parameter's
// declared name: the text given for it, NULL for a parameter without one.
// Names are matched as the routine matches them (a name in double quotes
// exactly, others ignoring case). Raises EInputValueError for a name that is
// not an input parameter and for a parameter given twice.
std::vector<TParamValue> ResolveInputValues(TDebugger& debugger, const TInputTexts& texts);

// Stores values into the debugger's initial values: NULL, the parameter's
// declared default evaluated by the server, or the text converted to the
// parameter's type. Raises EInputValueError for an unknown name, a value
// that does not convert, and DEFAULT for a parameter without a default.
void SetInputValues(TDebugger& debugger, const std::vector<TParamValue>& values);

// ResolveInputValues and SetInputValues in one; returns the values as
// stored, ready for the history (TParamValuesCache::StoreValues).
std::vector<TParamValue> SetInputTexts(TDebugger& debugger, const TInputTexts& texts);

// text (an SQL literal, not NULL or DEFAULT) converted to variable's type
// through routine and stored as its value. Raises EInputValueError.
void AssignInputText(TDebugProcedure* routine, TDebugVariable& variable, const QString& text);

// The declared default of a parameter of routine's stored procedure or
// function as the server keeps it, without the leading DEFAULT or "=";
// empty when it has none or the server keeps no defaults (InterBase).
// Read from the system tables on the routine's debug transaction.
QString DeclaredDefaultText(TDebugProcedure* routine, const QString& parameterName);

// "insert", "update" or "delete" in any case. Raises EInputValueError.
TTriggerOperation ParseTriggerOperation(const QString& text);
QString TriggerOperationName(TTriggerOperation operation); // "INSERT", ...

// The TriggerOperation bit of operation.
unsigned TriggerOperationBit(TTriggerOperation operation);

// The operations the debugged trigger fires on (TriggerOperation bits of the
// schema model: 1 insert, 2 update, 4 delete); 7 when the schema does not say.
unsigned TriggerOperations(TDebugger& debugger);

// Sets the debugged trigger's start values: the operation (which its body
// reads as INSERTING, UPDATING and DELETING) and the values of the row,
// named OLD.column and NEW.column (the trigger's own prefixes, any case; a
// column in double quotes is matched exactly). Every OLD and NEW value not
// given is NULL. An insert takes no OLD values, a delete no NEW values, a
// computed column has no NEW value; DEFAULT is not a row value. Raises
// EInputValueError for those, for unknown columns, for an operation the
// trigger does not fire on and for values that do not convert.
void SetTriggerValues(TDebugger& debugger, TTriggerOperation operation, const TInputTexts& values);
