#include "engine/DebugRoutines.h"
