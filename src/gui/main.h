#pragma once

#include <QWidget>
#include <string>

#include "common.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace tessaloom {

class DirectoryEdit;
class FileListModel;
class GridView;
class LabeledEdit;
class StringGrid;

// The program's one window: its controls, its handlers and the operations they start.
// Cfg must exist from construction to destruction: construction restores the saved state
// (FormCreate) and destruction saves it (FormDestroy).
class TFormMain : public QWidget {
  Q_OBJECT
 public:
  // ExeDir: the executable's directory; SettingsDir: where the INI file, "filters.txt" and
  // "constants.txt" live. Both end in the separator.
  TFormMain(std::string ExeDir, std::string SettingsDir, QWidget* Parent = nullptr);
  ~TFormMain() override;

  AFilenamesConstainer FnContainer;  // entry I is preview row I
  std::string FiltersFile, ConstFile;
  bool SaveChanges = false;    // FormDestroy saves the tables and the settings
  bool Allow_Refresh = false;  // false: a refresh only empties the list and the preview

  void FormCreate();
  void FormDestroy();

  // Empties the file list and the preview.
  void Init();
  // Searches Dir again, reloads the constants table, shows the count and the new names.
  // Errors leave the list and the preview empty, without a message.
  void RefreshDir(const std::string& Dir);
  // Recomputes every new name from the rules and options and shows them.
  void RefreshFilters();
  // The rename run; false when an error stopped it (its message has been shown).
  bool GoRename();
  // Writes the output file into the output directory; errors are shown.
  void CreateFile();
  // Fits the columns of Sender to its width.
  void StringGridResize(GridView* Sender);

  // Handlers.
  void BitBtnQuitClick();
  void BitBtnQuitSaveClick();
  void BitBtnRenameClick();
  void BitBtnRefreshClick();
  void DirectoryEditInAcceptDirectory(const QString& Value);
  void DirectoryEditInKeyPress(QChar& Key);
  void DirectoryEditOutKeyPress(QChar& Key);
  void StringGridInputKeyPress(QChar& Key);
  void LabeledEditFileMaskChange();
  void LabeledEditInsertChange();
  void CheckBoxSubDirsChange();
  void CheckBoxLowercaseChange();
  void CheckBoxCreateFileChange(QCheckBox* Sender);
  void TimerMaskTimer();
  void r();  // TimerFilters elapsed
  void StringGridFiltersEnter();
  void ComboBoxConstantsExit();
  void StringGridFiltersEditingDone(StringGrid* Sender);
  void StringGridFileConstantsEditingDone(StringGrid* Sender, int Col, int Row);

 private:
  void CreateControls();
  void CreateRenamerPage();
  void CreateOutLinePage();
  void SetTabOrder();
  void BindHandlers();
  // After an edit of cell (Col, Row): a new last row when that row was filled in, and no
  // empty rows above the last.
  void AddOrRemoveRows(StringGrid* Grid, int Col, int Row);

  const std::string exeDir, settingsDir;

  QStatusBar* StatusBarApp;
  QTabWidget* PageControlMain;
  QPushButton* BitBtnQuit;
  QPushButton* BitBtnRename;
  QPushButton* BitBtnQuitSave;
  QTimer* TimerMask;
  QTimer* TimerFilters;

  QWidget* TabSheetRenamer;
  QGroupBox* GroupBoxDir;
  GridView* StringGridInput;
  FileListModel* StringGridInputModel;
  QCheckBox* CheckBoxLowercase;
  QGroupBox* GroupBoxOutDir;
  LabeledEdit* LabeledEditInsert;
  StringGrid* StringGridFilters;
  QCheckBox* CheckBox_d;
  QComboBox* ComboBoxConstants;
  QLabel* LabelCount;
  QCheckBox* CheckBoxFullPath;
  DirectoryEdit* DirectoryEditIn;
  LabeledEdit* LabeledEditFileMask;
  QCheckBox* CheckBoxMove;
  QPushButton* BitBtnRefresh;
  QCheckBox* CheckBoxSubDirs;
  DirectoryEdit* DirectoryEditOut;
  QLabel* LabelOut;

  QWidget* TabSheetOutLine;
  QCheckBox* CheckBoxCreateFile;
  QFrame* PanelCreateFile;
  LabeledEdit* LabeledEditOutputFilename;
  LabeledEdit* LabeledEditOutputLine;
  LabeledEdit* filterDate;
  QLabel* LabelConstFn;
  QLabel* LabelConstFnWithoutExt;
  LabeledEdit* filterDateTime;
  StringGrid* StringGridFileConstants;
};

}  // namespace tessaloom
