// Name order shared by every platform's directory search.

#include <algorithm>

#include "ascii.h"
#include "platform/fs.h"

namespace tessaloom::platform {

namespace {

unsigned char FoldCase(char c) {
  return static_cast<unsigned char>(AsciiUpper(c));
}

}  // namespace

bool NameLess(std::string_view A, std::string_view B) {
  const std::size_t common = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char a = FoldCase(A[i]), b = FoldCase(B[i]);
    if (a != b) return a < b;
  }
  if (A.size() != B.size()) return A.size() < B.size();
  return A < B;  // same name but for case: the raw bytes decide
}

}  // namespace tessaloom::platform
