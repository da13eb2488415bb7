#include "patterns.h"

#include <pcre2.h>

#include <array>

#include "text.h"

namespace tessaloom {

namespace {

// Steps of the matcher per match: a name is short, so only a pattern that backtracks
// without end (a nested repeat such as "(a+)+$") comes near it.
constexpr uint32_t MatchLimit = 1'000'000;
constexpr uint32_t DepthLimit = 10'000;

std::string RuleName(std::size_t Rule) {
  return "rule " + std::to_string(Rule);
}

std::string ErrorText(int Code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(Code, buffer, sizeof buffer) < 0)
    return "error " + std::to_string(Code);
  return reinterpret_cast<const char*>(buffer);
}

// The 1-based character at byte Offset of Text, as a person counts them.
std::size_t CharacterAt(std::string_view Text, std::size_t Offset) {
  std::size_t characters = 1;
  for (std::size_t pos = 0; pos < Offset && pos < Text.size(); pos = NextChar(Text, pos))
    ++characters;
  return characters;
}

// A match block for this thread with room for Pairs offset pairs. Names are matched by the
// million, and a block of their own would cost each of them an allocation.
pcre2_match_data* ThreadMatchData(uint32_t Pairs) {
  struct TBlock {
    pcre2_match_data* Data = nullptr;
    uint32_t Pairs = 0;
    ~TBlock() { pcre2_match_data_free(Data); }
  };
  thread_local TBlock block;
  if (block.Pairs < Pairs) {
    pcre2_match_data_free(block.Data);
    block.Pairs = 0;
    block.Data = pcre2_match_data_create(Pairs, nullptr);
    if (!block.Data) throw std::bad_alloc();
    block.Pairs = Pairs;
  }
  return block.Data;
}

}  // namespace

struct TPattern::TCode {
  pcre2_code* Code = nullptr;
  pcre2_match_context* Context = nullptr;
  uint32_t Groups = 0;
  ~TCode() {
    pcre2_match_context_free(Context);
    pcre2_code_free(Code);
  }
};

TPattern::TPattern(const std::string& Pattern, std::size_t Rule, std::string_view Shown)
    : code(std::make_unique<TCode>()), rule(Rule) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code->Code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!code->Code) {
    // The place is told in the pattern as compiled, which is the cell as typed unless a
    // placeholder was filled in.
    const std::string where =
        Shown.empty() ? " at character " + std::to_string(CharacterAt(Pattern, offset)) : "";
    throw EPatternError(RuleName(Rule) + ": \"" + std::string(Shown.empty() ? Pattern : Shown) +
                        "\": " + ErrorText(error) + where);
  }
  // Without JIT support (or memory for it) the interpreter matches, with the same results.
  pcre2_jit_compile(code->Code, PCRE2_JIT_COMPLETE);
  code->Context = pcre2_match_context_create(nullptr);
  if (!code->Context) throw std::bad_alloc();
  pcre2_set_match_limit(code->Context, MatchLimit);
  pcre2_set_depth_limit(code->Context, DepthLimit);
  pcre2_pattern_info(code->Code, PCRE2_INFO_CAPTURECOUNT, &code->Groups);
}

TPattern::~TPattern() = default;
TPattern::TPattern(TPattern&&) noexcept = default;
TPattern& TPattern::operator=(TPattern&&) noexcept = default;

std::size_t TPattern::GroupCount() const {
  return code->Groups;
}

int TPattern::GroupNumber(std::string_view Name) const {
  const std::string name(Name);
  const int number =
      pcre2_substring_number_from_name(code->Code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
  return number > 0 ? number : -1;
}

void TPattern::ForEachMatch(std::string_view Subject,
                            const std::function<void(std::span<const TGroupSpan>)>& Each) const {
  const auto subject = reinterpret_cast<PCRE2_SPTR>(Subject.data());
  const uint32_t pairs = code->Groups + 1;
  std::array<TGroupSpan, 16> few;
  std::vector<TGroupSpan> many(pairs > few.size() ? pairs : 0);
  const std::span<TGroupSpan> groups =
      many.empty() ? std::span<TGroupSpan>(few).first(pairs) : std::span<TGroupSpan>(many);
  std::size_t start = 0;
  uint32_t options = 0;
  for (;;) {
    // Asked for again each time: Each may match on this thread too.
    pcre2_match_data* data = ThreadMatchData(pairs);
    const int result =
        pcre2_match(code->Code, subject, Subject.size(), start, options, data, code->Context);
    if (result == PCRE2_ERROR_NOMATCH) {
      // After an empty match the next one may not be empty at the same place: step over
      // one character and search on, as a global replacement does.
      if (options == 0 || start >= Subject.size()) return;
      start = NextChar(Subject, start);
      options = 0;
      continue;
    }
    if (result < 0) {
      const std::string why = result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT
                                  ? "the pattern backtracks too much"
                                  : ErrorText(result);
      throw EPatternError(RuleName(rule) + ": " + why + " on \"" + std::string(Subject) + "\"");
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    for (std::size_t group = 0; group < groups.size(); ++group) {
      const bool set = group < static_cast<std::size_t>(result) && vector[2 * group] != PCRE2_UNSET;
      groups[group] = set ? TGroupSpan{vector[2 * group], vector[2 * group + 1]} : TGroupSpan{};
    }
    // A match that ends before it starts (a "\K" in a lookahead) cannot be replaced.
    if (groups[0].End < groups[0].Begin)
      throw EPatternError(RuleName(rule) + ": \\K may not end a match before its start");
    Each(groups);
    start = groups[0].End;
    const bool empty = groups[0].Begin == groups[0].End;
    if (empty && start >= Subject.size()) return;
    options = empty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
}

std::string QuotePattern(std::string_view Text) {
  std::string quoted;
  quoted.reserve(Text.size() * 2);
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '_';
    // A backslash before any other ASCII character makes it literal; NUL cannot be in a
    // name, but is written as \x00 should one come.
    if (byte == 0)
      quoted += "\\x00";
    else {
      if (!plain) quoted += '\\';
      quoted += c;
    }
  }
  return quoted;
}

std::vector<TReplacementPiece> ParseReplacement(std::string_view Replacement,
                                               const TPattern& Pattern, std::size_t Rule,
                                               const std::function<bool(std::size_t)>& Typed) {
  std::vector<TReplacementPiece> parts;
  const auto text = [&](std::size_t Begin, std::size_t End) {
    if (Begin == End) return;
    if (!parts.empty() && parts.back().Group < 0 && parts.back().End == Begin)
      parts.back().End = End;
    else
      parts.push_back({Begin, End, -1});
  };
  const auto group = [&](int Number, std::string_view Written) {
    if (Number < 0 || static_cast<std::size_t>(Number) > Pattern.GroupCount())
      throw EPatternError(RuleName(Rule) + ": the replacement's " + std::string(Written) +
                          " names no group of the pattern");
    parts.push_back({0, 0, Number});
  };
  std::size_t pos = 0, textStart = 0;
  while ((pos = Replacement.find('$', pos)) != std::string_view::npos) {
    if (!Typed(pos) || pos + 1 >= Replacement.size()) {
      ++pos;
      continue;
    }
    const char next = Replacement[pos + 1];
    if (next == '$') {
      text(textStart, pos + 1);  // the first "$" stays, the second goes
      textStart = pos += 2;
    } else if (next >= '0' && next <= '9') {
      text(textStart, pos);
      group(next - '0', Replacement.substr(pos, 2));
      textStart = pos += 2;
    } else if (const std::size_t close = Replacement.find('}', pos);
               next == '{' && close != std::string_view::npos) {
      const std::string_view name = Replacement.substr(pos + 2, close - pos - 2);
      const bool number = !name.empty() && name.size() <= 4 &&
                          name.find_first_not_of("0123456789") == std::string_view::npos;
      text(textStart, pos);
      group(number ? std::stoi(std::string(name)) : Pattern.GroupNumber(name),
            Replacement.substr(pos, close + 1 - pos));
      textStart = pos = close + 1;
    } else {
      ++pos;
    }
  }
  text(textStart, Replacement.size());
  return parts;
}

}  // namespace tessaloom
