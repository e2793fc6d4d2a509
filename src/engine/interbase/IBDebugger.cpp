/*
 * Builds the interpreted debugger, giving it a trigger's or a procedure's root statement depending
 * on what is being debugged.
 */
#include "engine/interbase/IBDebugger.h"

#include "engine/interbase/IBDebugProcedure.h"

TIBDebugger::TIBDebugger()
{
    AddOption(QStringLiteral("AUTO_SHOWPLAN"));
}

std::unique_ptr<TDebugProcedure> TIBDebugger::DoCreateDebugProcedure(bool isTrigger)
{
    if (isTrigger)
        return TInterpretedDebugStatement::CreateRoot<TDebugTriggerIB>();
    return TInterpretedDebugStatement::CreateRoot<TDebugProcedureIB>();
}

std::unique_ptr<TIBDebugger> CreateIBDebugger()
{
    return std::make_unique<TIBDebugger>();
}
