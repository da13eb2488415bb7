/*
 * Builds the renamer's main window from Qt widgets, connects them to their handlers and runs the
 * work behind them. RefreshDir fills FnContainer with the files found, RefreshFilters gives each
 * entry its new name, and the preview grid's model shows the result. Proceed hands the same list
 * to the rename run, may write an output file from it, and then reads the directory again.
 * Allow_Refresh holds back searches and name calculation while settings load, and SaveChanges
 * decides at shutdown whether they are stored. The constructor has to create the controls before
 * it orders, connects or fills them.
 */
#include "main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <ctime>

#include "MX/MXCfgLog.h"
#include "errors.h"
#include "gridfile.h"
#include "namerules.h"
#include "outputfile.h"
#include "placement.h"
#include "platform/fs.h"
#include "rename.h"
#include "widgets/anchors.h"
#include "widgets/dialogs.h"
#include "widgets/directoryedit.h"
#include "widgets/events.h"
#include "widgets/labelededit.h"
#include "widgets/stringgrid.h"

namespace tessaloom {

namespace {

// DejaVu Sans, narrowed: every caption fits the box it was designed for.
QFont WindowFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in pixels, not points, because the boxes the captions must fit are laid out in pixels
  // too.
  font.setPixelSize(10);
  font.setStretch(85);
  return font;
}

// The largest size of Font whose rendering of Label's text fills Label's box.
QFont FontToFill(QFont Font, const QLabel* Label) {
  // Sizes are tried from the label's height downwards, so the first one that fits is the largest.
  // When none fits, the font is left at 2 pixels.
  for (int pixels = Label->height(); pixels > 1; --pixels) {
    Font.setPixelSize(pixels);
    const QFontMetrics metrics(Font);
    if (metrics.horizontalAdvance(Label->text()) <= Label->width() &&
        metrics.height() <= Label->height())
      break;
  }
  return Font;
}

// Returns the widget with its own type, so that creating, naming and assigning it can be one
// expression.
template <typename Control>
Control* Named(Control* Widget, const char* Name) {
  Widget->setObjectName(QLatin1String(Name));
  return Widget;
}

template <typename Control>
Control* Named(Control* Widget, const char* Name, const QRect& Geometry) {
  Named(Widget, Name)->setGeometry(Geometry);
  return Widget;
}

// The client area of a group box: the designed coordinates of its children are relative
// to it, inside the frame and below the caption.
QWidget* ClientArea(QGroupBox* Box) {
  // A box of 568 by 86 gets a client area of 564 by 68 at (2, 16), so a child designed at y = 38
  // lies at y = 54 in the box. The client area is anchored to all four sides, so children anchored
  // to its right or bottom edge follow the box when it grows.
  constexpr int Border = 2, Caption = 16;
  auto* client = new QWidget(Box);
  client->setGeometry(Border, Caption, Box->width() - 2 * Border, Box->height() - Caption - Border);
  SetAnchors(client, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
  return client;
}

std::tm Now() {
  const QDateTime now = QDateTime::currentDateTime();
  // tm counts years from 1900 and months from 0, hence the offsets below. The fields not set here,
  // such as the weekday, stay 0.
  std::tm stamp{};
  stamp.tm_year = now.date().year() - 1900;
  stamp.tm_mon = now.date().month() - 1;
  stamp.tm_mday = now.date().day();
  stamp.tm_hour = now.time().hour();
  stamp.tm_min = now.time().minute();
  stamp.tm_sec = now.time().second();
  return stamp;
}

std::string Text(const QLineEdit* Edit) {
  return Edit->text().toStdString();
}

QString ShortText(const std::string& Text) {
  return QString::fromStdString(ShortStr(Text));
}

// A timer that is already running begins its interval again. With the single-shot timers of the
// window, a burst of edits therefore leads to one timeout, a full interval after the last edit.
void Restart(QTimer* Timer) {
  Timer->stop();
  Timer->start();
}

// A table's stored row count. A hand-edited count beyond any real table would have the
// grid allocate and draw billions of rows; such a count reads as missing.
int StoredRowCount(const char* Name) {
  constexpr int MaxGridRows = 100000;
  const int count = Cfg->GetAsIntegerDef(Name, 2);
  // A count of 0 is accepted; -1 or 100001 gives 2, the title row and one row below it, as the
  // tables are created.
  return count >= 0 && count <= MaxGridRows ? count : 2;
}

}  // namespace

// FormCreate runs last because it fills the widgets through their ordinary setters, whose signals
// are already connected by then. It relies on Allow_Refresh to keep the handlers from working on
// half-loaded settings.
TFormMain::TFormMain(std::string ExeDir, std::string SettingsDir, QWidget* Parent)
    : QWidget(Parent), exeDir(std::move(ExeDir)), settingsDir(std::move(SettingsDir)) {
  CreateControls();
  SetTabOrder();
  BindHandlers();
  Guard([this] { FormCreate(); });
}

// FormDestroy reads the child widgets, so it has to run in the destructor's body: QWidget's own
// destructor, which deletes the children, runs after it.
TFormMain::~TFormMain() {
  Guard([this] { FormDestroy(); });
}

// ---- design ----------------------------------------------------------------------------

void TFormMain::CreateControls() {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Tessaloom"));
  setFont(WindowFont());
  setGeometry(771, 176, 600, 500);
  setMinimumSize(600, 500);

  StatusBarApp = Named(new QStatusBar(this), "StatusBarApp", {0, 477, 600, 23});
  auto* credit = new QLabel(QStringLiteral("Tessaloom \u2014 bulk file renamer"), StatusBarApp);
  credit->setFixedWidth(300);
  StatusBarApp->addWidget(credit);
  auto* secondPanel = new QLabel(StatusBarApp);
  secondPanel->setFixedWidth(50);
  StatusBarApp->addWidget(secondPanel);
  SetAnchors(StatusBarApp, Anchor::Left | Anchor::Right | Anchor::Bottom);

  // Created before the three buttons, since Qt puts later siblings above earlier ones and the
  // buttons must show over the pages. Its height of 477 ends where the status bar starts (477 + 23
  // = 500).
  PageControlMain = Named(new QTabWidget(this), "PageControlMain", {0, 0, 600, 477});
  SetAnchors(PageControlMain, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
  // The order of these two calls is the order of the tabs: each adds its page at the end, which
  // makes the renamer page index 0.
  CreateRenamerPage();
  CreateOutLinePage();
  PageControlMain->setCurrentIndex(0);

  // The buttons belong to the window and lie over the bottom strip of both pages.
  BitBtnQuit =
      Named(new QPushButton(QStringLiteral("Quit"), this), "BitBtnQuit", {16, 433, 144, 37});
  SetAnchors(BitBtnQuit, Anchor::Left | Anchor::Bottom);
  BitBtnRename =
      Named(new QPushButton(QStringLiteral("Proceed"), this), "BitBtnRename", {351, 433, 235, 37});
  SetAnchors(BitBtnRename, Anchor::Right | Anchor::Bottom);
  BitBtnQuitSave = Named(new QPushButton(QStringLiteral("Quit and save"), this), "BitBtnQuitSave",
                         {168, 433, 144, 37});
  SetAnchors(BitBtnQuitSave, Anchor::Left | Anchor::Bottom);

  // Two timers, because the work differs: TimerMask leads to a new search of the directory,
  // TimerFilters only to new names for the files already found.
  TimerMask = new QTimer(this);
  TimerMask->setObjectName(QStringLiteral("TimerMask"));
  TimerMask->setSingleShot(true);
  TimerMask->setInterval(300);
  TimerFilters = new QTimer(this);
  TimerFilters->setObjectName(QStringLiteral("TimerFilters"));
  TimerFilters->setSingleShot(true);
  TimerFilters->setInterval(350);
}

void TFormMain::CreateRenamerPage() {
  TabSheetRenamer = new QWidget(PageControlMain);
  TabSheetRenamer->setObjectName(QStringLiteral("TabSheetRenamer"));
  // The page gets its designed size before a child is placed, because the children's coordinates
  // are meant for a page of 592 by 451. GroupBoxDir, for example, ends at 13 + 568 = 581 and so
  // keeps 11 pixels to the right edge.
  TabSheetRenamer->resize(592, 451);
  QWidget* page = TabSheetRenamer;

  GroupBoxDir =
      Named(new QGroupBox(QStringLiteral("In directory"), page), "GroupBoxDir", {13, 8, 568, 86});
  SetAnchors(GroupBoxDir, Anchor::Top | Anchor::Left | Anchor::Right);
  QWidget* dir = ClientArea(GroupBoxDir);
  DirectoryEditIn = Named(new DirectoryEdit(dir), "DirectoryEditIn", {12, 38, 516, 21});
  SetAnchors(DirectoryEditIn, Anchor::Left | Anchor::Right);
  LabeledEditFileMask = Named(
      new LabeledEdit(QStringLiteral("filename mask"), {85, 9, 56, 21}, {14, 12, 68, 14}, dir),
      "LabeledEditFileMask");
  // The mask takes the focus by a click only; Tab passes over it, which is why SetTabOrder does
  // not list it.
  LabeledEditFileMask->setFocusPolicy(Qt::ClickFocus);
  CheckBoxMove = Named(new QCheckBox(QStringLiteral("move source files to out dir"), dir),
                       "CheckBoxMove", {290, 11, 148, 17});
  BitBtnRefresh = Named(new QPushButton(QStringLiteral("in dir refresh"), dir), "BitBtnRefresh",
                        {455, 2, 101, 30});
  SetAnchors(BitBtnRefresh, Anchor::Top | Anchor::Right);
  CheckBoxSubDirs = Named(new QCheckBox(QStringLiteral("search in subdirectories"), dir),
                          "CheckBoxSubDirs", {146, 11, 131, 17});

  StringGridInput = Named(new GridView(page), "StringGridInput", {309, 101, 272, 222});
  // The model is given FnContainer once; afterwards the handlers tell it only how many rows to
  // show, through ShowRows. Code that changes the number of entries must therefore report the new
  // count as well, as Init and RefreshFilters do.
  StringGridInputModel = new FileListModel(FnContainer, StringGridInput);
  StringGridInput->setModel(StringGridInputModel);
  StringGridInput->horizontalHeader()->hide();
  // Only a starting width: StringGridResize sets the columns anew when the grid reports a resize.
  StringGridInput->horizontalHeader()->setDefaultSectionSize(337);
  StringGridInput->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridInput->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridInput->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetAnchors(StringGridInput, Anchor::Top | Anchor::Left | Anchor::Right | Anchor::Bottom);

  CheckBoxLowercase = Named(new QCheckBox(QStringLiteral("lowercase"), page), "CheckBoxLowercase",
                            {13, 101, 66, 17});

  GroupBoxOutDir = Named(new QGroupBox(page), "GroupBoxOutDir", {13, 338, 568, 69});
  SetAnchors(GroupBoxOutDir, Anchor::Left | Anchor::Right | Anchor::Bottom);
  QWidget* out = ClientArea(GroupBoxOutDir);
  DirectoryEditOut = Named(new DirectoryEdit(out), "DirectoryEditOut", {12, 23, 518, 21});
  SetAnchors(DirectoryEditOut, Anchor::Top | Anchor::Left | Anchor::Right);
  LabelOut = Named(new QLabel(QStringLiteral("Out directory"), out), "LabelOut", {12, 3, 84, 17});
  QFont lucida = WindowFont();
  lucida.setFamily(QStringLiteral("Lucida Grande"));
  // The text and geometry of the label must be set by now, as FontToFill measures against both.
  // The search starts at 17 pixels, the label's height, and the font keeps the stretch it has from
  // WindowFont.
  LabelOut->setFont(FontToFill(lucida, LabelOut));

  LabeledEditInsert = Named(new LabeledEdit(QStringLiteral("insert to filename"),
                                            {102, 123, 114, 21}, {15, 126, 84, 14}, page),
                            "LabeledEditInsert");

  StringGridFilters = Named(
      new StringGrid({QStringLiteral("find what"), QStringLiteral("rename to")}, 2, false, page),
      "StringGridFilters", {13, 151, 287, 186});
  StringGridFilters->horizontalHeader()->setDefaultSectionSize(100);
  SetAnchors(StringGridFilters, Anchor::Top | Anchor::Left | Anchor::Bottom);

  CheckBox_d = Named(new QCheckBox(QStringLiteral("replace '%d' by number"), page), "CheckBox_d",
                     {86, 101, 131, 17});

  // This box is the cell editor of StringGridFilters. It stays hidden until StringGridFiltersEnter
  // lays it over the clicked cell, and ComboBoxConstantsExit writes its text back. It must have
  // the same parent as the grid, because PositionCB gives the cell's rectangle in that parent's
  // coordinates.
  ComboBoxConstants = Named(new QComboBox(page), "ComboBoxConstants", {12, 421, 100, 21});
  ComboBoxConstants->setEditable(true);
  // Keeps Enter from adding the typed text to the list, which is to offer the constants only.
  ComboBoxConstants->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxConstants->addItems({QStringLiteral("$(Filename)"), QStringLiteral("$(Filedir)")});
  // This text and the items above are placeholders for the design; FormCreate replaces them.
  ComboBoxConstants->setEditText(QStringLiteral("ComboBoxConstants"));
  ComboBoxConstants->hide();

  LabelCount =
      Named(new QLabel(QStringLiteral("LabelCount"), page), "LabelCount", {309, 325, 55, 14});
  SetAnchors(LabelCount, Anchor::Left | Anchor::Bottom);

  CheckBoxFullPath = Named(new QCheckBox(QStringLiteral("full path"), page), "CheckBoxFullPath",
                           {228, 101, 57, 17});

  PageControlMain->addTab(TabSheetRenamer, QStringLiteral("Renamer"));
}

void TFormMain::CreateOutLinePage() {
  TabSheetOutLine = new QWidget(PageControlMain);
  TabSheetOutLine->setObjectName(QStringLiteral("TabSheetOutLine"));
  TabSheetOutLine->resize(592, 451);
  QWidget* page = TabSheetOutLine;

  CheckBoxCreateFile = Named(new QCheckBox(QStringLiteral("Create file"), page),
                             "CheckBoxCreateFile", {13, 4, 68, 17});
  // All the settings for the output file lie on this panel, so that one setEnabled call can switch
  // them together. The check box that does it is a child of the page instead, since on the panel
  // it would disable itself.
  PanelCreateFile = Named(new QFrame(page), "PanelCreateFile", {13, 27, 567, 378});
  PanelCreateFile->setFrameStyle(QFrame::Panel | QFrame::Raised);
  SetAnchors(PanelCreateFile, Anchor::Top | Anchor::Left | Anchor::Right | Anchor::Bottom);
  QWidget* panel = PanelCreateFile;

  LabeledEditOutputFilename =
      Named(new LabeledEdit(
                QStringLiteral("Output filename (allowed only %DATE% or %DATETIME% constants)"),
                {13, 343, 543, 21}, {13, 326, 337, 14}, panel),
            "LabeledEditOutputFilename");
  SetAnchors(LabeledEditOutputFilename, Anchor::Left | Anchor::Right | Anchor::Bottom);
  LabeledEditOutputLine =
      Named(new LabeledEdit(QStringLiteral("Output line (to put in output file, eq. SQL)"),
                            {13, 297, 543, 21}, {13, 280, 202, 14}, panel),
            "LabeledEditOutputLine");
  SetAnchors(LabeledEditOutputLine, Anchor::Left | Anchor::Right | Anchor::Bottom);
  // The text of this edit and of filterDateTime is what CreateFile puts in for the constants, not
  // the clock, so the user can change the stamp before a run.
  filterDate = Named(
      new LabeledEdit(QStringLiteral("%DATE% - "), {336, 55, 80, 21}, {274, 58, 59, 14}, panel),
      "filterDate");
  LabelConstFn = Named(
      new QLabel(QStringLiteral("%FILENAME% - filename after rename (with extension)"), panel),
      "LabelConstFn", {13, 11, 269, 14});
  LabelConstFnWithoutExt = Named(
      new QLabel(
          QStringLiteral("%FN_UCASE% - filename after rename (without extension), upper case"),
          panel),
      "LabelConstFnWithoutExt", {13, 34, 348, 14});
  filterDateTime = Named(
      new LabeledEdit(QStringLiteral("%DATETIME% - "), {100, 55, 133, 21}, {14, 58, 83, 14}, panel),
      "filterDateTime");
  StringGridFileConstants =
      Named(new StringGrid({QStringLiteral("%...% eg. %CUSTOM%"), QStringLiteral("value")}, 2, true,
                           panel),
            "StringGridFileConstants", {13, 88, 543, 183});
  StringGridFileConstants->horizontalHeader()->setDefaultSectionSize(200);
  SetAnchors(StringGridFileConstants, Anchor::Top | Anchor::Left | Anchor::Right | Anchor::Bottom);

  PageControlMain->addTab(TabSheetOutLine, QStringLiteral("Create file"));
}

void TFormMain::SetTabOrder() {
  // The page control takes part through its tab bar: a compound widget in setTabOrder
  // would bring its own pages' controls in again.
  QWidget* const chain[] = {PageControlMain->tabBar(),
                            DirectoryEditIn,
                            CheckBoxMove,
                            BitBtnRefresh,
                            CheckBoxSubDirs,
                            StringGridInput,
                            CheckBoxLowercase,
                            DirectoryEditOut,
                            LabeledEditInsert,
                            StringGridFilters,
                            CheckBox_d,
                            ComboBoxConstants,
                            CheckBoxFullPath,
                            CheckBoxCreateFile,
                            LabeledEditOutputFilename,
                            LabeledEditOutputLine,
                            filterDate,
                            filterDateTime,
                            StringGridFileConstants,
                            BitBtnQuit,
                            BitBtnRename,
                            BitBtnQuitSave};
  // Each call puts the second widget right after the first, so the pairs have to be linked from
  // the front: the 22 entries take 21 calls, each building on the one before.
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void TFormMain::BindHandlers() {
  Connect(BitBtnQuit, &QPushButton::clicked, this, [this] { BitBtnQuitClick(); });
  Connect(BitBtnQuitSave, &QPushButton::clicked, this, [this] { BitBtnQuitSaveClick(); });
  Connect(BitBtnRename, &QPushButton::clicked, this, [this] { BitBtnRenameClick(); });
  Connect(BitBtnRefresh, &QPushButton::clicked, this, [this] { BitBtnRefreshClick(); });
  Connect(DirectoryEditIn, &DirectoryEdit::AcceptDirectory, this,
          [this](const QString& Value) { DirectoryEditInAcceptDirectory(Value); });
  OnKeyPress(DirectoryEditIn, [this](QChar& Key) { DirectoryEditInKeyPress(Key); });
  OnKeyPress(DirectoryEditOut, [this](QChar& Key) { DirectoryEditOutKeyPress(Key); });
  OnKeyPress(StringGridInput, [this](QChar& Key) { StringGridInputKeyPress(Key); });
  // textChanged also reports text set by the program, so loading the mask in FormCreate starts
  // TimerMask just as typing does.
  Connect(LabeledEditFileMask, &QLineEdit::textChanged, this,
          [this] { LabeledEditFileMaskChange(); });
  Connect(LabeledEditInsert, &QLineEdit::textChanged, this, [this] { LabeledEditInsertChange(); });
  Connect(CheckBoxSubDirs, &QCheckBox::toggled, this, [this] { CheckBoxSubDirsChange(); });
  // These options change only how names are made, not which files are found, so they share a
  // handler that skips the directory search.
  for (QCheckBox* option : {CheckBoxLowercase, CheckBox_d, CheckBoxFullPath})
    Connect(option, &QCheckBox::toggled, this, [this] { CheckBoxLowercaseChange(); });
  Connect(CheckBoxCreateFile, &QCheckBox::toggled, this,
          [this] { CheckBoxCreateFileChange(CheckBoxCreateFile); });
  Connect(StringGridInput, &GridView::Resized, this, [this] { StringGridResize(StringGridInput); });
  // Only a click opens the cell editor; reaching the grid with Tab leaves the combo box hidden.
  Connect(StringGridFilters, &StringGrid::clicked, this, [this] { StringGridFiltersEnter(); });
  Connect(StringGridFileConstants, &StringGrid::EditingDone, this, [this](int Col, int Row) {
    StringGridFileConstantsEditingDone(StringGridFileConstants, Col, Row);
  });
  Connect(StringGridFileConstants, &GridView::Resized, this,
          [this] { StringGridResize(StringGridFileConstants); });
  OnExit(ComboBoxConstants, [this] { ComboBoxConstantsExit(); });
  Connect(TimerMask, &QTimer::timeout, this, [this] { TimerMaskTimer(); });
  Connect(TimerFilters, &QTimer::timeout, this, [this] { r(); });
}

// ---- start-up and shutdown -------------------------------------------------------------

void TFormMain::FormCreate() {
  // The setters below fire the connected handlers. While this is false, RefreshFilters returns at
  // once and RefreshDir only empties the list, so no search runs before the mask, the directory
  // and the rules are all in place.
  Allow_Refresh = false;
  ReadControlPlacement(this, true);
  // Called by hand because the Resized signal is connected for the other two grids only. This grid
  // is not anchored on the right, so its width stays as designed and one call is enough.
  StringGridResize(StringGridFilters);
  ComboBoxConstants->clear();
  ComboBoxConstants->clearEditText();
  ComboBoxConstants->addItem(QString::fromUtf8(CONST_FILTER_FILENAME));
  ComboBoxConstants->addItem(QString::fromUtf8(CONST_FILTER_FILEDIR));
  // Closing the window in another way than by the Quit and save button thus stores its placement
  // and nothing else.
  SaveChanges = false;
  setWindowTitle(QStringLiteral("Tessaloom v0.5.1"));

  // Installed in a system directory the settings live elsewhere, and the directories
  // start in the user's home rather than next to the program.
  const std::string AppPath = settingsDir == exeDir ? exeDir : platform::HomeDirectory();
  // The names are joined without a separator, so settingsDir has to end with one.
  FiltersFile = settingsDir + "filters.txt";
  ConstFile = settingsDir + "constants.txt";
  // Both stamps are taken once at start-up and do not follow the clock afterwards.
  filterDate->setText(QString::fromStdString(GetDateTimeString(Now(), false)));
  filterDateTime->setText(QString::fromStdString(GetDateTimeString(Now(), true)));

  const auto text = [](const char* Name, const std::string& Default) {
    return ShortText(Cfg->GetAsStringDef(Name, ShortStr(Default)));
  };
  LabeledEditFileMask->setText(text(CONST_INI_FILE_MASK, "*.jpg"));
  DirectoryEditIn->setText(text(CONST_INI_DIR_INPUT, AppPath));
  CheckBoxMove->setChecked(Cfg->GetAsBoolDef(CONST_INI_MOVE_FILES, false));
  LabeledEditOutputFilename->setText(text(CONST_INI_OUT_FILENAME, ""));
  DirectoryEditOut->setText(text(CONST_INI_DIR_OUTPUT, AppPath));
  LabeledEditOutputLine->setText(text(CONST_INI_OUT_FILE_LINE, ""));
  CheckBoxLowercase->setChecked(Cfg->GetAsBoolDef(CONST_INI_LOWERCASE, false));
  CheckBox_d->setChecked(Cfg->GetAsBoolDef(CONST_INI_REPLACE_D, false));
  CheckBoxFullPath->setChecked(Cfg->GetAsBoolDef(CONST_INI_FULL_PATH, false));
  CheckBoxCreateFile->setChecked(Cfg->GetAsBoolDef(CONST_INI_CREATE_FILE, false));
  // Needed besides the signal: a new check box is unchecked, so setting it to a stored false emits
  // no toggled, and the panel would stay enabled.
  CheckBoxCreateFileChange(CheckBoxCreateFile);

  // Only the rule table is loaded here. The table of file constants is read by RefreshDir, for the
  // first time at the end of this method.
  const int rowCount = StoredRowCount(CONST_INI_FILTERS_ROWCOUNT);
  StringGridFilters->ChangeCells([&](TGridCells& Cells) {
    Cells.SetRowCount(rowCount);
    try {
      Cells.LoadFromFile(FiltersFile);
    } catch (const std::exception&) {
      // A missing or invalid file leaves the empty rows.
    }
  });
  // Set only now that all settings are loaded; the call below is then the first one to search the
  // directory.
  Allow_Refresh = true;
  RefreshDir(Text(DirectoryEditIn));
}

void TFormMain::FormDestroy() {
  // The placement is saved however the window was closed; the settings and both tables need
  // SaveChanges.
  WriteControlPlacement(this, true);
  if (SaveChanges) {
    StringGridFilters->Cells().SaveToFile(FiltersFile);
    // The count is stored beside the file because FormCreate sizes the table from it before
    // loading. It includes the title row.
    Cfg->SetAsInteger(CONST_INI_FILTERS_ROWCOUNT, StringGridFilters->Cells().RowCount());
    StringGridFileConstants->Cells().SaveToFile(ConstFile);
    Cfg->SetAsInteger(CONST_INI_CONSTANTS_ROWCOUNT, StringGridFileConstants->Cells().RowCount());
    const auto text = [](const char* Name, const QLineEdit* Edit) {
      Cfg->SetAsString(Name, ShortStr(Text(Edit)));
    };
    text(CONST_INI_FILE_MASK, LabeledEditFileMask);
    text(CONST_INI_DIR_INPUT, DirectoryEditIn);
    Cfg->SetAsBool(CONST_INI_MOVE_FILES, CheckBoxMove->isChecked());
    text(CONST_INI_DIR_OUTPUT, DirectoryEditOut);
    text(CONST_INI_OUT_FILENAME, LabeledEditOutputFilename);
    text(CONST_INI_OUT_FILE_LINE, LabeledEditOutputLine);
    Cfg->SetAsBool(CONST_INI_LOWERCASE, CheckBoxLowercase->isChecked());
    Cfg->SetAsBool(CONST_INI_REPLACE_D, CheckBox_d->isChecked());
    Cfg->SetAsBool(CONST_INI_FULL_PATH, CheckBoxFullPath->isChecked());
    Cfg->SetAsBool(CONST_INI_CREATE_FILE, CheckBoxCreateFile->isChecked());
  }
  Init();
}

void TFormMain::BitBtnQuitClick() {
  SaveChanges = false;
  close();
}

void TFormMain::BitBtnQuitSaveClick() {
  // The flag has to be set before close(), since closing can lead to FormDestroy, which reads it.
  SaveChanges = true;
  close();
}

// ---- directory refresh and name rules --------------------------------------------------

void TFormMain::Init() {
  // The view is told of zero rows before the entries go; the other way round it could still ask
  // the model for a row whose entry is gone.
  StringGridInputModel->ShowRows(0);
  FnContainer.clear();
}

void TFormMain::RefreshDir(const std::string& Dir) {
  // An error in the search or the name calculation is not passed on: the list ends up empty.
  // Callers thus cannot tell a failed search from one that found nothing, except by the count
  // label, which a failed search leaves unchanged.
  try {
    Init();
    // The list is emptied even when refreshing is not allowed, since Init comes before this test.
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
    _ReadDir(Dir, &FnContainer, ShortStr(Text(LabeledEditFileMask)), CheckBoxSubDirs->isChecked());
    LabelCount->setText(QStringLiteral("found %1 files").arg(FnContainer.size()));
    // The label was designed 55 pixels wide, too narrow for a long count, so it grows with its
    // text.
    LabelCount->adjustSize();
    // Until this call the preview shows no rows: the entries are in FnContainer, but their new
    // names are still to be made.
    RefreshFilters();
  } catch (const std::exception&) {
    Init();
  }
}

void TFormMain::RefreshFilters() {
  if (!Allow_Refresh) return;
  TNameOptions options;
  options.FullPath = CheckBoxFullPath->isChecked();
  options.Lowercase = CheckBoxLowercase->isChecked();
  options.ReplaceD = CheckBox_d->isChecked();
  options.Prefix = Text(LabeledEditInsert);
  const TGridCells& rules = StringGridFilters->Cells();
  // Row 0 holds the titles, so a table of 2 rows gives one rule. The rules are passed on in the
  // order of the table.
  for (int row = 1; row < rules.RowCount(); ++row)
    options.Rules.push_back({rules.Cell(0, row), rules.Cell(1, row)});

  // On an error list and preview are emptied, as a refresh does: entries left with their
  // previous names must not reach a rename run the preview no longer shows.
  try {
    // The number handed to ApplyFilters is the entry's position counted from 1: the first file
    // gets 1, not 0. It follows the order of FnContainer, so another search order would number the
    // files differently.
    for (std::size_t I = 0; I < FnContainer.size(); ++I)
      FnContainer[I].OutputFileName =
          ShortStr(ApplyFilters(FnContainer[I], static_cast<int32_t>(I + 1), options));
  } catch (...) {
    Init();
    throw;
  }
  // Comes last, so that rows are shown only once every entry has its new name.
  StringGridInputModel->ShowRows(FnContainer.size());
}

void TFormMain::StringGridResize(GridView* Sender) {
  const int C = Sender->model()->columnCount();
  // Without columns there is nothing to size, and the divisions below would divide by zero.
  if (C == 0) return;
  const int margin = static_cast<int>(std::ceil(25.0 / C));
  const int W = static_cast<int>(std::nearbyint(static_cast<double>(Sender->width()) / C));
  for (int column = 0; column < C; ++column) Sender->setColumnWidth(column, W - margin);
  // Pending events are handled here, so other handlers may run before this method returns.
  QCoreApplication::processEvents();
}

// ---- rename run and output file --------------------------------------------------------

void TFormMain::BitBtnRenameClick() {
  // A disabled window takes no clicks or keys, so the user can neither start a second run nor
  // change the list during this one. Handling the pending events next lets the window show its
  // disabled state before the work blocks it.
  setEnabled(false);
  QCoreApplication::processEvents();
  // Needed on both ways out, after an exception too, or the window would stay disabled for good.
  const auto enable = [this] {
    setEnabled(true);
    QCoreApplication::processEvents();
  };
  try {
    if (GoRename()) {
      // The output file has to come before the refresh, because its lines are built from
      // FnContainer, which RefreshDir empties. After a failed run neither step is taken.
      if (CheckBoxCreateFile->isChecked()) CreateFile();
      RefreshDir(Text(DirectoryEditIn));
    }
  } catch (...) {
    enable();
    throw;
  }
  enable();
}

// Returns whether the run ended without an Exception, whose message is shown here. Exceptions of
// other types go on to BitBtnRenameClick, which enables the window again and rethrows them.
bool TFormMain::GoRename() {
  try {
    // The namespace is needed: a plain GoRename would find this method, which takes no arguments,
    // instead of the function.
    tessaloom::GoRename(FnContainer, Text(DirectoryEditOut), CheckBoxMove->isChecked());
    return true;
  } catch (const Exception& e) {
    AppDialogs().ShowMessage(QString::fromUtf8(e.what()));
    return false;
  }
}

// An Exception is reported here and goes no further, so BitBtnRenameClick still refreshes the
// directory: the files have been renamed even if the output file could not be written.
void TFormMain::CreateFile() {
  try {
    // Read once, so that the lines and the file's name carry the same stamps.
    const std::string date = Text(filterDate), dateTime = Text(filterDateTime);
    const std::vector<std::string> lines = BuildOutputLines(
        FnContainer, Text(LabeledEditOutputLine), date, dateTime, StringGridFileConstants->Cells());
    // The lines are complete by now, so an error in building them ends the method before a
    // directory or file is made.
    const std::string outDir = Text(DirectoryEditOut);
    MakeDir(ShortStr(outDir + "/"));
    WriteOutputFile(OutputFilePath(outDir, Text(LabeledEditOutputFilename), date, dateTime), lines);
  } catch (const Exception& e) {
    AppDialogs().ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TFormMain::CheckBoxCreateFileChange(QCheckBox* Sender) {
  // Qt disables a widget's children with it, so this covers each control on the panel.
  PanelCreateFile->setEnabled(Sender->isChecked());
}

// ---- refresh triggers ------------------------------------------------------------------

void TFormMain::DirectoryEditInAcceptDirectory(const QString& Value) {
  QCoreApplication::processEvents();
  // The directory comes from the signal, not from the edit, so the search does not depend on
  // whether the edit already shows it.
  RefreshDir(Value.toStdString());
}

void TFormMain::BitBtnRefreshClick() {
  RefreshDir(Text(DirectoryEditIn));
}

void TFormMain::CheckBoxSubDirsChange() {
  // This option changes which files are found, so new names alone would not do and the directory
  // is searched again.
  RefreshDir(Text(DirectoryEditIn));
}

void TFormMain::CheckBoxLowercaseChange() {
  // Lets the check box show its new state before the names are calculated, which for a long list
  // can hold up painting.
  QCoreApplication::processEvents();
  RefreshFilters();
}

void TFormMain::LabeledEditFileMaskChange() {
  Restart(TimerMask);
}

void TFormMain::LabeledEditInsertChange() {
  Restart(TimerFilters);
}

void TFormMain::TimerMaskTimer() {
  TimerMask->stop();
  RefreshDir(Text(DirectoryEditIn));
}

// The timeout of TimerFilters: renames the entries already in FnContainer without reading the
// directory. It serves both the insert text and edits in the rule table.
void TFormMain::r() {
  TimerFilters->stop();
  RefreshFilters();
}

// The directory edits take paths from their dialogs only; the preview is read-only.
void TFormMain::DirectoryEditInKeyPress(QChar& Key) {
  // Key is a reference, so the null character put in it replaces the typed one for the caller.
  Key = QChar();
}

void TFormMain::DirectoryEditOutKeyPress(QChar& Key) {
  Key = QChar();
}

void TFormMain::StringGridInputKeyPress(QChar& Key) {
  Key = QChar();
}

// ---- rule table editing ----------------------------------------------------------------

void TFormMain::StringGridFiltersEnter() {
  // Opens the editor over the current cell, filled with the cell's text. The box is shown before
  // it gets the focus, as a hidden widget cannot hold it, and it is raised so that the grid does
  // not cover it. Losing the focus later ends the edit through ComboBoxConstantsExit.
  int iTop, iLeft, iHeight, iWidth;
  PositionCB(StringGridFilters, iTop, iLeft, iHeight, iWidth);
  ComboBoxConstants->setGeometry(iLeft, iTop, iWidth, iHeight);
  ComboBoxConstants->setEditText(QString::fromStdString(
      StringGridFilters->Cells().Cell(StringGridFilters->Col(), StringGridFilters->Row())));
  ComboBoxConstants->show();
  ComboBoxConstants->raise();
  ComboBoxConstants->setFocus(Qt::MouseFocusReason);
}

void TFormMain::ComboBoxConstantsExit() {
  ComboBoxConstants->hide();
  // The text goes to the grid's current cell, so that must still be the cell
  // StringGridFiltersEnter laid the box over.
  const int col = StringGridFilters->Col(), row = StringGridFilters->Row();
  const std::string text = ComboBoxConstants->currentText().toStdString();
  StringGridFilters->ChangeCells([&](TGridCells& Cells) { Cells.SetCell(col, row, text); });
  StringGridFiltersEditingDone(StringGridFilters);
}

void TFormMain::StringGridFiltersEditingDone(StringGrid* Sender) {
  // Stopped while rows come and go, then started afresh, so the new names are made a full 350 ms
  // after the table has its final rows.
  TimerFilters->stop();
  AddOrRemoveRows(Sender, Sender->Col(), Sender->Row());
  TimerFilters->start();
}

void TFormMain::StringGridFileConstantsEditingDone(StringGrid* Sender, int Col, int Row) {
  // No timer is started here, because RefreshFilters does not use the constants; CreateFile reads
  // them from the table when it runs.
  AddOrRemoveRows(Sender, Col, Row);
}

void TFormMain::AddOrRemoveRows(StringGrid* Grid, int Col, int Row) {
  Grid->ChangeCells([&](TGridCells& Cells) {
    // The row is added first, while Col and Row still point at the edited cell; removing empty
    // rows can move the rows below them.
    StringGridAddRow(Cells, Col, Row);
    StringGridRemoveEmpty(Cells);
  });
}

}  // namespace tessaloom
