#include "engine/DebugRoutines.h"

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "support/TextHelpers.h"
#include "tokenizer/IBTokenizer.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// ---------------------------------------------------------------------------
// Data types

bool IsCharType(std::uint8_t dataType)
{
    return dataType == DataTypes::Char || dataType == DataTypes::VarChar ||
           dataType == DataTypes::CString;
}

bool IsIntegerStorage(std::uint8_t dataType)
{
    return dataType == DataTypes::SmallInt || dataType == DataTypes::Integer ||
           dataType == DataTypes::BigInt;
}

bool IsFloatType(std::uint8_t dataType)
{
    // The numeric codes that are neither exact decimals nor integers.
    return IsNumericDataType(dataType) && dataType != DataTypes::Decimal &&
           dataType != DataTypes::Numeric && !IsIntegerStorage(dataType);
}

bool IsDecimalType(const TDebugVariable& variable)
{
    return variable.DataType == DataTypes::Decimal || variable.DataType == DataTypes::Numeric ||
           (IsIntegerStorage(variable.DataType) && variable.Scale != 0);
}

bool IsDateTimeType(std::uint8_t dataType)
{
    return dataType == DataTypes::Date || dataType == DataTypes::Time ||
           dataType == DataTypes::DateTime || dataType == DataTypes::Timestamp;
}

// The schema may give scales the way the server stores them (negative).
int DecimalScale(const TDebugVariable& variable)
{
    return std::min(18, std::abs(static_cast<int>(variable.Scale)));
}

bool IsDialect3(TDebugProcedure* routine)
{
    return !routine->HasSourceObject() || routine->GetSourceObject()->DialectFlag();
}

void AssertInterpreted(TDebugProcedure* routine)
{
    Assert(routine != nullptr && dynamic_cast<IInterpretedDebugRoutine*>(routine) != nullptr,
           DebugRoutinesUnit);
}

// ---------------------------------------------------------------------------
// Literals

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString DateText(const QDate& date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(date.month()), TwoDigits(date.day()));
}

// hh:nn:ss, with the fraction of the second when there is one: a debugger
// must not lose what the server keeps.
QString TimeText(const TSqlTime& time)
{
    QString text =
        TwoDigits(time.Hour()) + u':' + TwoDigits(time.Minute()) + u':' + TwoDigits(time.Second());
    if (time.Fraction() != 0)
        text += QStringLiteral(".%1").arg(time.Fraction(), 4, 10, QLatin1Char('0'));
    return text;
}

QString TimestampText(const TSqlTimestamp& timestamp)
{
    return DateText(timestamp.Date) + u' ' + TimeText(timestamp.Time);
}

bool IsDateTimeValue(const Variant& value)
{
    const Variant::Type type = value.GetType();
    return type == Variant::Type::Date || type == Variant::Type::Time ||
           type == Variant::Type::Timestamp;
}

QString Quoted(const QString& text)
{
    return QuoteText(text);
}

QString BinaryLiteral(const QByteArray& bytes)
{
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

// The plain text of a number or Boolean as the server reads it.
QString PlainText(const Variant& value)
{
    if (const double* number = value.IfFloat())
        return FormatFloatForSQL(*number);
    if (const bool* flag = value.IfBoolean())
        return *flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return value.AsString();
}

// ---------------------------------------------------------------------------
// Tokens

// Every evaluation tokenizes its text, and making a tokenizer (its factories
// and routing table) costs more than reading a short expression; so each
// thread keeps one and hands it the next text. A token list reads its whole
// text when it is made and needs the tokenizer no more.
TIBSQLTokenizer& SharedTokenizer(const QString& text)
{
    thread_local const std::unique_ptr<TIBSQLTokenizer> tokenizer =
        TDebugRoutines::CreateTokenizer(QString());
    tokenizer->SetText(text);
    return *tokenizer;
}

struct TTokenList
{
    explicit TTokenList(const QString& text)
        : Tokens(&SharedTokenizer(text), toIgnoreWhiteSpace | toIgnoreComments)
    {}
    TTokenString Tokens;
};

bool IsNameToken(const TToken* token)
{
    return token->IsKind(TokenKind::Word) || token->IsKind(TokenKind::Ident);
}

bool IsTypedLiteralPrefix(const TToken* token)
{
    return token->SameValueAsAny({QStringLiteral("X"), QStringLiteral("DATE"),
                                  QStringLiteral("TIME"), QStringLiteral("TIMESTAMP")});
}

// The variable a name token refers to, or null.
TDebugVariable* VariableOf(TDebugProcedure* routine, const TToken* token)
{
    if (!IsNameToken(token))
        return nullptr;
    return routine->FindVariable(token->Value);
}

// The value of variable as it is appended to a rewritten expression.
QString SubstitutedValue(TDebugProcedure* routine, const TDebugVariable& variable)
{
    const Variant& value = variable.Value;
    if (value.IsEmpty()) {
        if (variable.DataType == DataTypes::Blob)
            return QStringLiteral(" NULL");
        return QStringLiteral(" cast(null as ") + variable.TypeText + u')';
    }
    if (const double* number = value.IfFloat()) {
        const QString text = FormatFloatForSQL(*number);
        if (variable.DataType == DataTypes::Decimal || variable.DataType == DataTypes::Numeric)
            return QStringLiteral(" cast(") + text + QStringLiteral(" as ") + variable.TypeText +
                   u')';
        return QStringLiteral(" cast(") + text + QStringLiteral(" as double precision)");
    }
    if (const TDecimal* decimal = value.IfDecimal()) {
        // Exact, and with the variable's own type so that arithmetic on it
        // has the scale the server would give it.
        if (variable.TypeText.isEmpty())
            return u' ' + decimal->ToString();
        return QStringLiteral(" cast(") + decimal->ToString() + QStringLiteral(" as ") +
               variable.TypeText + u')';
    }
    if (IsDateTimeValue(value)) {
        if (!IsDialect3(routine))
            return QStringLiteral(" cast(") + Quoted(TimestampText(value.AsTimestamp())) +
                   QStringLiteral(" as TIMESTAMP )");
        if (value.GetType() == Variant::Type::Time || variable.DataType == DataTypes::Time)
            return QStringLiteral(" cast(") + Quoted(TimeText(value.AsTime())) +
                   QStringLiteral(" as TIME )");
        if (value.GetType() == Variant::Type::Date || variable.DataType == DataTypes::Date)
            return QStringLiteral(" cast(") + Quoted(DateText(value.AsDate())) +
                   QStringLiteral(" as DATE )");
        return QStringLiteral(" cast(") + Quoted(TimestampText(value.AsTimestamp())) +
               QStringLiteral(" as TIMESTAMP )");
    }
    if (const QString* text = value.IfString())
        return Quoted(*text);
    if (const QByteArray* bytes = value.IfBytes())
        return u' ' + BinaryLiteral(*bytes);
    return u' ' + PlainText(value);
}

bool IsTrigger(TDebugProcedure* routine)
{
    return dynamic_cast<TDebugTrigger*>(routine) != nullptr;
}

// ---------------------------------------------------------------------------
// Numbers

// A number in '.' notation, exactly as decimal digits; false for anything
// that is not one.
bool IsDotNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

// text in the user's locale turned into '.' notation; empty when the
// locale does not read it as a number.
QString FromLocaleNumber(const QString& text)
{
    const QLocale locale = QLocale::system();
    bool ok = false;
    locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        return QString();
    QString normal = text.trimmed();
    normal.remove(locale.groupSeparator());
    normal.replace(locale.decimalPoint(), QStringLiteral("."));
    normal.replace(locale.negativeSign(), QStringLiteral("-"));
    normal.replace(locale.positiveSign(), QStringLiteral("+"));
    normal.replace(locale.exponential(), QStringLiteral("e"), Qt::CaseInsensitive);
    return IsDotNumber(normal) ? normal : QString();
}

// The number a text stands for in '.' notation: as written, without
// enclosing quotes, or in the user's locale.
QString NumberText(const QString& text)
{
    if (IsDotNumber(text))
        return text.trimmed();
    const QString unquoted = StripEnclosing(text.trimmed(), u'\'');
    if (IsDotNumber(unquoted))
        return unquoted.trimmed();
    return FromLocaleNumber(unquoted);
}

[[noreturn]] void CannotAssign(const QString& text, const TDebugVariable& variable)
{
    throw EConvertError(
        QStringLiteral("Cannot assign \"%1\" to variable \"%2\"").arg(text, variable.Name));
}

void Overflow(const QString& text, const TDebugVariable& variable)
{
    RaiseNumericOverflow(text, variable);
}

std::int64_t StorageLimit(std::uint8_t dataType)
{
    switch (dataType) {
    case DataTypes::SmallInt:
        return std::numeric_limits<std::int16_t>::max();
    case DataTypes::Integer:
        return std::numeric_limits<std::int32_t>::max();
    default:
        return std::numeric_limits<std::int64_t>::max();
    }
}

// The integer type a NUMERIC or DECIMAL is stored as, from the precision of
// its type text ("NUMERIC(9,2)"): the server refuses a value its storage
// cannot hold. BIGINT when the text names no precision.
std::uint8_t DecimalStorage(const TDebugVariable& variable)
{
    static const QRegularExpression precision(QStringLiteral(R"(\(\s*(\d+))"));
    const QRegularExpressionMatch match = precision.match(variable.TypeText);
    if (!match.hasMatch())
        return DataTypes::BigInt;
    const int digits = match.captured(1).toInt();
    if (variable.DataType == DataTypes::Numeric && digits <= 4)
        return DataTypes::SmallInt;
    return digits <= 9 ? DataTypes::Integer : DataTypes::BigInt;
}

Variant ToNumber(const Variant& value, const TDebugVariable& variable)
{
    const bool isFloat = IsFloatType(variable.DataType);
    const int scale = IsDecimalType(variable) ? DecimalScale(variable) : 0;

    // The source as an exact decimal text, or the double itself.
    QString text;
    if (const double* number = value.IfFloat()) {
        if (isFloat)
            return *number;
        if (!std::isfinite(*number))
            Overflow(value.AsString(), variable);
        text = FormatFloatForSQL(*number);
    } else if (const bool* flag = value.IfBoolean()) {
        text = *flag ? QStringLiteral("1") : QStringLiteral("0");
    } else if (value.IfInteger() || value.IfDecimal()) {
        text = value.AsString();
    } else {
        text = NumberText(value.AsString());
        if (text.isEmpty())
            CannotAssign(value.AsString(), variable);
    }

    if (isFloat) {
        double number = 0;
        const QByteArray latin = text.toLatin1();
        const char* begin = latin.constData();
        if (*begin == '+')
            ++begin;
        const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), number);
        if (error == std::errc::result_out_of_range)
            Overflow(text, variable);
        if (error != std::errc() || end != latin.constData() + latin.size())
            CannotAssign(value.AsString(), variable);
        return number;
    }

    TDecimal decimal;
    if (!ParseDecimal(text, scale, decimal))
        Overflow(text, variable); // a number that does not fit 64 bits
    CheckIntegerRange(decimal.Value, text, variable);
    if (IsDecimalType(variable))
        return decimal;
    return decimal.Value;
}

// ---------------------------------------------------------------------------
// Dates

struct TDateFormat
{
    const char* Pattern;  // date part; the time part is common
    int Year, Month, Day; // capture numbers
};

// The accepted formats, in the order they are tried.
const TDateFormat DateFormats[] = {
    {R"((\d{4})\.(\d{1,2})\.(\d{1,2}))", 1, 2, 3}, // yyyy.mm.dd
    {R"((\d{4})-(\d{1,2})-(\d{1,2}))", 1, 2, 3},   // yyyy-mm-dd
    {R"((\d{4})/(\d{1,2})/(\d{1,2}))", 1, 2, 3},   // yyyy/mm/dd
    {R"((\d{1,2})/(\d{1,2})/(\d{4}))", 3, 1, 2},   // mm/dd/yyyy
    {R"((\d{1,2})-(\d{1,2})-(\d{4}))", 3, 1, 2},   // mm-dd-yyyy
    {R"((\d{1,2})\.(\d{1,2})\.(\d{4}))", 3, 2, 1}, // dd.mm.yyyy
};

bool ParseMultiFormat(const QString& input, TSqlTimestamp& result)
{
    QString text = input.trimmed();
    if (text.size() > 2)
        text = StripEnclosing(text, u'\'').trimmed();
    // A text that holds no digit is no date: most texts asked about are
    // expressions, and this spares them the patterns.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    // Compiled once: every evaluation asks whether its text is a date.
    static const std::vector<QRegularExpression> patterns = [] {
        const QString timePart =
            QStringLiteral(R"((?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,4}))?)?)?)");
        std::vector<QRegularExpression> compiled;
        for (const TDateFormat& format : DateFormats)
            compiled.emplace_back(u'^' + QString::fromLatin1(format.Pattern) + timePart + u'$');
        return compiled;
    }();
    for (std::size_t i = 0; i < std::size(DateFormats); ++i) {
        const TDateFormat& format = DateFormats[i];
        const QRegularExpressionMatch m = patterns[i].match(text);
        if (!m.hasMatch())
            continue;
        const QDate date(m.captured(format.Year).toInt(), m.captured(format.Month).toInt(),
                         m.captured(format.Day).toInt());
        if (!date.isValid())
            continue;
        TSqlTime time;
        if (m.hasCaptured(4)) {
            const int hour = m.captured(4).toInt();
            const int minute = m.captured(5).toInt();
            const int second = m.captured(6).toInt();
            if (hour > 23 || minute > 59 || second > 59)
                continue;
            const int fraction =
                m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(4, u'0').toInt();
            time = TSqlTime::FromParts(hour, minute, second, fraction);
        }
        result = TSqlTimestamp{date, time};
        return true;
    }
    return false;
}

// A time of day alone: hh:mm[:ss[.ffff]].
bool ParseTimeOnly(const QString& input, TSqlTime& result)
{
    try {
        result = Variant(StripEnclosing(input.trimmed(), u'\'')).AsTime();
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

// The server's reading of text as a timestamp.
TSqlTimestamp NormaliseByServer(TDebugProcedure* routine, const QString& text)
{
    TDBW_Dataset& query = routine->GetEvalQuery();
    if (query.GetActive())
        query.Close();
    query.SetSQLText(QStringLiteral("select cast(") + Quoted(text) +
                     QStringLiteral(" as timestamp) as datetime_value from rdb$database "));
    query.Open();
    struct TCloser
    {
        TDBW_Dataset& Query;
        ~TCloser()
        {
            try {
                Query.Close();
            } catch (...) {
            }
        }
    } closer{query};
    return query.FieldValueByName(QStringLiteral("datetime_value")).AsTimestamp();
}

Variant ToDateTime(TDebugProcedure* routine, const Variant& value, const TDebugVariable& variable)
{
    const bool dateHasTime = !IsDialect3(routine);
    if (IsDateTimeValue(value)) {
        // Already a date or time: the conversion needs no server.
        switch (variable.DataType) {
        case DataTypes::Date:
            if (dateHasTime)
                return value.AsTimestamp();
            return value.AsDate();
        case DataTypes::Time:
            return value.AsTime();
        default:
            if (value.GetType() == Variant::Type::Time)
                return TSqlTimestamp{QDate::currentDate(), value.AsTime()};
            return value.AsTimestamp();
        }
    }

    const QString text = value.AsString();
    TSqlTimestamp parsed;
    QString serverText = text;
    if (ParseMultiFormat(text, parsed)) {
        serverText = TimestampText(parsed);
    } else {
        TSqlTime time;
        if (variable.DataType == DataTypes::Time && ParseTimeOnly(text, time))
            // The server reads no time without a date as a timestamp.
            serverText = QStringLiteral("2000/01/01 ") + TimeText(time);
        else if (text.size() > 2)
            serverText = StripEnclosing(text.trimmed(), u'\'');
    }
    const TSqlTimestamp normal = NormaliseByServer(routine, serverText);
    switch (variable.DataType) {
    case DataTypes::Date:
        if (dateHasTime)
            return normal;
        return normal.Date;
    case DataTypes::Time:
        return normal.Time;
    default:
        return normal;
    }
}

// ---------------------------------------------------------------------------
// Other types

Variant ToBoolean(const Variant& value, const TDebugVariable& variable)
{
    if (value.IfBoolean())
        return value;
    if (const std::int64_t* number = value.IfInteger())
        return *number != 0;
    const QString text = StripEnclosing(value.AsString().trimmed(), u'\'');
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text == u"1")
        return true;
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || text == u"0")
        return false;
    if (value.IfDecimal() || value.IfFloat())
        return value.AsBoolean();
    // A value that is no Boolean would only fail later, where the server
    // reads it; say so where it is assigned.
    CannotAssign(value.AsString(), variable);
}

void WarnTruncation(TDebugProcedure* routine, qsizetype length, int size)
{
    routine->ReportMessage(
        nullptr, QStringLiteral("Warning"),
        QStringLiteral("String truncation, value of length %1 doesn't fit into length %2.")
            .arg(length)
            .arg(size));
}

Variant ToText(TDebugProcedure* routine, const Variant& value, const TDebugVariable& variable)
{
    if (value.IfBytes())
        return value; // binary data stays as it is
    const bool isString = value.IfString() != nullptr;
    QString text = value.AsString();
    bool quoted = false;
    if (isString && text.size() >= 2 && StartsAndEndsWith(text, u'\'')) {
        // Typed as a literal: the quotes are not part of the value.
        quoted = true;
        text = IsStringLiteral(text) ? DequoteText(text) : StripEnclosing(text, u'\'');
    }
    if (IsCharType(variable.DataType) && variable.Size > 0 && text.size() > variable.Size &&
        quoted) {
        // A literal the user typed for the variable is cut to fit, with a
        // warning; a value the routine computes is refused as the server
        // refuses it.
        WarnTruncation(routine, text.size(), variable.Size);
        text.truncate(variable.Size);
    }
    if (IsCharType(variable.DataType) && variable.Size > 0)
        return FitText(text, variable);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Templates

namespace {

// The names a routine may hold as special variables, as bits of a set.
const char* const SpecialNameCandidates[] = {"SQLCODE",   "GDSCODE",  "ROW_COUNT",
                                             "INSERTING", "UPDATING", "DELETING"};

int SpecialNameBit(const TToken* token)
{
    for (int i = 0; i < static_cast<int>(std::size(SpecialNameCandidates)); ++i)
        if (token->SameValue(QLatin1String(SpecialNameCandidates[i])))
            return 1 << i;
    return 0;
}

bool IsTriggerFlag(const TToken* token)
{
    return token->SameValueAsAny(
        {QStringLiteral("INSERTING"), QStringLiteral("UPDATING"), QStringLiteral("DELETING")});
}

// Where only a parenthesised expression may follow.
bool WantsParentheses(const TToken* token)
{
    return token && token->SameValueAsAny({QStringLiteral("FIRST"), QStringLiteral("SKIP"),
                                           QStringLiteral("ROWS"), QStringLiteral("TO")});
}

// The token is appended right after the one before it.
bool IsAttached(const TToken* previous, const TToken* token)
{
    return previous && ((IsTypedLiteralPrefix(previous) && IsStringLiteral(token->Value)) ||
                        (previous->SameValue(QStringLiteral(":")) && IsNameToken(token)));
}

// The value of the special variable name as written into a literal form. A
// negative code in parentheses: after || or another operator the minus
// would be read as applying to what stands before.
QString SpecialValueText(TDebugProcedure* routine, const TSqlTemplate::TSlot& slot)
{
    const std::int64_t value = routine->GetSpecialVariable(slot.Name);
    QString text = value < 0 ? QStringLiteral(" (%1)").arg(value) : u' ' + QString::number(value);
    if (slot.ComparedWithOne)
        text += QStringLiteral(" = 1");
    return text;
}

// A variable of a statement in its literal form.
QString StatementVariableText(const TSqlTemplate::TSlot& slot)
{
    const TDebugVariable& variable = *slot.Variable;
    const bool isBlob = variable.DataType == DataTypes::Blob;
    if (variable.Value.IsEmpty() && !isBlob)
        return QStringLiteral(" cast(null as ") + variable.TypeText + QStringLiteral(") ");
    if (slot.Inline)
        return QStringLiteral(" cast(") + ValueToSQLLiteral(variable) + QStringLiteral(" as ") +
               variable.TypeText + QStringLiteral(") ");
    return QStringLiteral(" :") + variable.Name;
}

// The typed marker of a slot; empty when the variable's type cannot be named.
QString MarkerText(const TSqlTemplate::TSlot& slot)
{
    if (!slot.Variable)
        return QStringLiteral(" CAST(? AS INTEGER)") +
               (slot.ComparedWithOne ? QStringLiteral(" = 1") : QString());
    const QString type = ServerTypeText(*slot.Variable);
    if (type.isEmpty())
        return QString();
    QString text = QStringLiteral(" CAST(? AS ") + type + u')';
    const TDebugTextType& textType = slot.Variable->TextType;
    // A set's default collation has the set's name: it need not be named.
    if (!textType.Collation.isEmpty() &&
        textType.Collation.compare(textType.CharacterSet, Qt::CaseInsensitive) != 0)
        text += QStringLiteral(" COLLATE ") + textType.Collation;
    return text;
}

} // namespace

// Reads a text into a template: the walks of ReplaceVariables and
// PrepareStatementText, recording what they would write.
class TSqlTemplateCompiler
{
public:
    TSqlTemplateCompiler(TSqlTemplate& target, const TTokenString& tokens)
        : FTarget(target), FTokens(tokens), FTrigger(IsTrigger(target.FRoutine))
    {}

    void Expression(const QString& stopAt)
    {
        TDebugProcedure* routine = FTarget.FRoutine;
        FTarget.FLevels.emplace_back();
        QString text;
        for (int i = 0; i < FTokens.Count(); ++i) {
            const TToken* token = FTokens[i];
            if (!stopAt.isEmpty() && token->SameValue(stopAt))
                break;
            const TToken* previous = i > 0 ? FTokens[i - 1] : nullptr;
            if (TDebugVariable* variable = VariableOf(routine, token)) {
                variable->AssignedNotRead = false;
                if (text.endsWith(u':'))
                    text.chop(1);
                Add(0, text, TSqlTemplate::TSlot{variable, token->Value});
                continue;
            }
            if (IsNameToken(token)) {
                FTarget.FSpecialNames |= SpecialNameBit(token);
                if (routine->HasSpecialVariable(token->Value)) {
                    TSqlTemplate::TSlot slot;
                    slot.Name = token->Value;
                    slot.ComparedWithOne = FTrigger && IsTriggerFlag(token);
                    // Without values the name is written as any token is.
                    slot.Attached = IsAttached(previous, token);
                    Add(0, text, std::move(slot));
                    continue;
                }
            }
            Append(text, previous, token);
        }
        FTarget.FLevels[0].push_back({text});
    }

    // The tokens [first, last) of one parenthesis level of a statement; the
    // index of the level made for them.
    int Level(int first, int last)
    {
        const int level = static_cast<int>(FTarget.FLevels.size());
        FTarget.FLevels.emplace_back();
        QString text;
        bool isStatement = false;
        bool afterFromOrWhere = false;
        int index = first;
        while (index < last) {
            const TToken* token = FTokens[index];
            if (token->SameValue(QStringLiteral("("))) {
                const int close = MatchingParenthesis(index, last);
                const int inner = Level(index + 1, close);
                FTarget.FLevels[static_cast<std::size_t>(level)].push_back({text, -1, inner});
                text.clear();
                index = close + 1;
                continue;
            }
            if (token->SameValueAsAny({QStringLiteral("SELECT"), QStringLiteral("UPDATE"),
                                       QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                                       QStringLiteral("PROCEDURE")}))
                isStatement = true;
            else if (token->SameValue(QStringLiteral("UNION"))) {
                isStatement = false;
                afterFromOrWhere = false;
            } else if (isStatement &&
                       token->SameValueAsAny({QStringLiteral("FROM"), QStringLiteral("WHERE")}))
                afterFromOrWhere = true;

            int nameIndex = -1;
            TDebugVariable* variable = nullptr;
            if (token->SameValue(QStringLiteral(":")) && index + 1 < last) {
                variable = VariableOf(FTarget.FRoutine, FTokens[index + 1]);
                if (variable)
                    nameIndex = index + 1;
            } else if (FTrigger && IsNameToken(token)) {
                variable = VariableOf(FTarget.FRoutine, token);
                if (variable && variable->IsContextField)
                    nameIndex = index;
                else
                    variable = nullptr;
            }

            const TToken* previous = index > first ? FTokens[index - 1] : nullptr;
            if (variable) {
                variable->AssignedNotRead = false;
                TSqlTemplate::TSlot slot{variable, variable->Name};
                slot.Inline = (variable->DataType != DataTypes::Blob && !afterFromOrWhere) ||
                              variable->IsContextField || FollowedByIsNull(nameIndex, last);
                slot.Parenthesised = WantsParentheses(previous);
                Add(level, text, std::move(slot));
                index = nameIndex + 1;
                continue;
            }
            Append(text, previous, token);
            ++index;
        }
        FTarget.FLevels[static_cast<std::size_t>(level)].push_back({text});
        return level;
    }

private:
    void Add(int level, QString& text, TSqlTemplate::TSlot slot)
    {
        FTarget.FSlots.push_back(std::move(slot));
        FTarget.FLevels[static_cast<std::size_t>(level)].push_back(
            {text, static_cast<int>(FTarget.FSlots.size()) - 1});
        text.clear();
    }

    // A marker already in the text leaves the typed form without a way to
    // number its own.
    void Append(QString& text, const TToken* previous, const TToken* token)
    {
        if (token->SameValue(QStringLiteral("?")) ||
            (previous && previous->SameValue(QStringLiteral(":")) && IsNameToken(token)))
            FHasMarkers = true;
        if (IsAttached(previous, token))
            text += token->Value;
        else
            text += u' ' + token->Value;
    }

    int MatchingParenthesis(int open, int last) const
    {
        int depth = 0;
        for (int i = open; i < last; ++i) {
            if (FTokens[i]->SameValue(QStringLiteral("(")))
                ++depth;
            else if (FTokens[i]->SameValue(QStringLiteral(")")) && --depth == 0)
                return i;
        }
        return last; // unbalanced: the rest of the level is the inner part
    }

    bool FollowedByIsNull(int nameIndex, int last) const
    {
        const auto is = [&](int i, const char* word) {
            return i < last && FTokens[i]->SameValue(QString::fromLatin1(word));
        };
        return is(nameIndex + 1, "IS") && (is(nameIndex + 2, "NULL") ||
                                           (is(nameIndex + 2, "NOT") && is(nameIndex + 3, "NULL")));
    }

public:
    // Ends the reading: what the template checks its currency with, and the
    // typed form.
    void Finish()
    {
        FTarget.FVariableCount = FTarget.FRoutine->Variables().size();
        FTarget.FSpecialState = FTarget.SpecialState();
        bool typed = !FHasMarkers;
        for (const TSqlTemplate::TSlot& slot : FTarget.FSlots)
            typed = typed && !MarkerText(slot).isEmpty();
        FTarget.FTypable = typed;
        if (typed)
            FTarget.FTyped = FTarget.Render(TSqlTemplate::TRender::Typed);
    }

private:
    TSqlTemplate& FTarget;
    const TTokenString& FTokens;
    bool FTrigger;
    bool FHasMarkers = false;
};

TSqlTemplate::TSqlTemplate(TDebugProcedure* routine, bool statement)
    : FRoutine(routine), FStatement(statement)
{}

TSqlTemplate::~TSqlTemplate() = default;

std::unique_ptr<TSqlTemplate> TSqlTemplate::Expression(TDebugProcedure* routine,
                                                       const QString& text, const QString& stopAt)
{
    AssertInterpreted(routine);
    std::unique_ptr<TSqlTemplate> result(new TSqlTemplate(routine, false));
    const TTokenList list(text);
    TSqlTemplateCompiler compiler(*result, list.Tokens);
    compiler.Expression(stopAt);
    compiler.Finish();
    return result;
}

std::unique_ptr<TSqlTemplate> TSqlTemplate::Statement(TDebugProcedure* routine, const QString& text)
{
    AssertInterpreted(routine);
    std::unique_ptr<TSqlTemplate> result(new TSqlTemplate(routine, true));
    const TTokenList list(text);
    TSqlTemplateCompiler compiler(*result, list.Tokens);
    compiler.Level(0, list.Tokens.Count());
    compiler.Finish();
    return result;
}

QString TSqlTemplate::Literal() const
{
    return Render(TRender::Literal);
}

QString TSqlTemplate::Named() const
{
    return Render(TRender::Named);
}

QString TSqlTemplate::Render(TRender how) const
{
    QString text = RenderLevel(0, how);
    if (FStatement)
        return text;
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    return text.mid(start);
}

QString TSqlTemplate::RenderLevel(int level, TRender how) const
{
    QString text;
    for (const TPart& part : FLevels[static_cast<std::size_t>(level)]) {
        text += part.Text;
        if (part.Slot >= 0)
            text += SlotText(FSlots[static_cast<std::size_t>(part.Slot)], how);
        if (part.Level >= 0)
            text += QStringLiteral(" (") + RenderLevel(part.Level, how) + u')';
    }
    return FStatement ? text.trimmed() : text;
}

QString TSqlTemplate::SlotText(const TSlot& slot, TRender how) const
{
    QString text;
    switch (how) {
    case TRender::Typed:
        text = MarkerText(slot);
        if (FStatement)
            text += u' ';
        break;
    case TRender::Named:
        if (!slot.Variable)
            return (slot.Attached ? QString() : QStringLiteral(" ")) + slot.Name;
        return u':' + slot.Name;
    case TRender::Literal:
        if (!slot.Variable)
            return SpecialValueText(FRoutine, slot);
        if (!FStatement)
            return SubstitutedValue(FRoutine, *slot.Variable);
        text = StatementVariableText(slot);
        break;
    }
    if (slot.Parenthesised)
        return QStringLiteral(" (") + text.trimmed() + QStringLiteral(") ");
    return text;
}

std::vector<Variant> TSqlTemplate::Values() const
{
    std::vector<Variant> values;
    values.reserve(FSlots.size());
    for (const TSlot& slot : FSlots) {
        if (!slot.Variable)
            values.emplace_back(FRoutine->GetSpecialVariable(slot.Name));
        else if (slot.Variable->Value.IsUnassigned())
            values.push_back(Variant::Null());
        else
            values.push_back(slot.Variable->Value);
    }
    return values;
}

int TSqlTemplate::SpecialState() const
{
    int state = 0;
    for (int i = 0; i < static_cast<int>(std::size(SpecialNameCandidates)); ++i)
        if ((FSpecialNames & (1 << i)) &&
            FRoutine->HasSpecialVariable(QLatin1String(SpecialNameCandidates[i])))
            state |= 1 << i;
    return state;
}

bool TSqlTemplate::IsCurrent() const
{
    return FRoutine->Variables().size() == FVariableCount && SpecialState() == FSpecialState;
}

std::size_t TSqlTemplate::Footprint() const
{
    std::size_t bytes = sizeof(*this) + static_cast<std::size_t>(FTyped.capacity()) * 2;
    for (const TLevel& level : FLevels) {
        bytes += sizeof(TLevel) + level.capacity() * sizeof(TPart);
        for (const TPart& part : level)
            bytes += static_cast<std::size_t>(part.Text.capacity()) * 2;
    }
    for (const TSlot& slot : FSlots)
        bytes += sizeof(TSlot) + static_cast<std::size_t>(slot.Name.capacity()) * 2;
    return bytes;
}

QString ServerTypeText(const TDebugVariable& variable)
{
    const QString& type = variable.TypeText;
    if (type.isEmpty() || type.startsWith(QLatin1String("array"), Qt::CaseInsensitive) ||
        variable.DataType == DataTypes::Unknown)
        return QString();
    const QString& set = variable.TextType.CharacterSet;
    const QString characterSet =
        set.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + set;
    if (IsCharType(variable.DataType))
        return type + characterSet;
    if (variable.DataType != DataTypes::Blob)
        return type;
    const int subType = variable.TextType.BlobSubType;
    return QStringLiteral("BLOB SUB_TYPE %1").arg(subType) +
           (subType == 1 ? characterSet : QString());
}

void RaiseNumericOverflow(const QString& value, const TDebugVariable& variable)
{
    throw EDebuggerServerRuntimeError(
        QStringLiteral("Arithmetic exception, numerical overflow, or string truncation (numeric "
                       "value %1 is out of range for \"%2\").")
            .arg(value, variable.Name),
        QStringLiteral("-802"), QStringLiteral("335544321"));
}

void RaiseStringTruncation(const TDebugVariable& variable, qsizetype length)
{
    throw EDebuggerServerRuntimeError(
        QStringLiteral("Arithmetic exception, numerical overflow, or string truncation (new value "
                       "for \"%1\" has a length of %2).")
            .arg(variable.Name)
            .arg(length),
        QStringLiteral("-802"), QStringLiteral("335544321"));
}

void CheckNotNull(const TDebugVariable& variable, const Variant& value)
{
    if (variable.NotNull && value.IsEmpty())
        throw EDebuggerServerRuntimeError(
            QStringLiteral("validation error for variable %1, value \"*** null ***\"")
                .arg(variable.Name),
            QStringLiteral("-625"), QStringLiteral("335544879"));
}

void CheckIntegerRange(std::int64_t stored, const QString& text, const TDebugVariable& variable)
{
    std::uint8_t storage = variable.DataType;
    if (variable.DataType == DataTypes::Numeric || variable.DataType == DataTypes::Decimal)
        storage = DecimalStorage(variable);
    else if (!IsIntegerStorage(variable.DataType))
        return;
    const std::int64_t limit = StorageLimit(storage);
    if (stored > limit || stored < -limit - 1)
        RaiseNumericOverflow(text, variable);
}

QString FitText(const QString& text, const TDebugVariable& variable)
{
    const int size = variable.Size;
    if (size <= 0)
        return text;
    QString fitted = text;
    if (fitted.size() > size) {
        qsizetype used = fitted.size();
        while (used > size && fitted[used - 1] == QLatin1Char(' '))
            --used;
        if (used > size)
            RaiseStringTruncation(variable, text.size());
        fitted.truncate(size);
    }
    QString formatted;
    FormatValueForType(fitted, variable, formatted);
    return formatted;
}

namespace {

const QStringList& BuiltInWords()
{
    static const QStringList words{
        QStringLiteral("AVG"),     QStringLiteral("CAST"),       QStringLiteral("COUNT"),
        QStringLiteral("EXTRACT"), QStringLiteral("GEN_ID"),     QStringLiteral("MAX"),
        QStringLiteral("MIN"),     QStringLiteral("SUM"),        QStringLiteral("UPPER"),
        QStringLiteral("EXISTS"),  QStringLiteral("BETWEEN"),    QStringLiteral("FOR"),
        QStringLiteral("'NOW'"),   QStringLiteral("CONTAINING"), QStringLiteral("LIKE"),
        QStringLiteral("STARTS"),  QStringLiteral("WITH"),       QStringLiteral("NULL")};
    return words;
}

int CountParameters(TDebugProcedure* routine, bool output)
{
    IDebugRoutineSource* source = routine->GetSourceObject();
    const int kind = source->ObjectKind();
    if (kind != DebugObjectKind::StoredProcedure && kind != DebugObjectKind::StoredFunction)
        throw EDebuggerError(QStringLiteral("Unknown routine type in HasInputParams."));
    int count = 0;
    for (const TDebugParameterInfo& parameter : source->Parameters()) {
        const bool isInput = parameter.Direction == TDebugParameterDirection::Input ||
                             parameter.Direction == TDebugParameterDirection::InputOutput;
        const bool isOutput = parameter.Direction == TDebugParameterDirection::Output ||
                              parameter.Direction == TDebugParameterDirection::InputOutput;
        if (output ? isOutput : isInput)
            ++count;
    }
    return count;
}

void CollectStatements(TInterpretedDebugStatement* statement,
                       std::vector<TInterpretedDebugStatement*>& list)
{
    list.push_back(statement);
    if (auto* multi = dynamic_cast<TDebugMultiStatement*>(statement))
        for (int i = 0; i < multi->StatementCount(); ++i)
            CollectStatements(multi->Statements(i), list);
}

} // namespace

// ---------------------------------------------------------------------------
// TDebugRoutines

void TDebugRoutines::FormatValueForType(const QString& text, const TDebugVariable&,
                                        QString& result) const
{
    result = text;
}

std::unique_ptr<TIBSQLTokenizer> TDebugRoutines::CreateTokenizer(const QString& text)
{
    auto tokenizer = std::make_unique<TIBSQLTokenizer>(text);
    tokenizer->GetWordFactory()->SetStopAtDot(false);
    return tokenizer;
}

// ---------------------------------------------------------------------------
// TGDSDebugRoutines

void TGDSDebugRoutines::ReplaceVariables(TDebugProcedure* routine, const QString& expression,
                                         bool substituteValues, QString& result,
                                         const QString& stopAt) const
{
    const std::unique_ptr<TSqlTemplate> compiled =
        TSqlTemplate::Expression(routine, expression, stopAt);
    result = substituteValues ? compiled->Literal() : compiled->Named();
}

void TGDSDebugRoutines::PrepareStatementText(TDebugProcedure* routine, const QString& statement,
                                             QString& result) const
{
    result = TSqlTemplate::Statement(routine, statement)->Literal();
}

void TGDSDebugRoutines::FormatValueForType(const QString& text, const TDebugVariable& variable,
                                           QString& result) const
{
    if (variable.DataType == DataTypes::Char && variable.Size > 0)
        result = text.leftJustified(variable.Size, u' ');
    else
        result = text;
}

const TDebugRoutines& DebugRoutinesClass()
{
    static const TGDSDebugRoutines routines;
    return routines;
}

void ReplaceVariables(TDebugProcedure* routine, const QString& expression, bool substituteValues,
                      QString& result, const QString& stopAt)
{
    DebugRoutinesClass().ReplaceVariables(routine, expression, substituteValues, result, stopAt);
}

void PrepareStatementText(TDebugProcedure* routine, const QString& statement, QString& result)
{
    DebugRoutinesClass().PrepareStatementText(routine, statement, result);
}

void FormatValueForType(const QString& text, const TDebugVariable& variable, QString& result)
{
    DebugRoutinesClass().FormatValueForType(text, variable, result);
}

// ---------------------------------------------------------------------------
// Values

TDebugVariable* AssignVariable(TDebugProcedure* routine, const QString& name, Variant& value,
                               TDebugVariable* variable, bool assign)
{
    AssertInterpreted(routine);
    if (!variable)
        variable = routine->FindVariable(name);
    if (!variable)
        return nullptr;

    if (!assign) {
        const Variant& current = variable->Value;
        if (current.IsEmpty() || (current.IfString() && *current.IfString() == u"<null>"))
            value = QStringLiteral("NULL");
        else
            value = current;
        return variable;
    }

    if (value.IsEmpty()) {
        CheckNotNull(*variable, value);
        variable->Value = Variant::Null();
        return variable;
    }
    if (variable->DataType == DataTypes::Boolean)
        variable->Value = ToBoolean(value, *variable);
    else if (IsNumericDataType(variable->DataType))
        variable->Value = ToNumber(value, *variable);
    else if (IsDateTimeType(variable->DataType))
        variable->Value = ToDateTime(routine, value, *variable);
    else
        variable->Value = ToText(routine, value, *variable);
    return variable;
}

QString ValueToSQLLiteral(const TDebugVariable& variable)
{
    const Variant& value = variable.Value;
    if (value.IsEmpty())
        return QStringLiteral("NULL");
    switch (value.GetType()) {
    case Variant::Type::String:
        return Quoted(*value.IfString());
    case Variant::Type::Bytes:
        return BinaryLiteral(*value.IfBytes());
    case Variant::Type::Date:
        return Quoted(DateText(value.AsDate()));
    case Variant::Type::Time:
        return Quoted(TimeText(value.AsTime()));
    case Variant::Type::Timestamp:
        // A dialect 3 server refuses a time part in a DATE literal.
        if (variable.DataType == DataTypes::Date && value.AsTimestamp().Time.Fractions == 0)
            return Quoted(DateText(value.AsDate()));
        return Quoted(TimestampText(value.AsTimestamp()));
    default:
        if (IsCharType(variable.DataType))
            return Quoted(value.AsString());
        return PlainText(value);
    }
}

QString ValueToTypedSQLLiteral(const TDebugVariable& variable)
{
    QString type = variable.TypeText.trimmed();
    if (type.isEmpty())
        return ValueToSQLLiteral(variable);
    if (IsCharType(variable.DataType) && !variable.TextType.CharacterSet.isEmpty() &&
        !type.contains(QLatin1String("CHARACTER SET"), Qt::CaseInsensitive))
        type += QStringLiteral(" CHARACTER SET ") + variable.TextType.CharacterSet;
    return QStringLiteral("CAST(%1 AS %2)").arg(ValueToSQLLiteral(variable), type);
}

QString ValueToDisplayText(const Variant& value)
{
    if (value.IsEmpty())
        return QStringLiteral("<null>");
    if (const QString* text = value.IfString())
        return u'\'' + *text + u'\'';
    return value.AsString();
}

bool EvaluateCondition(TDebugProcedure* routine, const QString& condition, Variant& value)
{
    int status = 0;
    routine->EvaluateExpression(condition, value, 0, status);
    if (const bool* flag = value.IfBoolean())
        return *flag;
    return !value.IsEmpty() && value.AsString() == u"1";
}

QString ConditionValueText(const Variant& value)
{
    return value.IsEmpty() ? QStringLiteral("NULL") : value.AsString();
}

QString ErrorMessageText(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Exception*>(&error))
        return ours->Message();
    return QString::fromUtf8(error.what());
}

QString FormatFloatForSQL(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, end - buffer);
}

QDateTime StrToDateTimeMultiFormat(const QString& text, bool& ok)
{
    TSqlTimestamp timestamp;
    ok = ParseMultiFormat(text, timestamp);
    if (!ok)
        return QDateTime();
    return timestamp.ToQDateTime();
}

bool IsDateTimeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Every form below needs digits; most texts asked about are expressions
    // without any, and the locale's parsers are slow.
    if (std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    static const QLocale locale = QLocale::system();
    // The first punctuation of the locale's short format ("d MMM yyyy" has
    // none: blanks separate words in any expression).
    static const auto separatorOf = [](const QString& format, QChar fallback) {
        for (QChar ch : format)
            if (ch.isPunct())
                return ch;
        return fallback;
    };
    static const QChar dateSeparator = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    static const QChar timeSeparator = separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');
    const int dates = CountChar(dateSeparator, trimmed);
    const int times = CountChar(timeSeparator, trimmed);
    // ... and two date separators or a time separator between digits (a
    // colon before a name marks a variable).
    const auto twice = [&trimmed](QChar separator) { return CountChar(separator, trimmed) == 2; };
    const auto betweenDigits = [&trimmed](QChar separator) {
        for (qsizetype i = 1; i + 1 < trimmed.size(); ++i)
            if (trimmed[i] == separator && trimmed[i - 1].isDigit() && trimmed[i + 1].isDigit())
                return true;
        return false;
    };
    if (dates != 2 && !betweenDigits(timeSeparator) && !betweenDigits(u':') && !twice(u'.') &&
        !twice(u'-') && !twice(u'/'))
        return false;
    if (locale.toDateTime(trimmed, QLocale::ShortFormat).isValid() && dates == 2 && times >= 1)
        return true;
    if (locale.toTime(trimmed, QLocale::ShortFormat).isValid() && times >= 1)
        return true;
    if (locale.toDate(trimmed, QLocale::ShortFormat).isValid() && dates == 2)
        return true;
    const QString unquoted = StripEnclosing(trimmed, u'\'');
    if (QDate::fromString(unquoted, QStringLiteral("MM.dd.yyyy")).isValid() &&
        CountChar(u'.', unquoted) == 2)
        return true;
    TSqlTime time;
    if (ParseTimeOnly(unquoted, time))
        return true;
    bool ok = false;
    StrToDateTimeMultiFormat(trimmed, ok);
    return ok;
}

bool IsStringLiteral(const QString& text)
{
    if (text.size() < 2)
        return false;
    const QChar quote = text.front();
    if ((quote != u'\'' && quote != u'"') || text.back() != quote)
        return false;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text[i] != quote)
            continue;
        if (i + 1 >= text.size() - 1 || text[i + 1] != quote)
            return false;
        ++i;
    }
    return true;
}

bool IsPlainWord(TDebugProcedure* routine, const QString& name)
{
    AssertInterpreted(routine);
    if (!BuiltInWords().contains(name.toUpper()))
        return true;
    auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine);
    return interpreted->GetKnownNames().IndexOf(name) >= 0;
}

bool HasInputParams(TDebugProcedure* routine)
{
    return CountParameters(routine, false) > 0;
}

bool HasOutputParams(TDebugProcedure* routine)
{
    return CountParameters(routine, true) > 0;
}

std::vector<TInterpretedDebugStatement*> GetAllStatements(TInterpretedDebugStatement* statement)
{
    std::vector<TInterpretedDebugStatement*> list;
    if (statement)
        CollectStatements(statement, list);
    return list;
}
