// The window program: the settings store, the widget set's application, the main window,
// the message loop. The same for every widget set.
//   tessaloom [FOLDER]                 the window, searching FOLDER (or a file's folder)
//   tessaloom --version                prints the version
//   tessaloom --register | --unregister
//                                      adds or removes "Rename with Tessaloom" in the file
//                                      manager's folder menus (Windows), printing each change

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "MX/MXCfgLog.h"
#include "controls.h"
#include "formmain.h"
#include "job.h"
#include "platform/fs.h"
#include "platform/shellmenu.h"

namespace {

const char* const usage =
    "usage: tessaloom [FOLDER]\n"
    "       tessaloom --version | --register | --unregister\n";

// --register and --unregister: each change on its own line; 1 when the system refused.
int ChangeFolderMenu(bool Register) {
  using namespace tessaloom;
  try {
    const std::vector<std::string> changed =
        Register ? platform::RegisterFolderMenu(platform::ExecutablePath())
                 : platform::UnregisterFolderMenu();
    for (const std::string& line : changed) std::cout << line << '\n';
    if (changed.empty())
      std::cout << (Register ? "already registered" : "not registered") << ", nothing changed\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaloom: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace tessaloom;
  const std::unique_ptr<TApplication> Application = CreateApplication(argc, argv);

  const std::vector<std::string> arguments = Application->Arguments();
  std::string startPath;
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "tessaloom " TESSALOOM_VERSION "\n";
    return 0;
  }
  if (arguments.size() == 1 && (arguments[0] == "--register" || arguments[0] == "--unregister"))
    return ChangeFolderMenu(arguments[0] == "--register");
  if (arguments.size() == 1 && arguments[0].rfind('-', 0) != 0) {
    startPath = arguments[0];
  } else if (!arguments.empty()) {
    std::cerr << usage;
    return 2;
  }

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
    TFormMain FormMain(*Application, dirs, startPath);
    result = Application->Run(FormMain.Window());
  }  // FormDestroy saves through Cfg, which outlives the window
  Cfg = nullptr;
  return result;
}
