#include "namerules.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "ascii.h"
#include "errors.h"
#include "paths.h"
#include "text.h"

namespace tessaloom {

namespace {

// Where each byte of a name came from. Typed bytes (the prefix, a rule's own "rename to"
// text) form the number template; literal bytes (the found name, the full path, the
// values of the placeholders) come out as they are, whatever "%" they hold.
constexpr char kTyped = 0;
constexpr char kLiteral = 1;

// A template: Text and, when Marks is not empty, one mark per byte of Text. Without marks
// the bytes before LiteralFrom are typed and the others literal.
struct TTemplate {
  std::string_view Text, Marks;
  std::size_t LiteralFrom = std::string_view::npos;

  bool IsLiteral(std::size_t Pos) const {
    return Marks.empty() ? Pos >= LiteralFrom : Marks[Pos] == kLiteral;
  }

  // The end of the run of typed bytes that holds Pos: a conversion stops there just as it
  // stops at the end of the template, so literal bytes never complete one.
  std::size_t TypedEnd(std::size_t Pos) const {
    const std::size_t literal = Marks.empty() ? LiteralFrom : Marks.find(kLiteral, Pos);
    return std::min(literal, Text.size());
  }
};

// The message names the template as one would type it: a literal "%" shows as "%%".
[[noreturn]] void ThrowFormatError(const TTemplate& Template) {
  std::string shown;
  shown.reserve(Template.Text.size());
  for (std::size_t i = 0; i < Template.Text.size(); ++i) {
    shown += Template.Text[i];
    if (Template.Text[i] == '%' && Template.IsLiteral(i)) shown += '%';
  }
  throw EConvertError("Format '" + shown + "' invalid or incompatible with argument");
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the decimal number at Pos (before End), moving Pos past it; -1 when there is none.
// A "*" there would take the counter as the number and leave no argument for the
// conversion, and a number beyond the 32-bit range is no valid width: both are format
// errors.
int64_t ReadNumber(const TTemplate& Template, std::size_t End, std::size_t& Pos) {
  const std::string_view text = Template.Text;
  const std::size_t start = Pos;
  while (Pos < End && IsDigit(text[Pos])) ++Pos;
  if (Pos < End && text[Pos] == '*') ThrowFormatError(Template);
  if (Pos == start) return -1;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + Pos, value);
  if (error != std::errc() || end != text.data() + Pos) ThrowFormatError(Template);
  return value;
}

std::string Digits(uint32_t Value, uint32_t Base) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[Value % Base]);
    Value /= Base;
  } while (Value != 0);
  return digits;
}

// Widths and precisions are cut to this. A name longer than 255 bytes is refused by the
// rename plan, and any width or precision past 255 already makes one, so padding further
// only costs memory and time: "%999999999d_" must not make a 4 KiB name for every file.
constexpr int64_t MaxPadding = 256;

// The counter as conversion Letter (already in capitals: D, U or X) shows it, its digits
// padded with zeros to Precision.
std::string ConvertCounter(char Letter, int32_t Counter, int64_t Precision) {
  const bool negative = Letter == 'D' && Counter < 0;
  // D shows the magnitude after a sign; U and X show the 32 bits unsigned (-1 is FFFFFFFF).
  const uint32_t bits = static_cast<uint32_t>(Counter);
  const uint32_t magnitude = negative ? 0u - bits : bits;
  std::string digits = Digits(magnitude, Letter == 'X' ? 16 : 10);
  if (Precision > static_cast<int64_t>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(Precision) - digits.size(), '0');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

// A rule cell as it applies to one file: the fact placeholders filled, then cut to 255
// bytes, then the file-name placeholder and then the directory placeholder filled in,
// each step cut again. A cell without "%" holds no placeholder, and only the cut applies.
std::string RuleText(const std::string& Cell, const TNameSource& Source, const TFileFacts* Facts) {
  if (Cell.find('%') == std::string::npos) return ShortStr(Cell);
  return Replace(Replace(FillFacts(Cell, Facts, nullptr), CONST_FILTER_FILENAME, Source.Name),
                 CONST_FILTER_FILEDIR, Source.Dir);
}

// A text with the origin of each byte: Marks holds one mark per byte of Text, or is empty
// when every byte has the mark Fill.
struct TMarkedText {
  std::string Text;
  std::string Marks;
  char Fill = kTyped;
};

void AppendMarks(std::string& Out, const TMarkedText& From, std::size_t Pos, std::size_t Count) {
  if (From.Marks.empty())
    Out.append(Count, From.Fill);
  else
    Out.append(From.Marks, Pos, Count);
}

// Marked text as it is built: with Track false no mark is kept (nothing will ask), and
// the result has none.
struct TMarkedBuilder {
  TMarkedText Result;
  bool Track;

  void Copy(const TMarkedText& From, std::size_t Begin, std::size_t End) {
    Result.Text.append(From.Text, Begin, End - Begin);
    if (Track) AppendMarks(Result.Marks, From, Begin, End - Begin);
  }
};

// ReplaceAll on marked text: the bytes outside the matches keep their marks, and each match
// becomes To with To's marks, whatever the marks of the bytes it matched.
void ReplaceMarked(TMarkedText& Src, std::string_view From, const TMarkedText& To, bool Track) {
  if (From.empty()) return;
  std::size_t match = Src.Text.find(From);
  if (match == std::string::npos) return;
  TMarkedBuilder out{{{}, {}, Src.Fill}, Track};
  out.Result.Text.reserve(Src.Text.size() + To.Text.size());
  std::size_t pos = 0;
  for (; match != std::string::npos; match = Src.Text.find(From, pos)) {
    out.Copy(Src, pos, match);
    out.Copy(To, 0, To.Text.size());
    pos = match + From.size();
  }
  out.Copy(Src, pos, Src.Text.size());
  Src = std::move(out.Result);
}

// One step of RuleText on marked text: every Placeholder gets Value, which is the file's
// own text and so literal; the result is cut to 255 bytes.
void FillPlaceholder(TMarkedText& Text, std::string_view Placeholder, std::string_view Value) {
  if (Text.Text.find(Placeholder) == std::string::npos) return;
  ReplaceMarked(Text, Placeholder, TMarkedText{ShortStr(Value), {}, kLiteral}, true);
  if (Text.Text.size() > ShortStrMax) {
    Text.Text = ShortStr(Text.Text);
    Text.Marks.resize(Text.Text.size());
  }
}

// Text with its fact placeholders filled and marked literal, its own bytes typed; no marks
// when it holds none.
TMarkedText MarkedFacts(std::string_view Text, const TFileFacts* Facts) {
  TMarkedText marked{{}, {}, kTyped};
  marked.Text = FillFacts(Text, Facts, nullptr, nullptr, nullptr, &marked.Marks);
  static_assert(kTyped == 0 && kLiteral == 1, "the marks FillFacts gives");
  if (marked.Marks.find(kLiteral) == std::string::npos) marked.Marks.clear();
  return marked;
}

// RuleText of a "rename to" cell with marks: the cell's own bytes typed, the placeholders'
// values literal. A cell without "%" is all typed and gets no marks.
TMarkedText MarkedRuleText(const std::string& Cell, const TNameSource& Source,
                           const TFileFacts* Facts) {
  if (Cell.find('%') == std::string::npos) return {ShortStr(Cell), {}, kTyped};
  TMarkedText text = MarkedFacts(Cell, Facts);
  if (text.Text.size() > ShortStrMax) {
    text.Text = ShortStr(text.Text);
    if (!text.Marks.empty()) text.Marks.resize(text.Text.size());
  }
  FillPlaceholder(text, CONST_FILTER_FILENAME, Source.Name);
  FillPlaceholder(text, CONST_FILTER_FILEDIR, Source.Dir);
  return text;
}

bool HasTypedPercent(const TMarkedText& Text) {
  for (std::size_t pos = Text.Text.find('%'); pos != std::string::npos;
       pos = Text.Text.find('%', pos + 1)) {
    if ((Text.Marks.empty() ? Text.Fill : Text.Marks[pos]) == kTyped) return true;
  }
  return false;
}

// FormatCounter on a template whose literal bytes come out as they are.
std::string FormatTemplate(const TTemplate& Template, int32_t Counter) {
  const std::string_view text = Template.Text;
  std::string result;
  result.reserve(text.size() + 16);
  std::string previous;
  int64_t nextArgument = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t percent = text.find('%', pos);
    result.append(text.substr(pos, percent - pos));
    if (percent == text.npos) break;
    pos = percent + 1;
    if (Template.IsLiteral(percent)) {
      result += '%';
      continue;
    }
    const std::size_t end = Template.TypedEnd(percent);
    if (pos == end) continue;  // a final "%" goes
    if (text[pos] == '%') {
      previous.assign(1, '%');
      result += previous;
      ++pos;
      continue;
    }

    int64_t index = -1;
    bool left = false;
    int64_t width = ReadNumber(Template, end, pos);
    if (pos < end && text[pos] == ':') {
      index = width < 0 ? 0 : width;
      width = -1;
      ++pos;
    }
    if (width < 0) {
      if (pos < end && text[pos] == '-') {
        left = true;
        ++pos;
      }
      width = ReadNumber(Template, end, pos);
    }
    int64_t precision = -1;
    if (pos < end && text[pos] == '.') {
      ++pos;
      precision = ReadNumber(Template, end, pos);
    }
    if (pos >= end || index > 0) ThrowFormatError(Template);

    const char letter = AsciiUpper(text[pos]);
    switch (letter) {
      case 'D':
      case 'U':
      case 'X': {
        const int64_t argument = index < 0 ? nextArgument : index;
        if (argument != 0) ThrowFormatError(Template);
        nextArgument = argument + 1;
        width = std::min(width, MaxPadding);
        std::string converted = ConvertCounter(letter, Counter, std::min(precision, MaxPadding));
        if (width > static_cast<int64_t>(converted.size())) {
          const std::size_t padding = static_cast<std::size_t>(width) - converted.size();
          converted.insert(left ? converted.size() : 0, padding, ' ');
        }
        previous = std::move(converted);
        result += previous;
        ++pos;
        break;
      }
      case 'S':
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M':
      case 'P':  // these take a text, a float or a pointer, never a counter
        ThrowFormatError(Template);
      default:
        result += previous;
        // Skip the whole character, so a non-ASCII letter leaves no broken UTF-8 behind.
        ++pos;
        while (pos < end && IsUtf8Continuation(text[pos])) ++pos;
        break;
    }
  }
  return result;
}

// Whether Template's last "%" sequence runs to its end, and so would go on into typed text
// that follows. It may answer yes for a sequence that FormatCounter ends earlier (at a
// second "."), never no for one that runs to the end.
bool EndsInConversion(std::string_view Template) {
  const std::size_t size = Template.size();
  for (std::size_t pos = Template.find('%'); pos != Template.npos; pos = Template.find('%', pos)) {
    ++pos;
    if (pos < size && Template[pos] == '%') {
      ++pos;
      continue;
    }
    while (pos < size && (IsDigit(Template[pos]) || Template[pos] == ':' || Template[pos] == '-' ||
                          Template[pos] == '.' || Template[pos] == '*'))
      ++pos;
    if (pos == size) return true;
    // The letter; one that is no ASCII goes on over the continuation bytes after it.
    const bool ascii = static_cast<unsigned char>(Template[pos]) < 0x80;
    ++pos;
    while (pos < size && IsUtf8Continuation(Template[pos])) ++pos;
    if (!ascii && pos == size) return true;
  }
  return false;
}

bool AnyRenameToHoldsPercent(const TNameOptions& Options) {
  return std::any_of(Options.Rules.begin(), Options.Rules.end(),
                     [](const auto& Rule) { return Rule[1].find('%') != std::string::npos; });
}

// Whether a rule's "rename to" text holds a typed "%" for this file, outside the values its
// placeholders bring.
bool RenameToHoldsTemplate(const TNameOptions& Options, const TNameSource& Source) {
  for (const auto& rule : Options.Rules) {
    const std::string& renameTo = rule[1];
    if (renameTo.find('%') != std::string::npos &&
        HasTypedPercent(MarkedRuleText(renameTo, Source, Source.Facts)))
      return true;
  }
  return false;
}

// Name with every rule applied.
void ApplyRules(std::string& Name, const TNameSource& Source, const TNameOptions& Options) {
  const TFileFacts* facts = Source.Facts;
  for (const auto& [findWhat, renameTo] : Options.Rules) {
    const std::string from = RuleText(findWhat, Source, facts);
    if (from.empty() || Name.find(from) == std::string::npos) continue;
    Name = ReplaceAll(Name, from, RuleText(renameTo, Source, facts));
  }
}

// Whether Cell holds a placeholder.
bool HasPlaceholder(std::string_view Cell) {
  return Cell.find(CONST_FILTER_FILENAME) != std::string_view::npos ||
         Cell.find(CONST_FILTER_FILEDIR) != std::string_view::npos || FactsNeeded(Cell).Any();
}

// A rule's pattern as it applies to one file: the placeholders' values quoted, so that they
// match themselves.
std::string PatternText(const std::string& Cell, const TNameSource& Source,
                        const TFileFacts* Facts) {
  const std::string filled =
      FillFacts(Cell, Facts, [](std::string Value) { return QuotePattern(Value); });
  return ReplaceAll(ReplaceAll(filled, CONST_FILTER_FILENAME, QuotePattern(Source.Name)),
                    CONST_FILTER_FILEDIR, QuotePattern(Source.Dir));
}

char MarkAt(const TMarkedText& Text, std::size_t Pos) {
  return Text.Marks.empty() ? Text.Fill : Text.Marks[Pos];
}

// A rule's "rename to" text, split into its pieces for a pattern.
struct TReplacement {
  TMarkedText To;
  std::vector<TReplacementPiece> Pieces;
};

// The "$" that a placeholder's value brings is text: only typed ones name groups.
TReplacement MakeReplacement(TMarkedText To, const TPattern& Pattern, std::size_t Rule) {
  std::vector<TReplacementPiece> pieces = ParseReplacement(
      To.Text, Pattern, Rule, [&](std::size_t Pos) { return MarkAt(To, Pos) == kTyped; });
  return {std::move(To), std::move(pieces)};
}

}  // namespace

// Each rule compiled once: its pattern, unless "find what" is empty or holds a placeholder
// (each name then compiles its own with its values), and its replacement, unless "rename
// to" holds one as well.
class TCompiledRules {
 public:
  struct TRule {
    std::optional<TPattern> Pattern;
    std::optional<TReplacement> Replacement;
  };
  std::vector<TRule> Rules;
};

namespace {

// Every match of Pattern in Src replaced with its groups filled in: the bytes a group
// brings keep their marks, the replacement's own bytes keep its.
void ReplacePatternMarked(TMarkedText& Src, const TPattern& Pattern,
                          const TReplacement& Replacement, bool Track) {
  TMarkedBuilder out{{{}, {}, Src.Fill}, Track};
  bool matched = false;
  std::size_t pos = 0;
  Pattern.ForEachMatch(Src.Text, [&](std::span<const TGroupSpan> Groups) {
    matched = true;
    out.Copy(Src, pos, Groups[0].Begin);
    for (const TReplacementPiece& piece : Replacement.Pieces) {
      if (piece.Group < 0)
        out.Copy(Replacement.To, piece.Begin, piece.End);
      else if (const TGroupSpan& group = Groups[static_cast<std::size_t>(piece.Group)];
               group.Begin != std::string_view::npos)
        out.Copy(Src, group.Begin, group.End);
    }
    pos = Groups[0].End;
  });
  if (!matched) return;
  out.Copy(Src, pos, Src.Text.size());
  Src = std::move(out.Result);
}

// The bytes of Text's typed conversions ("%.3d", "%%"): a case style leaves them alone,
// or upper case would make "%d" into another conversion or none.
std::vector<bool> TypedConversions(const TMarkedText& Text) {
  std::vector<bool> keep(Text.Text.size(), false);
  const std::string& text = Text.Text;
  const auto typed = [&](std::size_t Pos) {
    return Pos < text.size() && MarkAt(Text, Pos) == kTyped;
  };
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '%' || !typed(pos)) continue;
    keep[pos] = true;
    std::size_t next = pos + 1;
    while (typed(next) &&
           std::string_view("0123456789:-.*").find(text[next]) != std::string_view::npos)
      keep[next++] = true;
    if (typed(next)) keep[next++] = true;  // the letter, or the second "%"
    pos = next - 1;
  }
  return keep;
}

void ChangeCaseMarked(TMarkedText& Text, const TNameOptions& Options, bool Track) {
  if (Options.NameCase == TNameCase::AsIs && Options.ExtensionCase == TExtensionCase::AsIs) return;
  const std::vector<bool> keep = Track ? TypedConversions(Text) : std::vector<bool>();
  // Marks of one kind stay one kind.
  const bool tagged = Track && !Text.Marks.empty();
  Text.Text = ChangeCase(Text.Text, Options.NameCase, Options.ExtensionCase, keep,
                         tagged ? &Text.Marks : nullptr);
}

// Rule number Rule (from 0), whose "find what" is a pattern, applied to Marked.
void ApplyPatternRule(TMarkedText& Marked, std::size_t Rule, const TNameSource& Source,
                      const TFileFacts* Facts, const TNameOptions& Options, bool Track) {
  const auto& [findWhat, renameTo] = Options.Rules[Rule];
  if (findWhat.empty()) return;
  const TCompiledRules* compiledRules = Options.Compiled.get();
  const TCompiledRules::TRule* compiled =
      compiledRules && compiledRules->Rules.size() == Options.Rules.size()
          ? &compiledRules->Rules[Rule]
          : nullptr;
  std::optional<TPattern> ownPattern;
  const TPattern* pattern = compiled && compiled->Pattern ? &*compiled->Pattern : nullptr;
  if (!pattern) try {
      pattern = &ownPattern.emplace(PatternText(findWhat, Source, Facts), Rule + 1);
    } catch (const EPatternError&) {
      // With the rules compiled the cell itself is sound, so the file's own text is what
      // cannot be a pattern (a name that is no UTF-8): this rule cannot match that name.
      if (compiled) return;
      throw;
    }
  std::optional<TReplacement> ownReplacement;
  const TReplacement& replacement =
      compiled && compiled->Replacement
          ? *compiled->Replacement
          : ownReplacement.emplace(
                MakeReplacement(MarkedRuleText(renameTo, Source, Facts), *pattern, Rule + 1));
  ReplacePatternMarked(Marked, *pattern, replacement, Track);
}

// The rules, the case styles, the prefix and (with ReplaceD) the counter applied to Name,
// which is literal, with each byte's origin carried along where a counter may need it.
std::string MarkedName(std::string Name, const TNameSource& Source, int32_t Counter,
                       const TNameOptions& Options) {
  // Without a typed "%" the counter changes nothing, and no byte's origin matters.
  const bool track = Options.ReplaceD && (Options.Prefix.find('%') != std::string::npos ||
                                          AnyRenameToHoldsPercent(Options));
  const TFileFacts* facts = Source.Facts;
  TMarkedText marked{std::move(Name), {}, kLiteral};
  for (std::size_t rule = 0; rule < Options.Rules.size(); ++rule) {
    if (Options.Regex) {
      ApplyPatternRule(marked, rule, Source, facts, Options, track);
      continue;
    }
    const auto& [findWhat, renameTo] = Options.Rules[rule];
    const std::string from = RuleText(findWhat, Source, facts);
    if (from.empty() || marked.Text.find(from) == std::string::npos) continue;
    ReplaceMarked(marked, from, MarkedRuleText(renameTo, Source, facts), track);
  }
  ChangeCaseMarked(marked, Options, track);
  TMarkedText prefix = MarkedFacts(Options.Prefix, facts);
  if (!track) return prefix.Text + marked.Text;
  if (marked.Marks.empty()) marked.Marks.assign(marked.Text.size(), marked.Fill);
  if (prefix.Marks.empty()) prefix.Marks.assign(prefix.Text.size(), kTyped);
  marked.Text.insert(0, prefix.Text);
  marked.Marks.insert(0, prefix.Marks);
  return FormatTemplate({marked.Text, marked.Marks}, Counter);
}

}  // namespace

// A conversion is "%" [index ":"] ["-"] [width] ["." precision] letter; "%%" is one "%".
// The counter is the only argument (index 0): a conversion without an index takes the next
// argument, so a second one finds none. A letter that is no conversion (the "t" of
// "100%.txt") removes its whole sequence, and the text of the previous "%" sequence takes
// its place: "100%.txt" keeps "100", loses "%.t" to the empty text (no conversion yet) and
// ends "xt", giving "100xt"; "%d%.txt" with counter 7 gives "77xt".
std::string FormatCounter(std::string_view Template, int32_t Counter) {
  return FormatTemplate({Template, {}, Template.size()}, Counter);
}

void CompileRules(TNameOptions& Options) {
  Options.Compiled.reset();
  if (!Options.Regex) return;
  auto compiled = std::make_shared<TCompiledRules>();
  // A placeholder stands for quoted text, which cannot make a pattern wrong, nor bring a
  // "$" that names a group: one letter in its place checks the rest.
  const TNameSource sample{"x", "x", nullptr};
  for (std::size_t rule = 0; rule < Options.Rules.size(); ++rule) {
    const auto& [findWhat, renameTo] = Options.Rules[rule];
    TCompiledRules::TRule& compiledRule = compiled->Rules.emplace_back();
    if (findWhat.empty()) continue;
    const bool placeholder = HasPlaceholder(findWhat);
    TPattern checked(placeholder ? PatternText(findWhat, sample, nullptr) : findWhat, rule + 1,
                     placeholder ? std::string_view(findWhat) : std::string_view());
    TReplacement replacement =
        MakeReplacement(MarkedRuleText(renameTo, sample, nullptr), checked, rule + 1);
    if (placeholder) continue;
    compiledRule.Pattern = std::move(checked);
    if (!HasPlaceholder(renameTo)) compiledRule.Replacement = std::move(replacement);
  }
  Options.Compiled = std::move(compiled);
}

std::string ApplyFilters(const TFilenameContainer& Container, int32_t Counter,
                         const TNameOptions& Options) {
  return NewName(TNameSource{Container.InputFileName, Container.InputFileDir,
                             Options.Facts ? Options.Facts(Container) : nullptr},
                 Counter, Options);
}

std::string NewName(const TNameSource& Source, int32_t Counter, const TNameOptions& Options) {
  std::string name;
  if (Options.FullPath) {
    name.reserve(Source.Dir.size() + 1 + Source.Name.size());
    name.append(Source.Dir).append(1, SEP).append(Source.Name);
    name = ShortStr(name);
  } else {
    name = Source.Name;
  }
  if (Options.Lowercase) std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
  // Fact placeholders in the prefix make it differ from file to file.
  if (Options.Regex || Options.NameCase != TNameCase::AsIs ||
      Options.ExtensionCase != TExtensionCase::AsIs || FactsNeeded(Options.Prefix).Any())
    return MarkedName(std::move(name), Source, Counter, Options);
  if (Options.ReplaceD) {
    const bool prefixHoldsPercent = Options.Prefix.find('%') != std::string::npos;
    if (AnyRenameToHoldsPercent(Options)) {
      if (prefixHoldsPercent || RenameToHoldsTemplate(Options, Source))
        return MarkedName(std::move(name), Source, Counter, Options);
    } else if (prefixHoldsPercent) {
      // Every "%" after the prefix is the file's own. Unless a conversion of the prefix
      // would go on into what follows (typed text of a rule, perhaps), the prefix's end
      // is where the literal text starts, and no byte needs a mark.
      if (EndsInConversion(Options.Prefix))
        return MarkedName(std::move(name), Source, Counter, Options);
      ApplyRules(name, Source, Options);
      name.insert(0, Options.Prefix);
      return FormatTemplate({name, {}, Options.Prefix.size()}, Counter);
    }
    // Otherwise no typed text holds a "%": every "%" is the file's own, and the counter
    // changes nothing.
  }
  ApplyRules(name, Source, Options);
  name.insert(0, Options.Prefix);
  return name;
}

}  // namespace tessaloom
