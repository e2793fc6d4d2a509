#include "engine/DebugDynamicStatements.h"
