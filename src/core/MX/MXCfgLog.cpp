#include "MX/MXCfgLog.h"
