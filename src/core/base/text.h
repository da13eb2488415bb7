#pragma once

// Texts of the program: short strings cut on whole UTF-8 characters, replacement, search,
// date stamps, and a store that keeps many texts together.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "largeblocks.h"

namespace tessaloom {

// Longest text the program's short strings hold, in bytes.
inline constexpr std::size_t ShortStrMax = 255;

// At most 255 bytes, never splitting a UTF-8 character.
std::string ShortStr(std::string_view s);

// Whether c continues a UTF-8 character rather than starting one.
constexpr bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Index just past the character that starts at Pos: its byte and the continuation bytes
// that follow it.
std::size_t NextChar(std::string_view S, std::size_t Pos);

// Every occurrence of From replaced by To, left to right, matches never overlapping.
// Arguments and result are short strings (ShortStr).
std::string Replace(std::string_view Src, std::string_view From, std::string_view To);

// The same replacement on texts of any length: an empty From leaves Src unchanged and
// inserted text is never searched again.
std::string ReplaceAll(std::string_view Src, std::string_view From, std::string_view To);

// 1-based position of the last occurrence of What in Where, or 0.
int32_t Last(std::string_view What, std::string_view Where);

// YYYYMMDD, or YYYYMMDDhhmmss with Time.
std::string GetDateTimeString(const std::tm& D, bool Time);

// Texts kept together in large blocks; a view of a kept text stays valid until the store
// goes, even when the store is moved.
class TTextStore {
 public:
  std::string_view Keep(std::string_view Text);

 private:
  struct TBlockFree {
    std::size_t Size = 0;
    void operator()(char* Block) const { TLargeAllocator<char>().deallocate(Block, Size); }
  };
  std::vector<std::unique_ptr<char[], TBlockFree>> blocks;
  std::size_t used = 0, room = 0;  // in the last block
};

}  // namespace tessaloom
