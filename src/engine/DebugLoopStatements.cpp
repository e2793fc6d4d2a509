#include "engine/DebugLoopStatements.h"
