#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

// Reads Text as a signed 32-bit integer: optional blanks and tabs, an optional sign, then
// decimal digits, or hexadecimal after "$", "x", "X", "0x" or "0X", octal after "&", binary
// after "%". False for anything else: empty text, characters after the number, or a number
// out of range.
bool TryStrToInt(std::string_view Text, int32_t& Value);

// An INI document bound to one file. Lookups compare names ignoring the case of A-Z and
// take the first match; every write saves the whole document at once.
class TIniFile {
 public:
  // Reads and parses the file when it exists. Throws EFOpenError when it cannot be read.
  explicit TIniFile(std::string FileName);

  // The entry's value, without one pair of enclosing double quotes or apostrophes;
  // Default when there is no such entry.
  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const;
  // Sets the value (an empty one removes the entry), then saves. Names that could not be
  // read back from the file (empty, a leading ";", a line break; for keys also "=", a
  // leading "[" or surrounding blanks) leave the document unchanged, but it is still saved.
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  // Default for an empty or missing value, else whether the value starts with "1".
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

  // Saves the document (replacing the file whole) and parses it again from what was
  // written. Throws EFCreateError or EWriteError; the document keeps every change.
  void UpdateFile();

  // Replaces the document by the parse of Content.
  void SetText(std::string_view Content);
  // The file's content as UpdateFile writes it.
  std::string Text() const;

 private:
  struct TEntry {
    std::string Key;  // a whole comment line, or empty for a line without "="
    std::string Value;
  };
  struct TSection {
    std::string Name;
    bool LeadingComment = false;  // the comment lines above the first header
    std::vector<TEntry> Entries;
  };

  std::string FFileName;
  std::vector<TSection> FSections;
};

}  // namespace tessaloom
