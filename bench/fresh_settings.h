// The window's settings as at a first start, for the window benchmarks of both widget sets.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "job.h"

namespace tessaloom::bench {

// The settings directory Dir (ending in a separator), emptied, with Cfg over its INI file
// while this lives; removed at the end.
class TFreshSettings {
 public:
  explicit TFreshSettings(const std::string& Dir) : dirs{Dir, Dir, Dir, Dir + "tessaloom.ini"} {
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    config = std::make_unique<TConfigFile>(dirs.IniFile);
    Cfg = config.get();
  }
  ~TFreshSettings() {
    Cfg = nullptr;
    config.reset();
    std::filesystem::remove_all(dirs.SettingsDir);
  }
  TFreshSettings(const TFreshSettings&) = delete;
  TFreshSettings& operator=(const TFreshSettings&) = delete;

  const TProgramDirs& Dirs() const { return dirs; }

 private:
  TProgramDirs dirs;
  std::unique_ptr<TConfigFile> config;
};

}  // namespace tessaloom::bench
