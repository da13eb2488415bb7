// A rename job as the window sets it up: the saved settings, the file list and its new
// names. Shared by the window and the command line so both compute the same names.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "MX/MXCfgLog.h"
#include "common.h"
#include "errors.h"
#include "gridfile.h"
#include "namerules.h"

namespace tessaloom {

class TFileList;
struct TNewNames;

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

// Every entry's OutputFileName: ApplyFilters with the entry's number (Options' Start, Step
// and RestartPerFolder over the list order), never cut (the rename plan refuses a name too
// long for a file system). Throws EPatternError for a bad pattern before any name changes
// (or for a pattern that gives up on a name), and, naming the entry's file,
// EEntryTemplateError for the first entry in list order whose number template is bad;
// entries before it keep their new names, and some after it may have theirs.
void ApplyNames(AFilenamesConstainer& Files, const TNameOptions& Options);
// The same over the compact list, each entry's facts (when given) in Facts, by position;
// Options.Facts is not asked. On an error no name changes.
void ApplyNames(TFileList& Files, const TNameOptions& Options,
                const std::vector<std::shared_ptr<const TFileFacts>>* Facts = nullptr);
// The names ApplyNames gives, made apart from the list, which keeps its own meanwhile (a
// window shows them while a worker thread makes the next): TFileList::TakeNames takes them.
// Once Stop (when given) is set, the entries not named yet stay without a name: the names
// are for discarding.
TNewNames MakeNewNames(const TFileList& Files, const TNameOptions& Options,
                       const std::vector<std::shared_ptr<const TFileFacts>>* Facts = nullptr,
                       const std::atomic<bool>* Stop = nullptr);

// The window's saved settings: its options and texts (tessaloom.ini) and its two tables.
struct TSavedJob {
  std::string FileMask, InputDir, OutputDir, OutputFileName, OutputFileLine, Prefix;
  bool MoveFiles = false, Lowercase = false, ReplaceD = false, FullPath = false, CreateFile = false,
       SubDirs = false;
  TGridCells Filters, Constants;
  // The "Naming" page: patterns, case styles (TNameCase, TExtensionCase), numbering and
  // the list's order (TListOrder).
  bool Regex = false, RestartPerFolder = false;
  int32_t NameCase = 0, ExtensionCase = 0, Start = 1, Step = 1, Order = 0;
};

// Setting names ("section$key") of the saved job.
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

inline constexpr const char* CONST_INI_PREFIX = "config$insert_to_filename";
inline constexpr const char* CONST_INI_SUB_DIRS = "config$search_subdirs";
inline constexpr const char* CONST_INI_REGEX = "config$regex";
inline constexpr const char* CONST_INI_NAME_CASE = "config$name_case";
inline constexpr const char* CONST_INI_EXT_CASE = "config$ext_case";
inline constexpr const char* CONST_INI_NUMBER_START = "config$number_start";
inline constexpr const char* CONST_INI_NUMBER_STEP = "config$number_step";
inline constexpr const char* CONST_INI_RESTART_PER_FOLDER = "config$restart_per_folder";
inline constexpr const char* CONST_INI_ORDER = "config$order";

// The two tables' files in the settings directory.
inline constexpr const char* FiltersFileName = "filters.txt";
inline constexpr const char* ConstantsFileName = "constants.txt";

// One setting of the saved job: its name in the store, the field of TSavedJob it fills
// and that field's default. A table is stored as its row count (Name) and its file.
struct TJobSetting {
  const char* Name;
  std::variant<std::string TSavedJob::*, bool TSavedJob::*, int32_t TSavedJob::*,
               TGridCells TSavedJob::*>
      Field;
  const char* Default = "";   // a text's or a number's default; a table's file
  bool DefaultIsDir = false;  // a directory, whose default is the program's default directory
};

// The saved job, each setting once, in the order the window first reads them (and so the
// order they take in a new INI file).
extern const std::vector<TJobSetting> JobSettings;

// Reads what the window restores at start-up, and the constants table as its refresh
// loads it, from IniPath and the grid files in SettingsDir (ending in the separator).
// Writes nothing: missing entries take the window's defaults (DefaultDir for both
// directories), missing or invalid grid files leave the tables empty. Throws EFOpenError
// when the INI file exists but cannot be read.
TSavedJob ReadSavedJob(const std::string& IniPath, const std::string& SettingsDir,
                       const std::string& DefaultDir);
// The same through the window's store, which writes each missing setting's default.
TSavedJob ReadSavedJob(TConfigFile& Config, const std::string& SettingsDir,
                       const std::string& DefaultDir);
// Saves Job: each table's file (its data rows: row 0, the title row, is never saved) and row
// count, then every other setting in table order.
// Throws what the grid files and the store throw.
void SaveJob(TConfigFile& Config, const TSavedJob& Job, const std::string& SettingsDir);

// The job of a program that has saved nothing: every setting at its default.
TSavedJob DefaultJob(const std::string& DefaultDir);

// How Job names its files; a style or order out of range counts as the first.
TNameOptions NameOptionsOf(const TSavedJob& Job);
TListOrder ListOrderOf(const TSavedJob& Job);

// The texts of Job that may hold fact placeholders: the prefix, the rule cells and, when a
// file is made, its line.
std::vector<std::string_view> FactTexts(const TSavedJob& Job);
// The facts Job asks of each file, for those texts and for its order.
TFactsNeeded FactsNeededBy(const TSavedJob& Job);

// Where the program lives; each directory ends in the separator.
struct TProgramDirs {
  std::string ExeDir;       // the executable's directory
  std::string SettingsDir;  // the INI file, "filters.txt" and "constants.txt"
  std::string HomeDir;      // the user's home directory
  std::string IniFile;      // the INI file's path
  // Where the directories of a new job start: beside the program, unless the program is
  // installed and keeps its settings elsewhere, then the home directory.
  std::string DefaultDir() const { return SettingsDir == ExeDir ? ExeDir : HomeDir; }
};

// The directories of the window program whose executable is WindowExe: the INI file is
// named after it, and lives beside it or in the user's configuration directory.
TProgramDirs FindProgramDirs(const std::string& WindowExe);

}  // namespace tessaloom
