#include "errors.h"
#include "platform/shellmenu.h"

namespace tessaloom::platform {

namespace {
const char* const installedMenus =
    "the file managers take Tessaloom into their menus from the installed package (its "
    "desktop entry and Dolphin service menu); nothing to register";
}

std::vector<std::string> RegisterFolderMenu(const std::string& /*Exe*/) {
  throw Exception(installedMenus);
}

std::vector<std::string> UnregisterFolderMenu() {
  throw Exception(installedMenus);
}

}  // namespace tessaloom::platform
