/*
 * Shifts a 0-based search result by one: ':' in "a:b" gives 2.
 */
#include "MX/MXStr.h"

namespace tessaloom {

int32_t StrFPos(std::string_view S, char C) {
  const std::size_t pos = S.find(C);
  return pos == std::string_view::npos ? 0 : static_cast<int32_t>(pos + 1);
}

}  // namespace tessaloom
