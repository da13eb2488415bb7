#include "job.h"

#include <exception>
#include <string_view>

#include "errors.h"
#include "inifile.h"
#include "parallel.h"

namespace tessaloom {

int32_t UsableRowCount(int32_t Stored) {
  return Stored >= 0 && Stored <= MaxGridRows ? Stored : 2;
}

std::vector<std::array<std::string, 2>> GridRules(const TGridCells& Filters) {
  std::vector<std::array<std::string, 2>> rules;
  for (int row = 1; row < Filters.RowCount(); ++row)
    rules.push_back({Filters.Cell(0, row), Filters.Cell(1, row)});
  return rules;
}

void ApplyNames(AFilenamesConstainer& Files, const TNameOptions& Options) {
  const auto name = [&](std::size_t From, std::size_t To) {
    for (std::size_t I = From; I < To; ++I) try {
        Files[I].OutputFileName = ApplyFilters(Files[I], static_cast<int32_t>(I + 1), Options);
      } catch (const EConvertError& e) {
        throw EEntryTemplateError(Files[I].InputFileName + ": " + e.what(), I);
      }
  };
  // A long list is named in two halves at once; a thread costs more than a short one.
  constexpr std::size_t NamedAlone = 8192;
  if (Files.size() < NamedAlone) return name(0, Files.size());
  const std::size_t half = Files.size() / 2;
  RunBeside([&] { name(half, Files.size()); }, [&] { name(0, half); });
}

namespace {

// A setting's section and key: "config$file_mask" -> "config", "file_mask".
std::pair<std::string_view, std::string_view> SplitName(std::string_view Name) {
  const std::size_t dollar = Name.find('$');
  return {Name.substr(0, dollar), Name.substr(dollar + 1)};
}

std::string ReadText(const TIniFile& Ini, std::string_view Name, const std::string& Default) {
  const auto [section, key] = SplitName(Name);
  return ShortStr(Ini.ReadString(section, key, ShortStr(Default)));
}

bool ReadFlag(const TIniFile& Ini, std::string_view Name) {
  const auto [section, key] = SplitName(Name);
  return Ini.ReadBool(section, key, false);
}

// A table with its stored row count and the cells of its file; a missing or invalid file
// leaves it empty, as the window does.
TGridCells ReadTable(const TIniFile& Ini, std::string_view RowCountName, const std::string& Path) {
  const auto [section, key] = SplitName(RowCountName);
  TGridCells grid(2, UsableRowCount(Ini.ReadInteger(section, key, 2)));
  try {
    grid.LoadFromFile(Path);
  } catch (const std::exception&) {
    // The table keeps its empty rows.
  }
  return grid;
}

}  // namespace

TSavedJob ReadSavedJob(const std::string& IniPath, const std::string& SettingsDir,
                       const std::string& DefaultDir) {
  const TIniFile ini(IniPath);
  TSavedJob job;
  job.FileMask = ReadText(ini, CONST_INI_FILE_MASK, "*.jpg");
  job.InputDir = ReadText(ini, CONST_INI_DIR_INPUT, DefaultDir);
  job.MoveFiles = ReadFlag(ini, CONST_INI_MOVE_FILES);
  job.OutputFileName = ReadText(ini, CONST_INI_OUT_FILENAME, "");
  job.OutputDir = ReadText(ini, CONST_INI_DIR_OUTPUT, DefaultDir);
  job.OutputFileLine = ReadText(ini, CONST_INI_OUT_FILE_LINE, "");
  job.Lowercase = ReadFlag(ini, CONST_INI_LOWERCASE);
  job.ReplaceD = ReadFlag(ini, CONST_INI_REPLACE_D);
  job.FullPath = ReadFlag(ini, CONST_INI_FULL_PATH);
  job.CreateFile = ReadFlag(ini, CONST_INI_CREATE_FILE);
  job.Filters = ReadTable(ini, CONST_INI_FILTERS_ROWCOUNT, SettingsDir + "filters.txt");
  job.Constants = ReadTable(ini, CONST_INI_CONSTANTS_ROWCOUNT, SettingsDir + "constants.txt");
  return job;
}

}  // namespace tessaloom
