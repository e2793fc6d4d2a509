/*
 * Looks up a client-library status code by name through a hash built once, on first use, from the
 * generated entry table and keyed by upper-cased name.
 */
#include "engine/interbase/IBDebugGDSCode.h"

#include <QHash>

namespace {

// Names are ASCII identifiers, so upper-casing them is an exact
// case-insensitive key.
const QHash<QString, std::int64_t>& CodeTable()
{
    static const QHash<QString, std::int64_t> table = [] {
        QHash<QString, std::int64_t> result;
        result.reserve(static_cast<qsizetype>(GDSCodeEntryCount));
        for (std::size_t i = 0; i < GDSCodeEntryCount; ++i)
            result.insert(QString::fromLatin1(GDSCodeEntries[i].Name).trimmed().toUpper(),
                          GDSCodeEntries[i].Code);
        return result;
    }();
    return table;
}

} // namespace

std::int64_t GDSCodeByName(const QString& name)
{
    // The lookup name is upper-cased but not trimmed, so blanks around it make the lookup miss and
    // give -1.
    return CodeTable().value(name.toUpper(), -1);
}
