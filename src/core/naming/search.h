#pragma once

// The file list: the search that fills it, and the directories the window and the command
// line look for or create around it.

#include <memory>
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

// "*" any run, "?" one character, ASCII letters compared without case, on the whole name;
// several masks separated by ";" ("*.jpg;*.png") match a name that any of them matches.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// The order of the file list, and so of its numbers.
enum class TListOrder {
  Search,    // as the search found the files
  Natural,   // by name, letter case ignored and digits compared as numbers ("2" < "10")
  Modified,  // oldest first
  Size,      // smallest first
  Taken,     // by the date taken (the modified date where there is none), oldest first
};

// Whether A comes before B in natural order.
bool NaturalLess(std::string_view A, std::string_view B);

struct TFileFacts;
class TFileList;

// Puts Files in Order; entries that compare equal keep their search order. Facts, when
// given, holds each entry's facts and is put in the same order; the order by date taken
// reads them itself where it is not given.
void SortEntries(AFilenamesConstainer& Files, TListOrder Order,
                 std::vector<std::shared_ptr<const TFileFacts>>* Facts = nullptr);
void SortEntries(TFileList& Files, TListOrder Order,
                 std::vector<std::shared_ptr<const TFileFacts>>* Facts = nullptr);

// Creates Dir with its missing ancestors, splitting only at SEP; reports nothing.
void MakeDir(const std::string& Dir);

// Whether Dir is an existing directory.
bool DirectoryExists(const std::string& Dir);

// The folder that Path (given at start or dropped on the window) opens: Path itself when it
// is a directory, otherwise the directory that holds it; absolute (a relative path starts
// at the current directory), without a trailing separator but for the root.
std::string FolderToOpen(const std::string& Path);

}  // namespace tessaloom
