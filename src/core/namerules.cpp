#include "namerules.h"
