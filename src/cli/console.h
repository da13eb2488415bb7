// What the command line needs from its console beyond the standard library.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace tessaloom::cli {

// The program's arguments as UTF-8 texts (on Windows from the wide command line).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Sets the console to show UTF-8 output (Windows); nothing elsewhere.
void UseUtf8Console();

// True when standard error is a terminal, where progress may be drawn.
bool StderrIsTerminal();

// From now on Ctrl+C (and Ctrl+Break on Windows) sets Flag instead of ending the program.
void CancelOnInterrupt(std::atomic<bool>& Flag);

}  // namespace tessaloom::cli
