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
#include <sstream>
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
#include "renameplan.h"
#include "report.h"
#include "undo.h"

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
  Renumber them in place as holiday_001.jpg, holiday_002.jpg, ... (the rule
  empties each name, the numbered prefix makes the new one):
    tessaloom-cli -r '%(Filename)%' '' -p 'holiday_%.3d.jpg' -d --move -x \
      ~/photos
  Copy every file below ~/in to ~/out and list them in an SQL file:
    tessaloom-cli -s -m '*' -o ~/out --output-file 'list_%DATE%.sql' \
      --output-line 'INSERT INTO photos (name) VALUES (%FILENAME_SQL%);' -x ~/in
  Repeat the job saved in the window ("Quit and save"), as JSON:
    tessaloom-cli --settings --json

Undo and recovery (every run with -x keeps a journal beside the window's
settings; the window and this program undo each other's runs):
  tessaloom-cli undo [--settings DIR]          take back the last run
  tessaloom-cli undo --list [--settings DIR]   list the kept runs
  tessaloom-cli recover [--undo] [--settings DIR]
      finish the run that was interrupted (a crash, a kill, a power cut), or
      undo it
  Undo checks that every file is still the one the run left; a changed file
  stays as it is and is reported. An input directory named undo or recover is
  written ./undo.

)";

const char* const ExitStatuses =
    R"(Exit status: 0 done (or a preview without problems), 1 some files failed,
2 bad usage or input, 3 the plan was refused (names that collide or cannot be
used), 130 cancelled (Ctrl+C).)";

// Everything the command line can say; unset optionals keep the saved or default value.
struct Arguments {
  std::optional<std::string> InputDir, OutputDir, Mask, Prefix, SettingsDir, OutputFile, OutputLine,
      RulesFile, ConstantsFile, Date, DateTime;
  bool UseSettings = false;
  std::optional<bool> SubDirs, Lowercase, FullPath, Number, Move, CreateFile;
  std::vector<std::pair<std::string, std::string>> Rules, Constants;
  bool Execute = false, Json = false, Verbose = false;
  bool List = false, UndoInterrupted = false;  // undo --list, recover --undo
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
  App.footer(std::string(Examples) + ExitStatuses);
  App.set_version_flag("--version", std::string("tessaloom-cli ") + TESSALOOM_VERSION);
  AddText(App, "INPUT_DIR", Args.InputDir,
          "Directory whose files are renamed (with --settings: the saved one)", "");

  AddText(App, "-m,--mask", Args.Mask,
          "File mask, * and ? (default " + DefaultJob("").FileMask + ")", "MASK");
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
  App.add_flag("-v,--verbose", Args.Verbose,
               "With -x, list every file (without it: failures and the summary only)");
}

// The commands on the journals of runs: undo (--list) and recover (--undo). Each may name
// the settings directory that holds the journals.
std::pair<CLI::App*, CLI::App*> DefineJournalCommands(CLI::App& App, Arguments& Args) {
  const auto addCommon = [&Args](CLI::App* Command) {
    AddText(*Command, "--settings", Args.SettingsDir,
            "The window's settings directory, whose runs/ holds the journals (default: where "
            "the window keeps its settings)",
            "DIR");
    Command->footer(ExitStatuses);
  };
  CLI::App* undo = App.add_subcommand(
      "undo",
      "Take back the last run: moved files go back, copies are deleted, replaced files "
      "come back from the trash; a file changed since the run is left alone");
  undo->add_flag("--list", Args.List, "List the kept runs instead, newest first");
  addCommon(undo);
  CLI::App* recover = App.add_subcommand(
      "recover", "Finish a run that was interrupted (a crash, a kill, a power cut), or undo it");
  recover->add_flag("--undo", Args.UndoInterrupted, "Undo the interrupted run instead");
  addCommon(recover);
  return {undo, recover};
}

// A directory typed with "/" on Windows, where the engine splits paths at "\\" only.
std::string NativePath(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', SEP);
  return Path;
}

// The window's directories, which this program shares: the window lives beside it. With
// --settings, DIR holds the settings and the journals instead.
TProgramDirs FindDirs(const Arguments& Args) {
  TProgramDirs dirs = FindProgramDirs(DirectoryOf(platform::ExecutablePath()) + "tessaloom");
  if (!Args.SettingsDir) return dirs;
  std::string dir = NativePath(*Args.SettingsDir);
  if (!platform::DirectoryExists(dir))
    throw BadInput("settings directory \"" + dir + "\" does not exist");
  if (dir.back() != SEP) dir += SEP;
  dirs.IniFile = dir + std::string(FileNameOf(dirs.IniFile));
  dirs.SettingsDir = dir;
  return dirs;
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

// The job: the saved settings of Dirs when asked for, then every option given.
TSavedJob MakeJob(const Arguments& Args, const TProgramDirs& Dirs) {
  TSavedJob job = DefaultJob("");
  if (Args.UseSettings) {
    if (!platform::FileExists(Dirs.IniFile))
      throw BadInput("no saved settings: \"" + Dirs.IniFile + "\" does not exist");
    job = ReadSavedJob(Dirs.IniFile, Dirs.SettingsDir, Dirs.DefaultDir());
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
  if (Args.SubDirs) job.SubDirs = *Args.SubDirs;
  if (Args.Prefix) job.Prefix = *Args.Prefix;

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
  explicit ProgressLine(const char* Unit) : unit(Unit) {}
  ~ProgressLine() {
    if (drawn) std::fputc('\n', stderr);
  }
  void Draw(const TRenameProgress& P) {
    std::string line =
        "\r" + std::to_string(P.EntriesDone) + "/" + std::to_string(P.EntriesTotal) + " " + unit;
    if (P.BytesTotal > 0) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const auto rate = seconds > 0 ? static_cast<unsigned long long>(P.BytesDone / seconds) : 0;
      line += ", " + Bytes(P.BytesDone) + " of " + Bytes(P.BytesTotal) + ", " + Bytes(rate) + "/s";
    }
    line += "   ";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn = true;
  }

 private:
  const char* unit;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool drawn = false;
};

void Print(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
}

// Whole lines: what stdout holds is out first, so the two never mix on one terminal.
void Warn(const std::string& Text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tessaloom-cli: %s\n", Text.c_str());
}

// "1 file", "2 files".
std::string FileCount(std::size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " file" : " files");
}

struct TWatchedResult {
  TRenameResult Result;
  std::size_t Total = 0;  // the entries, or files, the work had to do
};

// Work (a run, an undo, a recovery) with its progress on a terminal, Ctrl+C as its cancel.
TWatchedResult RunWatched(const TRenameRun::TWork& Work, TRenameOptions Options, const char* Unit) {
  // Static: the signal handler keeps its address.
  static std::atomic<bool> cancel{false};
  CancelOnInterrupt(cancel);
  Options.Cancel = &cancel;
  std::size_t total = 0;
  ProgressLine line(Unit);
  const bool draw = StderrIsTerminal();
  Options.Progress = [&](const TRenameProgress& P) {
    total = P.EntriesTotal;
    if (draw) line.Draw(P);
  };
  TRenameResult result = Work(Options);
  return {std::move(result), total};
}

int ExitStatus(const TRenameResult& Result) {
  if (Result.Cancelled) return ExitCancelled;
  return Result.Failures.empty() ? ExitDone : ExitFailed;
}

std::string FailureReason(const TRenameFailure& Failure) {
  return Failure.TargetWritten ? "copied, but the source stays: " + Failure.Reason : Failure.Reason;
}

// Every failure of a run with its reason; an undo names the file it could not take back.
void WarnFailures(const TRenameResult& Result, bool Undoing) {
  for (const TRenameFailure& failure : Result.Failures) {
    if (Undoing)
      Warn("not undone: " + (failure.Target.empty() ? failure.Source : failure.Target) + " (from " +
           failure.Source + "): " + FailureReason(failure));
    else
      Warn("failed: " + failure.Source + (failure.Target.empty() ? "" : " -> " + failure.Target) +
           ": " + FailureReason(failure));
  }
}

// The run itself, its failures reported; the report rows get each entry's outcome. An
// entry whose target is its own source, spelled alike, needs no work and stays out. Throws
// Exception, touching nothing, when the run refuses its plan.
int Execute(const AFilenamesConstainer& Files, const TSavedJob& Job, const std::string& SettingsDir,
            std::vector<TEntryReport>& Entries) {
  const std::string outDir = Job.OutputDir + SEP;
  AFilenamesConstainer work;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    if (SourcePath(Files[i]) == TargetPath(outDir, Files[i]))
      Entries[i].Status = EntryStatus::Unchanged;
    else
      work.push_back(Files[i]);
  }

  TRenameOptions options;
  options.Move = Job.MoveFiles;
  options.RunsDir = RunsDirectory(SettingsDir);
  const TRenameResult result =
      RunWatched([&](const TRenameOptions& O) { return GoRename(work, Job.OutputDir, O); }, options,
                 "files")
          .Result;
  WarnFailures(result, false);

  std::unordered_map<std::string, const TRenameFailure*> failures;
  for (const TRenameFailure& failure : result.Failures) failures[failure.Source] = &failure;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    TEntryReport& entry = Entries[i];
    if (entry.Status == EntryStatus::Unchanged) continue;
    const std::string source = SourcePath(Files[i]);
    if (const auto failed = failures.find(source); failed != failures.end()) {
      entry.Status = EntryStatus::Failed;
      entry.Reason = FailureReason(*failed->second);
    } else if (!result.Cancelled || (platform::FileExists(TargetPath(outDir, Files[i])) &&
                                     !(Job.MoveFiles && platform::FileExists(source)))) {
      entry.Status = EntryStatus::Done;
    } else {
      entry.Status = EntryStatus::NotDone;
    }
  }
  return ExitStatus(result);
}

// A preview, or a run with -x, of the job the options describe.
int RunJob(const Arguments& Args) {
  // Runs keep their journal with the settings, where the window finds it.
  const TProgramDirs dirs = Args.UseSettings || Args.Execute ? FindDirs(Args) : TProgramDirs();
  TSavedJob job = MakeJob(Args, dirs);
  // Resolved once, for the preview, --json and the run alike (a full-path name starts
  // from it); the journal must lead back to the files from any working directory.
  job.InputDir = platform::ResolvedDirectory(job.InputDir);
  job.OutputDir = platform::ResolvedDirectory(job.OutputDir);
  const std::string date = Args.Date ? *Args.Date : GetDateTimeString(LocalNow(), false);
  const std::string dateTime = Args.DateTime ? *Args.DateTime : GetDateTimeString(LocalNow(), true);

  AFilenamesConstainer files;
  _ReadDir(job.InputDir, &files, ShortStr(job.FileMask), job.SubDirs);
  try {
    ApplyNames(files, NameOptionsOf(job));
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

  // The plan the run makes answers whether it is refused; a preview makes it alone.
  const std::string outDir = job.OutputDir + SEP;
  std::vector<TEntryReport> entries(files.size());
  std::optional<std::string> refusal;
  int status = ExitDone;
  if (Args.Execute) {
    try {
      status = Execute(files, job, dirs.SettingsDir, entries);
    } catch (const Exception& e) {
      refusal = e.what();  // nothing was touched
      PlanReport(files, outDir, entries);
    }
  } else {
    refusal = PlanReport(files, outDir, entries);
  }
  // A run lists its files only when asked: its failures and its summary say what happened.
  if (Args.Json)
    Print(JsonReport(files, outDir, entries));
  else if (!Args.Execute || Args.Verbose || refusal)
    Print(TextReport(files, job.InputDir, entries));

  if (refusal) {
    if (!Args.Json)
      Print(FileCount(files.size()) + ", " +
            std::to_string(CountStatus(entries, EntryStatus::Collision)) + " colliding, " +
            std::to_string(CountStatus(entries, EntryStatus::Refused)) +
            " refused; nothing was changed\n");
    Warn("nothing was changed: " + *refusal);
    return ExitRefused;
  }
  const std::string outputPath = OutputFilePath(job.OutputDir, job.OutputFileName, date, dateTime);
  bool written = false;
  if (Args.Execute && job.CreateFile && status != ExitCancelled) {
    try {
      MakeDir(ShortStr(job.OutputDir + "/"));
      WriteOutputFile(outputPath, lines);
      written = true;
    } catch (const Exception& e) {
      Warn(e.what());
      status = ExitFailed;
    }
  }

  if (!Args.Json) {
    const std::size_t failed = CountStatus(entries, EntryStatus::Failed);
    std::string summary = FileCount(files.size());
    if (!Args.Execute) {
      summary += ", " + std::to_string(CountStatus(entries, EntryStatus::Replaces)) +
                 " replacing an existing file, " +
                 std::to_string(CountStatus(entries, EntryStatus::Collision)) + " colliding, " +
                 std::to_string(CountStatus(entries, EntryStatus::Unchanged)) +
                 " unchanged; preview only, nothing was changed (-x runs)";
    } else {
      summary += ": " + std::to_string(CountStatus(entries, EntryStatus::Done)) +
                 (job.MoveFiles ? " moved" : " copied") + ", " + std::to_string(failed) + " failed";
      if (const std::size_t unchanged = CountStatus(entries, EntryStatus::Unchanged))
        summary += ", " + std::to_string(unchanged) + " unchanged";
      if (status == ExitCancelled)
        summary += ", " + std::to_string(CountStatus(entries, EntryStatus::NotDone)) +
                   " not done (cancelled)";
    }
    if (written)
      summary += "; wrote " + outputPath;
    else if (job.CreateFile && !Args.Execute)
      summary += "; would write " + outputPath;
    Print(summary + "\n");
  }
  return status;
}

// ---- undo and recovery ------------------------------------------------------------------

std::string Describe(const TRunInfo& Run) {
  return std::string(Run.Move ? "move" : "copy") + " of " + Run.Time + " into " + Run.OutDir;
}

const char* RunState(const TRunInfo& Run) {
  if (Run.Interrupted) return "interrupted";
  if (Run.UndoClosed) return "undone";
  if (Run.Done + Run.Failed < Run.Operations) return "cancelled";
  return "done";
}

// The kept journals, newest first, as a table.
int ListJournals(const std::string& RunsDir) {
  const std::vector<TRunInfo> runs = ListRuns(RunsDir);
  if (runs.empty()) {
    Print("No runs are kept in " + RunsDir + "\n");
    return ExitDone;
  }
  const std::optional<TRunInfo> last = LastRun(RunsDir);
  std::string text = "Runs kept in " + RunsDir + ", newest first:\n";
  char line[160];
  std::snprintf(line, sizeof line, "  %-20s  %-4s  %-11s  %10s  %6s  %6s  %6s  %s\n", "time (UTC)",
                "mode", "state", "files", "done", "failed", "undone", "output directory");
  text += line;
  for (const TRunInfo& run : runs) {
    const bool undoTakes = last && last->JournalPath == run.JournalPath;
    std::snprintf(line, sizeof line, "%c %-20s  %-4s  %-11s  %10zu  %6zu  %6zu  %6zu  ",
                  undoTakes ? '*' : ' ', run.Time.c_str(), run.Move ? "move" : "copy",
                  RunState(run), run.Operations, run.Done, run.Failed, run.Undone);
    text += line + run.OutDir + "\n";
    if (!run.Problems.empty())
      text += "    " + std::to_string(run.Problems.size()) +
              " lines of its journal could not be read: " + run.Problems.front() + "\n";
  }
  if (last) text += "* the run that \"tessaloom-cli undo\" takes back\n";
  Print(text);
  return ExitDone;
}

// The last line of an undo or a recovery: how many files went through.
void PrintOutcome(const TWatchedResult& Watched, const char* Done) {
  const TRenameResult& result = Watched.Result;
  const std::size_t failed = result.Failures.size();
  std::string text = std::to_string(result.EntriesDone - std::min(failed, result.EntriesDone)) +
                     " of " + FileCount(Watched.Total) + " " + Done + ", " +
                     std::to_string(failed) + " failed";
  if (result.Cancelled)
    text += ", " + std::to_string(Watched.Total - result.EntriesDone) +
            " not done (cancelled; run it again to finish)";
  Print(text + "\n");
}

int UndoLast(const std::string& RunsDir) {
  const std::optional<TRunInfo> run = LastRun(RunsDir);
  if (!run) {
    Print("Nothing to undo: no run kept in " + RunsDir + " is left to take back.\n");
    return ExitDone;
  }
  Print("Undoing the " + Describe(*run) + "\n");
  const std::string journal = run->JournalPath;
  const TWatchedResult undone =
      RunWatched([&](const TRenameOptions& O) { return UndoRun(journal, O); }, {}, "files");
  WarnFailures(undone.Result, true);
  PrintOutcome(undone, "taken back");
  return ExitStatus(undone.Result);
}

int Recover(const std::string& RunsDir, bool Undo) {
  const std::optional<TRunInfo> run = FindInterruptedRun(RunsDir);
  if (!run) {
    Print("Nothing to recover: no interrupted run in " + RunsDir + "\n");
    return ExitDone;
  }
  const bool undoing = Undo || run->UndoStarted;
  Print(std::string(run->UndoStarted ? "The undo of the " : "The ") + Describe(*run) +
        " was interrupted: " + (undoing ? "undoing it" : "finishing it") + "\n");
  const std::string journal = run->JournalPath;
  const TWatchedResult result = RunWatched(
      [&](const TRenameOptions& O) {
        return undoing ? UndoRun(journal, O) : FinishRun(journal, O);
      },
      {}, "files");
  WarnFailures(result.Result, undoing);
  PrintOutcome(result, undoing ? "taken back" : "done");
  return ExitStatus(result.Result);
}

// Text broken at spaces into lines of at most Width characters (a longer word stands alone).
std::string Wrapped(const std::string& Text, std::size_t Width) {
  std::string out;
  std::size_t lineStart = 0, lastSpace = std::string::npos;
  for (const char c : Text) {
    out += c;
    if (c == '\n') {
      lineStart = out.size();
      lastSpace = std::string::npos;
    } else if (c == ' ') {
      lastSpace = out.size() - 1;
    }
    if (out.size() - lineStart > Width && lastSpace != std::string::npos &&
        lastSpace >= lineStart) {
      out[lastSpace] = '\n';
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
    }
  }
  return out;
}

// --help within 80 columns: each option's text wrapped beside the column of names.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_desc(const CLI::Option* Option) const override {
    return Wrapped(CLI::Formatter::make_option_desc(Option), 79 - get_column_width());
  }
  std::string make_description(const CLI::App* Command) const override {
    return Wrapped(CLI::Formatter::make_description(Command), 79);
  }
  std::string make_subcommand(const CLI::App* Command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, Command->get_display_name(true),
                             Wrapped(Command->get_description(), 79 - get_column_width()),
                             get_column_width());
    return out.str();
  }
};

int Main(const std::vector<std::string>& Argv) {
  CLI::App app(
      "Renames files in bulk, as the Tessaloom window does.\nWithout -x it only shows what "
      "would happen.",
      "tessaloom-cli");
  app.formatter(std::make_shared<HelpFormatter>());
  Arguments args;
  const CLI::Option* settings = DefineOptions(app, args);
  DefineOutputOptions(app, args);
  const auto [undo, recover] = DefineJournalCommands(app, args);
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
    if (!undo->parsed() && !recover->parsed()) return RunJob(args);
    for (const CLI::Option* option : app.get_options())
      if (option->count() > 0)
        throw BadInput(std::string(undo->parsed() ? "undo" : "recover") + " takes no " +
                       option->get_name() + ": give its own options after it");
    const std::string runsDir = RunsDirectory(FindDirs(args).SettingsDir);
    if (undo->parsed()) return args.List ? ListJournals(runsDir) : UndoLast(runsDir);
    return Recover(runsDir, args.UndoInterrupted);
  } catch (const BadInput& e) {
    Warn(e.what());
    return ExitBadInput;
  } catch (const Exception& e) {
    Warn(e.what());  // a settings file, or a journal, that cannot be read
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
