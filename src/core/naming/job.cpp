/*
 * Turns a job into new names for a list of files, and reads, saves and defaults that job. Loading,
 * saving and defaults loop over one table, JobSettings, which ties each stored key to a TSavedJob
 * member whose type picks the handling. NameOptionsOf then makes the job into options; ApplyNames
 * and MakeNewNames compile the rules once, number the entries in list order and name them, a long
 * list in two halves at once. The numbers are settled before the naming starts, so neither half
 * waits for the other.
 */
#include "job.h"

#include <exception>
#include <string_view>
#include <unordered_map>

#include "errors.h"
#include "filelist.h"
#include "inifile.h"
#include "parallel.h"
#include "paths.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

// A stored count outside 0 to MaxGridRows gives 2 rows, the title and one empty row, so a damaged
// setting cannot ask for a huge grid.
int32_t UsableRowCount(int32_t Stored) {
  return Stored >= 0 && Stored <= MaxGridRows ? Stored : 2;
}

std::vector<std::array<std::string, 2>> GridRules(const TGridCells& Filters) {
  std::vector<std::array<std::string, 2>> rules;
  for (int row = 1; row < Filters.RowCount(); ++row)
    rules.push_back({Filters.Cell(0, row), Filters.Cell(1, row)});
  return rules;
}

namespace {

// Each entry's number, counted in list order (again from Start in each directory with
// RestartPerFolder, DirOf(I) naming entry I's directory); beyond 32 bits it wraps, as the
// counter always has.
template <class TDirOf>
std::vector<int32_t> Counters(std::size_t Count, const TNameOptions& Options, TDirOf DirOf) {
  std::vector<int32_t> counters(Count);
  // A directory seen for the first time starts at 0, and its entries need not stand together. With
  // Start 10 and Step 5, entries in A, B, A get 10, 10, 15; without the restart 10, 15, 20.
  std::unordered_map<decltype(DirOf(0)), int64_t> perFolder;
  for (std::size_t I = 0; I < Count; ++I) {
    const int64_t index =
        Options.RestartPerFolder ? perFolder[DirOf(I)]++ : static_cast<int64_t>(I);
    // Computed in 64 bits and cut to 32 at the end, so the wrap is no signed overflow.
    counters[I] = static_cast<int32_t>(Options.Start + index * Options.Step);
  }
  return counters;
}

// Names Count entries, Named(I, Half) naming entry I: a long list in two halves at once
// (Half 0 and 1), as a thread costs more than a short one. NameOf(I) names entry I's file
// in a message.
template <class TNamed, class TNameOf>
void NameEntries(std::size_t Count, TNamed Named, TNameOf NameOf) {
  const auto name = [&](std::size_t From, std::size_t To, int Half) {
    for (std::size_t I = From; I < To; ++I) try {
        Named(I, Half);
      } catch (const EPatternError&) {
        throw;  // it names the rule and the name already
      } catch (const EConvertError& e) {
        throw EEntryTemplateError(std::string(NameOf(I)) + ": " + e.what(), I);
      }
  };
  constexpr std::size_t NamedAlone = 8192;
  if (Count < NamedAlone) return name(0, Count, 0);
  const std::size_t half = Count / 2;
  RunBeside([&] { name(half, Count, 1); }, [&] { name(0, half, 0); });
}

// Works on a copy, leaving the caller's options as they were. Compiling here, ahead of the
// entries, spares doing it per name and lets both halves read one compiled set.
TNameOptions Compiled(const TNameOptions& Options) {
  TNameOptions options = Options;
  if (options.Regex && !options.Compiled) CompileRules(options);
  return options;
}

}  // namespace

// Writes into Files as it goes, so an exception can leave some entries with new names and others
// with old ones.
void ApplyNames(AFilenamesConstainer& Files, const TNameOptions& Options) {
  const TNameOptions options = Compiled(Options);
  const std::vector<int32_t> counters =
      Counters(Files.size(), options,
               [&](std::size_t I) -> std::string_view { return Files[I].InputFileDir; });
  NameEntries(
      Files.size(),
      [&](std::size_t I, int) {
        Files[I].OutputFileName = ApplyFilters(Files[I], counters[I], options);
      },
      [&](std::size_t I) -> std::string_view { return Files[I].InputFileName; });
}

// Leaves Files alone and returns the names apart, for TakeNames to put in while the list is still
// the same. Once Stop is set the remaining entries get empty names and nothing is thrown, so the
// caller has to look at Stop before using the result.
TNewNames MakeNewNames(const TFileList& Files, const TNameOptions& Options,
                       const std::vector<std::shared_ptr<const TFileFacts>>* Facts,
                       const std::atomic<bool>* Stop) {
  const TNameOptions options = Compiled(Options);
  const std::vector<int32_t> counters =
      Counters(Files.size(), options, [&](std::size_t I) { return Files.DirIndex(I); });
  TNewNames names;
  names.Names.resize(Files.size());
  names.Stores.resize(2);  // one for each half
  NameEntries(
      Files.size(),
      [&](std::size_t I, int Half) {
        if (Stop && Stop->load(std::memory_order_relaxed)) return;
        const TNameSource source{Files.Name(I), Files.Dir(I),
                                 Facts && I < Facts->size() ? (*Facts)[I].get() : nullptr};
        names.Names[I] = names.Stores[static_cast<std::size_t>(Half)].Keep(
            NewName(source, counters[I], options));
      },
      [&](std::size_t I) { return Files.Name(I); });
  return names;
}

// The names are complete before TakeNames runs, so an exception while making them leaves the list
// with its old names, unlike the overload for AFilenamesConstainer.
void ApplyNames(TFileList& Files, const TNameOptions& Options,
                const std::vector<std::shared_ptr<const TFileFacts>>* Facts) {
  Files.TakeNames(MakeNewNames(Files, Options, Facts));
}

namespace {

// A setting's section and key: "config$file_mask" -> "config", "file_mask".
std::pair<std::string_view, std::string_view> SplitName(std::string_view Name) {
  // Without a "$" both parts are the whole name: npos + 1 wraps to 0.
  const std::size_t dollar = Name.find('$');
  return {Name.substr(0, dollar), Name.substr(dollar + 1)};
}

// The saved job read from an INI file, writing nothing.
struct TIniReader {
  const TIniFile& Ini;
  std::string Text(const char* Name, const std::string& Default) const {
    const auto [section, key] = SplitName(Name);
    return ShortStr(Ini.ReadString(section, key, ShortStr(Default)));
  }
  bool Flag(const char* Name) const {
    const auto [section, key] = SplitName(Name);
    return Ini.ReadBool(section, key, false);
  }
  int32_t Number(const char* Name, int32_t Default) const {
    const auto [section, key] = SplitName(Name);
    return Ini.ReadInteger(section, key, Default);
  }
};

// The saved job read through the window's store, which writes back a missing default.
struct TConfigReader {
  TConfigFile& Config;
  std::string Text(const char* Name, const std::string& Default) const {
    return ShortStr(Config.GetAsStringDef(Name, ShortStr(Default)));
  }
  bool Flag(const char* Name) const { return Config.GetAsBoolDef(Name, false); }
  int32_t Number(const char* Name, int32_t Default) const {
    return Config.GetAsIntegerDef(Name, Default);
  }
};

// Joins the lambdas given to std::visit into one object with an overload for each; a member type
// without a lambda then fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers that deduce no aggregate's arguments (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A table with its stored row count and the cells of its file; a missing or invalid file
// leaves it empty, as the window does.
TGridCells ReadTable(int32_t StoredRows, const std::string& Path) {
  TGridCells grid(2, UsableRowCount(StoredRows));
  try {
    grid.LoadFromFile(Path);
  } catch (const std::exception&) {
    // The table keeps its empty rows.
  }
  return grid;
}

int32_t NumberDefault(const TJobSetting& Setting) {
  int32_t value = 0;
  TryStrToInt(Setting.Default, value);
  return value;
}

// One body for both readers: Reader needs only Text, Flag and Number. A flag's default is false
// whatever JobSettings says.
template <class Reader>
TSavedJob ReadJob(const Reader& Store, const std::string& SettingsDir,
                  const std::string& DefaultDir) {
  TSavedJob job;
  for (const TJobSetting& setting : JobSettings) {
    std::visit(Overloaded{[&](std::string TSavedJob::*Field) {
                            job.*Field = Store.Text(
                                setting.Name, setting.DefaultIsDir ? DefaultDir : setting.Default);
                          },
                          [&](bool TSavedJob::*Field) { job.*Field = Store.Flag(setting.Name); },
                          [&](int32_t TSavedJob::*Field) {
                            job.*Field = Store.Number(setting.Name, NumberDefault(setting));
                          },
                          [&](TGridCells TSavedJob::*Field) {
                            // For a table the stored value is its row count and Default is its
                            // file's name, not a value. Nothing goes between the two path parts,
                            // so SettingsDir has to end with a separator.
                            job.*Field = ReadTable(Store.Number(setting.Name, 2),
                                                   SettingsDir + setting.Default);
                          }},
               setting.Field);
  }
  return job;
}

}  // namespace

// A setting added here is read and saved without further code, as long as its member is a string,
// bool, int32_t or TGridCells.
const std::vector<TJobSetting> JobSettings = {
    {CONST_INI_FILE_MASK, &TSavedJob::FileMask, "*.jpg"},
    {CONST_INI_DIR_INPUT, &TSavedJob::InputDir, "", true},
    {CONST_INI_MOVE_FILES, &TSavedJob::MoveFiles},
    {CONST_INI_OUT_FILENAME, &TSavedJob::OutputFileName},
    {CONST_INI_DIR_OUTPUT, &TSavedJob::OutputDir, "", true},
    {CONST_INI_OUT_FILE_LINE, &TSavedJob::OutputFileLine},
    {CONST_INI_LOWERCASE, &TSavedJob::Lowercase},
    {CONST_INI_REPLACE_D, &TSavedJob::ReplaceD},
    {CONST_INI_FULL_PATH, &TSavedJob::FullPath},
    {CONST_INI_CREATE_FILE, &TSavedJob::CreateFile},
    {CONST_INI_FILTERS_ROWCOUNT, &TSavedJob::Filters, FiltersFileName},
    {CONST_INI_CONSTANTS_ROWCOUNT, &TSavedJob::Constants, ConstantsFileName},
    {CONST_INI_PREFIX, &TSavedJob::Prefix},
    {CONST_INI_SUB_DIRS, &TSavedJob::SubDirs},
    {CONST_INI_REGEX, &TSavedJob::Regex},
    {CONST_INI_NAME_CASE, &TSavedJob::NameCase, "0"},
    {CONST_INI_EXT_CASE, &TSavedJob::ExtensionCase, "0"},
    {CONST_INI_NUMBER_START, &TSavedJob::Start, "1"},
    {CONST_INI_NUMBER_STEP, &TSavedJob::Step, "1"},
    {CONST_INI_RESTART_PER_FOLDER, &TSavedJob::RestartPerFolder},
    {CONST_INI_ORDER, &TSavedJob::Order, "0"},
};

TSavedJob ReadSavedJob(const std::string& IniPath, const std::string& SettingsDir,
                       const std::string& DefaultDir) {
  const TIniFile ini(IniPath);
  return ReadJob(TIniReader{ini}, SettingsDir, DefaultDir);
}

TSavedJob ReadSavedJob(TConfigFile& Config, const std::string& SettingsDir,
                       const std::string& DefaultDir) {
  return ReadJob(TConfigReader{Config}, SettingsDir, DefaultDir);
}

// Two passes, tables first: should writing a table's file throw, its row count and the texts,
// flags and numbers have not been set in Config yet.
void SaveJob(TConfigFile& Config, const TSavedJob& Job, const std::string& SettingsDir) {
  for (const TJobSetting& setting : JobSettings) {
    if (const auto* table = std::get_if<TGridCells TSavedJob::*>(&setting.Field)) {
      // The title row is the grid's own, never a table's content: every window writes the
      // same bytes for the same rows.
      TGridCells rows = Job.**table;
      for (int col = 0; col < rows.ColCount(); ++col) rows.SetCell(col, 0, "");
      rows.SaveToFile(SettingsDir + setting.Default);
      Config.SetAsInteger(setting.Name, rows.RowCount());
    }
  }
  for (const TJobSetting& setting : JobSettings) {
    if (const auto* text = std::get_if<std::string TSavedJob::*>(&setting.Field))
      Config.SetAsString(setting.Name, ShortStr(Job.**text));
    else if (const auto* flag = std::get_if<bool TSavedJob::*>(&setting.Field))
      Config.SetAsBool(setting.Name, Job.**flag);
    else if (const auto* number = std::get_if<int32_t TSavedJob::*>(&setting.Field))
      Config.SetAsInteger(setting.Name, Job.**number);
  }
}

// Sets texts and tables only. Flags and numbers keep what TSavedJob starts them with, so a
// number's default in JobSettings has to be changed there too. A table gets its title row alone,
// and so no rules.
TSavedJob DefaultJob(const std::string& DefaultDir) {
  TSavedJob job;
  for (const TJobSetting& setting : JobSettings) {
    if (const auto* text = std::get_if<std::string TSavedJob::*>(&setting.Field))
      job.** text = setting.DefaultIsDir ? DefaultDir : setting.Default;
    else if (const auto* table = std::get_if<TGridCells TSavedJob::*>(&setting.Field))
      job.** table = TGridCells(2, 1);
  }
  return job;
}

TNameOptions NameOptionsOf(const TSavedJob& Job) {
  TNameOptions options;
  options.FullPath = Job.FullPath;
  options.Lowercase = Job.Lowercase;
  options.ReplaceD = Job.ReplaceD;
  options.Prefix = Job.Prefix;
  options.Rules = GridRules(Job.Filters);
  options.Regex = Job.Regex;
  // A number outside the enum becomes 0, AsIs: a name case of 5 gives 0. The limits 4 and 2 are
  // Sentence and Upper and have to grow with the enums.
  const auto style = [](int32_t Value, int32_t Last) {
    return Value >= 0 && Value <= Last ? Value : 0;
  };
  options.NameCase = static_cast<TNameCase>(style(Job.NameCase, 4));
  options.ExtensionCase = static_cast<TExtensionCase>(style(Job.ExtensionCase, 2));
  options.Start = Job.Start;
  options.Step = Job.Step;
  options.RestartPerFolder = Job.RestartPerFolder;
  return options;
}

// Holds views, not copies, so Job has to outlive the result and stay unchanged. Both columns of
// each rule count: 2 rules give 4 texts beside the prefix. The output line counts only when a file
// is to be written.
std::vector<std::string_view> FactTexts(const TSavedJob& Job) {
  std::vector<std::string_view> texts{Job.Prefix};
  for (int row = 1; row < Job.Filters.RowCount(); ++row)
    for (int col = 0; col < Job.Filters.ColCount(); ++col)
      texts.push_back(Job.Filters.Cell(col, row));
  if (Job.CreateFile) texts.push_back(Job.OutputFileLine);
  return texts;
}

TFactsNeeded FactsNeededBy(const TSavedJob& Job) {
  TFactsNeeded needed;
  for (const std::string_view text : FactTexts(Job)) needed |= FactsNeeded(text);
  // Sorting by date taken needs the media even when no text names it.
  if (ListOrderOf(Job) == TListOrder::Taken) needed.Media = true;
  return needed;
}

TListOrder ListOrderOf(const TSavedJob& Job) {
  return Job.Order >= 0 && Job.Order <= static_cast<int32_t>(TListOrder::Taken)
             ? static_cast<TListOrder>(Job.Order)
             : TListOrder::Search;
}

TProgramDirs FindProgramDirs(const std::string& WindowExe) {
  TProgramDirs dirs;
  dirs.ExeDir = DirectoryOf(WindowExe);
  const std::string iniName(FileNameOf(IniFileNameFor(WindowExe)));
  dirs.SettingsDir = platform::SettingsDirectory(dirs.ExeDir, iniName);
  dirs.HomeDir = platform::HomeDirectory();
  // Joined without a separator, so SettingsDirectory's answer has to end with one.
  dirs.IniFile = dirs.SettingsDir + iniName;
  return dirs;
}

}  // namespace tessaloom
