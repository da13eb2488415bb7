#include <windows.h>

#include <optional>
#include <string>

#include "errors.h"
#include "platform/shellmenu.h"
#include "platform/win32_io.h"

namespace tessaloom::platform {

namespace {

const wchar_t* const caption = L"Rename with Tessaloom";

// A verb's key below HKEY_CURRENT_USER, and the command-line placeholder its folder takes:
// %1 the folder clicked, %V the folder whose background was clicked.
struct TVerb {
  const wchar_t* key;
  const wchar_t* folder;
};
const TVerb verbs[] = {
    {L"Software\\Classes\\Directory\\shell\\Tessaloom", L"%1"},
    {L"Software\\Classes\\Directory\\Background\\shell\\Tessaloom", L"%V"},
};

std::string Shown(const wchar_t* Key) {
  return "HKEY_CURRENT_USER\\" + Utf8(Key).value_or("");
}

[[noreturn]] void Fail(const wchar_t* Key, LSTATUS Error) {
  throw Exception("cannot change " + Shown(Key) + ": " + SystemFailure(Error).Reason);
}

// The string value Name of Key (default value: nullptr); nullopt when there is none.
std::optional<std::wstring> ReadString(const std::wstring& Key, const wchar_t* Name) {
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, Key.c_str(), Name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, Key.c_str(), Name, RRF_RT_REG_SZ, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

void WriteString(const std::wstring& Key, const wchar_t* Name, const std::wstring& Value) {
  const LSTATUS status =
      ::RegSetKeyValueW(HKEY_CURRENT_USER, Key.c_str(), Name, REG_SZ, Value.c_str(),
                        static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) Fail(Key.c_str(), status);
}

}  // namespace

std::vector<std::string> RegisterFolderMenu(const std::string& Exe) {
  const std::optional<std::wstring> exe = OsPath(Exe);
  if (!exe) throw Exception("no program to register: " + Exe);
  std::vector<std::string> changed;
  for (const TVerb& verb : verbs) {
    const std::wstring key = verb.key, command = key + L"\\command";
    const std::wstring icon = L"\"" + *exe + L"\",0";
    const std::wstring line = L"\"" + *exe + L"\" \"" + verb.folder + L"\"";
    if (ReadString(key, nullptr) == caption && ReadString(key, L"Icon") == icon &&
        ReadString(command, nullptr) == line)
      continue;
    WriteString(key, nullptr, caption);
    WriteString(key, L"Icon", icon);
    WriteString(command, nullptr, line);
    changed.push_back("added " + Shown(verb.key));
  }
  return changed;
}

std::vector<std::string> UnregisterFolderMenu() {
  std::vector<std::string> changed;
  for (const TVerb& verb : verbs) {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, verb.key);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status != ERROR_SUCCESS) Fail(verb.key, status);
    changed.push_back("removed " + Shown(verb.key));
  }
  return changed;
}

}  // namespace tessaloom::platform
