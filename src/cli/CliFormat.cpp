/*
 * Turns session values, exceptions and messages into JSON fragments and into text for people, and
 * prints tables, value lists and failures. JsonValueText is the base: DisplayText handles NULL,
 * decimals, strings, booleans and bytes itself and falls back on JsonValueText for the other
 * types, stripping the JSON quotes. Both send NUMERIC and DECIMAL columns, and integer columns
 * with a scale, through DecimalText so that no scaled digits are lost. ExitCodeOf and PrintFailure
 * map a session failure to an exit code and report it on both streams.
 */
#include "cli/CliFormat.h"

#include "cli/ExitCodes.h"
#include "engine/DebugRoutines.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "tokenizer/SQLTokenizer.h"
#include "support/TextHelpers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Integer types with a non-zero scale hold scaled numbers, so they take the decimal path as well.
bool IsDecimalColumn(const TSessionValue& value)
{
    switch (value.DataType) {
    case DataTypes::Decimal:
    case DataTypes::Numeric:
        return true;
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
        return value.Scale != 0;
    default:
        return false;
    }
}

// NUMERIC and DECIMAL with all digits of their scale.
QString DecimalText(const TSessionValue& value)
{
    // A value that already is a decimal keeps its own digits. Any other value is converted with
    // abs(Scale) digits, capped at 18, and one that cannot be converted falls back to its plain
    // text.
    if (const TDecimal* decimal = value.Value.IfDecimal())
        return decimal->ToString();
    try {
        return value.Value.AsDecimal(std::min(18, std::abs(int(value.Scale)))).ToString();
    } catch (const EVariantError&) {
        return value.Value.AsString();
    }
}

} // namespace

QString JsonString(const QString& text)
{
    QString result;
    // Room for the two quotes; escapes can still make the string grow.
    result.reserve(text.size() + 2);
    result += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            result += QStringLiteral("\\\"");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += u'"';
    return result;
}

QString JsonNullable(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("null") : JsonString(text);
}

// An error code as a JSON number when it is one.
QString JsonCode(const QString& code)
{
    bool ok = false;
    // Text that toLongLong accepts, such as "-836", is copied unquoted as a number; an empty code
    // becomes null, and any other text becomes a JSON string.
    code.toLongLong(&ok);
    return ok ? code : JsonNullable(code);
}

QString JsonException(const TExceptionSnapshot& exception)
{
    return QStringLiteral("{\"name\":%1,\"sqlcode\":%2,\"gdscode\":%3,\"message\":%4}")
        .arg(JsonNullable(exception.Name), JsonCode(exception.SQLCODE), JsonCode(exception.GDSCODE),
             JsonString(exception.Message));
}

QString ExceptionCodesText(const TExceptionSnapshot& exception)
{
    QStringList codes;
    // Each part appears only when present, and the parts are joined by commas.
    if (!exception.Name.isEmpty())
        codes << QStringLiteral("exception ") + exception.Name;
    if (!exception.SQLCODE.isEmpty())
        codes << QStringLiteral("SQLCODE ") + exception.SQLCODE;
    if (!exception.GDSCODE.isEmpty())
        codes << QStringLiteral("GDSCODE ") + exception.GDSCODE;
    return codes.join(QStringLiteral(", "));
}

QString JsonObject(const TSessionValues& values)
{
    QStringList members;
    for (const TSessionValue& value : values)
        members << JsonString(value.Name) + u':' + JsonValueText(value);
    return u'{' + members.join(u',') + u'}';
}

QString JsonMessage(const TSessionMessage& message)
{
    // Line is 0-based here; the JSON gives it 1-based, and null for a negative line.
    return QStringLiteral("{\"category\":%1,\"severity\":%2,\"line\":%3,\"text\":%4}")
        .arg(JsonString(message.Category), JsonString(MessageSeverityName(message.Severity())),
             message.Line < 0 ? QStringLiteral("null") : QString::number(message.Line + 1),
             JsonString(message.Text));
}

QString JsonMessages(const std::vector<TSessionMessage>& messages)
{
    QStringList items;
    for (const TSessionMessage& message : messages)
        items << JsonMessage(message);
    return u'[' + items.join(u',') + u']';
}

QString DisplayText(const TSessionValue& value)
{
    const Variant& v = value.Value;
    // An empty variant is NULL before any type is tested.
    if (v.IsEmpty())
        return QStringLiteral("NULL");
    if (IsDecimalColumn(value))
        return DecimalText(value);
    if (const QString* text = v.IfString())
        return QuoteText(*text);
    if (const bool* flag = v.IfBoolean())
        return *flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (const QByteArray* bytes = v.IfBytes())
        return QStringLiteral("x'") + QString::fromLatin1(bytes->toHex()) + u'\'';
    // Remaining types reuse the JSON text. A JSON string loses its surrounding quotes, while
    // numbers and other forms stay as they are.
    const QString json = JsonValueText(value);
    return json.startsWith(u'"') ? json.mid(1, json.size() - 2) : json;
}

QString LineText(int line)
{
    return line < 0 ? QString() : QStringLiteral("line %1: ").arg(line + 1);
}

void PrintMessage(QTextStream& stream, const TSessionMessage& message)
{
    stream << "  [" << message.Category << "] " << LineText(message.Line) << message.Text << '\n';
}

void PrintTable(QTextStream& out, const std::vector<TSessionValues>& rows)
{
    if (rows.empty())
        return;
    // Row 0 of cells is the header made from the first row's names; the data rows follow.
    std::vector<QStringList> cells(1);
    for (const TSessionValue& value : rows.front())
        cells[0] << value.Name;
    for (const TSessionValues& row : rows) {
        QStringList texts;
        for (const TSessionValue& value : row)
            texts << DisplayText(value);
        cells.push_back(texts);
    }
    // The header sets the number of columns: extra cells of a longer row are not shown, and a
    // shorter row simply ends early. Each width is the longest cell of its column, so header ID
    // over values 1 and 12 gives 2.
    std::vector<qsizetype> widths(cells[0].size(), 0);
    for (const QStringList& line : cells)
        for (qsizetype i = 0; i < line.size() && i < qsizetype(widths.size()); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    for (std::size_t row = 0; row < cells.size(); ++row) {
        QStringList padded;
        for (qsizetype i = 0; i < cells[row].size() && i < qsizetype(widths.size()); ++i)
            padded << cells[row][i].leftJustified(widths[i]);
        out << "  " << padded.join(QStringLiteral(" | ")) << '\n';
        // Under the header comes a rule of dashes per column joined by "-+-", so each "+" falls
        // under the "|" of " | ".
        if (row == 0) {
            QStringList rules;
            for (qsizetype width : widths)
                rules << QString(width, u'-');
            out << "  " << rules.join(QStringLiteral("-+-")) << '\n';
        }
    }
}

void PrintValues(QTextStream& out, const QString& heading, const TSessionValues& values)
{
    if (values.empty())
        return;
    out << heading << '\n';
    for (const TSessionValue& value : values)
        out << "  " << value.Name << " = " << DisplayText(value) << '\n';
}

QString JsonValueText(const TSessionValue& value)
{
    const Variant& v = value.Value;
    if (v.IsEmpty())
        return QStringLiteral("null");
    if (IsDecimalColumn(value))
        return JsonString(DecimalText(value));
    switch (v.GetType()) {
    case Variant::Type::Boolean:
        return *v.IfBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Variant::Type::Integer:
        // JSON numbers have any number of digits: a BIGINT is written exactly.
        return QString::number(*v.IfInteger());
    case Variant::Type::Float:
        // No JSON number stands for infinity or NaN.
        return std::isfinite(*v.IfFloat()) ? FormatFloatForSQL(*v.IfFloat())
                                           : JsonString(v.AsString());
    case Variant::Type::Decimal:
        return JsonString(v.IfDecimal()->ToString());
    case Variant::Type::Bytes:
        return JsonString(QString::fromLatin1(v.IfBytes()->toHex()));
    case Variant::Type::Date:
        return JsonString(v.AsDate().toString(Qt::ISODate));
    case Variant::Type::Time:
        return JsonString(v.AsTime().ToString());
    case Variant::Type::Timestamp:
        return JsonString(v.AsTimestamp().ToString());
    default:
        return JsonString(v.AsString());
    }
}

int ExitCodeOf(TSessionFailure failure)
{
    switch (failure) {
    case TSessionFailure::Connection:
        return ExitConnectionFailure;
    case TSessionFailure::UnknownRoutine:
        return ExitUnknownRoutine;
    case TSessionFailure::ParserErrors:
        return ExitParserErrors;
    case TSessionFailure::BadInput:
    case TSessionFailure::Refused:
        return ExitUsage;
    case TSessionFailure::File:
        return ExitFileError;
    case TSessionFailure::Debugger:
        return ExitDebuggerError;
    }
    // Reached only for a value outside the listed enumerators, which counts as a debugger error.
    return ExitDebuggerError;
}

int PrintFailure(bool json, QTextStream& out, QTextStream& err, int code, const QString& message,
                 const std::vector<TSessionMessage>& messages)
{
    err << message << '\n';
    // Parser messages go to err only for parser errors, while the JSON line carries the messages
    // for any code.
    if (code == ExitParserErrors)
        for (const TSessionMessage& item : messages)
            PrintMessage(err, item);
    // err is flushed before anything is written to out.
    err.flush();
    if (json) {
        out << QStringLiteral("{\"kind\":\"error\",\"exitCode\":%1,\"message\":%2,\"messages\":%3}")
                   .arg(code)
                   .arg(JsonString(message), JsonMessages(messages))
            << '\n';
        out.flush();
    }
    return code;
}
