#pragma once

// Walks over a routine's statement tree and its parameters.

#include <vector>

class TDebugProcedure;
class TInterpretedDebugStatement;

// Whether a stored procedure or function has input (output) parameters;
// any other routine kind raises "Unknown routine type in HasInputParams.".
bool HasInputParams(TDebugProcedure* routine);
bool HasOutputParams(TDebugProcedure* routine);
// statement and every statement below it, parents before their children.
std::vector<TInterpretedDebugStatement*> GetAllStatements(TInterpretedDebugStatement* statement);
