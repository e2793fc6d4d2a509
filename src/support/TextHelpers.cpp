/*
 * Small text and byte helpers, independent apart from StripEnclosing testing through
 * StartsAndEndsWith.
 */
#include "support/TextHelpers.h"

#include <charconv>

#include "support/Exceptions.h"

std::int64_t BytesToInt64(const QByteArray& bytes)
{
    Assert(bytes.size() <= 8, "TextHelpers");
    std::uint64_t result = 0;
    // Each byte shifts in from the right: bytes 01 00 give 256; eight bytes whose first byte has
    // its high bit set give a negative result through the cast.
    for (char byte : bytes)
        result = (result << 8) | static_cast<std::uint8_t>(byte);
    return static_cast<std::int64_t>(result);
}

QString StripEnclosing(const QString& text, QChar ch)
{
    return StartsAndEndsWith(text, ch) ? text.mid(1, text.size() - 2) : text;
}

bool StartsAndEndsWith(const QString& text, QChar ch)
{
    return text.size() > 1 && text.front() == ch && text.back() == ch;
}

int CountChar(QChar ch, const QString& text)
{
    return static_cast<int>(text.count(ch));
}

QString FormatFloatForSQL(double value)
{
    char buffer[64];
    // to_chars writes '.' whatever the locale; the 17-digit fallback also reads back as the same
    // double.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, end - buffer);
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
        // A quote inside must be doubled and the pair may not use the closing quote: "'it''s'"
        // passes, "'a'b'" fails.
        if (i + 1 >= text.size() - 1 || text[i + 1] != quote)
            return false;
        ++i;
    }
    return true;
}
