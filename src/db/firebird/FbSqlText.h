#pragma once

// Reading statement texts before they go to the server: named parameter
// markers, and passwords that must not reach a trace.

#include <QString>
#include <QStringList>

#include <vector>

// A statement text with its parameter markers made positional.
struct TFbParsedSql
{
    // The text with every ":NAME" marker replaced by "?".
    QString Text;
    // One entry per marker, in text order (the server's parameter order): the
    // name without its colon (a quoted name keeps its case and loses its
    // quotes), or an empty text for a plain "?".
    QStringList Markers;
};

// Finds ":NAME" and "?" markers outside string literals, comments and quoted
// identifiers. A colon followed by anything but a name (":=", a blank, a
// number as in array bounds) is no marker.
TFbParsedSql FbParseSqlParams(const QString& sql);

// The text with the literal after every PASSWORD keyword replaced by '***'.
QString FbMaskPasswords(const QString& sql);
