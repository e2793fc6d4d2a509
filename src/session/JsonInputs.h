#pragma once

// Start values given as JSON by the front ends that speak it (the editor
// adapter, the assistants' server): a JSON string is a text, numbers, true,
// false and null are what they are, and {"sql": "..."} is written as SQL
// (DEFAULT, DATE '2024-01-31', ...).

#include "app/InputValues.h"
#include "session/SessionTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The JSON Schema of one such value, for the schemas of the arguments that
// carry them.
QJsonObject JsonInputValueSchema();

// The SQL literal for value; raises ESessionError (BadInput) naming name for
// a value of no such form.
QString JsonInputLiteral(const QString& name, const QJsonValue& value);

// inputs, and for a trigger the old and new rows as OLD.COLUMN and
// NEW.COLUMN, as the session takes them.
TInputTexts JsonInputTexts(const QJsonObject& inputs, const QJsonObject& oldRow = {},
                           const QJsonObject& newRow = {});

// The routine arguments name: exactly one of "procedure", "function" and
// "trigger" (a package's as PACKAGE.NAME), and for a trigger its
// "operation", or operationOtherwise where it gives none (empty: it must).
// Raises ESessionError (BadInput), EInputValueError for an operation that is
// none.
TRoutineRef JsonRoutineRef(const QJsonObject& arguments,
                           const QString& operationOtherwise = QString());

// The start values arguments give for routine: "inputs", and for a trigger
// its "old" and "new" rows.
TInputTexts JsonStartValues(const QJsonObject& arguments, const TRoutineRef& routine);
