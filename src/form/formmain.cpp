#include "formmain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "MX/MXCfgLog.h"
#include "errors.h"
#include "gridfile.h"
#include "inifile.h"
#include "job.h"
#include "namerules.h"
#include "outputfile.h"
#include "placement.h"
#include "rename.h"
#include "renameplan.h"
#include "undo.h"

namespace tessaloom {

namespace {

std::string FoundText(std::size_t Files) {
  return "found " + std::to_string(Files) + " files";
}

void Restart(TTimer* Timer) {
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
}

// A table's stored row count, as the grid takes it.
int StoredRowCount(const char* Name) {
  return UsableRowCount(Cfg->GetAsIntegerDef(Name, 2));
}

}  // namespace

std::string GroupedNumber(std::size_t Value) {
  const std::string digits = std::to_string(Value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string RunResultText(const TRenameResult& Result, std::size_t Total, bool Move,
                          const std::string& OutDir, bool OutputFileAsked) {
  const char* done = Move ? "moved" : "copied";
  std::string text;
  if (Result.Cancelled) {
    text = "Cancelled after " + GroupedNumber(Result.EntriesDone) + " of " + GroupedNumber(Total);
    if (Result.Failed) text += ", " + GroupedNumber(Result.Failed) + " failed";
    if (OutputFileAsked) text += " \u2014 no output file written";
  } else if (Result.Failed) {
    text =
        GroupedNumber(Result.Copied) + " " + done + ", " + GroupedNumber(Result.Failed) + " failed";
  } else {
    text = GroupedNumber(Result.Copied) + (Result.Copied == 1 ? " file " : " files ") + done +
           " to " + DirectoryPrefix(OutDir);
  }
  return text;
}

std::string OutputWrittenText(const std::string& Path, std::size_t Lines) {
  return "and " + GroupedNumber(Lines) + (Lines == 1 ? " line" : " lines") + " written to " +
         Path.substr(Path.find_last_of(PathSeparators) + 1);
}

std::string UndoResultText(const TRenameResult& Result, std::size_t Total, bool Move) {
  // Back at its place: a file moved back or out of the trash (Copied); a copy deleted
  // (Deleted, which for a move counts the files moved back once more).
  const std::size_t putBack = Result.Copied + (Move ? 0 : Result.Deleted);
  const std::string failed =
      Result.Failed ? ", " + GroupedNumber(Result.Failed) + " could not be undone" : "";
  if (Result.Cancelled)
    return "Undo cancelled after " + GroupedNumber(Result.EntriesDone) + " of " +
           GroupedNumber(Total) + failed;
  if (Result.Failed) return GroupedNumber(putBack) + " put back" + failed;
  return GroupedNumber(putBack) + (putBack == 1 ? " file" : " files") + " put back";
}

std::string LocalRunTime(const std::string& Utc) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char zone = 0;
  if (std::sscanf(Utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &second, &zone) != 7 ||
      zone != 'Z')
    return Utc;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month(unsigned(month)),
                            std::chrono::day(unsigned(day))};
  if (!date.ok()) return Utc;
  const std::time_t time =
      system_clock::to_time_t(sys_days{date} + hours{hour} + minutes{minute} + seconds{second});
  const std::tm* local = std::localtime(&time);
  char text[32];
  if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0) return Utc;
  return text;
}

// A reading of facts on its worker thread, over the list's paths as they were.
struct TFormMain::TFactsReading {
  std::vector<std::string> Paths;
  TFactsNeeded Needed;
  std::atomic<std::size_t> Done{0};
  std::atomic<bool> Stop{false}, Finished{false};
  std::vector<std::shared_ptr<const TFileFacts>> Facts;
  std::thread Worker;

  ~TFactsReading() {
    Stop = true;
    if (Worker.joinable()) Worker.join();
  }
};

// The naming of a long list on its worker thread, with the plan of its targets: the list
// itself stays as it is (and shown) until TimerNames takes the names.
struct TFormMain::TNaming {
  TNewNames Names;
  std::vector<TPlannedEntry> Plan;
  std::string OutDir;                  // the plan's output directory
  bool Planned = false;                // no plan while the dates are read
  std::string FailedCount, FailedWhy;  // why no names came, for the count line and status bar
  std::atomic<bool> Finished{false};
  std::atomic<bool> Stop{false};  // the names are not wanted any more
  std::thread Worker;

  // A refresh that replaces the list waits for no names of the old one.
  ~TNaming() {
    Stop = true;
    if (Worker.joinable()) Worker.join();
  }
};

// Lists this long are named beside the window: naming and planning take about 0.7 µs an
// entry, and the window would not answer its events for 70 ms and more.
constexpr std::size_t NamedBeside = 100'000;

TFormMain::TFormMain(TApplication& App, TProgramDirs Dirs, std::string StartPath)
    : Application(App),
      dirs(std::move(Dirs)),
      startPath(std::move(StartPath)),
      design(App, FormMainLayout()) {
  BindControls();
  BindHandlers();
  Application.Guard([this] { FormCreate(); });
}

TFormMain::~TFormMain() {
  Application.Guard([this] { FormDestroy(); });
}

// ---- design ----------------------------------------------------------------------------

void TFormMain::BindControls() {
  const auto bind = [this]<typename T>(T*& Field, std::string_view Name) {
    Field = design.Find<T>(Name);
  };
  FormMain = &design.Window();
  bind(StatusBarApp, "StatusBarApp");
  statusTitle = StatusBarApp->PanelText(0);
  bind(BitBtnUndo, "BitBtnUndo");
  bind(ProgressBarRun, "ProgressBarRun");
  bind(BitBtnCancel, "BitBtnCancel");
  bind(TimerRun, "TimerRun");
  bind(TimerFacts, "TimerFacts");
  bind(TimerNames, "TimerNames");
  bind(PageControlMain, "PageControlMain");
  bind(BitBtnQuit, "BitBtnQuit");
  bind(BitBtnRename, "BitBtnRename");
  bind(BitBtnQuitSave, "BitBtnQuitSave");
  bind(TimerMask, "TimerMask");
  bind(TimerFilters, "TimerFilters");

  bind(TabSheetRenamer, "TabSheetRenamer");
  bind(GroupBoxDir, "GroupBoxDir");
  bind(StringGridInput, "StringGridInput");
  bind(CheckBoxLowercase, "CheckBoxLowercase");
  bind(GroupBoxOutDir, "GroupBoxOutDir");
  bind(LabeledEditInsert, "LabeledEditInsert");
  bind(StringGridFilters, "StringGridFilters");
  bind(CheckBox_d, "CheckBox_d");
  bind(ComboBoxConstants, "ComboBoxConstants");
  bind(LabelCount, "LabelCount");
  bind(CheckBoxFullPath, "CheckBoxFullPath");
  bind(DirectoryEditIn, "DirectoryEditIn");
  bind(LabeledEditFileMask, "LabeledEditFileMask");
  bind(CheckBoxMove, "CheckBoxMove");
  bind(BitBtnRefresh, "BitBtnRefresh");
  bind(CheckBoxSubDirs, "CheckBoxSubDirs");
  bind(DirectoryEditOut, "DirectoryEditOut");
  bind(LabelOut, "LabelOut");

  bind(TabSheetOutLine, "TabSheetOutLine");
  bind(CheckBoxCreateFile, "CheckBoxCreateFile");
  bind(PanelCreateFile, "PanelCreateFile");
  bind(LabeledEditOutputFilename, "LabeledEditOutputFilename");
  bind(LabeledEditOutputLine, "LabeledEditOutputLine");
  bind(filterDate, "filterDate");
  bind(LabelConstFn, "LabelConstFn");
  bind(LabelConstFnWithoutExt, "LabelConstFnWithoutExt");
  bind(filterDateTime, "filterDateTime");
  bind(StringGridFileConstants, "StringGridFileConstants");

  bind(TabSheetNaming, "TabSheetNaming");
  bind(CheckBoxRegex, "CheckBoxRegex");
  bind(ChoiceBoxNameCase, "ChoiceBoxNameCase");
  bind(ChoiceBoxExtCase, "ChoiceBoxExtCase");
  bind(LabeledEditNumberStart, "LabeledEditNumberStart");
  bind(LabeledEditNumberStep, "LabeledEditNumberStep");
  bind(CheckBoxRestartPerFolder, "CheckBoxRestartPerFolder");
  bind(ChoiceBoxOrder, "ChoiceBoxOrder");
  bind(CheckBoxChangedOnly, "CheckBoxChangedOnly");
}

void TFormMain::BindHandlers() {
  BitBtnQuit->OnClick = [this] { BitBtnQuitClick(); };
  BitBtnQuitSave->OnClick = [this] { BitBtnQuitSaveClick(); };
  BitBtnRename->OnClick = [this] { BitBtnRenameClick(); };
  BitBtnRefresh->OnClick = [this] { BitBtnRefreshClick(); };
  DirectoryEditIn->OnAcceptDirectory = [this](const std::string& Value) {
    DirectoryEditInAcceptDirectory(Value);
  };
  DirectoryEditIn->OnKeyPress = [this](char32_t& Key) { DirectoryEditInKeyPress(Key); };
  DirectoryEditOut->OnKeyPress = [this](char32_t& Key) { DirectoryEditOutKeyPress(Key); };
  StringGridInput->OnKeyPress = [this](char32_t& Key) { StringGridInputKeyPress(Key); };
  LabeledEditFileMask->OnChange = [this] { LabeledEditFileMaskChange(); };
  LabeledEditInsert->OnChange = [this] { LabeledEditInsertChange(); };
  CheckBoxSubDirs->OnChange = [this] { CheckBoxSubDirsChange(); };
  for (TCheckBox* option : {CheckBoxLowercase, CheckBox_d, CheckBoxFullPath})
    option->OnChange = [this] { CheckBoxLowercaseChange(); };
  CheckBoxCreateFile->OnChange = [this] { CheckBoxCreateFileChange(CheckBoxCreateFile); };
  StringGridFilters->OnClick = [this] { StringGridFiltersEnter(); };
  StringGridFileConstants->OnEditingDone = [this](int Col, int Row) {
    StringGridFileConstantsEditingDone(StringGridFileConstants, Col, Row);
  };
  StringGridFileConstants->OnResize = [this] { StringGridResize(StringGridFileConstants); };
  ComboBoxConstants->OnExit = [this] { ComboBoxConstantsExit(); };
  ComboBoxConstants->OnTab = [this](bool Backward) { return ComboBoxConstantsTab(Backward); };
  ComboBoxConstants->OnReturn = [this] { ComboBoxConstantsReturn(); };
  TimerMask->OnTimer = [this] { TimerMaskTimer(); };
  TimerFilters->OnTimer = [this] { r(); };
  TimerRun->OnTimer = [this] { TimerRunTimer(); };
  TimerFacts->OnTimer = [this] { TimerFactsTimer(); };
  TimerNames->OnTimer = [this] { TimerNamesTimer(); };
  BitBtnCancel->OnClick = [this] { BitBtnCancelClick(); };
  BitBtnUndo->OnClick = [this] { BitBtnUndoClick(); };
  FormMain->OnCloseQuery = [this](bool& CanClose) { FormCloseQuery(CanClose); };
  FormMain->OnDropPaths = [this](const std::vector<std::string>& Paths) { FormDropPaths(Paths); };
  StringGridInput->OnRow = [this](std::size_t Row) { return PreviewRow(Row); };
  StringGridInput->OnRowHint = [this](std::size_t Row) { return RowHint(EntryOf(Row)); };
  // The names change with any of these; the order and the filter change the list.
  for (TCheckBox* option : {CheckBoxRegex, CheckBoxRestartPerFolder})
    option->OnChange = [this] { CheckBoxLowercaseChange(); };
  for (TChoiceBox* style : {ChoiceBoxNameCase, ChoiceBoxExtCase})
    style->OnChange = [this] { CheckBoxLowercaseChange(); };
  for (TEdit* number : {LabeledEditNumberStart, LabeledEditNumberStep})
    number->OnChange = [this] { LabeledEditInsertChange(); };
  ChoiceBoxOrder->OnChange = [this] { CheckBoxSubDirsChange(); };
  CheckBoxChangedOnly->OnChange = [this] {
    if (!namesFailed) ShowPreview();
  };
}

// ---- start-up and shutdown -------------------------------------------------------------

void TFormMain::FormCreate() {
  Allow_Refresh = false;
  ReadControlPlacement(design, true);
  FormMain->SetBounds(FitOnWorkArea(FormMain->Bounds(), Application.WorkArea()));
  StringGridResize(StringGridFilters);
  ComboBoxConstants->Clear();
  ComboBoxConstants->AddItem(std::string(CONST_FILTER_FILENAME));
  ComboBoxConstants->AddItem(std::string(CONST_FILTER_FILEDIR));
  SaveChanges = false;
  FormMain->SetCaption("Tessaloom v0.5.1");

  FiltersFile = dirs.SettingsDir + FiltersFileName;
  ConstFile = dirs.SettingsDir + ConstantsFileName;
  filterDate->SetText(GetDateTimeString(Application.Now(), false));
  filterDateTime->SetText(GetDateTimeString(Application.Now(), true));
  constantsStamp = GridFileStamp(ConstFile);
  ShowJob(ReadSavedJob(*Cfg, dirs.SettingsDir, dirs.DefaultDir()));
  if (!startPath.empty()) DirectoryEditIn->SetText(FolderToOpen(startPath));
  constantsAsStored = StringGridFileConstants->Cells();
  // The restored texts started the names' timer; the refresh below makes them now.
  TimerFilters->SetEnabled(false);
  Allow_Refresh = true;
  RefreshDir(DirectoryEditIn->Text());
  AskAboutInterruptedRun();
  UpdateUndo();
}

void TFormMain::FormDestroy() {
  WriteControlPlacement(design, true);
  if (SaveChanges) SaveJob(*Cfg, TakeJob(), dirs.SettingsDir);
  Init();
}

void TFormMain::ShowJob(const TSavedJob& Job) {
  LabeledEditFileMask->SetText(Job.FileMask);
  DirectoryEditIn->SetText(Job.InputDir);
  CheckBoxMove->SetChecked(Job.MoveFiles);
  LabeledEditOutputFilename->SetText(Job.OutputFileName);
  DirectoryEditOut->SetText(Job.OutputDir);
  LabeledEditOutputLine->SetText(Job.OutputFileLine);
  CheckBoxLowercase->SetChecked(Job.Lowercase);
  CheckBox_d->SetChecked(Job.ReplaceD);
  CheckBoxFullPath->SetChecked(Job.FullPath);
  CheckBoxCreateFile->SetChecked(Job.CreateFile);
  CheckBoxCreateFileChange(CheckBoxCreateFile);
  LabeledEditInsert->SetText(Job.Prefix);
  CheckBoxSubDirs->SetChecked(Job.SubDirs);
  ShowTable(StringGridFilters, Job.Filters);
  ShowTable(StringGridFileConstants, Job.Constants);
  CheckBoxRegex->SetChecked(Job.Regex);
  ChoiceBoxNameCase->SetItemIndex(Job.NameCase);
  ChoiceBoxExtCase->SetItemIndex(Job.ExtensionCase);
  LabeledEditNumberStart->SetText(std::to_string(Job.Start));
  LabeledEditNumberStep->SetText(std::to_string(Job.Step));
  CheckBoxRestartPerFolder->SetChecked(Job.RestartPerFolder);
  ChoiceBoxOrder->SetItemIndex(Job.Order);
}

void TFormMain::ShowTable(TStringGrid* Grid, const TGridCells& Table) {
  Grid->ChangeCells([&](TGridCells& Cells) {
    Cells.SetRowCount(Table.RowCount());
    for (int row = 1; row < Table.RowCount(); ++row)
      for (int col = 0; col < Table.ColCount(); ++col)
        Cells.SetCell(col, row, Table.Cell(col, row));
  });
}

TSavedJob TFormMain::TakeJob() const {
  TSavedJob job;
  job.FileMask = LabeledEditFileMask->Text();
  job.InputDir = DirectoryEditIn->Text();
  job.MoveFiles = CheckBoxMove->Checked();
  job.OutputFileName = LabeledEditOutputFilename->Text();
  job.OutputDir = DirectoryEditOut->Text();
  job.OutputFileLine = LabeledEditOutputLine->Text();
  job.Lowercase = CheckBoxLowercase->Checked();
  job.ReplaceD = CheckBox_d->Checked();
  job.FullPath = CheckBoxFullPath->Checked();
  job.CreateFile = CheckBoxCreateFile->Checked();
  job.Prefix = LabeledEditInsert->Text();
  job.SubDirs = CheckBoxSubDirs->Checked();
  job.Filters = StringGridFilters->Cells();
  job.Constants = StringGridFileConstants->Cells();
  job.Regex = CheckBoxRegex->Checked();
  job.NameCase = ChoiceBoxNameCase->ItemIndex();
  job.ExtensionCase = ChoiceBoxExtCase->ItemIndex();
  // A number that is none keeps the default; the count line says so (MakeNames).
  if (!TryStrToInt(LabeledEditNumberStart->Text(), job.Start)) job.Start = 1;
  if (!TryStrToInt(LabeledEditNumberStep->Text(), job.Step)) job.Step = 1;
  job.RestartPerFolder = CheckBoxRestartPerFolder->Checked();
  job.Order = ChoiceBoxOrder->ItemIndex();
  return job;
}

void TFormMain::BitBtnQuitClick() {
  SaveChanges = false;
  FormMain->Close();
}

void TFormMain::BitBtnQuitSaveClick() {
  SaveChanges = true;
  FormMain->Close();
}

// ---- directory refresh and name rules --------------------------------------------------

void TFormMain::Init() {
  StopNaming();
  StringGridInput->ShowRows(0);
  shownEntries.clear();
  factsReading.reset();
  TimerFacts->SetEnabled(false);
  facts.clear();
  factsHeld = {};
  FnContainer = TFileList();
  plan.clear();
  namesFailed = false;
}

void TFormMain::RefreshDir(const std::string& Dir) {
  try {
    Init();
    if (!Allow_Refresh) return;
    ReloadConstants();
    // An empty text is the root, which is there.
    if (!Dir.empty() && !DirectoryExists(Dir)) {
      LabelCount->SetCaption("folder not found: " + Dir);
      return;
    }
    // The directory is searched whole: cut, it could name another directory.
    FnContainer.Search(Dir, ShortStr(LabeledEditFileMask->Text()), CheckBoxSubDirs->Checked());
    listedDir = Dir;
    // The order by date taken waits for the dates (TimerFactsTimer).
    if (const TListOrder order = ListOrderOf(TakeJob()); order != TListOrder::Taken)
      SortEntries(FnContainer, order);
    LabelCount->SetCaption(FoundText(FnContainer.size()));
    RefreshFilters();
  } catch (const std::exception&) {
    Init();
  }
}

void TFormMain::RefreshFilters() {
  if (!Allow_Refresh) return;
  ReadFacts();
  if (const std::optional<TNameOptions> options = NameOptions()) MakeNames(*options);
}

void TFormMain::ReloadConstants() {
  // Stamped before it is read: a change while it is read shows at the next refresh.
  std::string stamp = GridFileStamp(ConstFile);
  if (stamp == constantsStamp || StringGridFileConstants->Cells() != constantsAsStored) return;
  StringGridFileConstants->ChangeCells([this](TGridCells& Cells) {
    try {
      Cells.SetRowCount(StoredRowCount(CONST_INI_CONSTANTS_ROWCOUNT));
      Cells.LoadFromFile(ConstFile);
    } catch (const std::exception&) {
      // The table keeps what it holds; the refresh goes on.
    }
  });
  constantsStamp = std::move(stamp);
  constantsAsStored = StringGridFileConstants->Cells();
}

void TFormMain::NameFailure(const std::string& Count, const std::string& Status) {
  namesFailed = true;
  LabelCount->SetCaption(Count);
  StatusBarApp->SetPanelText(0, Status);
  collisionsShown = true;
}

std::optional<TNameOptions> TFormMain::NameOptions() {
  // Proceed does nothing while the names cannot be made: entries left with their previous
  // names must not reach a run. The found files stay, so the names come back with the
  // first refresh that succeeds.
  int32_t number = 0;
  if (!TryStrToInt(LabeledEditNumberStart->Text(), number) ||
      !TryStrToInt(LabeledEditNumberStep->Text(), number)) {
    NameFailure("numbering: start and step are whole numbers", statusTitle);
    return std::nullopt;
  }
  const TSavedJob job = TakeJob();
  const std::vector<std::string_view> texts = FactTexts(job);
  factTexts.assign(texts.begin(), texts.end());
  TNameOptions options = NameOptionsOf(job);
  try {
    CompileRules(options);
  } catch (const EPatternError& e) {
    // Before any name changed: the preview keeps the last names, the message says what to
    // mend.
    NameFailure(e.what(), "the rule table's patterns cannot make names");
    return std::nullopt;
  }
  return options;
}

void TFormMain::MakeNames(const TNameOptions& Options) {
  if (naming) {
    namingAgain = true;  // the names on their way are stale: made again once they are there
    return;
  }
  naming = std::make_unique<TNaming>();
  TNaming& work = *naming;
  // Names still waiting for their dates would collide for nothing: they are planned once
  // the dates are there.
  work.Planned = !factsReading;
  work.OutDir = DirectoryPrefix(DirectoryEditOut->Text());
  const auto name = [this, &work, Options, facts = facts] {
    try {
      work.Names = MakeNewNames(FnContainer, Options, &facts, &work.Stop);
      if (work.Planned && !work.Stop)
        work.Plan = MakeRenamePlan(FnContainer, work.OutDir, &work.Names);
    } catch (const EPatternError& e) {
      work.FailedCount = e.what();
      work.FailedWhy = "a pattern gave up on a name";
    } catch (const EEntryTemplateError& e) {
      // Short texts that fit: the count line says what to do, the status bar for which file.
      work.FailedCount = "bad template: write %% for a literal %";
      work.FailedWhy = "the template fails at " + std::string(FnContainer.Name(e.Entry));
    } catch (const std::exception& e) {
      work.FailedCount = e.what();
      work.FailedWhy = statusTitle;
    }
    work.Finished = true;
  };
  if (FnContainer.size() < NamedBeside && !nameBeside) {
    name();
    TimerNamesTimer();
    return;
  }
  work.Worker = std::thread([&work, name, wake = TimerNames] {
    name();
    wake->Wake();
  });
  LabelCount->SetCaption("naming " + GroupedNumber(FnContainer.size()) + " files");
  TimerNames->SetEnabled(true);
}

void TFormMain::TimerNamesTimer() {
  if (!naming || !naming->Finished) {
    TimerNames->SetEnabled(naming != nullptr);
    return;
  }
  TimerNames->SetEnabled(false);
  const std::unique_ptr<TNaming> done = std::move(naming);
  if (std::exchange(namingAgain, false)) return RefreshFilters();
  if (!done->FailedCount.empty()) {
    StringGridInput->ShowRows(0);
    plan.clear();
    NameFailure(done->FailedCount, done->FailedWhy);
    return;
  }
  FnContainer.TakeNames(std::move(done->Names));
  // A worker's names replace "naming N files" in the count line.
  if (std::exchange(namesFailed, false) || done->Worker.joinable())
    LabelCount->SetCaption(FoundText(FnContainer.size()));
  plan = std::move(done->Plan);
  if (done->Planned) {
    marksOutDir = done->OutDir;
    ShowPlanStatus();
  }
  ShowPreview();
  if (!factsReading && std::exchange(proceedWhenNamed, false)) BitBtnRenameClick();
}

void TFormMain::StopNaming() {
  naming.reset();  // stops the worker and waits for it: it reads the list
  namingAgain = false;
  TimerNames->SetEnabled(false);
}

void TFormMain::ShowPreview() {
  shownEntries.clear();
  changedOnly = CheckBoxChangedOnly->Checked();
  if (changedOnly) {
    for (std::size_t I = 0; I < FnContainer.size(); ++I)
      if (FnContainer.Output(I) != FnContainer.Name(I)) shownEntries.push_back(I);
    StringGridInput->ShowRows(shownEntries.size());
    return;
  }
  StringGridInput->ShowRows(FnContainer.size());
}

std::size_t TFormMain::EntryOf(std::size_t Row) const {
  if (!changedOnly) return Row;
  return Row < shownEntries.size() ? shownEntries[Row] : FnContainer.size();
}

TPreviewRow TFormMain::PreviewRow(std::size_t Row) const {
  const std::size_t entry = EntryOf(Row);
  if (entry >= FnContainer.size()) return {};
  const std::string_view name = FnContainer.Name(entry), newName = FnContainer.Output(entry);
  TPreviewRow row;
  // Below the searched directory the current name carries its subdirectory.
  std::string_view dir = FnContainer.Dir(entry);
  if (dir.starts_with(listedDir)) dir.remove_prefix(listedDir.size());
  while (!dir.empty() && PathSeparators.find(dir.front()) != std::string_view::npos)
    dir.remove_prefix(1);
  row.Old = dir.empty() ? std::string(name) : std::string(dir) + SEP + std::string(name);
  row.New = newName;
  row.Dimmed = newName == name;
  if (entry < plan.size()) {
    if (plan[entry].Refused != TRefusal::None)
      row.Mark = TRowMark::Collision;
    else if (plan[entry].ReplacesExisting)
      row.Mark = TRowMark::Replaces;
  }
  if (row.Mark == TRowMark::None && entry < facts.size() && facts[entry] &&
      FactNoteOf(FactTextsShown(), facts[entry].get()) != TFactNote::None)
    row.Mark = TRowMark::Note;
  return row;
}

std::vector<std::string_view> TFormMain::FactTextsShown() const {
  return {factTexts.begin(), factTexts.end()};
}

void TFormMain::ReadFacts() {
  TFactsNeeded needed = FactsNeededBy(TakeJob());
  const bool held = facts.size() == FnContainer.size() && (!needed.Media || factsHeld.Media);
  if (!needed.Any() || FnContainer.empty() || held) return;
  if (factsReading && (!needed.Media || factsReading->Needed.Media)) return;  // on its way
  needed |= factsHeld;
  factsReading = std::make_unique<TFactsReading>();
  TFactsReading& reading = *factsReading;
  reading.Paths.reserve(FnContainer.size());
  for (std::size_t I = 0; I < FnContainer.size(); ++I)
    reading.Paths.push_back(FnContainer.SourcePath(I));
  reading.Needed = needed;
  reading.Worker = std::thread([this, &reading, wake = TimerFacts] {
    try {
      reading.Facts = factsCache.Read(
          reading.Paths.size(), [&](std::size_t I) { return reading.Paths[I]; }, reading.Needed,
          [&](std::size_t Done) {
            reading.Done = Done;
            return !reading.Stop;
          });
    } catch (const std::exception&) {
      reading.Facts.clear();  // no facts: the names show none, as for unreadable files
    }
    reading.Finished = true;
    wake->Wake();
  });
  TimerFacts->SetEnabled(true);
}

void TFormMain::TimerFactsTimer() {
  if (!factsReading) {
    TimerFacts->SetEnabled(false);
    return;
  }
  if (!factsReading->Finished) {
    LabelCount->SetCaption("reading dates: " + GroupedNumber(factsReading->Done) + " of " +
                           GroupedNumber(factsReading->Paths.size()));
    TimerFacts->SetEnabled(true);
    return;
  }
  TimerFacts->SetEnabled(false);
  const std::unique_ptr<TFactsReading> reading = std::move(factsReading);
  facts = std::move(reading->Facts);
  facts.resize(FnContainer.size());
  factsHeld = reading->Needed;
  if (ListOrderOf(TakeJob()) == TListOrder::Taken) {
    StopNaming();  // it reads the list
    SortEntries(FnContainer, TListOrder::Taken, &facts);
  }
  LabelCount->SetCaption(FoundText(FnContainer.size()));
  RefreshFilters();
  if (!naming && std::exchange(proceedWhenNamed, false)) BitBtnRenameClick();
}

void TFormMain::MarkTargets() {
  marksOutDir = DirectoryPrefix(DirectoryEditOut->Text());
  plan = MakeRenamePlan(FnContainer, marksOutDir);
  ShowPlanStatus();
}

void TFormMain::ShowPlanStatus() {
  const std::size_t refused = RefusedCount(plan);
  const auto collisions = static_cast<std::size_t>(std::count_if(
      plan.begin(), plan.end(), [](const TPlannedEntry& Entry) { return IsCollision(Entry.Refused); }));
  if (refused > 0) {
    const std::string count = GroupedNumber(refused) + (refused == 1 ? " name " : " names ");
    StatusBarApp->SetPanelText(0, count +
                                      (collisions < refused ? "refused"
                                       : refused == 1       ? "collides"
                                                            : "collide") +
                                      " \u2014 Proceed will refuse");
    collisionsShown = true;
  } else if (collisionsShown) {
    StatusBarApp->SetPanelText(0, statusTitle);
    collisionsShown = false;
  }
}

std::string TFormMain::RowHint(std::size_t Entry) const {
  if (Entry >= FnContainer.size()) return "";
  std::string hint = FnContainer.SourcePath(Entry) + "\n\u2192 " + marksOutDir +
                     std::string(FnContainer.Output(Entry));
  if (Entry >= plan.size()) return hint;
  if (plan[Entry].Refused != TRefusal::None)
    hint += std::string("\n") + RefusalText(plan[Entry].Refused);
  else if (plan[Entry].ReplacesExisting)
    hint += "\nreplaces an existing file (it goes to the trash)";
  if (Entry < facts.size() && facts[Entry])
    if (const TFactNote note = FactNoteOf(FactTextsShown(), facts[Entry].get());
        note != TFactNote::None)
      hint += std::string("\n") + FactNoteText(note);
  return hint;
}

void TFormMain::StringGridResize(TGridControl* Sender) {
  const int C = Sender->ColCount();
  if (C == 0) return;
  const int margin = static_cast<int>(std::ceil(25.0 / C));
  const int W = static_cast<int>(std::nearbyint(static_cast<double>(Sender->Bounds().Width) / C));
  for (int column = 0; column < C; ++column) Sender->SetColWidth(column, W - margin);
  Application.ProcessMessages();
}

// ---- rename run and output file --------------------------------------------------------

void TFormMain::BitBtnRenameClick() {
  if (run) return;
  // What was just typed is what runs: a refresh still waiting for its timer comes first.
  if (TimerMask->Enabled()) TimerMaskTimer();
  if (TimerFilters->Enabled()) r();
  // Nothing to run: the count line says why (no files, no folder, a bad template).
  if (FnContainer.empty() || namesFailed) return;
  // The names wait for the files' dates, or are being made: the run starts once they are
  // there.
  if (factsReading || naming) {
    proceedWhenNamed = true;
    return;
  }
  StartRunning([this] { GoRename(); });
}

void TFormMain::StartRunning(const std::function<void()>& Start) {
  SetRunning(true);
  Application.ProcessMessages();
  try {
    Start();
  } catch (...) {
    SetRunning(false);
    throw;
  }
}

void TFormMain::GoRename() {
  runMove = CheckBoxMove->Checked();
  runOutDir = DirectoryEditOut->Text();
  // Lines are built before any file is touched: a name they cannot carry stops the run.
  runOutput.reset();
  if (CheckBoxCreateFile->Checked()) runOutput = OutputFileJob();
  TRenameOptions options;
  options.Move = runMove;
  options.RunsDir = RunsDirectory(dirs.SettingsDir);
  options.OutputFile = runOutput;
  WatchRun(std::make_unique<TRenameRun>(FnContainer.Containers(), runOutDir, std::move(options),
                                        WakeAtEnd()),
           TRunKind::Rename, FnContainer.size());
}

// The run's timer is due as soon as the run ends: the window takes the result at once.
TRenameRun::TEnded TFormMain::WakeAtEnd() const {
  return [timer = TimerRun] { timer->Wake(); };
}

void TFormMain::WatchRun(std::unique_ptr<TRenameRun> Work, TRunKind Kind, std::size_t Total) {
  run = std::move(Work);
  runKind = Kind;
  if (!BitBtnCancel->Enabled()) run->RequestCancel();  // clicked while the run started
  ShowRunProgress({.EntriesDone = 0, .EntriesTotal = Total});
  TimerRun->SetEnabled(true);
}

void TFormMain::StartJournalWork(TRunKind Kind, const TRunInfo& Journal) {
  runMove = Journal.Move;
  runOutDir = Journal.OutDir;
  const auto work = [Kind, path = Journal.JournalPath](const TRenameOptions& Options) {
    return Kind == TRunKind::Undo ? UndoRun(path, Options) : FinishRun(path, Options);
  };
  const std::size_t total =
      Kind == TRunKind::Undo
          ? Journal.Done - std::min(Journal.Done, Journal.Undone)
          : Journal.Operations - std::min(Journal.Operations, Journal.Done + Journal.Failed);
  StartRunning([&] { WatchRun(std::make_unique<TRenameRun>(work, WakeAtEnd()), Kind, total); });
}

void TFormMain::BitBtnUndoClick() {
  if (run) return;
  const std::optional<TRunInfo> last = LastRun(RunsDirectory(dirs.SettingsDir));
  if (!last) {
    UpdateUndo();
    return;
  }
  const std::size_t files = last->Done - std::min(last->Done, last->Undone);
  const std::string question =
      "Undo the last run (" + std::string(last->Move ? "moved" : "copied") + " to " + last->OutDir +
      " on " + LocalRunTime(last->Time) + ")?\n\nIt will put back " + GroupedNumber(files) +
      (files == 1 ? " file" : " files") +
      (last->Move ? "" : ": the copies are deleted, the originals stay") +
      ". A file changed since the run is left as it is.";
  if (Application.Ask(question, {"Undo", "Cancel"}) != 0) return;
  StartJournalWork(TRunKind::Undo, *last);
}

void TFormMain::AskAboutInterruptedRun() {
  const std::optional<TRunInfo> found = FindInterruptedRun(RunsDirectory(dirs.SettingsDir));
  if (!found) return;
  const TRunInfo& info = *found;
  const std::string what = std::string(info.Move ? "moving" : "copying") + " files to " +
                           info.OutDir + ", started " + LocalRunTime(info.Time);
  const std::string later =
      "\n\n\"Later\" leaves it as it is; you will be asked again at the next start.";
  if (info.UndoStarted) {
    const std::string text =
        "An undo was stopped before it ended.\n\n"
        "The run it takes back: " +
        what + ". " + GroupedNumber(info.Undone) + " of " + GroupedNumber(info.Done) +
        " files are put back." + later;
    if (Application.Ask(text, {"Finish the undo", "Later"}) == 0)
      StartJournalWork(TRunKind::Undo, info);
    return;
  }
  const std::string text =
      "A run was interrupted before it ended (a crash, a kill or a power cut).\n\n"
      "The run: " +
      what + ". " + GroupedNumber(info.Done) + " of " + GroupedNumber(info.Operations) +
      " files were done.\n\n"
      "\"Finish it\" does the rest; \"Undo it\" puts back what it did." +
      later;
  switch (Application.Ask(text, {"Finish it", "Undo it", "Later"})) {
    case 0:
      StartJournalWork(TRunKind::Finish, info);
      break;
    case 1:
      StartJournalWork(TRunKind::Undo, info);
      break;
    default:
      break;
  }
}

void TFormMain::UpdateUndo() {
  BitBtnUndo->SetEnabled(!run && AnyRunToUndo(RunsDirectory(dirs.SettingsDir)));
}

void TFormMain::SetRunning(bool Running) {
  for (TControl* control :
       {static_cast<TControl*>(PageControlMain), static_cast<TControl*>(BitBtnQuit),
        static_cast<TControl*>(BitBtnQuitSave), static_cast<TControl*>(BitBtnRename)})
    control->SetEnabled(!Running);
  if (Running) BitBtnUndo->SetEnabled(false);
  ProgressBarRun->SetProgress(0, 0);
  ProgressBarRun->SetVisible(Running);
  BitBtnCancel->SetEnabled(true);
  BitBtnCancel->SetVisible(Running);
}

void TFormMain::ShowRunProgress(const TRenameProgress& Progress) {
  ProgressBarRun->SetProgress(Progress.EntriesDone, Progress.EntriesTotal);
  if (!BitBtnCancel->Enabled()) return;  // "Cancelling..." stays
  const char* doing = runKind == TRunKind::Undo ? "Undoing " : runMove ? "Moving " : "Copying ";
  StatusBarApp->SetPanelText(0, doing + GroupedNumber(Progress.EntriesDone) + " of " +
                                    GroupedNumber(Progress.EntriesTotal));
}

void TFormMain::TimerRunTimer() {
  if (!run) return;
  if (!run->Finished()) {
    // Until the run's first report (it may plan for a while) the first text stays.
    if (const TRenameProgress progress = run->Progress(); progress.EntriesTotal > 0)
      ShowRunProgress(progress);
    TimerRun->SetEnabled(true);
    return;
  }
  RunEnded();
}

void TFormMain::BitBtnCancelClick() {
  // A run still starting is stopped as soon as it exists (WatchRun).
  if (run) run->RequestCancel();
  BitBtnCancel->SetEnabled(false);
  StatusBarApp->SetPanelText(0, "Cancelling\u2026");
}

void TFormMain::FormCloseQuery(bool& CanClose) {
  if (!run) return;
  // The run stops between two files and the window closes once it has ended, so no run
  // is left half done or half flushed.
  CanClose = false;
  if (closeAfterRun) return;
  if (Application.Ask("A run is in progress. Stop it and close the window?",
                      {"Stop and close", "Keep running"}) != 0)
    return;
  closeAfterRun = true;
  BitBtnCancelClick();
}

void TFormMain::RunEnded() {
  const std::unique_ptr<TRenameRun> ended = std::move(run);
  SetRunning(false);
  TRenameResult result;
  try {
    result = ended->Result();
  } catch (const Exception& e) {
    StatusBarApp->SetPanelText(0, statusTitle);
    collisionsShown = false;
    MarkTargets();  // the count comes back
    UpdateUndo();
    Application.MessageBox(e.what(), TMessageKind::Error);
    if (closeAfterRun) FormMain->Close();
    return;
  }
  const std::size_t total = ended->Progress().EntriesTotal;
  const bool createFile = runKind == TRunKind::Rename && runOutput;
  collisionsShown = false;
  StatusBarApp->SetPanelText(0, runKind == TRunKind::Undo
                                    ? UndoResultText(result, total, runMove)
                                    : RunResultText(result, total, runMove, runOutDir, createFile));
  // A run that did its files without a failure has just journaled them: its journal need
  // not be read again to know that there is something to undo.
  if (runKind != TRunKind::Undo && result.Copied > 0 && result.Failures.empty())
    BitBtnUndo->SetEnabled(true);
  else
    UpdateUndo();
  if (!result.Failures.empty()) ShowFailures(result.Failures);
  if (const std::string note = KeptFilesNote(result.Kept); !note.empty())
    Application.MessageBox(note + ". \"Undo\" puts them back.", TMessageKind::Warning);
  if (closeAfterRun) {
    FormMain->Close();
    return;
  }
  // A finished run wrote the file its run was to write, as that run would have.
  std::string written;
  if (!result.Cancelled && createFile) {
    written = CreateFile(*runOutput);
  } else if (const auto& output = result.OutputFile) {
    if (output->Failure.empty())
      written = OutputWrittenText(output->Path, output->Lines);
    else
      Application.MessageBox(output->Failure, TMessageKind::Error);
  }
  if (!written.empty()) StatusBarApp->SetPanelText(0, StatusBarApp->PanelText(0) + " " + written);
  // Every target the run placed is there now, and the plan asks the identity of each one
  // and of each source: a round trip or more per file to the Wine server, too long for the
  // window's thread.
  nameBeside = true;
  RefreshDir(DirectoryEditIn->Text());
  nameBeside = false;
}

void TFormMain::ShowFailures(const std::vector<TRenameFailure>& Failures) {
  const bool undo = runKind == TRunKind::Undo;
  std::vector<std::string> lines;
  for (const TRenameFailure& failure : Failures) {
    // An undo takes each file from where the run put it back to where it was.
    const std::string& from = undo ? failure.Target : failure.Source;
    const std::string& to = undo ? failure.Source : failure.Target;
    lines.push_back(from + "  \u2192  " + to + "  \u2014  " + failure.Reason);
  }
  const char* verb = undo ? "put back" : runMove ? "moved" : "copied";
  Application.ShowList("Failures",
                       GroupedNumber(Failures.size()) +
                           (Failures.size() == 1 ? " file" : " files") + " could not be " + verb +
                           ":",
                       lines);
}

TOutputFileJob TFormMain::OutputFileJob() const {
  const std::string date = filterDate->Text(), dateTime = filterDateTime->Text();
  const AFilenamesConstainer files = FnContainer.Containers();
  return {
      OutputFilePath(DirectoryEditOut->Text(), LabeledEditOutputFilename->Text(), date, dateTime),
      BuildOutputLines(files, LabeledEditOutputLine->Text(), date, dateTime,
                       StringGridFileConstants->Cells(), FactsByEntry(files, facts))};
}

std::string TFormMain::CreateFile(const TOutputFileJob& Job) {
  try {
    MakeDir(ShortStr(runOutDir + SEP));
    WriteOutputFile(Job.Path, Job.Lines);
    const std::string warning =
        QuotedNameWarning(QuotedNameLines(FnContainer.Containers(), LabeledEditOutputLine->Text()));
    if (!warning.empty()) Application.MessageBox(warning, TMessageKind::Warning);
    return OutputWrittenText(Job.Path, Job.Lines.size());
  } catch (const Exception& e) {
    Application.MessageBox(e.what(), TMessageKind::Error);
    return "";
  }
}

void TFormMain::CheckBoxCreateFileChange(TCheckBox* Sender) {
  PanelCreateFile->SetEnabled(Sender->Checked());
}

// ---- refresh triggers ------------------------------------------------------------------

void TFormMain::DirectoryEditInAcceptDirectory(const std::string& Value) {
  Application.ProcessMessages();
  RefreshDir(Value);
}

void TFormMain::StartIn(const std::string& Path) {
  if (run) return;
  DirectoryEditIn->SetText(FolderToOpen(Path));
  RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::FormDropPaths(const std::vector<std::string>& Paths) {
  if (!Paths.empty()) StartIn(Paths.front());
}

void TFormMain::BitBtnRefreshClick() {
  RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::CheckBoxSubDirsChange() {
  RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::CheckBoxLowercaseChange() {
  Application.ProcessMessages();
  RefreshFilters();
}

void TFormMain::LabeledEditFileMaskChange() {
  Restart(TimerMask);
}

void TFormMain::LabeledEditInsertChange() {
  Restart(TimerFilters);
}

// A run works on the list as Proceed found it: the window's refreshes wait for its end.
void TFormMain::TimerMaskTimer() {
  TimerMask->SetEnabled(false);
  if (!run) RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::r() {
  TimerFilters->SetEnabled(false);
  if (!run) RefreshFilters();
}

// The directory edits take paths from their dialogs only; the preview is read-only.
void TFormMain::DirectoryEditInKeyPress(char32_t& Key) {
  Key = 0;
}

void TFormMain::DirectoryEditOutKeyPress(char32_t& Key) {
  Key = 0;
}

void TFormMain::StringGridInputKeyPress(char32_t& Key) {
  Key = 0;
}

// ---- rule table editing ----------------------------------------------------------------

void TFormMain::StringGridFiltersEnter() {
  int iTop, iLeft, iHeight, iWidth;
  PositionCB(StringGridFilters, iTop, iLeft, iHeight, iWidth);
  ComboBoxConstants->SetBounds({iLeft, iTop, iWidth, iHeight});
  ComboBoxConstants->SetText(
      StringGridFilters->Cells().Cell(StringGridFilters->Col(), StringGridFilters->Row()));
  ComboBoxConstants->SetVisible(true);
  ComboBoxConstants->SetFocus();
}

void TFormMain::ComboBoxConstantsExit() {
  if (!ComboBoxConstants->Visible()) return;  // stored already (a Tab, then the focus leaving)
  ComboBoxConstants->SetVisible(false);
  const int col = StringGridFilters->Col(), row = StringGridFilters->Row();
  const std::string text = ComboBoxConstants->Text();
  StringGridFilters->ChangeCells([&](TGridCells& Cells) { Cells.SetCell(col, row, text); });
  StringGridFiltersEditingDone(StringGridFilters);
}

// Tab stores the cell and takes the editor to the next cell (Shift+Tab: the previous one),
// so that what the person types next lands in the table; past the last cell (or before
// the first) the focus goes on from the table to the next control.
bool TFormMain::ComboBoxConstantsTab(bool Backward) {
  const int cell =
      2 * (StringGridFilters->Row() - 1) + StringGridFilters->Col() + (Backward ? -1 : 1);
  ComboBoxConstantsExit();  // rows may come or go
  const int cells = 2 * (StringGridFilters->Cells().RowCount() - 1);
  if (cell < 0 || cell >= cells) {
    StringGridFilters->SetFocus();
    return false;
  }
  StringGridFilters->SetCurrentCell(cell % 2, cell / 2 + 1);
  StringGridFiltersEnter();
  return true;
}

// Enter stores the cell and gives the focus back to the table.
void TFormMain::ComboBoxConstantsReturn() {
  ComboBoxConstantsExit();
  StringGridFilters->SetFocus();
}

void TFormMain::StringGridFiltersEditingDone(TStringGrid* Sender) {
  TimerFilters->SetEnabled(false);
  AddOrRemoveRows(Sender, Sender->Col(), Sender->Row());
  TimerFilters->SetEnabled(true);
}

void TFormMain::StringGridFileConstantsEditingDone(TStringGrid* Sender, int Col, int Row) {
  AddOrRemoveRows(Sender, Col, Row);
}

void TFormMain::AddOrRemoveRows(TStringGrid* Grid, int Col, int Row) {
  Grid->ChangeCells([&](TGridCells& Cells) {
    StringGridAddRow(Cells, Col, Row);
    StringGridRemoveEmpty(Cells);
  });
}

}  // namespace tessaloom
