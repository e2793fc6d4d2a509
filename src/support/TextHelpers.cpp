#include "support/TextHelpers.h"

#include "support/Exceptions.h"

std::int64_t BytesToInt64(const QByteArray& bytes)
{
    Assert(bytes.size() <= 8, "TextHelpers");
    std::uint64_t result = 0;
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
