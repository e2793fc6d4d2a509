#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <typeinfo>

// The root of every exception Tamrin raises. The message is what a user sees.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A precondition that only a programming error can break. Carries the fixed
// text and the unit that checked it; it is never caught as an ordinary error.
class EAssertionFailed : public Exception
{
public:
    EAssertionFailed(QString text, QString unit);

    const QString& Unit() const noexcept { return FUnit; }

private:
    QString FUnit;
};

// The class name as a user would write it, without namespaces or enclosing
// scopes: "TDBRegistrationManager" (never the compiler's mangled name).
QString PlainClassName(const std::type_info& type);

inline constexpr const char* AssertionFailureText = "Assertion failure";

[[noreturn]] void RaiseAssertion(const QString& unit, const QString& text = AssertionFailureText);

inline void Assert(bool condition, const char* unit)
{
    if (!condition)
        RaiseAssertion(QString::fromLatin1(unit));
}

inline void Assert(bool condition, const char* unit, const QString& text)
{
    if (!condition)
        RaiseAssertion(QString::fromLatin1(unit), text);
}
