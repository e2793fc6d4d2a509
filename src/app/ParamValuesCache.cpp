#include "app/ParamValuesCache.h"
