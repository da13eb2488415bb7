#include "MX/MXStr.h"
