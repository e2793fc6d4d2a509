#pragma once

// The word lists of the source editors' highlighting, one set per server
// kind, read on first use from the keyword file of that kind in the
// application data folder ("kw_interbase.txt" for the InterBase and
// Firebird databases this program debugs). A keyword file is an XML file:
//
//   <highlighter_specs>
//     <keywords value="ACTIVE,ADD,..."/>
//     <reserved value="..."/>
//     <functions value="..."/>      (optional)
//   </highlighter_specs>

#include <QString>
#include <QStringList>

enum class TWordType
{
    Keywords = 0,
    Reserved = 1,
    Functions = 2,
};

// The server kind of the InterBase schema, which this program debugs.
inline constexpr int InterBaseServerKind = 1;

// The keyword file of a server kind (0 to 10), without its folder.
QString KeywordFileName(int serverKind);
// The words of one type, upper case, comma-joined and sorted. A file that
// cannot be read gives what was read before the error.
QString GetReservedWordList(int serverKind, TWordType wordType);
// The sorted words of one type.
const QStringList& ReservedWords(int serverKind, TWordType wordType);
// word, upper-cased, is a reserved word of the server kind.
bool IsReservedWord(const QString& word, int serverKind = 0);
// Forgets what was read, so that the next use reads the files again (the
// application data folder changed).
void ForgetReservedWords();
