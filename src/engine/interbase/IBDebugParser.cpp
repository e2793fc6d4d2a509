#include "engine/interbase/IBDebugParser.h"
