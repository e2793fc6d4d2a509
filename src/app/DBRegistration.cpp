#include "app/DBRegistration.h"
