#include "support/Exceptions.h"

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

EAssertionFailed::EAssertionFailed(QString text, QString unit)
    : Exception(std::move(text)), FUnit(std::move(unit))
{
}

void RaiseAssertion(const QString& unit, const QString& text)
{
    throw EAssertionFailed(text, unit);
}
