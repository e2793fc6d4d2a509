#pragma once

// Firebird character sets by id and name, and the conversion of text between
// QString and the bytes a column, parameter or blob of that set holds.

#include <QByteArray>
#include <QString>

namespace FbCharsets {
inline constexpr int None = 0;
inline constexpr int Octets = 1;
inline constexpr int Ascii = 2;
inline constexpr int UnicodeFss = 3;
inline constexpr int Utf8 = 4;
inline constexpr int Iso8859_1 = 21;
} // namespace FbCharsets

struct TFbCharset
{
    int Id;
    const char* Name;  // as in RDB$CHARACTER_SETS
    const char* Codec; // the converter's name, nullptr when none converts it
    int BytesPerChar;  // the most bytes one character takes
};

// nullptr when the id or name is unknown. Names compare without regard to case.
const TFbCharset* FbFindCharset(int id);
const TFbCharset* FbFindCharset(const QString& name);

// Bytes of charsetId as text. NONE carries no encoding of its own: its bytes
// are read in the connection's character set (noneAs), and when that is NONE
// as well, as UTF-8, or as Latin-1 when they are no valid UTF-8, so that no
// byte is lost. OCTETS is read as Latin-1 (callers keep octets as bytes).
// Raises EFbError for a character set no converter knows.
QString FbDecodeText(int charsetId, const QByteArray& bytes, int noneAs);

// Text as bytes of charsetId (NONE as for decoding, without the Latin-1
// fallback). False when a character cannot be represented in the set.
bool FbEncodeText(int charsetId, const QString& text, int noneAs, QByteArray& bytes);

// The number of characters (code points) of text, which is what the length
// of a CHAR or VARCHAR counts.
qsizetype FbCharacterCount(const QString& text);
