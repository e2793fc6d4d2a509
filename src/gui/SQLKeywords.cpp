/*
 * Reads the keyword, reserved-word and function lists of a server kind from its XML keyword file
 * on first use, caches them per kind in a process-wide map, and keeps each list sorted and upper
 * case so that IsReservedWord can binary-search it. ReservedWords is the one loader; the other
 * lookups go through it, and ForgetReservedWords empties the cache so the next call reads the
 * files again.
 */
#include "gui/SQLKeywords.h"

#include "schema/interbase/IBVersion.h"
#include "support/Exceptions.h"
#include "support/XMLFile.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>

namespace {

// The number of server kinds, and the size of the file-name table in KeywordFileName.
constexpr int ServerKinds = 11;

struct TWordLists
{
    // Indexed by the TWordType value: 0 keywords, 1 reserved, 2 functions.
    std::array<QStringList, 3> Lists;
};

std::map<int, TWordLists>& Loaded()
{
    static std::map<int, TWordLists> loaded;
    return loaded;
}

void AddWords(QStringList& list, const TpvXMLNode& root, const char* element, bool required)
{
    const TpvXMLNode* node = root.FindNode(QString::fromLatin1(element));
    // "keywords" and "reserved" are required, "functions" is not; a missing optional element, or
    // any element without a value attribute, adds nothing.
    Assert(node != nullptr || !required, "uSQLKeywords",
           QStringLiteral("Keyword file without \"%1\".").arg(QString::fromLatin1(element)));
    if (!node)
        return;
    const TpvXMLAttribute* value = node->FindAttribute(QStringLiteral("value"));
    if (!value)
        return;
    // Example: value " select, from,,Where " gives SELECT, FROM, WHERE; empty parts are skipped,
    // and a part of spaces only is dropped after trimming.
    for (const QString& word : value->AsString().split(u',', Qt::SkipEmptyParts)) {
        const QString upper = word.trimmed().toUpper();
        if (!upper.isEmpty())
            list << upper;
    }
}

TWordLists ReadWords(int serverKind)
{
    TWordLists words;
    const QString fileName = ApplicationDataFolder() + KeywordFileName(serverKind);
    // No file gives three empty lists, which ReservedWords caches like lists that were read.
    if (!QFileInfo::exists(fileName))
        return words;
    // What was read before an error stays; the highlighting is only poorer.
    try {
        TpvXMLFile file;
        file.LoadFromFile(fileName);
        const TpvXMLNode* root = file.FindNode(QStringLiteral("highlighter_specs"));
        if (root) {
            AddWords(words.Lists[0], *root, "keywords", true);
            AddWords(words.Lists[1], *root, "reserved", true);
            AddWords(words.Lists[2], *root, "functions", false);
        }
    } catch (const std::exception&) {
    }
    // Sorting comes first, so removeDuplicates leaves a sorted list without repeats, which the
    // binary_search in IsReservedWord needs.
    for (QStringList& list : words.Lists) {
        list.sort();
        list.removeDuplicates();
    }
    return words;
}

} // namespace

QString KeywordFileName(int serverKind)
{
    static const std::array<const char*, ServerKinds> names = {
        "kw_sql.txt",   "kw_interbase.txt", "kw_sql.txt",   "kw_firebird.txt",
        "kw_mssql.txt", "kw_mimer.txt",     "kw_mysql.txt", "kw_oracle.txt",
        "kw_nexus.txt", "kw_sybasa.txt",    "kw_pgsql.txt"};
    // Checks that serverKind indexes the table, 0 to 10.
    Assert(serverKind >= 0 && serverKind < ServerKinds, "uSQLKeywords",
           QStringLiteral("Unknown server kind %1.").arg(serverKind));
    return QString::fromLatin1(names[static_cast<std::size_t>(serverKind)]);
}

const QStringList& ReservedWords(int serverKind, TWordType wordType)
{
    const int type = static_cast<int>(wordType);
    Assert(type >= 0 && type <= 2, "uSQLKeywords",
           QStringLiteral("Unknown word type %1.").arg(type));
    // The first call for a kind reads its file; later calls return the cached lists, even empty
    // ones. The reference stays valid until ForgetReservedWords clears the map, since inserting
    // into a std::map moves no element.
    auto found = Loaded().find(serverKind);
    if (found == Loaded().end())
        found = Loaded().emplace(serverKind, ReadWords(serverKind)).first;
    return found->second.Lists[static_cast<std::size_t>(type)];
}

QString GetReservedWordList(int serverKind, TWordType wordType)
{
    return ReservedWords(serverKind, wordType).join(u',');
}

bool IsReservedWord(const QString& word, int serverKind)
{
    const QStringList& reserved = ReservedWords(serverKind, TWordType::Reserved);
    // The word is upper-cased to match the stored lists; the default kind 0 uses "kw_sql.txt".
    return std::binary_search(reserved.begin(), reserved.end(), word.toUpper());
}

void ForgetReservedWords()
{
    Loaded().clear();
}
