#pragma once

// Texts and values in GoogleTest's failure messages as readable text
// instead of bytes. One definition for every test binary.

#include "support/Variant.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const Variant& value, std::ostream* out)
{
    *out << Variant::TypeName(value.GetType()).toStdString() << " \""
         << (value.IfBytes() != nullptr ? value.IfBytes()->toHex().toStdString()
                                        : value.AsString().toStdString())
         << '"';
}
