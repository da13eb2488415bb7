#include "casestyles.h"

#include <string>

#include "ascii.h"
#include "paths.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

namespace {

// Whether the character starting with Lead continues a word: letters, digits, "'" and
// every character beyond ASCII.
bool InWord(char Lead) {
  const auto c = static_cast<unsigned char>(Lead);
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '\'';
}

}  // namespace

std::size_t ExtensionStart(std::string_view Name) {
  const std::size_t nameStart = FileNameStart(Name);
  const std::size_t dot = Name.rfind('.');
  return dot == std::string_view::npos || dot <= nameStart ? Name.size() : dot;
}

void ChangeCase(std::string_view Name, TNameCase NameCase, TExtensionCase ExtensionCase,
                const std::function<bool(std::size_t)>& Keep,
                const std::function<void(std::string_view, std::size_t)>& Out) {
  const std::size_t extension = ExtensionStart(Name);
  bool wordStart = true, sentenceStart = true;
  for (std::size_t pos = 0; pos < Name.size();) {
    const std::size_t next = NextChar(Name, pos);
    const std::string_view character = Name.substr(pos, next - pos);
    const bool inWord = InWord(Name[pos]);
    const bool separator = PathSeparators.find(Name[pos]) != std::string_view::npos;
    // -1 lower, 1 upper, 0 as it is.
    int to = 0;
    if (pos < extension) {
      switch (NameCase) {
        case TNameCase::AsIs:
          break;
        case TNameCase::Lower:
          to = -1;
          break;
        case TNameCase::Upper:
          to = 1;
          break;
        case TNameCase::Title:
          to = wordStart && inWord ? 1 : -1;
          break;
        case TNameCase::Sentence:
          to = sentenceStart && inWord ? 1 : -1;
          break;
      }
    } else if (ExtensionCase != TExtensionCase::AsIs) {
      to = ExtensionCase == TExtensionCase::Upper ? 1 : -1;
    }
    if (to == 0 || Keep(pos)) {
      Out(character, pos);
    } else if (character.size() == 1) {
      // ASCII maps as every table maps it, without asking the system.
      const char mapped = to > 0 ? AsciiUpper(character[0]) : AsciiLower(character[0]);
      Out(std::string_view(&mapped, 1), pos);
    } else {
      Out(platform::MapLetterCase(character, to > 0), pos);
    }
    wordStart = !inWord;
    if (inWord) sentenceStart = false;
    if (separator) sentenceStart = true;
    pos = next;
  }
}

}  // namespace tessaloom
