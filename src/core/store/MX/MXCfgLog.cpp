/*
 * Keeps typed settings in one INI file, addressing each by a single name that is split into a
 * section and a key. Getters and setters share that split, so a name reaches the same entry from
 * either side. A getter that finds no key writes its default and returns it, so reading a setting
 * can change the store.
 */
#include "MX/MXCfgLog.h"

#include <algorithm>
#include <cstddef>

#include "MX/MXStr.h"
#include "ascii.h"
#include "inifile.h"
#include "paths.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

TConfigFile* Cfg = nullptr;

namespace {

// Sentinels of KeyExistsSI: no value can read back as both.
constexpr std::string_view Key1 = "<empty>";
constexpr std::string_view Key2 = "<nosuchkey>";

}  // namespace

TConfigFile::TConfigFile(const std::string& AFileName)
    : FIni(std::make_unique<TIniFile>(AFileName)), FFileName(AFileName) {}

// Defined here because the header only forward-declares TIniFile, and unique_ptr needs the
// complete type to delete it.
TConfigFile::~TConfigFile() = default;

void TConfigFile::SplitName(const std::string& N, std::string& S, std::string& I) const {
  // The position counts from 1, with 0 for no '$': "ui$width" gives 3, hence section "ui" and key
  // "width".
  const int32_t p = StrFPos(N, '$');
  if (p == 0) {
    S = FSection;
    I = N;
  } else {
    S = N.substr(0, static_cast<std::size_t>(p) - 1);
    I = N.substr(static_cast<std::size_t>(p));
  }
  // An empty section, as in "$width", falls back to the INI file's own name without its directory.
  if (S.empty()) S = FFileName.substr(FileNameStart(FFileName));
}

bool TConfigFile::KeyExistsSI(const std::string& S, const std::string& I) const {
  // Getting Key1 back means either a missing key or a stored "<empty>"; the second read, with
  // another default, tells them apart.
  if (FIni->ReadString(S, I, Key1) != Key1) return true;
  return FIni->ReadString(S, I, Key2) != Key2;
}

std::string TConfigFile::GetAsStringDef(const std::string& N, const std::string& D) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  if (KeyExistsSI(s, i)) return ShortStr(FIni->ReadString(s, i, ShortStr(D)));
  const std::string value = ShortStr(D);
  // This write can throw as a setter does, even though the caller only asked for a value.
  FIni->WriteString(s, i, value);
  return value;
}

void TConfigFile::SetAsString(const std::string& N, const std::string& V) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  FIni->WriteString(s, i, ShortStr(V));
}

int32_t TConfigFile::GetAsIntegerDef(const std::string& N, int32_t D) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  if (KeyExistsSI(s, i)) return FIni->ReadInteger(s, i, D);
  FIni->WriteInteger(s, i, D);
  return D;
}

void TConfigFile::SetAsInteger(const std::string& N, int32_t V) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  FIni->WriteInteger(s, i, V);
}

bool TConfigFile::GetAsBoolDef(const std::string& N, bool V) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  // Reading from the document in memory cannot fail, so only a missing key writes V back.
  if (KeyExistsSI(s, i)) return FIni->ReadBool(s, i, V);
  FIni->WriteBool(s, i, V);
  return V;
}

void TConfigFile::SetAsBool(const std::string& N, bool V) {
  std::string s, i;
  SplitName(ShortStr(N), s, i);
  FIni->WriteBool(s, i, V);
}

std::string IniFileNameFor(const std::string& ExeName) {
  const std::size_t nameStart = FileNameStart(ExeName);
  std::string result = ExeName;
  const std::size_t dot = result.rfind('.');
  // A dot before the name belongs to a directory: "/opt/app.d/tool" has its name at 11 and the dot
  // at 8, so ".ini" is appended.
  if (dot == std::string::npos || dot < nameStart) {
    result += ".ini";
  } else {
    result.replace(dot, std::string::npos, ".ini");
  }
  // Where the system's paths ignore letter case (Windows) the whole path is lower-cased;
  // elsewhere only the name the program itself chose.
  const std::size_t lowerFrom = platform::PathsIgnoreLetterCase ? 0 : nameStart;
  std::transform(result.begin() + static_cast<std::ptrdiff_t>(lowerFrom), result.end(),
                 result.begin() + static_cast<std::ptrdiff_t>(lowerFrom), AsciiLower);
  return result;
}

}  // namespace tessaloom
