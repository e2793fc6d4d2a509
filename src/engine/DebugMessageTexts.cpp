/*
 * Builds the message texts of the parser and its usage analysis, each by filling its arguments
 * into a fixed English template with QString::arg. None of the functions keeps state, so they can
 * be called in any order.
 */
#include "engine/DebugMessageTexts.h"

namespace DebugMessages {

QString Expected(const QString& what, const QString& found)
{
    return QStringLiteral("%1 expected but \"%2\" found.").arg(what, found);
}

QString SavepointNotDefined(const QString& name)
{
    // The savepoint name fills both places, so "S1" reads: Savepoint "S1" not (yet) defined with
    // "SAVEPOINT S1".
    return QStringLiteral("Savepoint \"%1\" not (yet) defined with \"SAVEPOINT %2\".")
        .arg(name, name);
}

QString UndeclaredIdentifier(const QString& name)
{
    return QStringLiteral("Undeclared identifier: \"%1\"").arg(name);
}

QString IdentifierRedeclared(const QString& name)
{
    return QStringLiteral("Identifier redeclared: \"%1\", name is already in use as a parameter "
                          "or variable name.")
        .arg(name);
}

QString NotRecommended(const QString& construct, const QString& reason)
{
    // The reason is placed right after "recommended" with no separator of its own, so an empty
    // reason for construct X gives: Usage of "X" not recommended.
    return QStringLiteral("Usage of \"%1\" not recommended%2.").arg(construct, reason);
}

QString UnexpectedEndOfFile()
{
    return QStringLiteral("Unexpected end of file (routine code).");
}

QString NotAllowedAfter(const QString& token, const QString& keyword)
{
    return QStringLiteral("\"%1\" not allowed after \"%2\".").arg(token, keyword);
}

QString NotDefinedInDatabase(const QString& objectKind, const QString& name)
{
    return QStringLiteral("%1 \"%2\" not defined in database.").arg(objectKind, name);
}

QString DeclaredButNeverUsed(const QString& kind, const QString& name)
{
    return QStringLiteral("%1 \"%2\" is declared but never used.").arg(kind, name);
}

QString AssignedButNeverUsed(const QString& name)
{
    return QStringLiteral("Value assigned to \"%1\" never used.").arg(name);
}

QString UsedButNeverInitialized(const QString& name)
{
    return QStringLiteral("Variable \"%1\" used but never initialized.").arg(name);
}

} // namespace DebugMessages
