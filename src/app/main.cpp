// The window program: the settings store, the widget set's application, the main window,
// the message loop. The same for every widget set.

#include <exception>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "controls.h"
#include "formmain.h"
#include "job.h"
#include "platform/fs.h"

int main(int argc, char* argv[]) {
  using namespace tessaloom;
  const std::unique_ptr<TApplication> Application = CreateApplication(argc, argv);

  const TProgramDirs dirs = FindProgramDirs(platform::ExecutablePath());
  std::unique_ptr<TConfigFile> config;
  try {
    config = std::make_unique<TConfigFile>(dirs.IniFile);
  } catch (const std::exception& e) {
    Application->MessageBox(e.what(), TMessageKind::Error);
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
