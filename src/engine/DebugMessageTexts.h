#pragma once

// The texts of the messages the routine parser and its usage analysis give,
// word for word as users know them.

#include <QString>

// Message texts of the parser and the usage analysis.
namespace DebugMessages {
QString Expected(const QString& what, const QString& found);
QString SavepointNotDefined(const QString& name);
QString UndeclaredIdentifier(const QString& name);
QString IdentifierRedeclared(const QString& name);
QString NotRecommended(const QString& construct, const QString& reason);
QString UnexpectedEndOfFile();
QString NotAllowedAfter(const QString& token, const QString& keyword);
QString NotDefinedInDatabase(const QString& objectKind, const QString& name);
QString DeclaredButNeverUsed(const QString& kind, const QString& name);
QString AssignedButNeverUsed(const QString& name);
QString UsedButNeverInitialized(const QString& name);
} // namespace DebugMessages
