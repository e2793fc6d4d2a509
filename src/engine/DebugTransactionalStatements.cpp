#include "engine/DebugTransactionalStatements.h"
