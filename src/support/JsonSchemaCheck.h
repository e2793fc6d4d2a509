#pragma once

// Checks a JSON value against the small part of JSON Schema that the
// programs declare the arguments they take from editors and assistants with:
// type (one or a list), properties, required, additionalProperties (false,
// or a schema for the others), enum, items, minimum, and oneOf as "exactly
// one of these is given". Anything else in a schema is ignored; so are
// properties a schema does not declare unless additionalProperties says
// otherwise.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The first thing about value that schema refuses, said for a person
// ("\"inputs.ORDER_ID\" must be a text or a number, not an array"); empty
// when it conforms. where names the value in the message ("" for the top).
QString CheckJsonSchema(const QJsonValue& value, const QJsonObject& schema,
                        const QString& where = QString());

// A JSON number without a fraction (JSON has no integers of its own).
bool IsWholeJsonNumber(const QJsonValue& value);
