#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "casestyles.h"
#include "common.h"
#include "filefacts.h"
#include "patterns.h"

namespace tessaloom {

// Placeholders of a rule cell.
inline constexpr std::string_view CONST_FILTER_FILENAME = "%(Filename)%";
inline constexpr std::string_view CONST_FILTER_FILEDIR = "%(FileDir)%";

class TCompiledRules;

struct TNameOptions {
  bool FullPath = false, Lowercase = false, ReplaceD = false;
  std::string Prefix;                             // "insert to filename"
  std::vector<std::array<std::string, 2>> Rules;  // data rows: {find what, rename to}
  // Each "find what" is a pattern and each "rename to" its replacement.
  bool Regex = false;
  // Letter case after the rules, before the prefix.
  TNameCase NameCase = TNameCase::AsIs;
  TExtensionCase ExtensionCase = TExtensionCase::AsIs;
  // The counter of entry I (from 0, or from 0 again in each directory with
  // RestartPerFolder): Start + I * Step.
  int32_t Start = 1, Step = 1;
  bool RestartPerFolder = false;
  // The patterns compiled once for every name (CompileRules); without them each name
  // compiles its own.
  std::shared_ptr<const TCompiledRules> Compiled;
  // The facts of an entry of the list being named, for the fact placeholders in the rule
  // cells and the prefix; without it (or answering nullptr) they are filled as for a file
  // not read yet.
  TFactsOf Facts;
};

// Checks the rules' patterns and replacements and compiles them into Options.Compiled;
// does nothing without Regex. Throws EPatternError naming the rule and what is wrong.
void CompileRules(TNameOptions& Options);

// The new name of one entry; Counter is its number (its position in the list, from 1, by
// default: see Start and Step). With ReplaceD the
// typed text (the prefix and the rules' own "rename to" text) is a FormatCounter template,
// while the file's own text (its name or full path, and the values the placeholders put
// into a "rename to" cell) comes out as it is, whatever "%" it holds.
std::string ApplyFilters(const TFilenameContainer& Container, int32_t Counter,
                         const TNameOptions& Options);

// What one entry's new name is made from: its name, its directory and its facts (or
// nullptr). Options.Facts is not asked.
struct TNameSource {
  std::string_view Name, Dir;
  const TFileFacts* Facts = nullptr;
};
std::string NewName(const TNameSource& Source, int32_t Counter, const TNameOptions& Options);

// Fills Template's "%d"-style conversions with Counter; throws EConvertError.
std::string FormatCounter(std::string_view Template, int32_t Counter);

}  // namespace tessaloom
