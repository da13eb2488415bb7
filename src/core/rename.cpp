#include "rename.h"
