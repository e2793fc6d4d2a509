/*
 * Appends items to a parameter block in call order: the constructor writes the version byte, then
 * each Add call writes a tag, a one-byte length and the data.
 */
#include "db/firebird/FbParamBlock.h"

#include "db/firebird/FbError.h"

TFbParamBlock::TFbParamBlock(char version)
{
    FBuffer.append(version);
}

void TFbParamBlock::AddString(char tag, const QString& value)
{
    if (value.isEmpty())
        return;
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > 255)
        throw EFbError(QStringLiteral("A connection parameter is longer than 255 bytes"));
    FBuffer.append(tag);
    FBuffer.append(static_cast<char>(bytes.size()));
    FBuffer.append(bytes);
}

void TFbParamBlock::AddFlag(char tag)
{
    FBuffer.append(tag);
    FBuffer.append(char(0));
}

void TFbParamBlock::AddInteger(char tag, std::int32_t value)
{
    FBuffer.append(tag);
    FBuffer.append(char(4));
    const auto bits = static_cast<std::uint32_t>(value);
    // The value goes out least significant byte first: 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        FBuffer.append(static_cast<char>((bits >> shift) & 0xFF));
}
