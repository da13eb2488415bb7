#pragma once

// Regular expressions for the rule table: a rule's "find what" as a pattern, its "rename
// to" as a replacement that can name the pattern's groups.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace tessaloom {

// A pattern or a replacement that cannot work, or a pattern that took too long on a name.
// The message names the rule and says what is wrong.
struct EPatternError : EConvertError {
  using EConvertError::EConvertError;
};

// Where one group of a match lies in the subject; Begin is npos for a group that took no
// part in the match.
struct TGroupSpan {
  std::size_t Begin = std::string_view::npos, End = std::string_view::npos;
};

// A compiled pattern (UTF-8, Unicode classes, invalid UTF-8 in a subject tolerated),
// shared by threads: matching keeps no state in it. Matching is bounded: a pattern that
// backtracks without end fails with EPatternError instead of hanging.
class TPattern {
 public:
  // Compiles Pattern for rule number Rule (from 1); throws EPatternError, which quotes
  // Shown (the cell as typed) when given, else Pattern.
  TPattern(const std::string& Pattern, std::size_t Rule, std::string_view Shown = {});
  ~TPattern();
  TPattern(TPattern&&) noexcept;
  TPattern& operator=(TPattern&&) noexcept;

  std::size_t GroupCount() const;
  // The number of the group called Name, or -1 when there is none.
  int GroupNumber(std::string_view Name) const;

  // Calls Each with the groups of every match in Subject (group 0: the whole match), left
  // to right and never overlapping, as a global replacement visits them. Throws
  // EPatternError when a match exceeds the limit.
  void ForEachMatch(std::string_view Subject,
                    const std::function<void(std::span<const TGroupSpan>)>& Each) const;

 private:
  struct TCode;
  std::unique_ptr<TCode> code;
  std::size_t rule;
};

// Text that, put in a pattern, matches itself and nothing else.
std::string QuotePattern(std::string_view Text);

// A piece of a replacement: its own text Replacement[Begin, End), or the text of a group.
struct TReplacementPiece {
  std::size_t Begin = 0, End = 0;
  int Group = -1;  // -1: text
};

// Replacement split at its "$1" ... "$9", "${n}", "${name}" and "$$" (one "$"); any other
// "$" is text. Typed(Pos) says whether the "$" at Pos was typed: one that came from a
// placeholder's value is text. Throws EPatternError for a group that Pattern lacks.
std::vector<TReplacementPiece> ParseReplacement(std::string_view Replacement,
                                               const TPattern& Pattern, std::size_t Rule,
                                               const std::function<bool(std::size_t)>& Typed);

}  // namespace tessaloom
