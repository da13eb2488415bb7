#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common.h"
#include "controls.h"
#include "filelist.h"
#include "job.h"
#include "layout.h"
#include "rename.h"
#include "renameplan.h"
#include "undo.h"

namespace tessaloom {

// 20000 -> "20,000".
std::string GroupedNumber(std::size_t Value);
// What the status bar says when a run has ended: "20,000 files copied to /out/",
// "19,998 moved, 2 failed", "Cancelled after 5,000 of 20,000"; a cancelled run writes no
// output file, and says so when one was asked for.
std::string RunResultText(const TRenameResult& Result, std::size_t Total, bool Move,
                          const std::string& OutDir, bool OutputFileAsked);
// What the status bar says when the undo of a run (Move: a run that moved) has ended:
// What a run's result line adds for its output file: "and 164 lines written to list.sql".
std::string OutputWrittenText(const std::string& Path, std::size_t Lines);

// "300 files put back", "298 put back, 2 could not be undone", "Undo cancelled after 120
// of 300" (Total: the operations to undo).
std::string UndoResultText(const TRenameResult& Result, std::size_t Total, bool Move);
// A journal's UTC time ("2026-12-16T08:40:00Z") as local time: "2026-12-16 09:40"; a
// text that is no such time is returned as it is.
std::string LocalRunTime(const std::string& Utc);

// The program's one window: its controls (by their designed names), its handlers and the
// operations they start. Cfg must exist from construction to destruction: construction
// restores the saved state (FormCreate) and destruction saves it (FormDestroy).
// StartPath (the program's argument): the window opens the folder it names (FolderToOpen)
// in place of the saved input directory, which stays saved until the user saves.
class TFormMain {
 public:
  TFormMain(TApplication& Application, TProgramDirs Dirs, std::string StartPath = {});
  ~TFormMain();
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  TWindow& Window() const { return *FormMain; }

  TFileList FnContainer;  // entry I is preview row I
  std::string FiltersFile, ConstFile;
  bool SaveChanges = false;    // FormDestroy saves the tables and the settings
  bool Allow_Refresh = false;  // false: a refresh only empties the list and the preview

  void FormCreate();
  void FormDestroy();

  // The saved job shown in the controls, and the job the controls show.
  void ShowJob(const TSavedJob& Job);
  TSavedJob TakeJob() const;

  // Shows the folder Path opens (FolderToOpen) as the input directory and searches it;
  // nothing while a run works.
  void StartIn(const std::string& Path);

  // Empties the file list and the preview.
  void Init();
  // Searches Dir again, puts the list in the chosen order, reloads the constants table when
  // its file changed (ReloadConstants), shows the count and the new names.
  // A missing Dir says so in the count line; other errors leave the list and the preview
  // empty, without a message.
  void RefreshDir(const std::string& Dir);
  // Recomputes every new name from the rules and options and shows them. What cannot make
  // names says so in the count line, and Proceed waits: a bad number template empties the
  // preview, a bad pattern or numbering keeps the last names shown; the found files stay,
  // so the names come back with the next refresh that succeeds.
  void RefreshFilters();
  // Starts the rename run on a worker thread; TimerRun follows it to its end (RunEnded).
  void GoRename();
  // A run, an undo or the end of an interrupted run is working: the window waits for it,
  // showing its progress.
  bool Running() const { return run != nullptr; }
  // The list's names and plan are being made beside the window (a long list, or the refresh
  // after a run); the preview shows them when they are there.
  bool Naming() const { return naming != nullptr; }
  // At start: an interrupted run found in the journals is finished, undone or left for
  // the next start, as the user answers.
  void AskAboutInterruptedRun();
  // The output file of the list as it stands: built before a run, written after it.
  // Throws Exception when a name cannot go into a line.
  TOutputFileJob OutputFileJob() const;
  // Writes the output file of the run that ended; errors are shown. Returns what the
  // result line adds ("and 164 lines written to list.sql"), empty on an error.
  std::string CreateFile(const TOutputFileJob& Job);
  // Fits the columns of Sender to its width.
  void StringGridResize(TGridControl* Sender);

  // Handlers.
  void BitBtnQuitClick();
  void BitBtnQuitSaveClick();
  void BitBtnRenameClick();
  void BitBtnRefreshClick();
  void DirectoryEditInAcceptDirectory(const std::string& Value);
  void DirectoryEditInKeyPress(char32_t& Key);
  void DirectoryEditOutKeyPress(char32_t& Key);
  void StringGridInputKeyPress(char32_t& Key);
  void LabeledEditFileMaskChange();
  void LabeledEditInsertChange();
  void CheckBoxSubDirsChange();
  void CheckBoxLowercaseChange();
  void CheckBoxCreateFileChange(TCheckBox* Sender);
  void TimerMaskTimer();
  void r();  // TimerFilters elapsed
  void TimerRunTimer();
  void BitBtnCancelClick();
  void BitBtnUndoClick();
  void FormCloseQuery(bool& CanClose);
  // A dropped folder opens; dropped files open their folder (the first path decides).
  void FormDropPaths(const std::vector<std::string>& Paths);
  void StringGridFiltersEnter();
  void ComboBoxConstantsExit();
  bool ComboBoxConstantsTab(bool Backward);
  void ComboBoxConstantsReturn();
  void StringGridFiltersEditingDone(TStringGrid* Sender);
  void StringGridFileConstantsEditingDone(TStringGrid* Sender, int Col, int Row);

 private:
  void BindControls();
  void BindHandlers();
  // Loads the constants table from its file again, with the stored row count, when the file
  // changed on disk since the window last read it and the table holds no unsaved edit: what
  // the person typed is never thrown away, and two runs in a row write the same lines.
  void ReloadConstants();
  // After an edit of cell (Col, Row): a new last row when that row was filled in, and no
  // empty rows above the last.
  void AddOrRemoveRows(TStringGrid* Grid, int Col, int Row);

  // Marks the targets of the preview's rows and counts the collisions in the status bar.
  void MarkTargets();
  std::string RowHint(std::size_t Entry) const;
  // What the worker thread does: a run started here, the rest of an interrupted run, or
  // an undo.
  enum class TRunKind { Rename, Finish, Undo };
  // While a run works only its Cancel can be used.
  void SetRunning(bool Running);
  // Disables the window, then calls Start, which starts a run; a failed start enables the
  // window again.
  void StartRunning(const std::function<void()>& Start);
  // Follows Work with the progress bar, the status bar and Cancel until it ends; Total:
  // the count the first progress shows.
  void WatchRun(std::unique_ptr<TRenameRun> Work, TRunKind Kind, std::size_t Total);
  TRenameRun::TEnded WakeAtEnd() const;
  // Finishes or undoes the run of Journal on the worker thread.
  void StartJournalWork(TRunKind Kind, const TRunInfo& Journal);
  void ShowRunProgress(const TRenameProgress& Progress);
  // The run has ended: its result, its failures, the output file, the refresh.
  void RunEnded();
  void ShowFailures(const std::vector<TRenameFailure>& Failures);
  // Undo can be used while no run works and the journals hold a run to take back.
  void UpdateUndo();

  TApplication& Application;
  const TProgramDirs dirs;
  const std::string startPath;
  const TBuiltWindow design;

  TWindow* FormMain;
  TStatusBar* StatusBarApp;
  TButton* BitBtnUndo;
  TProgressBar* ProgressBarRun;
  TButton* BitBtnCancel;
  TTimer* TimerRun;
  TPageControl* PageControlMain;
  TButton* BitBtnQuit;
  TButton* BitBtnRename;
  TButton* BitBtnQuitSave;
  TTimer* TimerMask;
  TTimer* TimerFilters;
  TTimer* TimerFacts;
  TTimer* TimerNames;

  TControl* TabSheetRenamer;
  TControl* GroupBoxDir;
  TPreviewList* StringGridInput;
  TCheckBox* CheckBoxLowercase;
  TControl* GroupBoxOutDir;
  TEdit* LabeledEditInsert;
  TStringGrid* StringGridFilters;
  TCheckBox* CheckBox_d;
  TComboBox* ComboBoxConstants;
  TLabel* LabelCount;
  TCheckBox* CheckBoxFullPath;
  TDirectoryEdit* DirectoryEditIn;
  TEdit* LabeledEditFileMask;
  TCheckBox* CheckBoxMove;
  TButton* BitBtnRefresh;
  TCheckBox* CheckBoxSubDirs;
  TDirectoryEdit* DirectoryEditOut;
  TLabel* LabelOut;

  TControl* TabSheetOutLine;
  TCheckBox* CheckBoxCreateFile;
  TControl* PanelCreateFile;
  TEdit* LabeledEditOutputFilename;
  TEdit* LabeledEditOutputLine;
  TEdit* filterDate;
  TLabel* LabelConstFn;
  TLabel* LabelConstFnWithoutExt;
  TEdit* filterDateTime;
  TStringGrid* StringGridFileConstants;

  TControl* TabSheetNaming;
  TCheckBox* CheckBoxRegex;
  TChoiceBox* ChoiceBoxNameCase;
  TChoiceBox* ChoiceBoxExtCase;
  TEdit* LabeledEditNumberStart;
  TEdit* LabeledEditNumberStep;
  TCheckBox* CheckBoxRestartPerFolder;
  TChoiceBox* ChoiceBoxOrder;
  TCheckBox* CheckBoxChangedOnly;

  std::string constantsStamp;       // constants.txt as the window last read it (GridFileStamp)
  TGridCells constantsAsStored;     // the constants table as it was then: other cells are edits
  std::vector<TPlannedEntry> plan;  // entry I's verdict in the preview: the run's own plan
  std::string marksOutDir;          // the output directory the plan was made for
  bool collisionsShown = false;     // the status bar tells of refused names, or a bad template
  std::string statusTitle;          // what the status bar shows when it has nothing to say
  bool namesFailed = false;         // a bad template or pattern: the names could not be made
  std::string listedDir;            // the directory the list was searched in
  bool changedOnly = false;  // the preview shows only the names that change
  // With changedOnly, preview row I shows entry shownEntries[I].
  std::vector<std::size_t> shownEntries;

  // The entry preview row Row shows, and what the row shows.
  std::size_t EntryOf(std::size_t Row) const;
  TPreviewRow PreviewRow(std::size_t Row) const;
  // Shows the names (only the changed ones, when asked).
  void ShowPreview();
  // Shows a saved table's data rows in Grid; its title row is the grid's own.
  static void ShowTable(TStringGrid* Grid, const TGridCells& Table);
  // How the settings name the entries; none, with the count line and the status bar saying
  // why, when they cannot make names.
  std::optional<TNameOptions> NameOptions();
  // Names the entries and plans their targets: a short list at once, a long one on a worker
  // thread (TimerNames takes its names when it ends, and the preview shows the current ones
  // meanwhile). A failure is shown as NameOptions shows it.
  void MakeNames(const TNameOptions& Options);
  void TimerNamesTimer();
  // Shows the plan's refusals in the status bar.
  void ShowPlanStatus();
  // Stops the naming of a long list, if any, dropping its names: the list is about to change.
  void StopNaming();
  // Shows why no names can be made: Count in the count line, Status in the status bar.
  void NameFailure(const std::string& Count, const std::string& Status);
  struct TNaming;
  std::unique_ptr<TNaming> naming;
  bool namingAgain = false;  // the settings changed while the list was named
  // The refresh after a run names beside the window, whatever the list's length.
  bool nameBeside = false;

  // The facts the names, the output line or the order ask of the files: read on a worker
  // thread, kept by path for as long as the window runs. TimerFacts follows the reading,
  // shows its count and, at its end, names the files with them (and Proceeds, if asked).
  void ReadFacts();
  void TimerFactsTimer();
  std::vector<std::string_view> FactTextsShown() const;
  struct TFactsReading;
  TFactsCache factsCache;
  std::unique_ptr<TFactsReading> factsReading;
  std::vector<std::shared_ptr<const TFileFacts>> facts;  // entry I's, once read
  TFactsNeeded factsHeld;                                // what facts holds
  std::vector<std::string> factTexts;  // the texts the names were made with (FactTexts)
  bool proceedWhenNamed = false;       // Proceed was clicked while the facts were read or the
                                       // names made

  std::unique_ptr<TRenameRun> run;  // the run working, if any
  TRunKind runKind = TRunKind::Rename;
  bool runMove = false;
  std::string runOutDir;
  std::optional<TOutputFileJob> runOutput;  // the output file the run writes at its end
  bool closeAfterRun = false;  // the user closed the window during the run
};

}  // namespace tessaloom
