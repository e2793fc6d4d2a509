#include "engine/DebugDMLStatements.h"
