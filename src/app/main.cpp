// The window program: the settings store, the widget set's application, the main window,
// the message loop. The same for every widget set.

#include <exception>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "common.h"
#include "controls.h"
#include "formmain.h"
#include "platform/fs.h"

int main(int argc, char* argv[]) {
  using namespace tessaloom;
  const std::unique_ptr<TApplication> Application = CreateApplication(argc, argv);

  TProgramDirs dirs;
  const std::string exePath = platform::ExecutablePath();
  dirs.ExeDir = exePath.substr(0, exePath.rfind(SEP) + 1);
  const std::string iniPath = IniFileNameFor(exePath);
  const std::string iniName = iniPath.substr(iniPath.rfind(SEP) + 1);
  dirs.SettingsDir = platform::SettingsDirectory(dirs.ExeDir, iniName);
  dirs.HomeDir = platform::HomeDirectory();

  std::unique_ptr<TConfigFile> config;
  try {
    config = std::make_unique<TConfigFile>(dirs.SettingsDir + iniName);
  } catch (const std::exception& e) {
    Application->MessageBox(e.what());
    return 1;
  }
  Cfg = config.get();

  int result = 0;
  {
    TFormMain FormMain(*Application, dirs);
    result = Application->Run(FormMain.Window());
  }  // FormDestroy saves through Cfg, which outlives the window
  Cfg = nullptr;
  return result;
}
