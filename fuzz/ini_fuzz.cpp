// Parses any bytes as an INI file. Checks that saving is stable (the saved text parses
// back into the same document) and runs lookups, integer reading and a write on it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errors.h"
#include "inifile.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  // A file in a directory that does not exist: saves fail at once, touching no disk.
  TIniFile ini("/nonexistent-tessaloom-fuzz/tool.ini");
  ini.SetText(text);
  const std::string saved = ini.Text();
  TIniFile again("");
  again.SetText(saved);
  if (again.Text() != saved) std::abort();

  // Names taken from the input's first line: "section$key=value".
  const std::string_view first = text.substr(0, text.find('\n'));
  const std::size_t dollar = first.find('$');
  const std::size_t equals = first.find('=');
  const std::string_view section = first.substr(0, dollar);
  const std::string_view key =
      dollar == std::string_view::npos ? "" : first.substr(dollar + 1, equals - dollar - 1);
  const std::string_view value = equals == std::string_view::npos ? "" : first.substr(equals + 1);

  const std::string read = ini.ReadString(section, key, "<none>");
  int32_t number = 0;
  if (TryStrToInt(read, number) && std::to_string(number) == read &&
      ini.ReadInteger(section, key, number ^ 1) != number)
    std::abort();
  ini.ReadBool(section, key, true);
  TryStrToInt(text, number);

  try {
    ini.WriteString(section, key, value);
  } catch (const EFCreateError&) {
  }
  const std::string written = ini.Text();
  again.SetText(written);
  if (again.Text() != written) std::abort();
  return 0;
}
