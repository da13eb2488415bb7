#pragma once

// Letter case of the 26 ASCII letters, shared by the engine and the platform layer.

namespace tessaloom {

// Case mapping of the 26 ASCII letters only; every other byte, UTF-8 included, stays.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace tessaloom
