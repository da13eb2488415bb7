// The command line's console writer: a Windows console gets characters, whatever its code
// page; a file or a pipe gets the UTF-8 bytes as they are.
#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace tessaloom::cli {
namespace {

const std::string Texts[] = {"caf\xC3\xA9.jpg", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                             "\xE6\x97\xA5\xE6\x9C\xAC", "plain ASCII"};

TEST(ConsoleTest, AFileGetsTheUtf8Bytes) {
  for (const std::string& text : Texts) {
    SCOPED_TRACE(text);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsConsole(file));
    WriteText(file, text);
    std::rewind(file);
    std::string back(text.size() + 8, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), file));
    EXPECT_EQ(back, text);
    std::fclose(file);
  }
}

#ifdef _WIN32
// Read back from the console's screen: the characters, not the bytes of another code page.
// It needs the program started in a console (Windows' own, or Wine's on a terminal).
TEST(ConsoleTest, AConsoleGetsTheCharacters) {
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &info))
    GTEST_SKIP() << "not started in a console";
  const UINT codePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(437);  // a code page that holds none of them
  std::FILE* console = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_WRONLY), "w");
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(IsConsole(console));
  for (const std::string& text : Texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
    COORD start = info.dwCursorPosition;
    start.X = 0;
    WriteText(console, "\r" + text + "\n");
    std::wstring shown(64, L'\0');
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), 64, start, &read));
    shown.resize(read);
    std::wstring expected(text.size(), L'\0');
    expected.resize(::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          expected.data(), static_cast<int>(expected.size())));
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
  }
  std::fclose(console);  // and the handle with it
  ::SetConsoleOutputCP(codePage);
}
#endif

}  // namespace
}  // namespace tessaloom::cli
