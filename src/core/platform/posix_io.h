#pragma once

// Helpers shared by the POSIX platform sources only.

#include <sys/stat.h>

#include <string_view>

#include "platform/fs.h"

namespace tessaloom::platform {

// The failure whose errno is Error, with the system's text for it.
Outcome SystemFailure(int Error);

// Writes all of Data to Fd, resuming after interruptions; false on any failure.
bool WriteAll(int Fd, std::string_view Data);

// The state of the file St describes.
FileState StateOf(const struct stat& St);

}  // namespace tessaloom::platform
