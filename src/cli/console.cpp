/*
 * Carries UTF-8 text between the program and its console, with one set of bodies for Windows and
 * one for other systems. On Windows the arguments come from wide text, and WriteText asks
 * IsConsole whether to convert or to pass the bytes on; elsewhere neither direction converts.
 * Ctrl+C reaches the program through one pointer shared by the handler and CancelOnInterrupt,
 * which must set it before it installs the handler.
 */
#include "console.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace tessaloom::cli {

namespace {

// Borrowed from the caller of CancelOnInterrupt, so the flag must live as long as a signal can
// still arrive.
std::atomic<bool>* cancelFlag = nullptr;

void OnInterrupt(int Signal) {
  cancelFlag->store(true);
  std::signal(Signal, OnInterrupt);  // the Windows runtime resets the handler each time
}

}  // namespace

#ifdef _WIN32
std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) {
    // The length -1 makes the size count the closing zero: "abc" gives 4, so the string gets 3
    // characters.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    arguments.push_back(std::move(text));
  }
  ::LocalFree(wide);
  return arguments;
}

void UseUtf8Console() {
  ::SetConsoleOutputCP(CP_UTF8);
}

namespace {

HANDLE HandleOf(std::FILE* Stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(Stream)));
}

}  // namespace

bool IsConsole(std::FILE* Stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(Stream), &mode) != 0;
}

void WriteText(std::FILE* Stream, std::string_view Text) {
  if (!IsConsole(Stream)) {
    std::fwrite(Text.data(), 1, Text.size(), Stream);
    return;
  }
  std::fflush(Stream);  // what went through the C stream first
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  // Empty text gives size 0: wide stays empty and the loop below writes nothing.
  if (size > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), wide.data(),
                          size);
  // The console takes a limited amount in one call.
  constexpr std::size_t Chunk = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(std::min(Chunk, wide.size() - at));
    if (!::WriteConsoleW(HandleOf(Stream), wide.data() + at, count, &written, nullptr) ||
        written == 0)
      break;
    // Moves on by what the console took, not by what was offered, so a partial write resumes at
    // the next unit.
    at += written;
  }
}

bool StderrIsTerminal() {
  return ::_isatty(::_fileno(stderr)) != 0;
}
#else
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

void UseUtf8Console() {}

bool IsConsole(std::FILE*) {
  return false;
}

void WriteText(std::FILE* Stream, std::string_view Text) {
  std::fwrite(Text.data(), 1, Text.size(), Stream);
}

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}
#endif

void CancelOnInterrupt(std::atomic<bool>& Flag) {
  cancelFlag = &Flag;
  std::signal(SIGINT, OnInterrupt);
#ifdef SIGBREAK
  std::signal(SIGBREAK, OnInterrupt);
#endif
}

}  // namespace tessaloom::cli
