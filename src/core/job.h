// A rename job as the window sets it up: the saved settings, the file list and its new
// names. Shared by the window and the command line so both compute the same names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "errors.h"
#include "gridfile.h"
#include "namerules.h"

namespace tessaloom {

// Rows a table may have; a stored count beyond it (a hand-edited INI) reads as missing.
inline constexpr int32_t MaxGridRows = 100000;

// A table's stored row count as the grid takes it: 2 when outside 0 ... MaxGridRows.
int32_t UsableRowCount(int32_t Stored);

// The rules of a rule table: its data rows (1 and up), columns "find what", "rename to".
std::vector<std::array<std::string, 2>> GridRules(const TGridCells& Filters);

// A bad number template met while naming entry Entry of a list.
struct EEntryTemplateError : EConvertError {
  EEntryTemplateError(const std::string& Message, std::size_t AEntry)
      : EConvertError(Message), Entry(AEntry) {}
  std::size_t Entry;
};

// Every entry's OutputFileName: ApplyFilters with the entry's list position from 1, never
// cut (the rename plan refuses a name too long for a file system). Throws, naming the
// entry's file, EEntryTemplateError for the first entry in list order whose number template
// is bad; entries before it keep their new names, and some after it may have theirs.
void ApplyNames(AFilenamesConstainer& Files, const TNameOptions& Options);

// The window's saved settings: its options and texts (tessaloom.ini) and its two tables.
struct TSavedJob {
  std::string FileMask, InputDir, OutputDir, OutputFileName, OutputFileLine;
  bool MoveFiles = false, Lowercase = false, ReplaceD = false, FullPath = false, CreateFile = false;
  TGridCells Filters, Constants;
};

// Reads what the window restores at start-up, and the constants table as its refresh
// loads it, from IniPath and the grid files in SettingsDir (ending in the separator).
// Writes nothing: missing entries take the window's defaults (DefaultDir for both
// directories), missing or invalid grid files leave the tables empty. Throws EFOpenError
// when the INI file exists but cannot be read.
TSavedJob ReadSavedJob(const std::string& IniPath, const std::string& SettingsDir,
                       const std::string& DefaultDir);

}  // namespace tessaloom
