#pragma once

// Values of variables: the conversion of a value to a variable's type with
// the server's errors for one that does not fit, and the value as an SQL
// literal or a display text.
//
// Every text meant for a server uses '.' as the decimal separator whatever
// the user's locale; numbers are formatted without touching process-wide
// settings, so these routines may run on any thread.

#include "engine/DebugBase.h"

#include "support/Exceptions.h"
#include "support/Variant.h"

#include <QString>

#include <cstdint>

class TDebugProcedure;

// A value that cannot be converted to a variable's type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// The variable's declared type as a CAST names it: with its length, scale,
// character set ("VARCHAR(10) CHARACTER SET WIN1252") or BLOB sub type;
// the collation is no part of it (COLLATE follows the CAST). Empty when the
// type cannot be named.
QString ServerTypeText(const TDebugVariable& variable);

// Reads (assign false) or assigns (assign true) a variable with conversion to
// its type. variable may be null: the routine's variable called name is
// used. Returns the variable, or null when there is none. Reading gives the
// value, or the text NULL for a NULL or unassigned one. Assigning converts
// value to the variable's type (may raise EConvertError or
// EDebuggerServerRuntimeError; truncation warnings go to the routine's
// messages with the category "Warning"); dates are normalised by the server
// through the routine's evaluation query.
TDebugVariable* AssignVariable(TDebugProcedure* routine, const QString& name, Variant& value,
                               TDebugVariable* variable, bool assign);

// The server's errors for a value that does not fit its variable, with the
// codes the server gives them (SQLCODE -802, GDSCODE arith_except), so that
// the routine's handlers see what they would see on the server.
[[noreturn]] void RaiseNumericOverflow(const QString& value, const TDebugVariable& variable);
[[noreturn]] void RaiseStringTruncation(const TDebugVariable& variable, qsizetype length);
// The server's validation error (SQLCODE -625, GDSCODE not_valid_for_var)
// when value is NULL and variable is declared NOT NULL.
void CheckNotNull(const TDebugVariable& variable, const Variant& value);
// Raises the overflow error when stored (the value as the type stores it,
// scaled for NUMERIC) does not fit the variable's integer storage.
void CheckIntegerRange(std::int64_t stored, const QString& text, const TDebugVariable& variable);
// text as the value of a character variable with a positive Size: trailing
// blanks beyond it go, other characters beyond it raise the truncation
// error, and CHAR is padded to it.
QString FitText(const QString& text, const TDebugVariable& variable);

// The variable's value as an SQL literal: NULL, 'quoted text', '2004/01/31',
// '13:05:00', '2004/01/31 13:05:00' or the plain number/Boolean text.
QString ValueToSQLLiteral(const TDebugVariable& variable);
// The same literal cast to the variable's type (with its character set), so
// that the server types it as it types the variable.
QString ValueToTypedSQLLiteral(const TDebugVariable& variable);
// "<null>" for NULL or unassigned, strings in single quotes (inner quotes not
// doubled), anything else its plain text.
QString ValueToDisplayText(const Variant& value);
