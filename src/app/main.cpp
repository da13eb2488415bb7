#include "main.h"

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "platform/fs.h"
#include "widgets/dialogs.h"

int main(int argc, char* argv[]) {
  using namespace tessaloom;
  QApplication app(argc, argv);

  const std::string exePath = platform::ExecutablePath();
  const std::string exeDir = exePath.substr(0, exePath.rfind(SEP) + 1);
  const std::string iniPath = IniFileNameFor(exePath);
  const std::string iniName = iniPath.substr(iniPath.rfind(SEP) + 1);
  const std::string settingsDir = platform::SettingsDirectory(exeDir, iniName);

  std::unique_ptr<TConfigFile> config;
  try {
    config = std::make_unique<TConfigFile>(settingsDir + iniName);
  } catch (const std::exception& e) {
    AppDialogs().ShowMessage(QString::fromUtf8(e.what()));
    return 1;
  }
  Cfg = config.get();

  int result = 0;
  {
    TFormMain FormMain(exeDir, settingsDir);
    FormMain.show();
    result = QApplication::exec();
  }  // FormDestroy saves through Cfg, which outlives the window
  Cfg = nullptr;
  return result;
}
