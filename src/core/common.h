#pragma once

// The engine's basic declarations in one include: paths, texts and the file list.

#include "paths.h"
#include "search.h"
#include "text.h"
