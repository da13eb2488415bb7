// The window's behaviour on the fake widget set, in a temporary program directory with its
// own settings store. The timers run on the fake clock.

#include "formmain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MX/MXCfgLog.h"
#include "fakewidgetset.h"
#include "journal.h"
#include "platform/journalfs.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom::test {
namespace {

using Rows = std::vector<std::string>;

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

class FormMainTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string appDir = dir.path + SEP;  // the executable's and the settings directory
  FakeApplication app;
  std::unique_ptr<TConfigFile> config;
  std::unique_ptr<TFormMain> form;

  ~FormMainTest() override { Stop(); }

  std::string IniPath() const { return appDir + "tessaloom.ini"; }
  std::string Ini() const { return ReadFile(IniPath()); }

  // Starts the program: the settings store, then the window.
  void Start(TProgramDirs Dirs = {}, const std::string& StartPath = {}) {
    if (Dirs.ExeDir.empty()) Dirs = {appDir, appDir, dir / "home/", IniPath()};
    config = std::make_unique<TConfigFile>(Dirs.IniFile);
    Cfg = config.get();
    form = std::make_unique<TFormMain>(app, Dirs, StartPath);
  }

  // Ends the program: the window (which saves), then the settings store.
  void Stop() {
    form.reset();
    Cfg = nullptr;
    config.reset();
  }

  void Restart() {
    Stop();
    Start();
  }

  // "Proceed", then the poll on the fake clock until the run has ended.
  void Proceed() {
    Get<FakeButton>("BitBtnRename").Click();
    WaitForRun();
  }
  // The run, and the refresh after it.
  void WaitForRun() {
    while (form->Running() || form->Naming()) app.Advance(50);
  }
  std::string Status() const { return Get<FakeStatusBar>("StatusBarApp").PanelText(0); }

  template <typename T>
  T& Get(const std::string& Name) const {
    return app.Get<T>(Name);
  }
  FakeEdit& Edit(const std::string& Name) const { return Get<FakeEdit>(Name); }
  FakeCheckBox& Box(const std::string& Name) const { return Get<FakeCheckBox>(Name); }
  FakeStringGrid& Grid(const std::string& Name) const { return Get<FakeStringGrid>(Name); }
  FakePreviewList& Preview() const { return Get<FakePreviewList>("StringGridInput"); }
  std::string Count() const { return Get<FakeLabel>("LabelCount").caption; }
  bool TimerOn(const std::string& Name) const { return Get<FakeTimer>(Name).enabled; }

  // Chooses Dir in the input directory's dialog.
  void ChooseInputDirectory(const std::string& Dir) {
    app.nextDirectory = Dir;
    Get<FakeDirectoryEdit>("DirectoryEditIn").ClickButton();
  }

  // Edits one rule cell as a user does: click it, type into the editor, click elsewhere.
  void EditRuleCell(int Col, int Row, const std::string& Text) {
    Grid("StringGridFilters").Click(Col, Row);
    auto& combo = Get<FakeComboBox>("ComboBoxConstants");
    ASSERT_TRUE(combo.Visible());
    combo.text = Text;
    Edit("LabeledEditInsert").SetFocus();
    ASSERT_FALSE(combo.Visible());
  }

  // Replaces the data rows of a table (each "column 0|column 1").
  void SetRows(const std::string& Name, const Rows& Data) {
    Grid(Name).ChangeCells([&](TGridCells& Cells) {
      Cells.SetRowCount(static_cast<int>(Data.size()) + 1);
      for (int row = 1; row <= static_cast<int>(Data.size()); ++row) {
        const std::string& cells = Data[static_cast<std::size_t>(row - 1)];
        const std::size_t bar = cells.find('|');
        Cells.SetCell(0, row, cells.substr(0, bar));
        Cells.SetCell(1, row, bar == std::string::npos ? "" : cells.substr(bar + 1));
      }
    });
  }
};

// ---- start-up and shutdown -------------------------------------------------------------

TEST_F(FormMainTest, FirstStartShowsDefaultsAndWritesThem) {
  WriteFile(dir / "a.jpg", "");
  WriteFile(dir / "b.JPG", "");
  WriteFile(dir / "c.txt", "");
  Start();

  EXPECT_EQ(form->Window().Caption(), "Tessaloom v0.5.1");
  // Designed at left 771, the window's right edge would leave the 1280-pixel work area.
  EXPECT_EQ(form->Window().Bounds(), (TBounds{672, 176, 600, 500}));
  EXPECT_EQ(Get<FakePageControl>("PageControlMain").ActivePageIndex(), 0);
  EXPECT_EQ(Edit("LabeledEditFileMask").text, "*.jpg");
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, appDir);
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditOut").text, appDir);
  for (const char* box : {"CheckBoxMove", "CheckBoxSubDirs", "CheckBoxLowercase", "CheckBox_d",
                          "CheckBoxFullPath", "CheckBoxCreateFile"})
    EXPECT_FALSE(Box(box).checked) << box;
  EXPECT_FALSE(Get<FakeContainer>("PanelCreateFile").Enabled());
  EXPECT_EQ(Grid("StringGridFilters").Rows(), Rows{"|"});
  EXPECT_EQ(Grid("StringGridFileConstants").cells.RowCount(), 2);
  // The design's items and text are replaced by the two placeholders.
  EXPECT_EQ(Get<FakeComboBox>("ComboBoxConstants").items, (Rows{"%(Filename)%", "%(FileDir)%"}));
  EXPECT_EQ(Get<FakeComboBox>("ComboBoxConstants").text, "");
  EXPECT_EQ(Edit("filterDate").text, "20260304");
  EXPECT_EQ(Edit("filterDateTime").text, "20260304050607");
  // The rule table's columns are fitted once: 287 / 2 rounded, less 25 / 2 rounded up.
  EXPECT_EQ(Grid("StringGridFilters").widths, (std::vector<int>{131, 131}));

  // The first refresh searched the program's directory with "*.jpg".
  EXPECT_EQ(Count(), "found 2 files");
  EXPECT_EQ(Preview().Rows(), (Rows{"a.jpg", "b.JPG"}));
  // The restored mask counts as an edit: a second refresh follows 300 ms later.
  EXPECT_TRUE(TimerOn("TimerMask"));
  const int shown = Preview().shown;
  app.Advance(299);
  EXPECT_EQ(Preview().shown, shown);
  app.Advance(1);
  EXPECT_GT(Preview().shown, shown);
  EXPECT_FALSE(TimerOn("TimerMask"));

  // Reading wrote every missing setting back with its default.
  const std::string ini = Ini();
  for (const char* line : {"file_mask=*.jpg", "Top=176", "Left=771", "Width=600", "Height=500",
                           "filters_rowcount=2", "create_file="})
    EXPECT_TRUE(Contains(ini, line)) << line;
  EXPECT_TRUE(Contains(ini, "input=" + appDir));
  EXPECT_FALSE(fs::exists(PathOf(dir / "filters.txt")));
}

struct WorkAreaCase {
  const char* name;
  TBounds workArea;
  const char* placement;  // the saved [FormMain] section, "" for the design
  TBounds expected;
  friend void PrintTo(const WorkAreaCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class WorkAreaTest : public FormMainTest, public ::testing::WithParamInterface<WorkAreaCase> {};

TEST_P(WorkAreaTest, TheWindowIsMovedOntoTheWorkArea) {
  const WorkAreaCase& c = GetParam();
  app.workArea = c.workArea;
  WriteFile(IniPath(), std::string("[FormMain]\n") + c.placement);
  Start();
  EXPECT_EQ(form->Window().Bounds(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, WorkAreaTest,
    ::testing::Values(WorkAreaCase{"DesignOn1280", {0, 0, 1280, 1024}, "", {672, 176, 600, 500}},
                      WorkAreaCase{
                          "DesignOnAWideScreen", {0, 0, 1920, 1080}, "", {771, 176, 600, 500}},
                      WorkAreaCase{"SavedOnAScreenNoLongerThere",
                                   {0, 0, 1280, 1024},
                                   "Left=2400\nTop=1300\nWidth=700\nHeight=550\n",
                                   {572, 466, 700, 550}},
                      WorkAreaCase{"SavedLeftOfAndAboveTheScreen",
                                   {0, 0, 1280, 1024},
                                   "Left=-1500\nTop=-200\nWidth=600\nHeight=500\n",
                                   {8, 31, 600, 500}},
                      WorkAreaCase{"LargerThanTheWorkAreaIsShrunk",
                                   {0, 40, 1280, 984},
                                   "Left=0\nTop=0\nWidth=3000\nHeight=2000\n",
                                   {8, 71, 1264, 945}},
                      WorkAreaCase{"AWorkAreaRightOfTheOrigin",
                                   {1280, 0, 1024, 768},
                                   "Left=100\nTop=100\nWidth=600\nHeight=500\n",
                                   {1288, 100, 600, 500}}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(FormMainTest, SettingsAwayFromTheProgramStartTheDirectoriesAtHome) {
  const std::string settings = dir / "config/", home = dir / "home/";
  fs::create_directories(PathOf(settings));
  fs::create_directories(PathOf(home));
  WriteFile(home + "a.jpg", "");
  Start({dir / "bin/", settings, home, settings + "tessaloom.ini"});
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, home);
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditOut").text, home);
  EXPECT_EQ(Count(), "found 1 files");
  EXPECT_EQ(form->FiltersFile, settings + "filters.txt");
  EXPECT_EQ(form->ConstFile, settings + "constants.txt");
}

TEST_F(FormMainTest, NoRefreshRunsWhileTheSettingsAreRestored) {
  WriteFile(IniPath(), "[config]\nfile_mask=\nlowercase=1\nreplace_d=1\ncreate_file=1\n");
  Start();
  // The option boxes' handlers ran (each lets messages through) but refreshed nothing; the
  // one refresh is the last step, and an empty mask starts no timer.
  EXPECT_GE(app.processed, 3);
  EXPECT_EQ(Preview().shown, 2);        // emptied, then filled
  EXPECT_EQ(Count(), "found 0 files");  // an empty mask matches no name
  EXPECT_FALSE(TimerOn("TimerMask"));
  EXPECT_TRUE(Get<FakeContainer>("PanelCreateFile").Enabled());
}

// ---- a folder to start in: the program's argument, a drop on the window ---------------

// Paths: what is given or dropped, below the test's directory; opens: the input directory
// the window shows then, below it too.
struct StartInCase {
  const char* name;
  std::vector<std::string> paths;
  const char* opens;
  friend void PrintTo(const StartInCase& Case, std::ostream* Out) { *Out << Case.name; }
};

const StartInCase startInCases[] = {
    {"AFolder", {"in"}, "in"},
    {"AFolderWithItsSeparator", {"in/"}, "in"},
    {"AFile", {"in/b.jpg"}, "in"},
    {"FilesOfTwoFolders", {"in/b.jpg", "other/c.jpg"}, "in"},
    {"AFolderAndAFile", {"other", "in/b.jpg"}, "other"},
    {"AFolderWithDotDot", {"in/../other"}, "other"},
};

class StartInTest : public FormMainTest, public ::testing::WithParamInterface<StartInCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"in/a.jpg", "in/b.jpg", "other/c.jpg"}) WriteFile(dir / name, "");
  }
  std::string InputDir() const { return Get<FakeDirectoryEdit>("DirectoryEditIn").text; }
  // The paths of the case as the system gives them: full, with its separators.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const std::string& path : GetParam().paths) paths.push_back(dir / path);
    return paths;
  }
  std::string Opens() const { return dir / GetParam().opens; }
  std::string Found() const {
    return GetParam().opens == std::string("in") ? "found 2 files" : "found 1 files";
  }
};

TEST_P(StartInTest, AFolderGivenAtStartIsSearchedOnceAndSavedOnlyWithQuitAndSave) {
  Start({}, Paths().front());
  EXPECT_EQ(InputDir(), Opens());
  EXPECT_EQ(Count(), Found());
  EXPECT_EQ(Preview().shown, 2);  // emptied, then filled: the saved directory is not searched
  Get<FakeButton>("BitBtnQuit").Click();
  Restart();
  EXPECT_EQ(InputDir(), appDir);
  Stop();

  Start({}, Paths().front());
  Get<FakeButton>("BitBtnQuitSave").Click();
  Restart();
  EXPECT_EQ(InputDir(), Opens());
}

TEST_P(StartInTest, ADropOpensTheFolderOfTheFirstPath) {
  Start();
  Get<FakeWindow>("FormMain").UserDrop(Paths());
  EXPECT_EQ(InputDir(), Opens());
  EXPECT_EQ(Count(), Found());
  EXPECT_EQ(app.messages, Rows{});
  // Dropped, the folder is no saved setting either.
  Restart();
  EXPECT_EQ(InputDir(), appDir);
}

INSTANTIATE_TEST_SUITE_P(Paths, StartInTest, ::testing::ValuesIn(startInCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(FormMainTest, ADropWaitsForNoRunAndAnEmptyDropChangesNothing) {
  WriteFile(dir / "in/a.jpg", "a");
  WriteFile(appDir + "b.jpg", "b");
  Start();
  auto& window = Get<FakeWindow>("FormMain");
  window.UserDrop({});
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, appDir);
  Get<FakeDirectoryEdit>("DirectoryEditOut").SetText(dir / "out");
  Get<FakeButton>("BitBtnRename").Click();
  ASSERT_TRUE(form->Running());
  window.UserDrop({dir / "in"});
  WaitForRun();
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, appDir);
  window.UserDrop({dir / "in"});
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, dir / "in");
}

struct QuitCase {
  const char* name;
  const char* button;  // empty: the window's close box
  bool saved;
  friend void PrintTo(const QuitCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class QuitTest : public FormMainTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, SavesThePlacementAlwaysAndTheRestOnlyWithQuitAndSave) {
  const QuitCase& c = GetParam();
  const std::string outDir = dir / "out";
  Start();
  form->Window().SetBounds({40, 60, 700, 560});
  Edit("LabeledEditFileMask").SetText("*.png");
  Get<FakeDirectoryEdit>("DirectoryEditOut").SetText(outDir);
  Edit("LabeledEditOutputLine").SetText("INSERT %FILENAME%;");
  Edit("LabeledEditOutputFilename").SetText("list.sql");
  Edit("LabeledEditInsert").SetText("pre_");
  for (const char* box : {"CheckBoxMove", "CheckBoxSubDirs", "CheckBoxLowercase", "CheckBox_d",
                          "CheckBoxFullPath", "CheckBoxCreateFile"})
    Box(box).SetChecked(true);
  // The "Naming" page.
  Box("CheckBoxRegex").SetChecked(true);
  Box("CheckBoxRestartPerFolder").SetChecked(true);
  Get<FakeChoiceBox>("ChoiceBoxNameCase").Pick(3);
  Get<FakeChoiceBox>("ChoiceBoxExtCase").Pick(1);
  Get<FakeChoiceBox>("ChoiceBoxOrder").Pick(2);
  Edit("LabeledEditNumberStart").SetText("10");
  Edit("LabeledEditNumberStep").SetText("-5");
  SetRows("StringGridFilters", {"IMG|photo", "a|", "|", "", "x|y"});
  SetRows("StringGridFileConstants", {"%CUSTOM%|v", "|"});
  if (*c.button) {
    Get<FakeButton>(c.button).Click();
    EXPECT_TRUE(Get<FakeWindow>("FormMain").closed);
  }
  Restart();

  EXPECT_EQ(form->Window().Bounds(), (TBounds{40, 60, 700, 560}));
  EXPECT_EQ(Edit("LabeledEditFileMask").text, c.saved ? "*.png" : "*.jpg");
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditOut").text, c.saved ? outDir : appDir);
  EXPECT_EQ(Edit("LabeledEditOutputLine").text, c.saved ? "INSERT %FILENAME%;" : "");
  EXPECT_EQ(Edit("LabeledEditOutputFilename").text, c.saved ? "list.sql" : "");
  EXPECT_EQ(Edit("LabeledEditInsert").text, c.saved ? "pre_" : "");
  for (const char* box : {"CheckBoxMove", "CheckBoxSubDirs", "CheckBoxLowercase", "CheckBox_d",
                          "CheckBoxFullPath", "CheckBoxCreateFile"})
    EXPECT_EQ(Box(box).checked, c.saved) << box;
  EXPECT_EQ(Get<FakeContainer>("PanelCreateFile").Enabled(), c.saved);

  EXPECT_EQ(Grid("StringGridFilters").Rows(),
            (c.saved ? Rows{"IMG|photo", "a|", "|", "|", "x|y"} : Rows{"|"}));
  EXPECT_EQ(Grid("StringGridFileConstants").Rows(),
            (c.saved ? Rows{"%CUSTOM%|v", "|"} : Rows{"|"}));
  EXPECT_EQ(Box("CheckBoxRegex").checked, c.saved);
  EXPECT_EQ(Box("CheckBoxRestartPerFolder").checked, c.saved);
  EXPECT_EQ(Get<FakeChoiceBox>("ChoiceBoxNameCase").index, c.saved ? 3 : 0);
  EXPECT_EQ(Get<FakeChoiceBox>("ChoiceBoxExtCase").index, c.saved ? 1 : 0);
  EXPECT_EQ(Get<FakeChoiceBox>("ChoiceBoxOrder").index, c.saved ? 2 : 0);
  EXPECT_EQ(Edit("LabeledEditNumberStart").text, c.saved ? "10" : "1");
  EXPECT_EQ(Edit("LabeledEditNumberStep").text, c.saved ? "-5" : "1");
}

INSTANTIATE_TEST_SUITE_P(Buttons, QuitTest,
                         ::testing::Values(QuitCase{"Quit", "BitBtnQuit", false},
                                           QuitCase{"CloseBox", "", false},
                                           QuitCase{"QuitAndSave", "BitBtnQuitSave", true}),
                         [](const auto& Info) { return std::string(Info.param.name); });

// The command line's --settings reads the saved job: it must name the files as the window
// showed them, prefix and subdirectories included.
TEST_F(FormMainTest, TheSavedJobNamesTheFilesAsTheWindowDid) {
  const std::string in = dir / "in";
  WriteFile(in + SEP + "IMG_1.jpg", "");
  WriteFile(in + SEP + "sub" + SEP + "IMG_2.jpg", "");
  Start();
  Get<FakeDirectoryEdit>("DirectoryEditIn").SetText(in);
  Edit("LabeledEditInsert").SetText("%.2d_");
  Box("CheckBox_d").SetChecked(true);
  Box("CheckBoxSubDirs").SetChecked(true);
  SetRows("StringGridFilters", {"IMG_|photo"});
  app.Advance(1000);
  const Rows shown = Preview().Rows();
  ASSERT_EQ(shown, (Rows{"01_photo1.jpg", "02_photo2.jpg"}));
  Get<FakeButton>("BitBtnQuitSave").Click();
  Stop();

  const TSavedJob job = ReadSavedJob(IniPath(), appDir, appDir);
  AFilenamesConstainer files;
  _ReadDir(job.InputDir, &files, job.FileMask, job.SubDirs);
  ApplyNames(files, NameOptionsOf(job));
  Rows names;
  for (const TFilenameContainer& file : files) names.push_back(file.OutputFileName);
  EXPECT_EQ(names, shown);
}

// The dates are read beside the window: Proceed clicked meanwhile waits for them, and a
// file without a date taken shows its modified date with a mark that says so.
TEST_F(FormMainTest, DatesTakenAreReadBesideTheWindowAndProceedWaitsForThem) {
  const std::string in = dir / "in", out = dir / "out";
  fs::create_directories(PathOf(in));
  for (const char* name : {"photo.jpg", "plain.jpg"})
    fs::copy_file(PathOf(std::string(TESSALOOM_MEDIA_FIXTURES) + "/" + name),
                  PathOf(in + SEP + name));
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out +
                           "\ninsert_to_filename=%(Taken:YYYY-MM-DD)%_\n");
  Start();
  const auto waitForFacts = [&] {
    for (int wait = 0; wait < 500 && TimerOn("TimerFacts"); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      app.Advance(100);
    }
    ASSERT_FALSE(TimerOn("TimerFacts"));
  };
  waitForFacts();
  platform::FileState plain;
  ASSERT_TRUE(platform::GetFileState(in + SEP + "plain.jpg", plain));
  const std::time_t modified = static_cast<std::time_t>(plain.ModifiedNs / 1'000'000'000);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", std::localtime(&modified));
  EXPECT_EQ(Preview().Rows(), (Rows{"2019-07-14_photo.jpg", std::string(day) + "_plain.jpg"}));
  EXPECT_EQ(Preview().Mark(0), TRowMark::None);
  EXPECT_EQ(Preview().Mark(1), TRowMark::Note);
  EXPECT_NE(Preview().Hint(1).find("no date taken: modified date used"), std::string::npos);

  // A refresh reads them again (from the window's cache); Proceed meanwhile waits.
  Get<FakeButton>("BitBtnRefresh").Click();
  ASSERT_TRUE(TimerOn("TimerFacts"));
  Get<FakeButton>("BitBtnRename").Click();
  EXPECT_FALSE(form->Running());
  EXPECT_FALSE(fs::exists(PathOf(out)));
  waitForFacts();
  WaitForRun();
  EXPECT_TRUE(fs::exists(PathOf(out + SEP + "2019-07-14_photo.jpg")));
  EXPECT_TRUE(fs::exists(PathOf(out + SEP + day + "_plain.jpg")));
}

TEST_F(FormMainTest, TheStoredRowCountDecidesWhatComesBackAndTextsAreCut) {
  const std::string longDir = "/" + std::string(299, 'd');
  WriteFile(IniPath(), "[config]\ninput=" + longDir + "\nfilters_rowcount=3\n");
  // Cells in rows 1 to 4; the stored row count shows rows 1 and 2 only.
  WriteFile(dir / "filters.txt",
            "<?xml version=\"1.0\"?>\r\n<CONFIG>\r\n  <grid version=\"3\">\r\n"
            "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n"
            "    <content>\r\n      <cells cellcount=\"4\">\r\n"
            "        <cell1 column=\"0\" row=\"1\" text=\"r1\"/>\r\n"
            "        <cell2 column=\"0\" row=\"2\" text=\"r2\"/>\r\n"
            "        <cell3 column=\"0\" row=\"3\" text=\"r3\"/>\r\n"
            "        <cell4 column=\"0\" row=\"4\" text=\"r4\"/>\r\n"
            "      </cells>\r\n    </content>\r\n  </grid>\r\n</CONFIG>\r\n");
  Start();
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, longDir.substr(0, 255));
  EXPECT_EQ(Grid("StringGridFilters").Rows(), (Rows{"r1|", "r2|"}));

  // A grown table comes back with all its rows; a long text is saved cut.
  SetRows("StringGridFilters", {"1|", "2|", "3|", "4|", "|"});
  Edit("LabeledEditOutputLine").SetText(std::string(300, 'x'));
  Get<FakeButton>("BitBtnQuitSave").Click();
  Stop();
  EXPECT_TRUE(Contains(Ini(), "output_file_line=" + std::string(255, 'x') + "\r\n"));
  Start();
  EXPECT_EQ(Grid("StringGridFilters").cells.RowCount(), 6);
  EXPECT_EQ(Edit("LabeledEditOutputLine").text, std::string(255, 'x'));
}

TEST_F(FormMainTest, ARowCountBeyondAnyTableReadsAsMissing) {
  WriteFile(IniPath(), "[config]\nfilters_rowcount=2000000000\nconstants_rowcount=-5\n");
  Start();
  EXPECT_EQ(Grid("StringGridFilters").cells.RowCount(), 2);
  EXPECT_EQ(Grid("StringGridFileConstants").cells.RowCount(), 2);
}

TEST_F(FormMainTest, AnErrorWhileSavingIsShownAfterThePlacement) {
  Start();
  form->Window().SetBounds({50, 60, 650, 520});
  Edit("LabeledEditFileMask").SetText("*.png");
  // A directory in the way: the rule table cannot be saved.
  fs::create_directory(PathOf(dir / "filters.txt"));
  Get<FakeButton>("BitBtnQuitSave").Click();
  Stop();
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_TRUE(Contains(app.messages[0], "filters.txt")) << app.messages[0];
  const std::string ini = Ini();
  EXPECT_TRUE(Contains(ini, "Top=60"));
  EXPECT_TRUE(Contains(ini, "file_mask=*.jpg"));  // the saving stopped before the settings
}

// ---- refreshes -------------------------------------------------------------------------

TEST_F(FormMainTest, RefreshFollowsTheDirectoryTheOptionsAndTheRules) {
  const std::string in = dir / "in";
  for (const char* name :
       {"in/IMG_2.jpg", "in/IMG_10.jpg", "in/Photo.JPG", "in/notes.txt", "in/sub/IMG_1.jpg"})
    WriteFile(dir / name, "");
  Start();
  app.Advance(300);  // the start-up mask refresh

  ChooseInputDirectory(in);
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, in);
  EXPECT_EQ(Count(), "found 3 files");
  EXPECT_EQ(Preview().Rows(), (Rows{"IMG_10.jpg", "IMG_2.jpg", "Photo.JPG"}));
  EXPECT_EQ(form->FnContainer.size(), 3u);

  // Option boxes act at once.
  Box("CheckBoxLowercase").Click();
  EXPECT_EQ(Preview().Rows(), (Rows{"img_10.jpg", "img_2.jpg", "photo.jpg"}));
  Box("CheckBoxSubDirs").Click();
  EXPECT_EQ(Count(), "found 4 files");
  EXPECT_EQ(Preview().Rows().back(), "img_1.jpg");
  Box("CheckBoxSubDirs").Click();
  Box("CheckBoxLowercase").Click();

  // Rules take effect 350 ms after the edit, as names only: no new search.
  EditRuleCell(0, 1, "IMG_");
  EditRuleCell(1, 1, "%d-");
  EXPECT_EQ(Preview().Rows(), (Rows{"IMG_10.jpg", "IMG_2.jpg", "Photo.JPG"}));
  const int shown = Preview().shown;
  app.Advance(350);
  EXPECT_EQ(Preview().Rows(), (Rows{"%d-10.jpg", "%d-2.jpg", "Photo.JPG"}));
  EXPECT_EQ(Preview().shown, shown + 1);
  Box("CheckBox_d").Click();
  EXPECT_EQ(Preview().Rows(), (Rows{"1-10.jpg", "2-2.jpg", "Photo.JPG"}));

  // A failing number template empties the preview and says why where the count is, with
  // the fix; Proceed does nothing meanwhile, and a refresh says the same.
  Edit("LabeledEditInsert").SetText("%d%d");
  app.Advance(350);
  EXPECT_EQ(app.messages, Rows{});
  EXPECT_EQ(Preview().Rows(), Rows{});
  const std::string error = "the template fails at IMG_10.jpg";
  EXPECT_EQ(Count(), "bad template: write %% for a literal %");
  EXPECT_EQ(Status(), error);
  Get<FakeButton>("BitBtnRename").Click();
  EXPECT_FALSE(form->Running());
  EXPECT_FALSE(fs::exists(PathOf(appDir + "IMG_10.jpg")));
  Get<FakeButton>("BitBtnRefresh").Click();
  EXPECT_EQ(Status(), error);
  // Fixed, the list comes back by itself.
  Edit("LabeledEditInsert").SetText("");
  app.Advance(350);
  EXPECT_EQ(Count(), "found 3 files");
  EXPECT_EQ(Status(), "Tessaloom \u2014 bulk file renamer");
  EXPECT_EQ(Preview().Rows(), (Rows{"1-10.jpg", "2-2.jpg", "Photo.JPG"}));

  // A missing directory says so; Proceed does nothing.
  Edit("LabeledEditInsert").SetText("");
  ChooseInputDirectory(dir / "missing");
  EXPECT_EQ(Count(), "folder not found: " + dir / "missing");
  EXPECT_EQ(Preview().Rows(), Rows{});
  Get<FakeButton>("BitBtnRename").Click();
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(app.messages, Rows{});
}

// An output folder that cannot be made is one message before any file, and no output file.
TEST_F(FormMainTest, AnUnusableOutputFolderIsOneMessage) {
  WriteFile(dir / "in/a.jpg", "a");
  WriteFile(dir / "in/b.jpg", "b");
  WriteFile(dir / "blocker", "a file");
  WriteFile(IniPath(), "[config]\ninput=" + dir / "in" + "\noutput=" + dir / "blocker/out" +
                           "\ncreate_file=1\noutput_filename=list.txt\n");
  Start();
  Proceed();
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_TRUE(Contains(app.messages[0], dir / "blocker")) << app.messages[0];
  EXPECT_EQ(app.lists.size(), 0u);
  EXPECT_EQ(Tree(dir.path), (std::map<std::string, std::string>{
                                {"blocker", "a file"},
                                {"in/a.jpg", "a"},
                                {"in/b.jpg", "b"},
                                {"tessaloom.ini", Ini()}}));
}

// Proceed runs what was just typed, before the preview's timer has shown it, and the
// output file is built from the run's own names.
TEST_F(FormMainTest, ProceedRunsWhatWasJustTyped) {
  const std::string in = dir / "in", out = dir / "out";
  WriteFile(in + SEP + "a.jpg", "a");
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out +
                           "\ncreate_file=1\noutput_filename=list.txt\n"
                           "output_file_line=%FILENAME%\n");
  Start();
  EXPECT_EQ(Preview().Rows(), Rows{"a.jpg"});
  Edit("LabeledEditInsert").SetText("new_");
  Proceed();  // the clock has not moved: the preview's timer is still waiting
  EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"new_a.jpg", "a"},
                                                           {"list.txt", "new_a.jpg\r\n"}}));
  EXPECT_EQ(Status(), "1 file copied to " + out + SEP + " and 1 line written to list.txt");
}

TEST_F(FormMainTest, ACancelledDirectoryDialogChangesNothing) {
  Start();
  const int shown = Preview().shown;
  ChooseInputDirectory("");
  EXPECT_EQ(Get<FakeDirectoryEdit>("DirectoryEditIn").text, appDir);
  EXPECT_EQ(Preview().shown, shown);
}

TEST_F(FormMainTest, ADirectoryDeeperThan255BytesIsSearchedWhole) {
  std::string deep = dir / "in";
  while (deep.size() <= dir.path.size() + 300) deep += SEP + std::string(60, 'd');
  WriteFile(deep + SEP + "IMG_1.jpg", "");
  Start();
  ChooseInputDirectory(deep);
  EXPECT_EQ(Count(), "found 1 files");
  ASSERT_EQ(form->FnContainer.size(), 1u);
  EXPECT_EQ(form->FnContainer.Dir(0), deep);
}

struct TypingCase {
  const char* name;
  const char* edit;
  const char* timer;
  int interval;
  bool searches;  // a directory refresh (which also reloads changed constants) or names only
  friend void PrintTo(const TypingCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class TypingTest : public FormMainTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, RefreshesOnceAfterTheLastKey) {
  const TypingCase& c = GetParam();
  WriteFile(dir / "a.png", "");
  WriteFile(IniPath(), "[config]\nfile_mask=\n");  // no start-up mask timer
  Start();
  // A directory refresh reloads the constants, whose file has changed since the start.
  TGridCells saved(2, 2);
  saved.SetCell(0, 1, "saved");
  saved.SaveToFile(form->ConstFile);
  const int shown = Preview().shown;

  auto& edit = Edit(c.edit);
  for (const char key : std::string("*.png")) {
    edit.Type(std::string(1, key));
    app.Advance(40);
  }
  EXPECT_EQ(edit.text, "*.png");
  EXPECT_EQ(Preview().shown, shown);
  EXPECT_TRUE(TimerOn(c.timer));

  app.Advance(c.interval - 40 - 1);
  EXPECT_EQ(Preview().shown, shown);
  app.Advance(1);
  EXPECT_FALSE(TimerOn(c.timer));
  // A directory refresh empties the preview, then fills it; the name rules only fill it.
  EXPECT_EQ(Preview().shown, shown + (c.searches ? 2 : 1));
  EXPECT_EQ(Grid("StringGridFileConstants").cells.Cell(0, 1), c.searches ? "saved" : "");
  app.Advance(1000);
  EXPECT_EQ(Preview().shown, shown + (c.searches ? 2 : 1));
}

INSTANTIATE_TEST_SUITE_P(Edits, TypingTest,
                         ::testing::Values(TypingCase{"FileMask", "LabeledEditFileMask",
                                                      "TimerMask", 300, true},
                                           TypingCase{"InsertToFilename", "LabeledEditInsert",
                                                      "TimerFilters", 350, false}),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(FormMainTest, ADueTimerRunsWhenAnOptionLetsMessagesThrough) {
  WriteFile(dir / "a.jpg", "");
  WriteFile(IniPath(), "[config]\nfile_mask=\n");
  Start();
  Edit("LabeledEditFileMask").SetText("*.jpg");
  app.clock += 300;  // due, not yet delivered
  Box("CheckBoxFullPath").Click();
  EXPECT_FALSE(TimerOn("TimerMask"));
  EXPECT_EQ(Count(), "found 1 files");  // the empty mask had found none
  ASSERT_EQ(Preview().Rows().size(), 1u);
  const std::string row = Preview().Rows()[0];  // with "full path" ticked
  EXPECT_TRUE(row.size() > appDir.size() && row.ends_with("a.jpg")) << row;
}

// A refresh takes the constants table back from its file only when another program changed
// the file since the window read it, and never over what was typed and not saved; "Quit and
// save" then saves what the table shows.
struct ConstantsReloadCase {
  const char* name;
  bool fileChanged, edited;
  Rows shown;
  friend void PrintTo(const ConstantsReloadCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class ConstantsReloadTest : public FormMainTest,
                            public ::testing::WithParamInterface<ConstantsReloadCase> {};

TEST_P(ConstantsReloadTest, RefreshKeepsTypedConstants) {
  const ConstantsReloadCase& c = GetParam();
  WriteFile(IniPath(), "[config]\nconstants_rowcount=3\n");
  TGridCells saved(2, 3);
  saved.SetCell(0, 1, "%A%");
  saved.SetCell(1, 1, "saved");
  saved.SaveToFile(appDir + "constants.txt");
  Start();
  auto& constants = Grid("StringGridFileConstants");
  ASSERT_EQ(constants.Rows(), (Rows{"%A%|saved", "|"}));
  if (c.edited) {
    constants.EditCell(0, 2, "%B%");
    constants.EditCell(1, 2, "typed");
  }
  if (c.fileChanged) {
    saved.SetCell(1, 1, "changed");
    saved.SaveToFile(form->ConstFile);
  }
  Get<FakeButton>("BitBtnRefresh").Click();
  EXPECT_EQ(constants.Rows(), c.shown);
  Box("CheckBoxSubDirs").Click();  // a refresh too
  EXPECT_EQ(constants.Rows(), c.shown);
  Get<FakeButton>("BitBtnQuitSave").Click();
  Restart();
  EXPECT_EQ(Grid("StringGridFileConstants").Rows(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    FileAndTable, ConstantsReloadTest,
    ::testing::Values(ConstantsReloadCase{"Unchanged", false, false, {"%A%|saved", "|"}},
                      ConstantsReloadCase{"Edited", false, true, {"%A%|saved", "%B%|typed", "|"}},
                      ConstantsReloadCase{"FileChanged", true, false, {"%A%|changed", "|"}},
                      ConstantsReloadCase{
                          "FileChangedOverEdits", true, true, {"%A%|saved", "%B%|typed", "|"}}),
    [](const auto& Info) { return std::string(Info.param.name); });

// Two runs in a row with the same constants write the same output file: the run's refresh
// leaves the typed rows, the empty row for a new one included.
TEST_F(FormMainTest, ConstantsTypedBeforeARunServeTheNextRunToo) {
  const TrashIn trash(dir / "data");
  const std::string out = dir / "out";
  WriteFile(dir / "in/a.jpg", "a");
  WriteFile(IniPath(), "[config]\ninput=" + dir / "in" + "\noutput=" + out +
                           "\ncreate_file=1\noutput_filename=list.sql\n"
                           "output_file_line=INSERT '%ALBUM%', %YEAR%, '%FILENAME%';\n");
  Start();
  auto& constants = Grid("StringGridFileConstants");
  constants.EditCell(0, 1, "%ALBUM%");
  constants.EditCell(1, 1, "Holiday 2011");
  constants.EditCell(0, 2, "%YEAR%");
  constants.EditCell(1, 2, "2011");
  const Rows typed{"%ALBUM%|Holiday 2011", "%YEAR%|2011", "|"};
  ASSERT_EQ(constants.Rows(), typed);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Proceed();
    EXPECT_EQ(app.messages, Rows{});
    EXPECT_EQ(ReadFile(out + SEP + "list.sql"), "INSERT 'Holiday 2011', 2011, 'a.jpg';\r\n");
    EXPECT_EQ(constants.Rows(), typed);
  }
}

struct ColumnCase {
  const char* grid;
  int width, columnWidth;
  friend void PrintTo(const ColumnCase& Case, std::ostream* Out) {
    *Out << Case.grid << " " << Case.width;
  }
};

class ColumnTest : public FormMainTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ColumnTest, ColumnsFitTheGridWidth) {
  const ColumnCase& c = GetParam();
  Start();
  auto& grid = Get<TGridControl>(c.grid);
  TBounds bounds = grid.Bounds();
  bounds.Width = c.width;
  const int processed = app.processed;
  grid.SetBounds(bounds);
  for (int column = 0; column < grid.ColCount(); ++column)
    EXPECT_EQ(grid.ColWidth(column), c.columnWidth);
  EXPECT_EQ(app.processed, processed + 1);
  // A refresh rebuilds the preview and reloads the constants: the widths stay.
  Get<FakeButton>("BitBtnRefresh").Click();
  EXPECT_EQ(grid.ColWidth(0), c.columnWidth);
}

INSTANTIATE_TEST_SUITE_P(Grids, ColumnTest,
                         ::testing::Values(ColumnCase{"StringGridFileConstants", 544, 259},
                                           // a half goes to the even neighbour
                                           ColumnCase{"StringGridFileConstants", 545, 259},
                                           ColumnCase{"StringGridFileConstants", 547, 261}),
                         [](const auto& Info) {
                           return std::string(Info.param.grid) + std::to_string(Info.param.width);
                         });

// ---- the "Naming" page -------------------------------------------------------------------

TEST_F(FormMainTest, ThePreviewShowsTheCurrentNameBesideTheNewAndCanHideTheUnchanged) {
  const std::string in = dir / "in";
  WriteFile(in + SEP + "IMG_2.JPG", "");
  WriteFile(in + SEP + "sub" + SEP + "IMG_10.JPG", "");
  WriteFile(in + SEP + "keep.jpg", "");
  Start();
  Get<FakeDirectoryEdit>("DirectoryEditIn").SetText(in);
  Box("CheckBoxSubDirs").SetChecked(true);
  Box("CheckBoxRegex").SetChecked(true);
  SetRows("StringGridFilters", {"^IMG_(\\d+)|photo $1"});
  Get<FakeChoiceBox>("ChoiceBoxExtCase").Pick(1);
  app.Advance(1000);
  auto& preview = Preview();
  ASSERT_EQ(preview.Rows(), (Rows{"photo 2.jpg", "keep.jpg", "photo 10.jpg"}));
  EXPECT_EQ(preview.Row(0).Old, "IMG_2.JPG");
  EXPECT_EQ(preview.Row(2).Old, std::string("sub") + SEP + "IMG_10.JPG");
  EXPECT_FALSE(preview.Row(0).Dimmed);
  EXPECT_TRUE(preview.Row(1).Dimmed);

  // Natural order lists (and would number) IMG_10 after IMG_2, the unchanged name first.
  Get<FakeChoiceBox>("ChoiceBoxOrder").Pick(1);
  EXPECT_EQ(preview.Rows(), (Rows{"photo 2.jpg", "photo 10.jpg", "keep.jpg"}));

  Box("CheckBoxChangedOnly").SetChecked(true);
  EXPECT_EQ(preview.Rows(), (Rows{"photo 2.jpg", "photo 10.jpg"}));
  // Row 1 is the file in the subdirectory: its tooltip and mark are its own.
  EXPECT_NE(preview.Hint(1).find("IMG_10.JPG"), std::string::npos) << preview.Hint(1);
  Box("CheckBoxChangedOnly").SetChecked(false);
  EXPECT_EQ(preview.Rows().size(), 3u);
}

TEST_F(FormMainTest, ABadPatternIsShownInPlaceOfTheCountAndTheLastNamesStay) {
  WriteFile(appDir + "IMG_1.jpg", "");
  Start();
  app.Advance(1000);  // the start's second search
  Box("CheckBoxRegex").SetChecked(true);
  EditRuleCell(0, 1, "IMG_(\\d+");
  EditRuleCell(1, 1, "p$1");
  app.Advance(1000);
  EXPECT_NE(Count().find("rule 1"), std::string::npos) << Count();
  EXPECT_NE(Count().find("missing closing parenthesis"), std::string::npos) << Count();
  EXPECT_EQ(Preview().Rows(), Rows{"IMG_1.jpg"});  // the last names that could be made
  Proceed();
  EXPECT_TRUE(fs::exists(PathOf(appDir + "IMG_1.jpg")));
  EXPECT_EQ(Status(), "the rule table's patterns cannot make names");

  EditRuleCell(0, 1, "IMG_(\\d+)");
  app.Advance(1000);
  EXPECT_EQ(Count(), "found 1 files");
  EXPECT_EQ(Preview().Rows(), Rows{"p1.jpg"});
}

TEST_F(FormMainTest, NumberingStartsAndStepsAsSetAndSaysWhenItCannot) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(appDir + name, "");
  Start();
  Box("CheckBox_d").SetChecked(true);
  Edit("LabeledEditInsert").SetText("%d_");
  Edit("LabeledEditNumberStart").SetText("100");
  Edit("LabeledEditNumberStep").SetText("10");
  app.Advance(1000);
  EXPECT_EQ(Preview().Rows(), (Rows{"100_a.jpg", "110_b.jpg", "120_c.jpg"}));
  Edit("LabeledEditNumberStep").SetText("ten");
  app.Advance(1000);
  EXPECT_EQ(Count(), "numbering: start and step are whole numbers");
  Proceed();
  EXPECT_TRUE(fs::exists(PathOf(appDir + "a.jpg")));
}

// ---- the rule and constants tables -----------------------------------------------------

struct RuleEditCase {
  const char* name;
  Rows before;
  int col, row;
  const char* text;
  Rows after;
  friend void PrintTo(const RuleEditCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class RuleEditTest : public FormMainTest, public ::testing::WithParamInterface<RuleEditCase> {};

TEST_P(RuleEditTest, TheEditorOverTheCellStoresItsTextAndTheRowsFollow) {
  const RuleEditCase& c = GetParam();
  Start();
  SetRows("StringGridFilters", c.before);
  auto& grid = Grid("StringGridFilters");
  auto& combo = Get<FakeComboBox>("ComboBoxConstants");

  grid.Click(c.col, c.row);
  EXPECT_TRUE(combo.Visible());
  EXPECT_EQ(app.focused, static_cast<FakeFocus*>(&combo));
  EXPECT_EQ(combo.Bounds(), grid.CellRect(c.col, c.row));
  const std::string& cells = c.before[static_cast<std::size_t>(c.row - 1)];
  EXPECT_EQ(combo.text,
            c.col == 0 ? cells.substr(0, cells.find('|')) : cells.substr(cells.find('|') + 1));

  combo.text = c.text;
  Get<FakeButton>("BitBtnRefresh").SetFocus();
  EXPECT_FALSE(combo.Visible());
  EXPECT_EQ(grid.Rows(), c.after);
  EXPECT_TRUE(TimerOn("TimerFilters"));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, RuleEditTest,
    ::testing::Values(
        RuleEditCase{"RenameToOfTheLastRowAddsARow", {"a|b", "|"}, 1, 2, "x", {"a|b", "|x", "|"}},
        RuleEditCase{"FindWhatOfTheLastRowAddsNone", {"a|b", "|"}, 0, 2, "x", {"a|b", "x|"}},
        RuleEditCase{"AHalfEmptyRowStays", {"a|b", "c|d", "|"}, 0, 1, "", {"|b", "c|d", "|"}},
        RuleEditCase{"AnEmptyRowGoes", {"|b", "c|d", "|"}, 1, 1, "", {"c|d", "|"}},
        RuleEditCase{"TheOnlyRowStays", {"a|"}, 0, 1, "", {"|"}},
        RuleEditCase{"ASpaceIsNoEmptyCell", {"a|", "|"}, 0, 1, " ", {" |", "|"}}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(FormMainTest, APickedPlaceholderIsStored) {
  Start();
  Grid("StringGridFilters").Click(1, 1);
  Get<FakeComboBox>("ComboBoxConstants").Pick(1);
  Edit("LabeledEditInsert").SetFocus();
  EXPECT_EQ(Grid("StringGridFilters").Rows(), (Rows{"|%(FileDir)%", "|"}));
}

// Enter in the rule editor stores the cell, closes the editor and leaves the focus on the
// table.
TEST_F(FormMainTest, EnterEndsTheRuleEdit) {
  Start();
  auto& grid = Grid("StringGridFilters");
  auto& combo = Get<FakeComboBox>("ComboBoxConstants");
  grid.Click(1, 1);
  combo.text = "b";
  combo.PressEnter();
  EXPECT_FALSE(combo.Visible());
  EXPECT_EQ(grid.Rows(), (Rows{"|b", "|"}));
  EXPECT_EQ(app.focused, static_cast<FakeFocus*>(&grid));
  EXPECT_TRUE(TimerOn("TimerFilters"));
}

// Tab in the rule editor stores the cell and opens the next one, so what is typed next
// lands in the table; past the last cell the focus leaves the table.
TEST_F(FormMainTest, TabMovesTheRuleEditorThroughTheCells) {
  Start();
  auto& grid = Grid("StringGridFilters");
  auto& combo = Get<FakeComboBox>("ComboBoxConstants");
  grid.Click(0, 1);
  combo.text = "a";
  combo.PressTab();
  ASSERT_TRUE(combo.Visible());
  EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(1, 1));
  combo.text = "b";
  combo.PressTab();
  EXPECT_EQ(grid.Rows(), (Rows{"a|b", "|"}));  // a filled row brings a new one
  EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(0, 2));
  combo.PressTab(true);
  EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(1, 1));
  EXPECT_EQ(combo.text, "b");
  combo.PressTab();
  combo.PressTab();  // the last cell
  ASSERT_TRUE(combo.Visible());
  combo.PressTab();
  EXPECT_FALSE(combo.Visible());
  EXPECT_EQ(grid.Rows(), (Rows{"a|b", "|"}));
  EXPECT_TRUE(TimerOn("TimerFilters"));
}

TEST_F(FormMainTest, AConstantsCellEditAddsARowWithoutARefresh) {
  Start();
  auto& grid = Grid("StringGridFileConstants");
  const int shown = Preview().shown;
  grid.EditCell(0, 1, "%C%");
  EXPECT_EQ(grid.Rows(), Rows{"%C%|"});
  grid.EditCell(1, 1, "value");
  EXPECT_EQ(grid.Rows(), (Rows{"%C%|value", "|"}));
  EXPECT_FALSE(TimerOn("TimerFilters"));
  EXPECT_EQ(Preview().shown, shown);
}

TEST_F(FormMainTest, TypedCharactersAreDiscarded) {
  WriteFile(dir / "a.jpg", "");
  Start();
  for (const char* name : {"DirectoryEditIn", "DirectoryEditOut"}) {
    auto& edit = Get<FakeDirectoryEdit>(name);
    edit.Type("b/x\b");
    EXPECT_EQ(edit.text, appDir) << name;
  }
  for (const char key : std::string("b/x\b")) Preview().Type(key);
  EXPECT_EQ(Preview().typedKeys, "");
  // Other edits take what is typed.
  Edit("LabeledEditInsert").Type("ab\b");
  EXPECT_EQ(Edit("LabeledEditInsert").text, "a");
}

// ---- the run and the output file -------------------------------------------------------

class RunTest : public FormMainTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RunTest, ProceedCopiesOrMovesWritesTheOutputFileAndRefreshes) {
  const bool move = GetParam();
  const std::string in = dir / "in", out = dir / "out/new";
  WriteFile(in + SEP + "IMG_1.jpg", "one");
  WriteFile(in + SEP + "IMG_2.jpg", "two");
  WriteFile(in + SEP + "Holiday.2011.jpg", "three");
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out +
                           "\ncreate_file=1\nmove_files=" + (move ? "1" : "0") +
                           "\noutput_file_line=%FN_UCASE%;%FILENAME%;%X%\n"
                           "output_filename=list_%DATE%.txt\nconstants_rowcount=3\n");
  Start();
  SetRows("StringGridFileConstants", {"%X%|x", "|"});
  Grid("StringGridFileConstants").cells.SaveToFile(form->ConstFile);
  EditRuleCell(0, 1, "IMG_");
  EditRuleCell(1, 1, "photo-");
  app.Advance(350);
  EXPECT_EQ(Preview().Rows(), (Rows{"Holiday.2011.jpg", "photo-1.jpg", "photo-2.jpg"}));

  const int processed = app.processed;
  Get<FakeButton>("BitBtnRename").Click();
  // While the run works only its Cancel can be used; the window repaints.
  EXPECT_GE(app.processed, processed + 1);
  EXPECT_FALSE(Get<FakePageControl>("PageControlMain").Enabled());
  EXPECT_FALSE(Get<FakeButton>("BitBtnQuit").Enabled());
  EXPECT_TRUE(Get<FakeButton>("BitBtnCancel").Visible());
  EXPECT_TRUE(Get<FakeProgressBar>("ProgressBarRun").Visible());
  EXPECT_EQ(Status(), move ? "Moving 0 of 3" : "Copying 0 of 3");
  WaitForRun();
  EXPECT_EQ(app.messages, Rows{});
  EXPECT_TRUE(Get<FakePageControl>("PageControlMain").Enabled());
  EXPECT_FALSE(Get<FakeButton>("BitBtnCancel").Visible());
  EXPECT_FALSE(Get<FakeProgressBar>("ProgressBarRun").Visible());
  EXPECT_EQ(Status(), "3 files " + std::string(move ? "moved" : "copied") + " to " + out + SEP +
                          " and 3 lines written to list_20260304.txt");
  EXPECT_EQ(ReadFile(out + SEP + "photo-1.jpg"), "one");
  EXPECT_EQ(ReadFile(out + SEP + "photo-2.jpg"), "two");
  EXPECT_EQ(ReadFile(out + SEP + "Holiday.2011.jpg"), "three");
  EXPECT_EQ(fs::exists(PathOf(in + SEP + "IMG_1.jpg")), !move);
  EXPECT_EQ(ReadFile(out + SEP + "list_20260304.txt"),
            "HOLIDAY.2011;Holiday.2011.jpg;x\r\n"
            "PHOTO-1;photo-1.jpg;x\r\n"
            "PHOTO-2;photo-2.jpg;x\r\n");
  // The list shows the input directory as the run left it.
  EXPECT_EQ(Count(), move ? "found 0 files" : "found 3 files");
}

INSTANTIATE_TEST_SUITE_P(CopyOrMove, RunTest, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Move" : "Copy"; });

// A name that breaks the output file's quoted statements is a warning: the file is written.
TEST_F(FormMainTest, AQuotedNameIsAWarning) {
  WriteFile(dir / "in/it's.jpg", "a");
  WriteFile(IniPath(), "[config]\ninput=" + dir / "in" + "\noutput=" + dir / "out" +
                           "\ncreate_file=1\noutput_filename=list.sql\n"
                           "output_file_line=INSERT '%FILENAME%';\n");
  Start();
  Proceed();
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_EQ(app.messageKinds, std::vector<TMessageKind>{TMessageKind::Warning});
  EXPECT_TRUE(fs::exists(PathOf(dir / "out/list.sql")));
}

TEST_F(FormMainTest, NoOutputFileUnlessCreateFileIsTicked) {
  WriteFile(dir / "in/a.jpg", "a");
  WriteFile(IniPath(), "[config]\ninput=" + dir / "in" + "\noutput=" + dir / "out" +
                           "\noutput_filename=list.txt\noutput_file_line=%FILENAME%\n");
  Start();
  Proceed();
  EXPECT_EQ(ReadFile(dir / "out/a.jpg"), "a");
  EXPECT_FALSE(fs::exists(PathOf(dir / "out/list.txt")));
}

struct RunErrorCase {
  const char* name;
  const char* outputFilename;
  bool collide;
  const char* message;
  const char* path;  // the path the message names, in the output folder
  friend void PrintTo(const RunErrorCase& Case, std::ostream* Out) { *Out << Case.name; }
};

class RunErrorTest : public FormMainTest, public ::testing::WithParamInterface<RunErrorCase> {};

TEST_P(RunErrorTest, ErrorsOfTheRunAreShown) {
  const RunErrorCase& c = GetParam();
  const std::string in = dir / "in";
  WriteFile(in + SEP + "a.jpg", "top");
  WriteFile(in + SEP + "sub" + SEP + "a.jpg", "sub");
  // The output folder ends in a separator, as it does at the first start: paths in the
  // messages join it once.
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + dir / "out" + SEP +
                           "\ncreate_file=1\noutput_filename=" + c.outputFilename + "\n");
  Start();
  Box("CheckBoxSubDirs").SetChecked(c.collide);

  Proceed();
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_TRUE(Contains(app.messages[0], c.message)) << app.messages[0];
  EXPECT_TRUE(Contains(app.messages[0], dir / "out" + SEP + c.path)) << app.messages[0];
  EXPECT_EQ(app.messageKinds, std::vector<TMessageKind>{TMessageKind::Error});
  EXPECT_TRUE(form->Window().Enabled());
  // A refused plan touches nothing and keeps the list; a failed output file still leaves
  // the copies and a refreshed list.
  EXPECT_EQ(fs::exists(PathOf(dir / "out/a.jpg")), !c.collide);
  EXPECT_EQ(form->FnContainer.size(), c.collide ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Errors, RunErrorTest,
                         ::testing::Values(RunErrorCase{"TwoFilesOneTarget", "list.txt", true,
                                                        "collide", "a.jpg: "},
                                           RunErrorCase{"OutputFileNotCreatable", "", false,
                                                        "Unable to create file", "\""}),
                         [](const auto& Info) { return std::string(Info.param.name); });

}  // namespace
}  // namespace tessaloom::test

namespace tessaloom::test {
namespace {

TEST(RunResultTextTest, SaysWhatTheRunDid) {
  const auto result = [](std::size_t Copied, std::size_t Failed, bool Cancelled, std::size_t Done) {
    TRenameResult r;
    r.Copied = Copied;
    r.Failed = Failed;
    r.Cancelled = Cancelled;
    r.EntriesDone = Done;
    return r;
  };
  const std::string out = std::string("/out") + SEP;
  EXPECT_EQ(RunResultText(result(20000, 0, false, 20000), 20000, false, "/out", false),
            "20,000 files copied to " + out);
  EXPECT_EQ(RunResultText(result(1, 0, false, 1), 1, true, out, true), "1 file moved to " + out);
  EXPECT_EQ(RunResultText(result(19998, 2, false, 20000), 20000, true, "/out", false),
            "19,998 moved, 2 failed");
  EXPECT_EQ(RunResultText(result(5000, 0, true, 5000), 20000, false, "/out", false),
            "Cancelled after 5,000 of 20,000");
  EXPECT_EQ(RunResultText(result(4999, 1, true, 5000), 1234567, false, "/out", true),
            "Cancelled after 5,000 of 1,234,567, 1 failed \u2014 no output file written");
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1,000");
}

class RunWatchTest : public FormMainTest {
 protected:
  const std::string in = dir / "in", out = dir / "out";
  void Files(int Count, const std::string& Extra = "") {
    for (int i = 0; i < Count; ++i) WriteFile(in + SEP + "f" + std::to_string(i) + ".jpg", "x");
    WriteFile(IniPath(),
              "[config]\ninput=" + in + "\noutput=" + out +
                  "\ncreate_file=1\noutput_filename=list.txt\noutput_file_line=%FILENAME%\n" +
                  Extra);
    Start();
  }
};

TEST_F(RunWatchTest, CancelStopsTheRunAndWritesNoOutputFile) {
  Files(3000);
  Get<FakeButton>("BitBtnRename").Click();
  Get<FakeButton>("BitBtnCancel").Click();
  EXPECT_EQ(Status(), "Cancelling\u2026");
  EXPECT_FALSE(Get<FakeButton>("BitBtnCancel").Enabled());
  WaitForRun();
  EXPECT_TRUE(Status().starts_with("Cancelled after ")) << Status();
  EXPECT_TRUE(Contains(Status(), " of 3,000 \u2014 no output file written")) << Status();
  EXPECT_FALSE(fs::exists(PathOf(out + SEP + "list.txt")));
  std::error_code error;
  EXPECT_LT(std::distance(fs::directory_iterator(PathOf(out), error), fs::directory_iterator()),
            3000);
  EXPECT_TRUE(Get<FakePageControl>("PageControlMain").Enabled());
}

// Every target of the run is there when it has ended, and the plan of the refresh after it
// asks each one's identity and each source's: that refresh names beside the window, which
// says so until the preview shows the targets as existing files.
TEST_F(RunWatchTest, TheRefreshAfterARunNamesBesideTheWindow) {
  Files(3);
  auto& count = Get<FakeLabel>("LabelCount");
  Get<FakeButton>("BitBtnRename").Click();
  count.captions.clear();
  WaitForRun();
  EXPECT_EQ(count.captions, (Rows{"found 3 files", "naming 3 files", "found 3 files"}));
  ASSERT_EQ(Preview().Rows().size(), 3u);
  for (std::size_t row = 0; row < 3; ++row) EXPECT_EQ(Preview().Mark(row), TRowMark::Replaces);
}

// Enter runs Proceed; while the run works Esc asks it to stop, and once it has ended Esc
// does nothing.
TEST_F(RunWatchTest, EnterProceedsAndEscCancelsTheRun) {
  Files(3000);
  auto& window = Get<FakeWindow>("FormMain");
  window.PressKey(true);
  EXPECT_FALSE(form->Running());
  window.PressKey(false);
  ASSERT_TRUE(form->Running());
  window.PressKey(true);
  EXPECT_EQ(Status(), "Cancelling\u2026");
  WaitForRun();
  EXPECT_TRUE(Status().starts_with("Cancelled after ")) << Status();
  const std::string ended = Status();
  window.PressKey(true);
  EXPECT_EQ(Status(), ended);
}

TEST_F(RunWatchTest, ACancelClickedWhileTheRunStartsStopsIt) {
  Files(300);
  app.onProcessMessages = [this] { Get<FakeButton>("BitBtnCancel").Click(); };
  Proceed();
  EXPECT_EQ(Status(), "Cancelled after 0 of 300 \u2014 no output file written");
  EXPECT_FALSE(fs::exists(PathOf(out)));
}

TEST_F(RunWatchTest, ProgressIsShownWhileTheRunWorks) {
  Files(3000);
  Get<FakeButton>("BitBtnRename").Click();
  auto& bar = Get<FakeProgressBar>("ProgressBarRun");
  EXPECT_EQ(bar.max, 3000u);
  std::size_t last = 0;
  while (form->Running()) {
    app.Advance(50);
    if (!form->Running()) break;
    EXPECT_GE(bar.position, last);  // never backwards
    last = bar.position;
    EXPECT_TRUE(Status().starts_with("Copying ")) << Status();
  }
  EXPECT_GE(bar.updates, 2);
  EXPECT_EQ(Status(),
            "3,000 files copied to " + out + SEP + " and 3,000 lines written to list.txt");
  EXPECT_TRUE(fs::exists(PathOf(out + SEP + "list.txt")));
}

TEST_F(RunWatchTest, TheEndIsTakenAsSoonAsTheRunEnds) {
  Files(3);
  Get<FakeButton>("BitBtnRename").Click();
  // The clock stands still: only the run's own wake-up brings its end to the window.
  for (int i = 0; i < 1000 && form->Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app.Advance(0);
  }
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(Status(), "3 files copied to " + out + SEP + " and 3 lines written to list.txt");
}

TEST_F(RunWatchTest, FailuresAreListedWithTheirReason) {
  Files(3);
  // A read-only file in the way, which the run does not replace.
  fs::create_directories(PathOf(out));
  WriteFile(out + SEP + "f1.jpg", "read-only");
  fs::permissions(PathOf(out + SEP + "f1.jpg"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Proceed();
  EXPECT_EQ(Status(), "2 copied, 1 failed and 3 lines written to list.txt");
  ASSERT_EQ(app.lists.size(), 1u);
  EXPECT_EQ(app.lists[0].Text, "1 file could not be copied:");
  ASSERT_EQ(app.lists[0].Lines.size(), 1u);
  const std::string& line = app.lists[0].Lines[0];
  EXPECT_TRUE(Contains(line, in + SEP + "f1.jpg")) << line;
  EXPECT_TRUE(Contains(line, out + SEP + "f1.jpg")) << line;
  EXPECT_GT(line.size(), (in + out).size() + 20) << "a reason follows: " << line;
}

TEST_F(RunWatchTest, ClosingDuringARunAsksAndStopsItFirst) {
  Files(3000);
  auto& window = static_cast<FakeWindow&>(form->Window());
  Get<FakeButton>("BitBtnRename").Click();
  app.answers = {1};  // keep running
  window.UserClose();
  EXPECT_FALSE(window.closed);
  ASSERT_EQ(app.questions.size(), 1u);
  EXPECT_TRUE(Contains(app.questions[0].Text, "A run is in progress"));
  app.answers = {0};  // stop and close
  window.UserClose();
  EXPECT_FALSE(window.closed);  // not before the run has ended
  WaitForRun();
  EXPECT_TRUE(window.closed);
  EXPECT_FALSE(fs::exists(PathOf(out + SEP + "list.txt")));
}

}  // namespace
}  // namespace tessaloom::test

namespace tessaloom::test {
namespace {

TEST_F(FormMainTest, ThePreviewMarksCollisionsAndReplacedFiles) {
  const std::string in = dir / "in", out = dir / "out";
  for (const char* name : {"a1.jpg", "a2.jpg", "b.jpg", "keep.jpg"})
    WriteFile(in + SEP + name, name);
  WriteFile(out + SEP + "b.jpg", "old b");
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out + "\n");
  Start();
  EditRuleCell(0, 1, "1");
  EditRuleCell(1, 1, "2");
  app.Advance(350);
  FakePreviewList& preview = Preview();
  ASSERT_EQ(preview.Rows(), (Rows{"a2.jpg", "a2.jpg", "b.jpg", "keep.jpg"}));
  EXPECT_EQ(preview.Mark(0), TRowMark::Collision);
  EXPECT_EQ(preview.Mark(1), TRowMark::Collision);
  EXPECT_EQ(preview.Mark(2), TRowMark::Replaces);
  EXPECT_EQ(preview.Mark(3), TRowMark::None);
  EXPECT_EQ(preview.Drawn(0), "\u26A0 a2.jpg");  // a sign, not colour alone
  EXPECT_EQ(preview.Drawn(3), "keep.jpg");
  EXPECT_EQ(Status(), "2 names collide \u2014 Proceed will refuse");
  EXPECT_EQ(preview.Hint(3), in + SEP + "keep.jpg\n\u2192 " + out + SEP + "keep.jpg");
  EXPECT_EQ(preview.Hint(2), in + SEP + "b.jpg\n\u2192 " + out + SEP +
                                 "b.jpg\nreplaces an existing file (it goes to the trash)");
  EXPECT_TRUE(Contains(preview.Hint(1), in + SEP + "a2.jpg\n\u2192 " + out + SEP + "a2.jpg"));

  // Proceed refuses and the count stays; without the collision the status bar is quiet.
  Proceed();
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_EQ(Status(), "2 names collide \u2014 Proceed will refuse");
  EditRuleCell(1, 1, "3");
  app.Advance(350);
  EXPECT_EQ(preview.Mark(0), TRowMark::None);
  EXPECT_EQ(Status(), "Tessaloom \u2014 bulk file renamer");
}

}  // namespace
}  // namespace tessaloom::test

// ---- undo and interrupted runs ---------------------------------------------------------

namespace tessaloom::test {
namespace {

class WindowUndoTest : public FormMainTest {
 protected:
  const std::string in = dir / "in", out = dir / "out";

  static std::string Name(int I) { return "f" + std::to_string(I) + ".jpg"; }
  static std::string Content(int I) { return "content of " + Name(I); }
  std::string In(int I) const { return in + SEP + Name(I); }
  std::string Out(int I) const { return out + SEP + Name(I); }

  // Count files in the input directory, and settings that copy or move them to out.
  void Files(int Count, bool Move) {
    for (int i = 0; i < Count; ++i) WriteFile(In(i), Content(i));
    WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out +
                             "\nmove_files=" + (Move ? "1" : "0") + "\n");
  }
  // Every file at its source with its content, and no copy left in out.
  void ExpectPutBack(int Count) const {
    for (int i = 0; i < Count; ++i) {
      EXPECT_EQ(ReadFile(In(i)), Content(i)) << Name(i);
      EXPECT_FALSE(fs::exists(PathOf(Out(i)))) << Name(i);
    }
  }
  // A click on "Undo", the confirmation answered with Answer.
  void ClickUndo(int Answer) {
    app.answers = {Answer};
    Get<FakeButton>("BitBtnUndo").Click();
  }
  bool UndoEnabled() const { return Get<FakeButton>("BitBtnUndo").Enabled(); }
};

TEST_F(WindowUndoTest, UndoCanBeUsedOnlyWhenThereIsARunToTakeBackAndNoRunWorks) {
  Files(3, true);
  Start();
  EXPECT_FALSE(UndoEnabled());  // no run yet
  Get<FakeButton>("BitBtnRename").Click();
  EXPECT_FALSE(UndoEnabled());
  WaitForRun();
  EXPECT_TRUE(UndoEnabled());
  // The journal outlives the window.
  Restart();
  EXPECT_TRUE(UndoEnabled());
  ClickUndo(0);
  EXPECT_FALSE(UndoEnabled());  // while the undo works
  WaitForRun();
  EXPECT_FALSE(UndoEnabled());  // nothing left to take back
  Restart();
  EXPECT_FALSE(UndoEnabled());
  EXPECT_EQ(app.questions.size(), 1u);  // the confirmation only
}

TEST_F(WindowUndoTest, ConfirmationSaysHowManyFilesComeBackAndNoTouchesNothing) {
  Files(3, true);
  fs::create_directories(PathOf(out));
  Start();
  Proceed();
  for (const int answer : {1, -1}) {  // "Cancel", or the box closed
    ClickUndo(answer);
    EXPECT_FALSE(form->Running());
    ASSERT_EQ(app.questions.size(), 1u);
    const FakeApplication::Question& question = app.questions.back();
    EXPECT_TRUE(Contains(question.Text, "Undo the last run (moved to " + out + SEP + " on "))
        << question.Text;
    EXPECT_TRUE(Contains(question.Text, "It will put back 3 files.")) << question.Text;
    EXPECT_EQ(question.Buttons, (Rows{"Undo", "Cancel"}));
    app.questions.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(Out(i)), Content(i));
    EXPECT_TRUE(UndoEnabled());
  }
}

class UndoModeTest : public WindowUndoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoModeTest, UndoPutsTheFilesBackAndRefreshesTheList) {
  const bool move = GetParam();
  Files(3, move);
  Start();
  Proceed();
  EXPECT_EQ(Count(), move ? "found 0 files" : "found 3 files");
  ClickUndo(0);
  EXPECT_TRUE(Contains(app.questions.at(0).Text, move ? "(moved to " : "(copied to "));
  EXPECT_TRUE(Get<FakeButton>("BitBtnCancel").Visible());
  EXPECT_TRUE(Status().starts_with("Undoing 0 of ")) << Status();
  WaitForRun();
  EXPECT_EQ(Status(), "3 files put back");
  EXPECT_EQ(app.lists.size(), 0u);
  ExpectPutBack(3);
  EXPECT_FALSE(fs::exists(PathOf(out)));  // the directory the run made
  EXPECT_EQ(Count(), "found 3 files");
  EXPECT_EQ(Preview().Rows(), (Rows{Name(0), Name(1), Name(2)}));
  EXPECT_TRUE(Get<FakePageControl>("PageControlMain").Enabled());
  EXPECT_FALSE(Get<FakeButton>("BitBtnCancel").Visible());
}

INSTANTIATE_TEST_SUITE_P(CopyOrMove, UndoModeTest, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Move" : "Copy"; });

TEST_F(WindowUndoTest, AFileChangedSinceTheRunIsLeftAloneAndListed) {
  Files(3, true);
  Start();
  Proceed();
  WriteFile(Out(1), "edited after the run");
  ClickUndo(0);
  WaitForRun();
  EXPECT_EQ(Status(), "2 put back, 1 could not be undone");
  EXPECT_EQ(ReadFile(Out(1)), "edited after the run");
  EXPECT_FALSE(fs::exists(PathOf(In(1))));
  EXPECT_EQ(ReadFile(In(0)), Content(0));
  EXPECT_EQ(ReadFile(In(2)), Content(2));
  ASSERT_EQ(app.lists.size(), 1u);
  EXPECT_EQ(app.lists[0].Text, "1 file could not be put back:");
  ASSERT_EQ(app.lists[0].Lines.size(), 1u);
  const std::string& line = app.lists[0].Lines[0];
  EXPECT_TRUE(line.starts_with(Out(1) + "  \u2192  " + In(1) + "  \u2014  ")) << line;
  EXPECT_TRUE(Contains(line, "changed")) << line;
  EXPECT_EQ(Count(), "found 2 files");
}

TEST_F(WindowUndoTest, ACancelledUndoCanBeTakenUpAgain) {
  Files(3, true);
  fs::create_directories(PathOf(out));
  Start();
  Proceed();
  // "Cancel" while the undo starts.
  app.onProcessMessages = [this] { Get<FakeButton>("BitBtnCancel").Click(); };
  ClickUndo(0);
  WaitForRun();
  EXPECT_EQ(Status(), "Undo cancelled after 0 of 3");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(Out(i)), Content(i));
  EXPECT_TRUE(UndoEnabled());
  ClickUndo(0);
  EXPECT_TRUE(Contains(app.questions.back().Text, "It will put back 3 files."))
      << app.questions.back().Text;
  WaitForRun();
  EXPECT_EQ(Status(), "3 files put back");
  ExpectPutBack(3);
  EXPECT_FALSE(UndoEnabled());
}

TEST(UndoResultTextTest, SaysWhatTheUndoDid) {
  // Copied: files back at their place; Deleted: copies deleted, or files moved away again.
  const auto result = [](std::size_t Copied, std::size_t Deleted, std::size_t Failed,
                         bool Cancelled, std::size_t Done) {
    TRenameResult r;
    r.Copied = Copied;
    r.Deleted = Deleted;
    r.Failed = Failed;
    r.Cancelled = Cancelled;
    r.EntriesDone = Done;
    return r;
  };
  EXPECT_EQ(UndoResultText(result(20000, 20000, 0, false, 20001), 20001, true),
            "20,000 files put back");
  EXPECT_EQ(UndoResultText(result(0, 1, 0, false, 1), 1, false), "1 file put back");
  // A copy deleted and the file it had replaced back from the trash.
  EXPECT_EQ(UndoResultText(result(1, 1, 0, false, 2), 2, false), "2 files put back");
  EXPECT_EQ(UndoResultText(result(298, 298, 2, false, 300), 300, true),
            "298 put back, 2 could not be undone");
  EXPECT_EQ(UndoResultText(result(0, 120, 0, true, 120), 300, false),
            "Undo cancelled after 120 of 300");
  EXPECT_EQ(UndoResultText(result(119, 119, 1, true, 120), 300, true),
            "Undo cancelled after 120 of 300, 1 could not be undone");
  // Times the journal did not write come back as they are.
  for (const char* text : {"", "yesterday", "2026-13-40T99:00:00Z", "2026-12-16T08:40:00"})
    EXPECT_EQ(LocalRunTime(text), text);
  EXPECT_EQ(LocalRunTime("2026-12-16T08:40:00Z").size(), std::string("2026-12-16 08:40").size());
}

// A run of three moves from in to out that stopped after the first two: the files as it
// left them and its journal without a closing record.
class InterruptedRunTest : public WindowUndoTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Files(3, true);
    const std::string runs = RunsDirectory(appDir);
    fs::create_directories(PathOf(runs));
    fs::create_directories(PathOf(out));
    TJournalWriter writer = TJournalWriter::Create(NewJournalPath(runs));
    writer.Add(JournalHeaderLine({1, "2026-12-16T08:40:00Z", true, out + SEP}));
    for (int i = 0; i < 3; ++i) {
      TJournalOp op{TJournalOpKind::Move, In(i), Out(i), "", {}};
      ASSERT_TRUE(platform::GetFileState(In(i), op.Before));
      writer.Add(JournalOpLine(std::size_t(i), op));
    }
    for (int i = 0; i < 2; ++i) {
      fs::rename(PathOf(In(i)), PathOf(Out(i)));
      platform::FileState left;
      ASSERT_TRUE(platform::GetFileState(Out(i), left));
      writer.Add(JournalDoneLine(std::size_t(i), left));
    }
    writer.Flush();
  }
};

TEST_P(InterruptedRunTest, AtStartTheRunIsFinishedUndoneOrLeftForLater) {
  const int answer = GetParam();
  app.answers = {answer};
  Start();
  ASSERT_EQ(app.questions.size(), 1u);
  const FakeApplication::Question& question = app.questions[0];
  EXPECT_TRUE(question.Text.starts_with("A run was interrupted")) << question.Text;
  EXPECT_TRUE(Contains(question.Text, "moving files to " + out + SEP + ", started "))
      << question.Text;
  EXPECT_TRUE(Contains(question.Text, "2 of 3 files were done")) << question.Text;
  EXPECT_EQ(question.Buttons, (Rows{"Finish it", "Undo it", "Later"}));
  WaitForRun();
  switch (answer) {
    case 0:  // finished: every file at its target, and the whole run can be undone
      EXPECT_EQ(Status(), "1 file moved to " + out + SEP);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(Out(i)), Content(i));
      EXPECT_EQ(Count(), "found 0 files");
      EXPECT_TRUE(UndoEnabled());
      break;
    case 1:  // undone: every file back at its source
      EXPECT_EQ(Status(), "2 files put back");
      ExpectPutBack(3);
      EXPECT_EQ(Count(), "found 3 files");
      EXPECT_FALSE(UndoEnabled());
      break;
    default:  // later: nothing touched, and the question comes again at the next start
      EXPECT_EQ(Status(), "Tessaloom \u2014 bulk file renamer");
      EXPECT_EQ(ReadFile(Out(0)), Content(0));
      EXPECT_EQ(ReadFile(In(2)), Content(2));
      break;
  }
  app.questions.clear();
  Restart();
  EXPECT_EQ(app.questions.size(), answer == 0 || answer == 1 ? 0u : 1u);
}

std::string AnswerName(const ::testing::TestParamInfo<int>& Info) {
  return Info.param == 0   ? "Finish"
         : Info.param == 1 ? "Undo"
         : Info.param == 2 ? "Later"
                           : "Closed";
}

INSTANTIATE_TEST_SUITE_P(Answers, InterruptedRunTest, ::testing::Values(0, 1, 2, -1), AnswerName);

// A run with "Create file" ticked, killed after its second file: its journal lost the
// record of that file, and the output file was never written. "Finish it" counts what the
// files show, does the rest and writes the output file as the run would have.
TEST_F(WindowUndoTest, FinishingARunWritesItsOutputFile) {
  Files(3, false);
  WriteFile(IniPath(), "[config]\ninput=" + in + "\noutput=" + out +
                           "\nmove_files=0\ncreate_file=1\noutput_filename=list.txt\n"
                           "output_file_line=%FILENAME%\n");
  Start();
  Proceed();
  const std::string list = out + SEP + "list.txt";
  ASSERT_EQ(ReadFile(list), Name(0) + "\r\n" + Name(1) + "\r\n" + Name(2) + "\r\n");
  Stop();
  // The kill: the last copy and the output file never made, the records from the second
  // copy's on lost.
  fs::remove(PathOf(list));
  fs::remove(PathOf(Out(2)));
  const std::string journal = LastRun(RunsDirectory(appDir)).value().JournalPath;
  std::string text = ReadFile(journal), kept;
  for (std::size_t at = 0, done = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    const std::string line = text.substr(at, end - at);
    at = end;
    if (Contains(line, "\"record\":\"end\"")) continue;
    if (Contains(line, "\"record\":\"done\"") && ++done > 1) continue;
    kept += line;
  }
  WriteFile(journal, kept);

  app.answers = {0};
  Start();
  ASSERT_EQ(app.questions.size(), 1u);
  EXPECT_TRUE(Contains(app.questions[0].Text, "2 of 3 files were done")) << app.questions[0].Text;
  WaitForRun();
  EXPECT_EQ(ReadFile(list), Name(0) + "\r\n" + Name(1) + "\r\n" + Name(2) + "\r\n");
  EXPECT_TRUE(Contains(Status(), "and 3 lines written to list.txt")) << Status();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(Out(i)), Content(i));
  const TRunInfo finished = LastRun(RunsDirectory(appDir)).value();
  EXPECT_EQ(finished.Done, 3u);
  EXPECT_TRUE(finished.Closed);
  EXPECT_FALSE(finished.Cancelled);
}

TEST_F(WindowUndoTest, AnUndoStoppedHalfwayIsFinishedAtTheNextStart) {
  Files(3, true);
  Start();
  Proceed();
  Stop();
  // The undo started, and then the program was killed.
  {
    TJournalWriter writer =
        TJournalWriter::Continue(LastRun(RunsDirectory(appDir)).value().JournalPath);
    writer.Add(JournalUndoLine("2026-12-16T08:41:00Z"));
    writer.Flush();
  }
  app.answers = {0};
  Start();
  ASSERT_EQ(app.questions.size(), 1u);
  EXPECT_TRUE(app.questions[0].Text.starts_with("An undo was stopped before it ended"))
      << app.questions[0].Text;
  EXPECT_EQ(app.questions[0].Buttons, (Rows{"Finish the undo", "Later"}));
  WaitForRun();
  EXPECT_EQ(Status(), "3 files put back");
  ExpectPutBack(3);
}

}  // namespace
}  // namespace tessaloom::test
