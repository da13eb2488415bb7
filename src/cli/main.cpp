// tessaloom-cli: the window's search, name rules, run and output file, from a terminal or a
// script. Previews unless told to run.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "console.h"
#include "errors.h"
#include "gridfile.h"
#include "job.h"
#include "options.h"
#include "outputfile.h"
#include "platform/fs.h"
#include "rename.h"
#include "renameplan.h"
#include "report.h"
#include "undo.h"
#include "undocommands.h"
#include "watched.h"

namespace tessaloom::cli {

namespace {

// Bad usage or bad input: the message names what is wrong.
struct BadInput : Exception {
  using Exception::Exception;
};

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
  if (Args.Regex) job.Regex = *Args.Regex;
  if (Args.NameCase) job.NameCase = *Args.NameCase;
  if (Args.ExtensionCase) job.ExtensionCase = *Args.ExtensionCase;
  if (Args.Start) job.Start = *Args.Start;
  if (Args.Step) job.Step = *Args.Step;
  if (Args.RestartPerFolder) job.RestartPerFolder = *Args.RestartPerFolder;
  if (Args.Order) job.Order = *Args.Order;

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

// The run itself, its failures reported; the report rows get each entry's outcome. An
// entry whose target is its own source, spelled alike, needs no work and stays out. Throws
// Exception, touching nothing, when the run refuses its plan. Output: the output file the
// caller writes after the run, kept with the journal for a run finished later.
int Execute(const AFilenamesConstainer& Files, const TSavedJob& Job, const std::string& SettingsDir,
            std::optional<TOutputFileJob> Output, std::vector<TEntryReport>& Entries) {
  const std::string outDir = DirectoryPrefix(Job.OutputDir);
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
  options.OutputFile = std::move(Output);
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
  // The facts the names, the lines or the order ask for, read before any of them.
  const TFactsNeeded needed = FactsNeededBy(job);
  std::vector<std::shared_ptr<const TFileFacts>> facts;
  if (needed.Any()) facts = TFactsCache().Read(files, needed);
  SortEntries(files, ListOrderOf(job), needed.Any() ? &facts : nullptr);
  const TFactsOf factsOf = FactsByEntry(files, facts);
  TNameOptions options = NameOptionsOf(job);
  options.Facts = factsOf;
  try {
    ApplyNames(files, options);
  } catch (const EPatternError& e) {
    throw BadInput(e.what());
  } catch (const EConvertError& e) {
    throw BadInput(std::string("bad number template: ") + e.what());
  }

  // Lines are built before any file is touched: a name they cannot carry stops the job.
  std::vector<std::string> lines;
  if (job.CreateFile) {
    lines = BuildOutputLines(files, job.OutputFileLine, date, dateTime, job.Constants, factsOf);
    const std::string warning = QuotedNameWarning(QuotedNameLines(files, job.OutputFileLine));
    if (!warning.empty()) Warn(warning);
  }

  // The plan the run makes answers whether it is refused; a preview makes it alone.
  const std::string outDir = DirectoryPrefix(job.OutputDir);
  std::vector<TEntryReport> entries(files.size());
  std::optional<std::string> refusal;
  int status = ExitDone;
  const std::string outputPath = OutputFilePath(job.OutputDir, job.OutputFileName, date, dateTime);
  if (Args.Execute) {
    try {
      status = Execute(
          files, job, dirs.SettingsDir,
          job.CreateFile ? std::optional<TOutputFileJob>({outputPath, lines}) : std::nullopt,
          entries);
    } catch (const Exception& e) {
      refusal = e.what();  // nothing was touched
      PlanReport(files, outDir, entries);
    }
  } else {
    refusal = PlanReport(files, outDir, entries);
  }
  if (!facts.empty()) {
    const std::vector<std::string_view> texts = FactTexts(job);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!facts[i]) continue;
      entries[i].Date = DateUsed(texts, *facts[i]);
      entries[i].Note = FactNoteText(FactNoteOf(texts, facts[i].get()));
    }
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
  bool written = false;
  std::string outputFailure;  // why the output file could not be written
  if (Args.Execute && job.CreateFile && status != ExitCancelled) {
    try {
      MakeDir(ShortStr(DirectoryPrefix(job.OutputDir)));
      WriteOutputFile(outputPath, lines);
      written = true;
    } catch (const Exception& e) {
      outputFailure = e.what();
      Warn(outputFailure);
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
    else if (!outputFailure.empty())
      summary += "; the output file failed: " + outputFailure;
    else if (job.CreateFile && !Args.Execute)
      summary += "; would write " + outputPath;
    Print(summary + "\n");
  }
  return status;
}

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
