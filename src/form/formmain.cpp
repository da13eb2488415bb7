#include "formmain.h"

#include <cmath>
#include <utility>
#include <vector>

#include "MX/MXCfgLog.h"
#include "errors.h"
#include "gridfile.h"
#include "namerules.h"
#include "outputfile.h"
#include "placement.h"
#include "rename.h"

namespace tessaloom {

namespace {

void Restart(TTimer* Timer) {
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
}

// A table's stored row count. A hand-edited count beyond any real table would have the
// grid allocate and draw billions of rows; such a count reads as missing.
int StoredRowCount(const char* Name) {
  constexpr int MaxGridRows = 100000;
  const int count = Cfg->GetAsIntegerDef(Name, 2);
  return count >= 0 && count <= MaxGridRows ? count : 2;
}

}  // namespace

TFormMain::TFormMain(TApplication& App, TProgramDirs Dirs)
    : Application(App), dirs(std::move(Dirs)), design(App, FormMainLayout()) {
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
  StringGridInput->OnResize = [this] { StringGridResize(StringGridInput); };
  StringGridFilters->OnClick = [this] { StringGridFiltersEnter(); };
  StringGridFileConstants->OnEditingDone = [this](int Col, int Row) {
    StringGridFileConstantsEditingDone(StringGridFileConstants, Col, Row);
  };
  StringGridFileConstants->OnResize = [this] { StringGridResize(StringGridFileConstants); };
  ComboBoxConstants->OnExit = [this] { ComboBoxConstantsExit(); };
  TimerMask->OnTimer = [this] { TimerMaskTimer(); };
  TimerFilters->OnTimer = [this] { r(); };
}

// ---- start-up and shutdown -------------------------------------------------------------

void TFormMain::FormCreate() {
  Allow_Refresh = false;
  ReadControlPlacement(design, true);
  StringGridResize(StringGridFilters);
  ComboBoxConstants->Clear();
  ComboBoxConstants->AddItem(std::string(CONST_FILTER_FILENAME));
  ComboBoxConstants->AddItem(std::string(CONST_FILTER_FILEDIR));
  SaveChanges = false;
  FormMain->SetCaption("Tessaloom v0.5.1");

  // Installed in a system directory the settings live elsewhere, and the directories
  // start in the user's home rather than next to the program.
  const std::string AppPath = dirs.SettingsDir == dirs.ExeDir ? dirs.ExeDir : dirs.HomeDir;
  FiltersFile = dirs.SettingsDir + "filters.txt";
  ConstFile = dirs.SettingsDir + "constants.txt";
  filterDate->SetText(GetDateTimeString(Application.Now(), false));
  filterDateTime->SetText(GetDateTimeString(Application.Now(), true));

  const auto text = [](const char* Name, const std::string& Default) {
    return ShortStr(Cfg->GetAsStringDef(Name, ShortStr(Default)));
  };
  LabeledEditFileMask->SetText(text(CONST_INI_FILE_MASK, "*.jpg"));
  DirectoryEditIn->SetText(text(CONST_INI_DIR_INPUT, AppPath));
  CheckBoxMove->SetChecked(Cfg->GetAsBoolDef(CONST_INI_MOVE_FILES, false));
  LabeledEditOutputFilename->SetText(text(CONST_INI_OUT_FILENAME, ""));
  DirectoryEditOut->SetText(text(CONST_INI_DIR_OUTPUT, AppPath));
  LabeledEditOutputLine->SetText(text(CONST_INI_OUT_FILE_LINE, ""));
  CheckBoxLowercase->SetChecked(Cfg->GetAsBoolDef(CONST_INI_LOWERCASE, false));
  CheckBox_d->SetChecked(Cfg->GetAsBoolDef(CONST_INI_REPLACE_D, false));
  CheckBoxFullPath->SetChecked(Cfg->GetAsBoolDef(CONST_INI_FULL_PATH, false));
  CheckBoxCreateFile->SetChecked(Cfg->GetAsBoolDef(CONST_INI_CREATE_FILE, false));
  CheckBoxCreateFileChange(CheckBoxCreateFile);

  const int rowCount = StoredRowCount(CONST_INI_FILTERS_ROWCOUNT);
  StringGridFilters->ChangeCells([&](TGridCells& Cells) {
    Cells.SetRowCount(rowCount);
    try {
      Cells.LoadFromFile(FiltersFile);
    } catch (const std::exception&) {
      // A missing or invalid file leaves the empty rows.
    }
  });
  Allow_Refresh = true;
  RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::FormDestroy() {
  WriteControlPlacement(design, true);
  if (SaveChanges) {
    StringGridFilters->Cells().SaveToFile(FiltersFile);
    Cfg->SetAsInteger(CONST_INI_FILTERS_ROWCOUNT, StringGridFilters->Cells().RowCount());
    StringGridFileConstants->Cells().SaveToFile(ConstFile);
    Cfg->SetAsInteger(CONST_INI_CONSTANTS_ROWCOUNT, StringGridFileConstants->Cells().RowCount());
    const auto text = [](const char* Name, const TEdit* Edit) {
      Cfg->SetAsString(Name, ShortStr(Edit->Text()));
    };
    text(CONST_INI_FILE_MASK, LabeledEditFileMask);
    text(CONST_INI_DIR_INPUT, DirectoryEditIn);
    Cfg->SetAsBool(CONST_INI_MOVE_FILES, CheckBoxMove->Checked());
    text(CONST_INI_DIR_OUTPUT, DirectoryEditOut);
    text(CONST_INI_OUT_FILENAME, LabeledEditOutputFilename);
    text(CONST_INI_OUT_FILE_LINE, LabeledEditOutputLine);
    Cfg->SetAsBool(CONST_INI_LOWERCASE, CheckBoxLowercase->Checked());
    Cfg->SetAsBool(CONST_INI_REPLACE_D, CheckBox_d->Checked());
    Cfg->SetAsBool(CONST_INI_FULL_PATH, CheckBoxFullPath->Checked());
    Cfg->SetAsBool(CONST_INI_CREATE_FILE, CheckBoxCreateFile->Checked());
  }
  Init();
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
  StringGridInput->ShowRows(FnContainer, 0);
  FnContainer.clear();
}

void TFormMain::RefreshDir(const std::string& Dir) {
  try {
    Init();
    if (!Allow_Refresh) return;
    StringGridFileConstants->ChangeCells([this](TGridCells& Cells) {
      try {
        Cells.SetRowCount(StoredRowCount(CONST_INI_CONSTANTS_ROWCOUNT));
        Cells.LoadFromFile(ConstFile);
      } catch (const std::exception&) {
        // The table keeps what it holds; the refresh goes on.
      }
    });
    // The directory is searched whole: cut, it could name another directory.
    _ReadDir(Dir, &FnContainer, ShortStr(LabeledEditFileMask->Text()), CheckBoxSubDirs->Checked());
    LabelCount->SetCaption("found " + std::to_string(FnContainer.size()) + " files");
    RefreshFilters();
  } catch (const std::exception&) {
    Init();
  }
}

void TFormMain::RefreshFilters() {
  if (!Allow_Refresh) return;
  TNameOptions options;
  options.FullPath = CheckBoxFullPath->Checked();
  options.Lowercase = CheckBoxLowercase->Checked();
  options.ReplaceD = CheckBox_d->Checked();
  options.Prefix = LabeledEditInsert->Text();
  const TGridCells& rules = StringGridFilters->Cells();
  for (int row = 1; row < rules.RowCount(); ++row)
    options.Rules.push_back({rules.Cell(0, row), rules.Cell(1, row)});

  // On an error list and preview are emptied, as a refresh does: entries left with their
  // previous names must not reach a rename run the preview no longer shows.
  try {
    for (std::size_t I = 0; I < FnContainer.size(); ++I)
      FnContainer[I].OutputFileName =
          ShortStr(ApplyFilters(FnContainer[I], static_cast<int32_t>(I + 1), options));
  } catch (...) {
    Init();
    throw;
  }
  StringGridInput->ShowRows(FnContainer, FnContainer.size());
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
  FormMain->SetEnabled(false);
  Application.ProcessMessages();
  const auto enable = [this] {
    FormMain->SetEnabled(true);
    Application.ProcessMessages();
  };
  try {
    if (GoRename()) {
      if (CheckBoxCreateFile->Checked()) CreateFile();
      RefreshDir(DirectoryEditIn->Text());
    }
  } catch (...) {
    enable();
    throw;
  }
  enable();
}

bool TFormMain::GoRename() {
  try {
    tessaloom::GoRename(FnContainer, DirectoryEditOut->Text(), CheckBoxMove->Checked());
    return true;
  } catch (const Exception& e) {
    Application.MessageBox(e.what());
    return false;
  }
}

void TFormMain::CreateFile() {
  try {
    const std::string date = filterDate->Text(), dateTime = filterDateTime->Text();
    const std::vector<std::string> lines =
        BuildOutputLines(FnContainer, LabeledEditOutputLine->Text(), date, dateTime,
                         StringGridFileConstants->Cells());
    const std::string outDir = DirectoryEditOut->Text();
    MakeDir(ShortStr(outDir + SEP));
    WriteOutputFile(OutputFilePath(outDir, LabeledEditOutputFilename->Text(), date, dateTime),
                    lines);
  } catch (const Exception& e) {
    Application.MessageBox(e.what());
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

void TFormMain::TimerMaskTimer() {
  TimerMask->SetEnabled(false);
  RefreshDir(DirectoryEditIn->Text());
}

void TFormMain::r() {
  TimerFilters->SetEnabled(false);
  RefreshFilters();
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
  ComboBoxConstants->SetVisible(false);
  const int col = StringGridFilters->Col(), row = StringGridFilters->Row();
  const std::string text = ComboBoxConstants->Text();
  StringGridFilters->ChangeCells([&](TGridCells& Cells) { Cells.SetCell(col, row, text); });
  StringGridFiltersEditingDone(StringGridFilters);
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
