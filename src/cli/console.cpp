#include "console.h"

#include <csignal>
#include <cstdio>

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

bool StderrIsTerminal() {
  return ::_isatty(::_fileno(stderr)) != 0;
}
#else
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

void UseUtf8Console() {}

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
