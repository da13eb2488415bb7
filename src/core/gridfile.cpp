#include "gridfile.h"
