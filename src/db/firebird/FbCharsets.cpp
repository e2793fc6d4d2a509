/*
 * Maps Firebird character set ids and names to Qt converters, and turns column, parameter and blob
 * bytes into QString and back. Both lookups scan the fixed Charsets table. FbDecodeText and
 * FbEncodeText handle NONE, the UTF-8 sets and the Latin-1 sets directly. Any other set falls back
 * to a QStringDecoder or QStringEncoder named by the table's Codec, and NoConverter raises
 * EFbError when no converter exists.
 */
#include "db/firebird/FbCharsets.h"

#include "db/firebird/FbError.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

// The ids and names of RDB$CHARACTER_SETS in Firebird 3.
constexpr std::array<TFbCharset, 52> Charsets{{
    {0, "NONE", nullptr, 1},
    {1, "OCTETS", nullptr, 1},
    {2, "ASCII", "US-ASCII", 1},
    {3, "UNICODE_FSS", "UTF-8", 3},
    {4, "UTF8", "UTF-8", 4},
    {5, "SJIS_0208", "Shift_JIS", 2},
    {6, "EUCJ_0208", "EUC-JP", 2},
    {9, "DOS737", "IBM737", 1},
    {10, "DOS437", "IBM437", 1},
    {11, "DOS850", "IBM850", 1},
    {12, "DOS865", "IBM865", 1},
    {13, "DOS860", "IBM860", 1},
    {14, "DOS863", "IBM863", 1},
    {15, "DOS775", "IBM775", 1},
    {16, "DOS858", "IBM00858", 1},
    {17, "DOS862", "IBM862", 1},
    {18, "DOS864", "IBM864", 1},
    {19, "NEXT", nullptr, 1},
    {21, "ISO8859_1", "ISO-8859-1", 1},
    {22, "ISO8859_2", "ISO-8859-2", 1},
    {23, "ISO8859_3", "ISO-8859-3", 1},
    {34, "ISO8859_4", "ISO-8859-4", 1},
    {35, "ISO8859_5", "ISO-8859-5", 1},
    {36, "ISO8859_6", "ISO-8859-6", 1},
    {37, "ISO8859_7", "ISO-8859-7", 1},
    {38, "ISO8859_8", "ISO-8859-8", 1},
    {39, "ISO8859_9", "ISO-8859-9", 1},
    {40, "ISO8859_13", "ISO-8859-13", 1},
    {44, "KSC_5601", "windows-949", 2},
    {45, "DOS852", "IBM852", 1},
    {46, "DOS857", "IBM857", 1},
    {47, "DOS861", "IBM861", 1},
    {48, "DOS866", "IBM866", 1},
    {49, "DOS869", "IBM869", 1},
    {50, "CYRL", nullptr, 1},
    {51, "WIN1250", "windows-1250", 1},
    {52, "WIN1251", "windows-1251", 1},
    {53, "WIN1252", "windows-1252", 1},
    {54, "WIN1253", "windows-1253", 1},
    {55, "WIN1254", "windows-1254", 1},
    {56, "BIG_5", "Big5", 2},
    {57, "GB_2312", "GB2312", 2},
    {58, "WIN1255", "windows-1255", 1},
    {59, "WIN1256", "windows-1256", 1},
    {60, "WIN1257", "windows-1257", 1},
    {63, "KOI8R", "KOI8-R", 1},
    {64, "KOI8U", "KOI8-U", 1},
    {65, "WIN1258", "windows-1258", 1},
    {66, "TIS620", "TIS-620", 1},
    {67, "GBK", "GBK", 2},
    {68, "CP943C", "ibm-943", 2},
    {69, "GB18030", "GB18030", 4},
}};

bool IsUtf8(int id)
{
    // UNICODE_FSS (3) is decoded and encoded as UTF-8, the same as UTF8 (4).
    return id == FbCharsets::Utf8 || id == FbCharsets::UnicodeFss;
}

// Names the set when the table knows the id; an id missing from the table reads as "unknown".
[[noreturn]] void NoConverter(int id)
{
    const TFbCharset* charset = FbFindCharset(id);
    throw EFbError(QStringLiteral("Character set %1 (id %2) cannot be converted")
                       .arg(charset != nullptr ? QString::fromLatin1(charset->Name)
                                               : QStringLiteral("unknown"))
                       .arg(id));
}

} // namespace

const TFbCharset* FbFindCharset(int id)
{
    // A linear scan over the 52 entries. The ids are not contiguous (7, 8 and 20 are absent, among
    // others), so an id cannot index the array.
    for (const TFbCharset& charset : Charsets)
        if (charset.Id == id)
            return &charset;
    return nullptr;
}

const TFbCharset* FbFindCharset(const QString& name)
{
    // Surrounding spaces are dropped, so " utf8 " finds UTF8.
    const QString trimmed = name.trimmed();
    for (const TFbCharset& charset : Charsets)
        if (trimmed.compare(QLatin1String(charset.Name), Qt::CaseInsensitive) == 0)
            return &charset;
    return nullptr;
}

QString FbDecodeText(int charsetId, const QByteArray& bytes, int noneAs)
{
    if (charsetId == FbCharsets::None) {
        // Recursing with NONE as the fallback prevents a second redirection: NONE bytes on a
        // WIN1251 connection are decoded as WIN1251.
        if (noneAs != FbCharsets::None)
            return FbDecodeText(noneAs, bytes, FbCharsets::None);
        QStringDecoder utf8(QStringConverter::Utf8);
        QString text = utf8(bytes);
        // Example: the single byte 0xE9 is not valid UTF-8, so it comes back as the Latin-1 "é"
        // rather than a replacement character.
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }
    if (IsUtf8(charsetId))
        return QString::fromUtf8(bytes);
    // ASCII and ISO8859_1 are Latin-1 byte for byte; OCTETS has no text
    // meaning and is shown the same way.
    if (charsetId == FbCharsets::Octets || charsetId == FbCharsets::Ascii ||
        charsetId == FbCharsets::Iso8859_1)
        return QString::fromLatin1(bytes);
    const TFbCharset* charset = FbFindCharset(charsetId);
    if (charset == nullptr || charset->Codec == nullptr)
        NoConverter(charsetId);
    QStringDecoder decoder(charset->Codec);
    // The decoder is invalid when Qt has no converter of that name at run time, which also ends in
    // NoConverter.
    if (!decoder.isValid())
        NoConverter(charsetId);
    return decoder(bytes);
}

bool FbEncodeText(int charsetId, const QString& text, int noneAs, QByteArray& bytes)
{
    if (charsetId == FbCharsets::None)
        charsetId = noneAs == FbCharsets::None ? FbCharsets::Utf8 : noneAs;
    if (IsUtf8(charsetId)) {
        QStringEncoder encoder(QStringConverter::Utf8);
        bytes = encoder(text);
        return !encoder.hasError();
    }
    // ASCII is not in this branch. It goes through the table's US-ASCII encoder, so a character
    // above 127 makes the result false.
    if (charsetId == FbCharsets::Octets || charsetId == FbCharsets::Iso8859_1) {
        QStringEncoder encoder(QStringConverter::Latin1);
        bytes = encoder(text);
        return !encoder.hasError();
    }
    const TFbCharset* charset = FbFindCharset(charsetId);
    if (charset == nullptr || charset->Codec == nullptr)
        NoConverter(charsetId);
    QStringEncoder encoder(charset->Codec);
    if (!encoder.isValid())
        NoConverter(charsetId);
    bytes = encoder(text);
    return !encoder.hasError();
}

qsizetype FbCharacterCount(const QString& text)
{
    qsizetype count = 0;
    // Counts UTF-16 units but skips each low surrogate, so a surrogate pair counts as one
    // character: "a" followed by an emoji has size 3 and count 2.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++count;
    return count;
}
