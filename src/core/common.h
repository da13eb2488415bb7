#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"

namespace tessaloom {

// The separator of the system the build chose its platform layer for ('\\' on Windows,
// '/' elsewhere): src/core/CMakeLists.txt sets TESSALOOM_SEPARATOR beside that choice.
inline constexpr char SEP = static_cast<char>(TESSALOOM_SEPARATOR);

// What separates the parts of a path: SEP, and "/", which Windows takes as well.
inline constexpr std::string_view PathSeparators = SEP == '/' ? "/" : "\\/";

// Longest text the program's short strings hold, in bytes.
inline constexpr std::size_t ShortStrMax = 255;

// Setting names ("section$key") of the main window.
inline constexpr const char* CONST_INI_FILE_MASK = "config$file_mask";
inline constexpr const char* CONST_INI_DIR_INPUT = "config$input";
inline constexpr const char* CONST_INI_MOVE_FILES = "config$move_files";
inline constexpr const char* CONST_INI_OUT_FILENAME = "config$output_filename";
inline constexpr const char* CONST_INI_DIR_OUTPUT = "config$output";
inline constexpr const char* CONST_INI_OUT_FILE_LINE = "config$output_file_line";
inline constexpr const char* CONST_INI_LOWERCASE = "config$lowercase";
inline constexpr const char* CONST_INI_REPLACE_D = "config$replace_d";
inline constexpr const char* CONST_INI_FULL_PATH = "config$show_full_path";
inline constexpr const char* CONST_INI_CREATE_FILE = "config$create_file";
inline constexpr const char* CONST_INI_FILTERS_ROWCOUNT = "config$filters_rowcount";
inline constexpr const char* CONST_INI_CONSTANTS_ROWCOUNT = "config$constants_rowcount";

// Placeholders of a rule cell.
inline constexpr std::string_view CONST_FILTER_FILENAME = "%(Filename)%";
inline constexpr std::string_view CONST_FILTER_FILEDIR = "%(FileDir)%";

// Built-in constants of the output file.
inline constexpr std::string_view CONST_OUT_FILENAME = "%FILENAME%";
inline constexpr std::string_view CONST_OUT_FN_UCASE = "%FN_UCASE%";
inline constexpr std::string_view CONST_OUT_DATE = "%DATE%";
inline constexpr std::string_view CONST_OUT_DATETIME = "%DATETIME%";

// At most 255 bytes, never splitting a UTF-8 character.
std::string ShortStr(std::string_view s);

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

// Every occurrence of _From replaced by _To, left to right, matches never overlapping.
// Arguments and result are short strings (ShortStr).
std::string Replace(std::string_view _Src, std::string_view _From, std::string_view _To);

// The same replacement on texts of any length: an empty From leaves Src unchanged and
// inserted text is never searched again.
std::string ReplaceAll(std::string_view Src, std::string_view From, std::string_view To);

// 1-based position of the last occurrence of What in Where, or 0.
int32_t Last(std::string_view What, std::string_view Where);

// Creates Dir with its missing ancestors, splitting only at SEP; reports nothing.
void MakeDir(const std::string& Dir);

// Whether Dir is an existing directory.
bool DirectoryExists(const std::string& Dir);

// YYYYMMDD, or YYYYMMDDhhmmss with Time.
std::string GetDateTimeString(const std::tm& D, bool Time);

}  // namespace tessaloom
