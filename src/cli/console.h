// What the command line needs from its console beyond the standard library.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::cli {

// The program's arguments as UTF-8 texts (on Windows from the wide command line).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Sets the console to show UTF-8 output (Windows); nothing elsewhere.
void UseUtf8Console();

// Writes the UTF-8 Text to Stream (stdout or stderr). A console (Windows) is given it as
// UTF-16 through WriteConsoleW, which shows every character whatever the console's code
// page; a pipe or a file, and every stream elsewhere, gets the UTF-8 bytes as they are.
void WriteText(std::FILE* Stream, std::string_view Text);

// Whether Stream is a Windows console, which WriteText writes to as characters; false
// elsewhere (a terminal elsewhere takes the UTF-8 bytes).
bool IsConsole(std::FILE* Stream);

// True when standard error is a terminal, where progress may be drawn.
bool StderrIsTerminal();

// From now on Ctrl+C (and Ctrl+Break on Windows) sets Flag instead of ending the program.
void CancelOnInterrupt(std::atomic<bool>& Flag);

}  // namespace tessaloom::cli
