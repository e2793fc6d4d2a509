/*
 * Walks a value and its schema together, returning the first problem as a sentence for a person,
 * or an empty string when the value conforms. The checks run in a fixed order: type, enum,
 * minimum, array items, then for objects required, each property (recursing with a dotted path),
 * and finally oneOf. The helpers in the anonymous namespace only word the message: type names,
 * lists of alternatives, the value's place, and values as compact JSON.
 */
#include "support/JsonSchemaCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace {

// Schema type names map onto QJsonValue's types; "number" accepts any JSON number, while "integer"
// also needs a whole one, so 3.0 passes as an integer and 3.5 does not.
bool HasType(const QJsonValue& value, const QString& type)
{
    if (type == QLatin1String("object"))
        return value.isObject();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("null"))
        return value.isNull();
    if (type == QLatin1String("number"))
        return value.isDouble();
    if (type == QLatin1String("integer"))
        return IsWholeJsonNumber(value);
    return true; // a type this checker does not know refuses nothing
}

// What a value of type is called in a message.
QString Wording(const QString& type)
{
    if (type == QLatin1String("string"))
        return QStringLiteral("a text");
    if (type == QLatin1String("number"))
        return QStringLiteral("a number");
    if (type == QLatin1String("integer"))
        return QStringLiteral("a whole number");
    if (type == QLatin1String("boolean"))
        return QStringLiteral("true or false");
    if (type == QLatin1String("null"))
        return QStringLiteral("null");
    if (type == QLatin1String("array"))
        return QStringLiteral("an array");
    // Anything not named above, including a type this checker does not know, is worded as an
    // object.
    return QStringLiteral("an object");
}

QString WordingOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return Wording(QStringLiteral("null"));
    case QJsonValue::Bool:
        return Wording(QStringLiteral("boolean"));
    case QJsonValue::Double:
        return Wording(QStringLiteral("number"));
    case QJsonValue::String:
        return Wording(QStringLiteral("string"));
    case QJsonValue::Array:
        return Wording(QStringLiteral("array"));
    // Object lands here, and so does Undefined.
    default:
        return Wording(QStringLiteral("object"));
    }
}

// "a, b or c"
QString Alternatives(QStringList items)
{
    // Expects at least one item; with "a", "b", "c" the last is taken off and the rest joined,
    // giving "a, b or c", while a single item comes back alone.
    const QString last = items.takeLast();
    return items.isEmpty() ? last
                           : items.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString Named(const QString& where)
{
    // The top-level value (empty where) is called "The arguments"; any other place is quoted.
    return where.isEmpty() ? QStringLiteral("The arguments") : u'"' + where + u'"';
}

QString Join(const QString& where, const QString& name)
{
    return where.isEmpty() ? name : where + u'.' + name;
}

QString Compact(const QJsonValue& value)
{
    // Wrapping the value in an array lets QJsonDocument serialise a bare scalar; the brackets are
    // then cut, so a string comes out with its quotes and 5 as 5.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

bool IsWholeJsonNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Infinity is refused by isfinite, because trunc leaves it unchanged and the equality alone
    // would pass it.
    return std::isfinite(number) && std::trunc(number) == number;
}

QString CheckJsonSchema(const QJsonValue& value, const QJsonObject& schema, const QString& where)
{
    const QJsonValue type = schema.value(QLatin1String("type"));
    if (type.isString() || type.isArray()) {
        // A single type name becomes a one-element list so both forms share the loop; expected
        // gathers every alternative's wording even after a match, only for the message.
        const QJsonArray types = type.isArray() ? type.toArray() : QJsonArray{type};
        QStringList expected;
        bool matches = false;
        for (const QJsonValue& name : types) {
            matches = matches || HasType(value, name.toString());
            expected << Wording(name.toString());
        }
        if (!matches)
            return QStringLiteral("%1 must be %2, not %3")
                .arg(Named(where), Alternatives(expected), WordingOf(value));
    }
    // The whole value is compared with each listed one; the message lists the allowed values as
    // compact JSON.
    if (schema.contains(QLatin1String("enum")) &&
        !schema.value(QLatin1String("enum")).toArray().contains(value)) {
        QStringList allowed;
        for (const QJsonValue& item : schema.value(QLatin1String("enum")).toArray())
            allowed << Compact(item);
        return QStringLiteral("%1 must be %2, not %3")
            .arg(Named(where), Alternatives(allowed), Compact(value));
    }
    // minimum applies only to numbers; a value of another type is left to the type check.
    if (value.isDouble() && schema.contains(QLatin1String("minimum")) &&
        value.toDouble() < schema.value(QLatin1String("minimum")).toDouble())
        return QStringLiteral("%1 must be at least %2, not %3")
            .arg(Named(where), Compact(schema.value(QLatin1String("minimum"))), Compact(value));
    if (value.isArray() && schema.value(QLatin1String("items")).isObject()) {
        const QJsonObject items = schema.value(QLatin1String("items")).toObject();
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString problem =
                CheckJsonSchema(array.at(i), items, QStringLiteral("%1[%2]").arg(where).arg(i));
            if (!problem.isEmpty())
                return problem;
        }
    }
    // Everything below concerns objects; any other value has passed by now.
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
    // required is checked before the properties, so a missing name is reported ahead of a wrong
    // one.
    for (const QJsonValue& name : schema.value(QLatin1String("required")).toArray())
        if (!object.contains(name.toString()))
            return QStringLiteral("\"%1\" is required").arg(Join(where, name.toString()));
    const QJsonValue others = schema.value(QLatin1String("additionalProperties"));
    for (auto item = object.begin(); item != object.end(); ++item) {
        const QString name = Join(where, item.key());
        QJsonValue entry = properties.value(item.key());
        // An undeclared property fails when additionalProperties is false and is otherwise checked
        // against additionalProperties; an entry that is not an object, such as
        // additionalProperties true or absent, checks nothing.
        if (!properties.contains(item.key())) {
            if (others.isBool() && !others.toBool())
                return QStringLiteral("\"%1\" is unknown here (known: %2)")
                    .arg(name, properties.isEmpty() ? QStringLiteral("none")
                                                    : properties.keys().join(QStringLiteral(", ")));
            entry = others;
        }
        if (!entry.isObject())
            continue;
        const QString problem = CheckJsonSchema(item.value(), entry.toObject(), name);
        if (!problem.isEmpty())
            return problem;
    }
    if (schema.value(QLatin1String("oneOf")).isArray()) {
        // Used only as "exactly one of these names is given".
        int given = 0;
        QStringList choices;
        for (const QJsonValue& choice : schema.value(QLatin1String("oneOf")).toArray()) {
            const QJsonArray names = choice[u"required"].toArray();
            // A choice without required names never counts as given and adds nothing to the
            // message; only the first name of each choice is shown, so with both "a" and "b"
            // present given is 2 and the message reads "give exactly one of "a" or "b"".
            bool all = !names.isEmpty();
            for (const QJsonValue& name : names)
                all = all && object.contains(name.toString());
            given += all ? 1 : 0;
            if (!names.isEmpty())
                choices << u'"' + names.at(0).toString() + u'"';
        }
        if (given != 1)
            return QStringLiteral("give exactly one of %1").arg(Alternatives(choices));
    }
    return {};
}
