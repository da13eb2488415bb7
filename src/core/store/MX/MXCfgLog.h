#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tessaloom {

class TIniFile;

// The settings store: typed "section$key" settings over one INI file, written through.
class TConfigFile {
 public:
  explicit TConfigFile(const std::string& AFileName);  // throws EFOpenError
  ~TConfigFile();
  TConfigFile(const TConfigFile&) = delete;
  TConfigFile& operator=(const TConfigFile&) = delete;

  std::string GetAsStringDef(const std::string& N, const std::string& D);
  void SetAsString(const std::string& N, const std::string& V);
  int32_t GetAsIntegerDef(const std::string& N, int32_t D);
  void SetAsInteger(const std::string& N, int32_t V);
  bool GetAsBoolDef(const std::string& N, bool V);
  void SetAsBool(const std::string& N, bool V);  // setters throw EFCreateError/EWriteError

 private:
  void SplitName(const std::string& N, std::string& S, std::string& I) const;
  bool KeyExistsSI(const std::string& S, const std::string& I) const;

  std::unique_ptr<TIniFile> FIni;
  std::string FFileName;
  std::string FSection;
};

// The one store of the program; main creates it before the window and frees it after.
extern TConfigFile* Cfg;

// The name rule only: the INI path next to ExeName ("tessaloom" -> "tessaloom.ini").
std::string IniFileNameFor(const std::string& ExeName);

}  // namespace tessaloom
