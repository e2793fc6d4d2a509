#include "engine/DebugDates.h"

#include "support/TextHelpers.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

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

} // namespace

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
