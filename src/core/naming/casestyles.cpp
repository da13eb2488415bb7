/*
 * Changes the letter case of a file name or path, with separate rules for the name and its
 * extension. ChangeCase walks the name one character at a time, decides a direction from the style
 * and the position in word and sentence, and can carry per-byte tags over to the result.
 */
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

// Returns Name.size() when there is no extension. A dot that begins the file name does not count,
// so ".profile" has none; "archive.tar.gz" gives 11, the last dot.
std::size_t ExtensionStart(std::string_view Name) {
  const std::size_t nameStart = FileNameStart(Name);
  const std::size_t dot = Name.rfind('.');
  return dot == std::string_view::npos || dot <= nameStart ? Name.size() : dot;
}

// Keep, unless empty, and Tags, unless null, need an entry for each byte of Name; a character's
// first byte decides for the whole character.
std::string ChangeCase(std::string_view Name, TNameCase NameCase, TExtensionCase ExtensionCase,
                       const std::vector<bool>& Keep, std::string* Tags) {
  const std::size_t extension = ExtensionStart(Name);
  std::string result, tags;
  result.reserve(Name.size());
  if (Tags) tags.reserve(Tags->size());
  bool wordStart = true, sentenceStart = true;
  for (std::size_t pos = 0; pos < Name.size();) {
    const char lead = Name[pos];
    const bool ascii = static_cast<unsigned char>(lead) < 0x80;
    const std::size_t next = ascii ? pos + 1 : NextChar(Name, pos);
    const bool inWord = InWord(lead);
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
    const std::size_t size = result.size();
    if (to == 0 || (!Keep.empty() && Keep[pos]))
      result.append(Name, pos, next - pos);
    else if (ascii)  // ASCII maps as every table maps it, without asking the system
      result += to > 0 ? AsciiUpper(lead) : AsciiLower(lead);
    else
      result += platform::MapLetterCase(Name.substr(pos, next - pos), to > 0);
    // Mapping can change a character's byte count, so its tag is repeated once per byte written.
    if (Tags) tags.append(result.size() - size, (*Tags)[pos]);
    wordStart = !inWord;
    // Leading punctuation does not use up the sentence start: "(my FILE" becomes "(My file". A
    // separator starts a new sentence.
    if (inWord) sentenceStart = false;
    if (IsSeparator(lead)) sentenceStart = true;
    pos = next;
  }
  if (Tags) *Tags = std::move(tags);
  return result;
}

}  // namespace tessaloom
