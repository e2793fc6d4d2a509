#include "engine/DebugProcedure.h"

TDebugProcedure::TDebugProcedure(QString name, QString text, SourcePosition* position)
    : TDebugBeginEndBlock(nullptr, std::move(name), std::move(text), position)
{}

void TDebugProcedure::ClearException()
{
    FPendingException.ExceptionName.clear();
    FPendingException.SQLCODE.clear();
    FPendingException.GDSCODE.clear();
    FPendingException.Message.clear();
    FPendingException.Statement = nullptr;
}

void TDebugProcedure::RegisterStatement(TDebugStatement*) {}

std::int64_t TDebugProcedure::GetSpecialVariable(const QString& name) const
{
    bool ok = false;
    const std::int64_t value = FSpecialVariables.Values(name.toUpper()).toLongLong(&ok);
    return ok ? value : 0;
}

void TDebugProcedure::SetSpecialVariable(const QString& name, std::int64_t value)
{
    FSpecialVariables.SetValue(name.toUpper(), QString::number(value));
}

bool TDebugProcedure::HasSpecialVariable(const QString& name) const
{
    return FSpecialVariables.IndexOfName(name) >= 0 ||
           FSpecialVariables.IndexOfName(name.toUpper()) >= 0;
}

void TDebugProcedure::ReportMessage(TDebugStatement* statement, const QString& category,
                                    const QString& text)
{
    if (OnMessage)
        OnMessage(this, statement, category, text);
}
