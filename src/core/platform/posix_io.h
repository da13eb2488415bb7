#pragma once

// Helpers shared by the POSIX platform sources only.

#include <string_view>

namespace tessaloom::platform {

// Writes all of Data to Fd, resuming after interruptions; false on any failure.
bool WriteAll(int Fd, std::string_view Data);

}  // namespace tessaloom::platform
