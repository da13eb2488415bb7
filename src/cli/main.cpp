// tessaloom-cli: the window's search, name rules, run and output file, from a terminal or a
// script. Previews unless told to run.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MX/MXCfgLog.h"
#include "common.h"
#include "console.h"
#include "errors.h"
#include "gridfile.h"
#include "job.h"
#include "outputfile.h"
#include "platform/fs.h"
#include "rename.h"
#include "report.h"

namespace tessaloom::cli {

namespace {

// Exit statuses.
constexpr int ExitDone = 0, ExitFailed = 1, ExitBadInput = 2, ExitRefused = 3, ExitCancelled = 130;

// Bad usage or bad input: the message names what is wrong.
struct BadInput : Exception {
  using Exception::Exception;
};

const char* const Examples = R"(Examples:
  Preview new names for the photos in ~/photos (nothing is changed):
    tessaloom-cli -l -r img_ holiday_ ~/photos
  Renumber them in place as holiday_001.jpg, holiday_002.jpg, ... (the rule empties
  each name, the numbered prefix makes the new one):
    tessaloom-cli -r '%(Filename)%' '' -p 'holiday_%.3d.jpg' -d --move -x ~/photos
  Copy every file below ~/in to ~/out and list them in an SQL file:
    tessaloom-cli -s -m '*' -o ~/out --output-file 'list_%DATE%.sql' \
      --output-line 'INSERT INTO photos (name) VALUES (%FILENAME_SQL%);' -x ~/in
  Repeat the job saved in the window ("Quit and save"), as JSON:
    tessaloom-cli --settings --json

Exit status: 0 done (or a preview without problems), 1 some files failed,
2 bad usage or input, 3 the plan was refused (two files would share a name),
130 cancelled (Ctrl+C).)";

// Everything the command line can say; unset optionals keep the saved or default value.
struct Arguments {
  std::optional<std::string> InputDir, OutputDir, Mask, Prefix, SettingsDir, OutputFile, OutputLine,
      RulesFile, ConstantsFile, Date, DateTime;
  bool UseSettings = false;
  std::optional<bool> SubDirs, Lowercase, FullPath, Number, Move, CreateFile;
  std::vector<std::pair<std::string, std::string>> Rules, Constants;
  bool Execute = false, Json = false;
};

// A Boolean option and its opposite, which turns off a saved setting; unset unless given.
void AddSwitch(CLI::App& App, const std::string& Names, const std::string& Opposite,
               std::optional<bool>& Value, const std::string& Help) {
  // Set as met on the command line, so the last of the two wins.
  App.add_flag_callback(
         Names, [&Value] { Value = true; }, Help)
      ->trigger_on_parse();
  const std::string name = Names.substr(Names.rfind(',') + 1);
  App.add_flag_callback(
         Opposite, [&Value] { Value = false; }, "The opposite of " + name)
      ->trigger_on_parse()
      ->group("Turning off a saved setting");
}

void AddText(CLI::App& App, const std::string& Names, std::optional<std::string>& Value,
             const std::string& Help, const std::string& Type) {
  App.add_option_function<std::string>(
         Names, [&Value](const std::string& Text) { Value = Text; }, Help)
      ->type_name(Type);
}

// The options of the file list and the names; returns --settings.
CLI::Option* DefineOptions(CLI::App& App, Arguments& Args) {
  App.footer(Examples);
  App.set_version_flag("--version", std::string("tessaloom-cli ") + TESSALOOM_VERSION);
  AddText(App, "INPUT_DIR", Args.InputDir,
          "Directory whose files are renamed (with --settings: the saved one)", "");

  AddText(App, "-m,--mask", Args.Mask, "File mask, * and ? (default *.jpg)", "MASK");
  AddSwitch(App, "-s,--subdirs", "--no-subdirs", Args.SubDirs, "Search in subdirectories too");
  App.add_option("-r,--rule", Args.Rules,
                 "A rule: replace FIND by REPLACE in each name (repeat for more, applied in "
                 "order; %(Filename)% and %(FileDir)% stand for the found name and directory)")
      ->type_name("FIND REPLACE")
      ->allow_extra_args(false);
  AddText(App, "--rules", Args.RulesFile,
          "Rule table file (the window's filters.txt format); -r rules follow its rows", "FILE");
  AddSwitch(App, "-l,--lowercase", "--no-lowercase", Args.Lowercase, "Lower-case the names");
  AddSwitch(App, "-f,--full-path", "--no-full-path", Args.FullPath,
            "Start each name from the file's full path");
  AddText(App, "-p,--prefix", Args.Prefix, "Text put in front of each name", "TEXT");
  AddSwitch(App, "-d,--number", "--no-number", Args.Number,
            "Replace %d (and %.3d, %x ...) by the running number");
  AddText(App, "-o,--output-dir", Args.OutputDir, "Where the files go (default: INPUT_DIR)", "DIR");
  AddSwitch(App, "--move", "--copy", Args.Move, "Move the files instead of copying them");

  // Without DIR the value is empty: Main asks the option whether it was given.
  return App
      .add_option_function<std::string>(
          "--settings",
          [&Args](const std::string& Dir) {
            if (!Dir.empty()) Args.SettingsDir = Dir;
          },
          "Start from the window's saved settings (tessaloom.ini, filters.txt, constants.txt) "
          "in DIR, or where the window keeps them; options given here override single "
          "settings. Write --settings=DIR when INPUT_DIR follows")
      ->expected(0, 1)
      ->type_name("[DIR]");
}

void DefineOutputOptions(CLI::App& App, Arguments& Args) {
  AddText(App, "--output-file", Args.OutputFile,
          "Also write a file into the output directory, one line per file (%DATE% and "
          "%DATETIME% are replaced in NAME)",
          "NAME");
  App.add_flag_callback(
         "--no-output-file", [&Args] { Args.CreateFile = false; }, "Write no output file")
      ->group("Turning off a saved setting");
  AddText(App, "--output-line", Args.OutputLine,
          "Line template: %FILENAME%, %FN_UCASE%, %FILENAME_SQL%, %FN_UCASE_SQL%, %DATE%, "
          "%DATETIME% and the constants are replaced",
          "TEMPLATE");
  App.add_option("--const", Args.Constants, "A constant of the output line (repeat for more)")
      ->type_name("NAME VALUE")
      ->allow_extra_args(false);
  AddText(App, "--constants", Args.ConstantsFile,
          "Constants table file (the window's constants.txt format)", "FILE");
  AddText(App, "--date", Args.Date, "The %DATE% stamp (default: today, YYYYMMDD)", "TEXT");
  AddText(App, "--datetime", Args.DateTime, "The %DATETIME% stamp (default: now)", "TEXT");

  App.add_flag("-x,--execute", Args.Execute, "Rename the files (without it: preview only)");
  App.add_flag("--json", Args.Json, "Print a JSON array of source, target and status");
}

// A directory typed with "/" on Windows, where the engine splits paths at "\\" only.
std::string NativePath(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', SEP);
  return Path;
}

// The directory of the window's settings: DIR of --settings, or where the window finds
// them beside this program.
std::string FindSettingsDir(const Arguments& Args, const std::string& ExeDir) {
  if (!Args.SettingsDir) return platform::SettingsDirectory(ExeDir, "tessaloom.ini");
  std::string dir = NativePath(*Args.SettingsDir);
  if (!platform::DirectoryExists(dir))
    throw BadInput("settings directory \"" + dir + "\" does not exist");
  if (dir.back() != SEP) dir += SEP;
  return dir;
}

// A table file named on the command line: it must load.
TGridCells LoadTable(const std::string& Path, const char* What) {
  if (!platform::FileExists(Path))
    throw BadInput(std::string(What) + " \"" + Path + "\" does not exist");
  TGridCells grid(2, MaxGridRows);
  try {
    grid.LoadFromFile(Path);
  } catch (const std::exception& e) {
    throw BadInput("cannot read " + std::string(What) + " \"" + Path + "\": " + e.what());
  }
  int rows = grid.RowCount();
  while (rows > 1 && grid.Cell(0, rows - 1).empty() && grid.Cell(1, rows - 1).empty()) --rows;
  grid.SetRowCount(rows);
  return grid;
}

void AddRow(TGridCells& Grid, const std::string& First, const std::string& Second) {
  const int row = std::max(Grid.RowCount(), 1);
  Grid.SetRowCount(row + 1);
  Grid.SetCell(0, row, First);
  Grid.SetCell(1, row, Second);
}

// The job: the saved settings when asked for, then every option given.
TSavedJob MakeJob(const Arguments& Args) {
  TSavedJob job;
  job.FileMask = "*.jpg";
  job.Filters = TGridCells(2, 1);
  job.Constants = TGridCells(2, 1);
  if (Args.UseSettings) {
    const std::string exePath = platform::ExecutablePath();
    const std::string exeDir = exePath.substr(0, exePath.rfind(SEP) + 1);
    const std::string dir = FindSettingsDir(Args, exeDir);
    if (!platform::FileExists(dir + "tessaloom.ini"))
      throw BadInput("no saved settings: \"" + dir + "tessaloom.ini\" does not exist");
    // The window's default directories: its own, unless its settings live elsewhere.
    job = ReadSavedJob(dir + "tessaloom.ini", dir,
                       dir == exeDir ? exeDir : platform::HomeDirectory());
  } else if (!Args.InputDir) {
    throw BadInput("no input directory: give INPUT_DIR, or --settings");
  }

  if (Args.InputDir) {
    job.InputDir = NativePath(*Args.InputDir);
    if (!Args.UseSettings) job.OutputDir = job.InputDir;
  }
  if (Args.OutputDir) job.OutputDir = NativePath(*Args.OutputDir);
  if (Args.Mask) job.FileMask = *Args.Mask;
  if (Args.Lowercase) job.Lowercase = *Args.Lowercase;
  if (Args.FullPath) job.FullPath = *Args.FullPath;
  if (Args.Number) job.ReplaceD = *Args.Number;
  if (Args.Move) job.MoveFiles = *Args.Move;

  // Rules have an order, so rules given here replace the saved table whole.
  if (Args.RulesFile || !Args.Rules.empty()) {
    job.Filters = Args.RulesFile ? LoadTable(*Args.RulesFile, "rule table") : TGridCells(2, 1);
    for (const auto& [find, replace] : Args.Rules) AddRow(job.Filters, find, replace);
  }
  // Constants have names: each one given replaces the saved row of that name.
  if (Args.ConstantsFile) job.Constants = LoadTable(*Args.ConstantsFile, "constants table");
  for (const auto& [name, value] : Args.Constants) {
    int row = 1;
    while (row < job.Constants.RowCount() && job.Constants.Cell(0, row) != name) ++row;
    if (row < job.Constants.RowCount())
      job.Constants.SetCell(1, row, value);
    else
      AddRow(job.Constants, name, value);
  }

  if (Args.OutputFile) {
    job.CreateFile = true;
    job.OutputFileName = *Args.OutputFile;
  }
  if (Args.CreateFile) job.CreateFile = *Args.CreateFile;
  if (Args.OutputLine) {
    if (!job.CreateFile) throw BadInput("--output-line needs --output-file");
    job.OutputFileLine = *Args.OutputLine;
  }
  if (!platform::DirectoryExists(job.InputDir))
    throw BadInput("input directory \"" + job.InputDir + "\" does not exist");
  return job;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  return *std::localtime(&now);
}

// "12.3 MB"
std::string Bytes(unsigned long long Count) {
  const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(Count);
  std::size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// One line redrawn in place on the terminal.
class ProgressLine {
 public:
  void Draw(const TRenameProgress& P) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto rate = seconds > 0 ? static_cast<unsigned long long>(P.BytesDone / seconds) : 0;
    std::fprintf(stderr, "\r%zu/%zu files, %s of %s, %s/s   ", P.EntriesDone, P.EntriesTotal,
                 Bytes(P.BytesDone).c_str(), Bytes(P.BytesTotal).c_str(), Bytes(rate).c_str());
    std::fflush(stderr);
    drawn = true;
  }
  void Finish() {
    if (drawn) std::fputc('\n', stderr);
  }

 private:
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool drawn = false;
};

void Print(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
}

void Warn(const std::string& Text) {
  std::fprintf(stderr, "tessaloom-cli: %s\n", Text.c_str());
}

// The run itself, its failures reported; the report rows get each entry's outcome. An
// entry whose target is its own source, spelled alike, needs no work and stays out.
int Execute(const AFilenamesConstainer& Files, const TSavedJob& Job,
            std::vector<TEntryReport>& Entries) {
  AFilenamesConstainer work;
  for (std::size_t i = 0; i < Files.size(); ++i)
    if (Entries[i].Status != EntryStatus::Unchanged) work.push_back(Files[i]);

  std::atomic<bool> cancel{false};
  CancelOnInterrupt(cancel);
  TRenameOptions options;
  options.Move = Job.MoveFiles;
  options.Cancel = &cancel;
  ProgressLine progress;
  if (StderrIsTerminal()) options.Progress = [&](const TRenameProgress& P) { progress.Draw(P); };
  const TRenameResult result = GoRename(work, Job.OutputDir, options);
  progress.Finish();

  std::unordered_map<std::string, const TRenameFailure*> failures;
  for (const TRenameFailure& failure : result.Failures) failures[failure.Source] = &failure;
  for (TEntryReport& entry : Entries) {
    if (entry.Status == EntryStatus::Unchanged) continue;
    if (const auto failed = failures.find(entry.Source); failed != failures.end()) {
      const TRenameFailure& failure = *failed->second;
      entry.Status = EntryStatus::Failed;
      entry.Reason = failure.TargetWritten ? "copied, but the source stays: " + failure.Reason
                                           : failure.Reason;
      Warn("failed: " + entry.Source + " -> " + entry.Target + ": " + entry.Reason);
    } else if (!result.Cancelled || (platform::FileExists(entry.Target) &&
                                     !(Job.MoveFiles && platform::FileExists(entry.Source)))) {
      entry.Status = EntryStatus::Done;
    } else {
      entry.Status = EntryStatus::NotDone;
    }
  }
  if (result.Cancelled) return ExitCancelled;
  return result.Failures.empty() ? ExitDone : ExitFailed;
}

int Main(const std::vector<std::string>& Argv) {
  CLI::App app(
      "Renames files in bulk, as the Tessaloom window does. Without -x it only shows "
      "what would happen.",
      "tessaloom-cli");
  Arguments args;
  const CLI::Option* settings = DefineOptions(app, args);
  DefineOutputOptions(app, args);
  try {
    std::vector<std::string> reversed(Argv.rbegin(), Argv.rend() - 1);
    app.parse(reversed);
    args.UseSettings = settings->count() > 0;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    Warn(std::string(e.what()) + "\nRun with --help for more information.");
    return ExitBadInput;
  }

  try {
    const TSavedJob job = MakeJob(args);
    const std::string date = args.Date ? *args.Date : GetDateTimeString(LocalNow(), false);
    const std::string dateTime =
        args.DateTime ? *args.DateTime : GetDateTimeString(LocalNow(), true);

    AFilenamesConstainer files;
    _ReadDir(job.InputDir, &files, ShortStr(job.FileMask), args.SubDirs.value_or(false));
    TNameOptions names;
    names.FullPath = job.FullPath;
    names.Lowercase = job.Lowercase;
    names.ReplaceD = job.ReplaceD;
    names.Prefix = args.Prefix.value_or("");
    names.Rules = GridRules(job.Filters);
    try {
      ApplyNames(files, names);
    } catch (const EConvertError& e) {
      throw BadInput(std::string("bad number template: ") + e.what());
    }

    // Lines are built before any file is touched: a name they cannot carry stops the job.
    std::vector<std::string> lines;
    if (job.CreateFile) {
      lines = BuildOutputLines(files, job.OutputFileLine, date, dateTime, job.Constants);
      const std::string warning = QuotedNameWarning(QuotedNameLines(files, job.OutputFileLine));
      if (!warning.empty()) Warn(warning);
    }

    std::vector<TEntryReport> entries =
        PlanReport(files, job.InputDir, job.OutputDir, job.MoveFiles);
    // The run's own guard answers whether the plan is refused; a preview asks it alone.
    std::optional<std::string> refusal;
    int status = ExitDone;
    try {
      if (args.Execute)
        status = Execute(files, job, entries);
      else
        CheckRenamePlan(files, job.OutputDir + SEP);
    } catch (const Exception& e) {
      refusal = e.what();  // nothing was touched
    }
    if (args.Json)
      Print(JsonReport(entries));
    else
      Print(TextReport(entries));

    if (refusal) {
      Warn("nothing was changed: " + *refusal);
      return ExitRefused;
    }
    const std::string outputPath =
        OutputFilePath(job.OutputDir, job.OutputFileName, date, dateTime);
    bool written = false;
    if (args.Execute && job.CreateFile && status != ExitCancelled) {
      try {
        MakeDir(ShortStr(job.OutputDir + "/"));
        WriteOutputFile(outputPath, lines);
        written = true;
      } catch (const Exception& e) {
        Warn(e.what());
        status = ExitFailed;
      }
    }

    if (!args.Json) {
      const std::size_t failed = CountStatus(entries, EntryStatus::Failed);
      std::string summary = std::to_string(files.size()) + " files";
      if (!args.Execute) {
        summary += ", " + std::to_string(CountStatus(entries, EntryStatus::Replaces)) +
                   " replacing an existing file, " +
                   std::to_string(CountStatus(entries, EntryStatus::Collision)) + " colliding, " +
                   std::to_string(CountStatus(entries, EntryStatus::Unchanged)) +
                   " unchanged; preview only, nothing was changed (-x runs)";
      } else {
        summary += ": " + std::to_string(CountStatus(entries, EntryStatus::Done)) +
                   (job.MoveFiles ? " moved" : " copied") + ", " + std::to_string(failed) +
                   " failed";
        if (const std::size_t unchanged = CountStatus(entries, EntryStatus::Unchanged))
          summary += ", " + std::to_string(unchanged) + " unchanged";
        if (status == ExitCancelled)
          summary += ", " + std::to_string(CountStatus(entries, EntryStatus::NotDone)) +
                     " not done (cancelled)";
      }
      if (written)
        summary += "; wrote " + outputPath;
      else if (job.CreateFile && !args.Execute)
        summary += "; would write " + outputPath;
      Print(summary + "\n");
    }
    return status;
  } catch (const BadInput& e) {
    Warn(e.what());
    return ExitBadInput;
  } catch (const Exception& e) {
    Warn(e.what());  // a settings file that cannot be read
    return ExitBadInput;
  } catch (const std::exception& e) {
    Warn(e.what());
    return ExitFailed;
  }
}

}  // namespace

}  // namespace tessaloom::cli

int main(int argc, char** argv) {
  tessaloom::cli::UseUtf8Console();
  return tessaloom::cli::Main(tessaloom::cli::Utf8Arguments(argc, argv));
}
