#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tessaloom {

namespace {

// Bytes in the UTF-8 character whose lead byte is Lead; 0 when Lead starts no sequence.
std::size_t Utf8SequenceLength(char Lead) {
  const auto c = static_cast<unsigned char>(Lead);
  if (c < 0x80) return 1;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 0;
  if (c >= 0xC0) return 2;
  return 0;
}

}  // namespace

std::string ShortStr(std::string_view s) {
  if (s.size() <= ShortStrMax) return std::string(s);
  std::size_t cut = ShortStrMax;
  if (IsUtf8Continuation(s[cut])) {
    // Look back for the lead byte of the character that straddles the cut; a valid one
    // lies at most three bytes back. Anything else is not UTF-8 and is cut plainly.
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && IsUtf8Continuation(s[lead - 1])) --lead;
    if (lead > 0 && lead - 1 + Utf8SequenceLength(s[lead - 1]) > cut) cut = lead - 1;
  }
  return std::string(s.substr(0, cut));
}

std::size_t NextChar(std::string_view S, std::size_t Pos) {
  ++Pos;
  while (Pos < S.size() && IsUtf8Continuation(S[Pos])) ++Pos;
  return Pos;
}

std::string ReplaceAll(std::string_view Src, std::string_view From, std::string_view To) {
  if (From.empty()) return std::string(Src);
  std::string result;
  result.reserve(Src.size());
  std::size_t pos = 0;
  for (std::size_t match = Src.find(From); match != Src.npos; match = Src.find(From, pos)) {
    result.append(Src, pos, match - pos).append(To);
    pos = match + From.size();
  }
  result.append(Src, pos);
  return result;
}

std::string Replace(std::string_view Src, std::string_view From, std::string_view To) {
  return ShortStr(ReplaceAll(ShortStr(Src), ShortStr(From), ShortStr(To)));
}

int32_t Last(std::string_view What, std::string_view Where) {
  if (What.empty() || Where.size() < What.size()) return 0;
  for (std::size_t pos = Where.size() - What.size() + 1; pos >= 1; --pos) {
    if (Where.substr(pos - 1, What.size()) == What) return static_cast<int32_t>(pos);
  }
  return 0;
}

std::string GetDateTimeString(const std::tm& D, bool Time) {
  char text[96];  // room for six fields of any int value
  int length = std::snprintf(text, sizeof text, "%4lld%02d%02d", D.tm_year + 1900LL, D.tm_mon + 1,
                             D.tm_mday);
  if (Time) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            "%02d%02d%02d", D.tm_hour, D.tm_min, D.tm_sec);
  }
  return Replace(std::string_view(text, static_cast<std::size_t>(length)), " ", "0");
}

std::string_view TTextStore::Keep(std::string_view Text) {
  // Large enough that the blocks cost nothing beside the texts, small enough that the last
  // one's unused room does not either: a store that keeps on growing takes blocks of
  // 4 MiB, whole pages from the system.
  constexpr std::size_t FirstBlockSize = 256 * 1024;
  if (Text.empty()) return {};
  if (Text.size() > room - used) {
    const std::size_t doublings = std::min<std::size_t>(blocks.size(), 4);
    const std::size_t size = std::max(FirstBlockSize << doublings, Text.size());
    blocks.emplace_back(TLargeAllocator<char>().allocate(size), TBlockFree{size});
    used = 0;
    room = size;
  }
  char* at = blocks.back().get() + used;
  std::memcpy(at, Text.data(), Text.size());
  used += Text.size();
  return {at, Text.size()};
}

}  // namespace tessaloom
