#include "namerules.h"

#include <algorithm>
#include <charconv>

#include "errors.h"

namespace tessaloom {

namespace {

[[noreturn]] void ThrowFormatError(std::string_view Template) {
  throw EConvertError("Format '" + std::string(Template) +
                      "' invalid or incompatible with argument");
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the decimal number at Pos, moving Pos past it; -1 when there is none. A "*" there
// would take the counter as the number and leave no argument for the conversion, and a
// number beyond the 32-bit range is no valid width: both are format errors.
int64_t ReadNumber(std::string_view Template, std::size_t& Pos) {
  const std::size_t start = Pos;
  while (Pos < Template.size() && IsDigit(Template[Pos])) ++Pos;
  if (Pos < Template.size() && Template[Pos] == '*') ThrowFormatError(Template);
  if (Pos == start) return -1;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(Template.data() + start, Template.data() + Pos, value);
  if (error != std::errc() || end != Template.data() + Pos) ThrowFormatError(Template);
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

constexpr int64_t MaxPadding = 4096;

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

// A rule cell as it applies to one file: cut to 255 bytes, then the file-name placeholder
// and then the directory placeholder filled in, each step cut again. A cell without "%"
// holds no placeholder, and only the cut applies.
std::string RuleText(const std::string& Cell, const TFilenameContainer& Container) {
  if (Cell.find('%') == std::string::npos) return ShortStr(Cell);
  return Replace(Replace(Cell, CONST_FILTER_FILENAME, Container.InputFileName),
                 CONST_FILTER_FILEDIR, Container.InputFileDir);
}

}  // namespace

// A conversion is "%" [index ":"] ["-"] [width] ["." precision] letter; "%%" is one "%".
// The counter is the only argument (index 0): a conversion without an index takes the next
// argument, so a second one finds none. A letter that is no conversion (the "t" of
// "100%.txt") removes its whole sequence, and the text of the previous "%" sequence takes
// its place: "100%.txt" keeps "100", loses "%.t" to the empty text (no conversion yet) and
// ends "xt", giving "100xt"; "%d%.txt" with counter 7 gives "77xt".
std::string FormatCounter(std::string_view Template, int32_t Counter) {
  std::string result;
  result.reserve(Template.size() + 16);
  std::string previous;
  int64_t nextArgument = 0;
  std::size_t pos = 0;
  while (pos < Template.size()) {
    const std::size_t percent = Template.find('%', pos);
    result.append(Template.substr(pos, percent - pos));
    if (percent == Template.npos || percent + 1 == Template.size()) break;  // a final "%" goes
    pos = percent + 1;
    if (Template[pos] == '%') {
      previous.assign(1, '%');
      result += previous;
      ++pos;
      continue;
    }

    int64_t index = -1;
    bool left = false;
    int64_t width = ReadNumber(Template, pos);
    if (pos < Template.size() && Template[pos] == ':') {
      index = width < 0 ? 0 : width;
      width = -1;
      ++pos;
    }
    if (width < 0) {
      if (pos < Template.size() && Template[pos] == '-') {
        left = true;
        ++pos;
      }
      width = ReadNumber(Template, pos);
    }
    int64_t precision = -1;
    if (pos < Template.size() && Template[pos] == '.') {
      ++pos;
      precision = ReadNumber(Template, pos);
    }
    if (pos >= Template.size() || index > 0) ThrowFormatError(Template);

    const char letter = AsciiUpper(Template[pos]);
    switch (letter) {
      case 'D':
      case 'U':
      case 'X': {
        const int64_t argument = index < 0 ? nextArgument : index;
        if (argument != 0) ThrowFormatError(Template);
        nextArgument = argument + 1;
        // A new name keeps at most 255 bytes: padding past MaxPadding would only cost
        // memory and time, never change a byte that is kept.
        width = std::min(width, MaxPadding);
        std::string text = ConvertCounter(letter, Counter, std::min(precision, MaxPadding));
        if (width > static_cast<int64_t>(text.size())) {
          const std::size_t padding = static_cast<std::size_t>(width) - text.size();
          text.insert(left ? text.size() : 0, padding, ' ');
        }
        previous = std::move(text);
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
        while (pos < Template.size() && (static_cast<unsigned char>(Template[pos]) & 0xC0) == 0x80)
          ++pos;
        break;
    }
  }
  return result;
}

std::string ApplyFilters(const TFilenameContainer& Container, int32_t Counter,
                         const TNameOptions& Options) {
  std::string name = Options.FullPath
                         ? ShortStr(Container.InputFileDir + SEP + Container.InputFileName)
                         : Container.InputFileName;
  if (Options.Lowercase) std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
  for (const auto& [findWhat, renameTo] : Options.Rules) {
    const std::string from = RuleText(findWhat, Container);
    const std::string to = RuleText(renameTo, Container);
    if (from.empty() || name.find(from) == std::string::npos) continue;
    name = ReplaceAll(name, from, to);
  }
  name.insert(0, Options.Prefix);
  if (Options.ReplaceD) name = FormatCounter(name, Counter);
  return name;
}

}  // namespace tessaloom
