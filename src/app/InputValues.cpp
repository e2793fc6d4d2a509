#include "app/InputValues.h"
