#pragma once

// The "Rename with Tessaloom" entry of the file manager's menus of a folder and of a
// folder's background, for the current user (no administrator needed).

#include <string>
#include <vector>

namespace tessaloom::platform {

// Adds the entry, which starts Exe with the folder; an entry there already is brought up to
// date. Windows: the verb "Tessaloom" under HKCU\Software\Classes\Directory\shell and
// Directory\Background\shell. Returns one line per key written, none when each was as
// asked; throws Exception with the system's reason when a key cannot be written. Where the
// file managers take the entry from installed files instead (Linux: the package's desktop
// entry and service menu), throws Exception saying so.
std::vector<std::string> RegisterFolderMenu(const std::string& Exe);

// Removes what RegisterFolderMenu adds: one line per key removed, none when none was there.
std::vector<std::string> UnregisterFolderMenu();

}  // namespace tessaloom::platform
