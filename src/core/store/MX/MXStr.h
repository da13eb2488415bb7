#pragma once

#include <cstdint>
#include <string_view>

namespace tessaloom {

// 1-based position of the first C in S; 0 when there is none.
int32_t StrFPos(std::string_view S, char C);

}  // namespace tessaloom
