#pragma once

// The file list: the search that fills it, and the directories the window and the command
// line look for or create around it.

#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

// One listed file. InputFileDir holds the whole directory, never cut.
struct TFilenameContainer {
  std::string InputFileName, InputFileDir, OutputFileName;
};
using AFilenamesConstainer = std::vector<TFilenameContainer>;
using PFilenamesConstainer = AFilenamesConstainer*;

// Appends every file below Input whose name matches Mask: a directory's files first, then
// (with Search_SubDirs) its subdirectories, depth first.
void _ReadDir(const std::string& Input, PFilenamesConstainer Container, const std::string& Mask,
              bool Search_SubDirs);

// "*" any run, "?" one character, ASCII letters compared without case, on the whole name.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// Creates Dir with its missing ancestors, splitting only at SEP; reports nothing.
void MakeDir(const std::string& Dir);

// Whether Dir is an existing directory.
bool DirectoryExists(const std::string& Dir);

}  // namespace tessaloom
