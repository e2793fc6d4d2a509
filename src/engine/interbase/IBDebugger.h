#pragma once

// The debugger the program creates for InterBase and Firebird databases, and
// the folders the program keeps its files in.

#include "engine/Debugger.h"

#include <QString>

class TIBDebugger : public TInterpretedDebugger
{
public:
    // Adds the option "AUTO_SHOWPLAN": DML statements fetch and report
    // their plans.
    TIBDebugger();

protected:
    std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool isTrigger) override;
};

std::unique_ptr<TIBDebugger> CreateIBDebugger();
