/*
 * Builds the exception types and turns a std::type_info into a bare class name by demangling it
 * and cutting it after its last scope separator.
 */
#include "support/Exceptions.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

EAssertionFailed::EAssertionFailed(QString text, QString unit)
    : Exception(std::move(text)), FUnit(std::move(unit))
{
}

void RaiseAssertion(const QString& unit, const QString& text)
{
    throw EAssertionFailed(text, unit);
}

QString PlainClassName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // When demangling fails (status not 0) the raw type name is used as it is.
    const QString name = QString::fromUtf8(status == 0 ? demangled.get() : type.name());

    // The last "::" outside template arguments and parameter lists, so that
    // "(anonymous namespace)::TFoo" and "ns::TBar<ns::TBaz>" come out right.
    int depth = 0;
    // Scanning from the end, depth counts closing brackets minus opening ones; for
    // "ns::TBar<ns::TBaz>" the inner "::" is passed at depth 1 and the cut falls at the first one,
    // giving "TBar<ns::TBaz>".
    for (qsizetype i = name.size() - 1; i > 0; --i) {
        const QChar c = name[i];
        if (c == u'>' || c == u')')
            ++depth;
        else if (c == u'<' || c == u'(')
            --depth;
        else if (depth == 0 && c == u':' && name[i - 1] == u':')
            return name.mid(i + 1);
    }
    return name;
}
