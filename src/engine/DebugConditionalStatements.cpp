#include "engine/DebugConditionalStatements.h"
