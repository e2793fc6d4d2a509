/*
 * Turns JSON arguments from front ends into the SQL literal texts the session takes as start
 * values, and into a routine reference. JsonInputLiteral converts each value into one literal.
 * JsonInputTexts applies it to the inputs and to the trigger row columns, which it prefixes with
 * OLD. and NEW. JsonRoutineRef and JsonStartValues read the argument object, and JsonStartValues
 * passes rows only for triggers.
 */
#include "session/JsonInputs.h"

#include "session/SessionTypes.h"
#include "tokenizer/SQLTokenizer.h"

#include <QJsonArray>

QJsonObject JsonInputValueSchema()
{
    // The schema accepts an object only when it has a string "sql" property, which matches what
    // JsonInputLiteral passes through.
    return {{QStringLiteral("type"), QJsonArray{QStringLiteral("string"), QStringLiteral("number"),
                                                QStringLiteral("boolean"), QStringLiteral("null"),
                                                QStringLiteral("object")}},
            {QStringLiteral("description"),
             QStringLiteral("A JSON string is a text; numbers, true, false and null are what they "
                            "are; {\"sql\": \"DATE '2024-01-31'\"} or {\"sql\": \"DEFAULT\"} "
                            "is written as SQL.")},
            {QStringLiteral("properties"),
             QJsonObject{{QStringLiteral("sql"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                      {QStringLiteral("description"),
                                       QStringLiteral("The value written as SQL: a literal, an "
                                                      "expression or DEFAULT.")}}}}},
            {QStringLiteral("required"), QJsonArray{QStringLiteral("sql")}}};
}

QString JsonInputLiteral(const QString& name, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("NULL");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QJsonValue::Double:
        // A number is written as its QVariant text, so 12.5 becomes 12.5.
        return value.toVariant().toString();
    case QJsonValue::String:
        return QuoteText(value.toString());
    case QJsonValue::Object:
        // Only an object whose "sql" member is a string is passed through verbatim. {"sql": 5},
        // other objects, arrays and undefined values all fall through to the error below.
        if (value.toObject().value(QLatin1String("sql")).isString())
            return value.toObject().value(QLatin1String("sql")).toString();
        break;
    default:
        break;
    }
    throw ESessionError(TSessionFailure::BadInput,
                        QStringLiteral("The value of %1 is neither a text, a number, true, false, "
                                       "null nor {\"sql\": \"...\"}.")
                            .arg(name));
}

TInputTexts JsonInputTexts(const QJsonObject& inputs, const QJsonObject& oldRow,
                           const QJsonObject& newRow)
{
    TInputTexts texts;
    // QJsonObject iterates its keys in sorted order, so inputs come out alphabetically rather than
    // in the order they were written.
    for (auto item = inputs.begin(); item != inputs.end(); ++item)
        texts.emplace_back(item.key(), JsonInputLiteral(item.key(), item.value()));
    // Row columns follow the inputs, with OLD before NEW. An error for a bad column value names
    // only the column, without its OLD. or NEW. prefix.
    for (const auto& [context, row] :
         {std::pair{QStringLiteral("OLD."), &oldRow}, std::pair{QStringLiteral("NEW."), &newRow}})
        for (auto item = row->begin(); item != row->end(); ++item)
            texts.emplace_back(context + item.key(), JsonInputLiteral(item.key(), item.value()));
    return texts;
}

TRoutineRef JsonRoutineRef(const QJsonObject& arguments, const QString& operationOtherwise)
{
    TRoutineRef routine;
    int given = 0;
    for (const auto& [key, kind] : {std::pair{"procedure", TRoutineKind::Procedure},
                                    std::pair{"function", TRoutineKind::Function},
                                    std::pair{"trigger", TRoutineKind::Trigger}}) {
        // A missing key or a non-string value reads as an empty name and counts as not given.
        // Example: naming both a procedure and a trigger makes given 2, and the call fails.
        const QString name = arguments.value(QLatin1String(key)).toString();
        if (name.isEmpty())
            continue;
        ++given;
        routine.Kind = kind;
        routine.Name = name;
    }
    if (given != 1)
        throw ESessionError(TSessionFailure::BadInput,
                            QStringLiteral("Give one \"procedure\", \"function\" or \"trigger\" to "
                                           "debug."));
    if (routine.Kind == TRoutineKind::Trigger)
        routine.Operation = ParseTriggerOperation(
            arguments.value(QLatin1String("operation")).toString(operationOtherwise));
    return routine;
}

TInputTexts JsonStartValues(const QJsonObject& arguments, const TRoutineRef& routine)
{
    // Old and new rows are ignored for procedures and functions, and a missing "inputs" reads as
    // an empty object that yields no texts.
    const QJsonObject none;
    const bool trigger = routine.Kind == TRoutineKind::Trigger;
    return JsonInputTexts(arguments.value(QLatin1String("inputs")).toObject(),
                          trigger ? arguments.value(QLatin1String("old")).toObject() : none,
                          trigger ? arguments.value(QLatin1String("new")).toObject() : none);
}
