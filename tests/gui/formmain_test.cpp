// The real window in a temporary program directory with its own settings store.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <memory>

#include "MX/MXCfgLog.h"
#include "main.h"
#include "widgets/dialogs.h"
#include "widgets/directoryedit.h"
#include "widgets/labelededit.h"
#include "widgets/stringgrid.h"

using namespace tessaloom;

namespace {

// Answers the window's dialogs: records every message, picks NextDirectory.
class RecordingDialogs : public Dialogs {
 public:
  // Messages in the order they were shown. They outlive the window, so a test can look at them
  // after Stop().
  QStringList Messages;
  // Has to be set before the click that opens the dialog, which returns it at once; the suggested
  // start directory is ignored.
  QString NextDirectory;
  void ShowMessage(const QString& Text) override { Messages << Text; }
  QString SelectDirectory(QWidget*, const QString&) override { return NextDirectory; }
};

// Creates or replaces a file. A failed check returns from this helper alone: the test is marked as
// failed, but its next line still runs.
void WriteFile(const QString& Path, const QByteArray& Content = {}) {
  QFile file(Path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(Path));
  file.write(Content);
}

// Gives empty bytes for a file that cannot be opened, so comparing with real content also proves
// that the file exists.
QByteArray ReadFile(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList PreviewRows(const QAbstractItemModel* Model) {
  QStringList rows;
  for (int row = 0; row < Model->rowCount(); ++row) rows << Model->index(row, 0).data().toString();
  return rows;
}

// Cells of a grid's data rows, each row as "col0|col1".
QStringList CellRows(const StringGrid* Grid) {
  QStringList rows;
  // Row 0 of the cells is the header, so the data starts at 1. A fresh table of two rows therefore
  // reads as the single entry "|".
  for (int row = 1; row < Grid->Cells().RowCount(); ++row)
    rows << QString::fromStdString(Grid->Cells().Cell(0, row) + "|" + Grid->Cells().Cell(1, row));
  return rows;
}

}  // namespace

// Drives the real window through its controls, found by name, and judges it by what they show and
// what lands on disk. Qt Test calls init() and cleanup() around every test and every data row, so
// each starts in an empty directory. Tests about saved state call Stop() and Start() again within
// one directory.
class FormMainTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> tempDir;
  QString appDir;  // the executable's directory, holding the settings; ends in "/"
  RecordingDialogs dialogs;
  std::unique_ptr<TFormMain> form;

  QString IniPath() const { return appDir + "tessaloom.ini"; }

  // Starts the program: the settings store, then the window, shown and active.
  TFormMain* Start() {
    // An existing store is kept, so a real restart needs Stop() first; otherwise the new window
    // would work with the old store.
    if (!Cfg) Cfg = new TConfigFile((appDir + "tessaloom.ini").toStdString());
    form = std::make_unique<TFormMain>(appDir.toStdString(), appDir.toStdString());
    form->show();
    form->activateWindow();
    // Just a warning, because many tests do not depend on activation; those that need focus fail
    // at their own checks.
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("window not active");
    return form.get();
  }

  // Ends the program: the window (which saves), then the settings store.
  void Stop() {
    // The window saves through Cfg while it is destroyed, so it has to go first. Both pointers end
    // up null, which makes a second call harmless: cleanup() calls this even when the test already
    // did.
    form.reset();
    delete Cfg;
    Cfg = nullptr;
  }

  // Finds a control by object name and type. A wrong name or type ends the whole run instead of
  // handing a null pointer to the test. One name may be asked for as different types, as the
  // directory edits are with QLineEdit and DirectoryEdit.
  template <typename T>
  T* Get(const char* Name) const {
    T* control = form->findChild<T*>(QLatin1String(Name));
    if (!control) qFatal("no control %s", Name);
    return control;
  }

  // Creates the missing parents too, as in "out/new". The name is relative to appDir, and the
  // result has no slash at its end.
  QString MakeDir(const QString& Name) {
    QDir(appDir).mkpath(Name);
    return appDir + Name;
  }

  // Edits one rule cell as a user does: click it, type into the editor, click elsewhere.
  void EditRuleCell(int Col, int Row, const QString& Text) {
    auto* grid = Get<StringGrid>("StringGridFilters");
    // Row counts the header as the cells do, but the model holds data rows only: grid row 1 is
    // model row 0.
    const QModelIndex index = grid->model()->index(Row - 1, Col);
    // The click goes to the viewport because that is where an item view takes mouse input, and
    // visualRect() uses its coordinates.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    auto* combo = Get<QComboBox>("ComboBoxConstants");
    // A failure here leaves the helper, not the calling test, which goes on with the cell
    // unedited.
    QVERIFY(combo->isVisible());
    QVERIFY(combo->hasFocus());
    combo->setEditText(Text);
    // Clicking another edit moves the focus away, and that closes the editor and takes its text
    // into the cell.
    QTest::mouseClick(Get<QLineEdit>("LabeledEditInsert"), Qt::LeftButton);
    QVERIFY(!combo->isVisible());
  }

  // Sets a rule table of the given data rows (each "find|rename") before the next start.
  void SaveRules(const QStringList& Rows) {
    // Changes the open grid only; the table reaches the disk when the test leaves through the
    // button that saves.
    auto* grid = Get<StringGrid>("StringGridFilters");
    grid->ChangeCells([&](TGridCells& Cells) {
      // One row more than the data, for the header: five rules make a count of 6.
      Cells.SetRowCount(static_cast<int>(Rows.size()) + 1);
      for (int row = 1; row <= Rows.size(); ++row) {
        const QStringList cells = Rows[row - 1].split('|');
        // value() gives an empty string for a part that is not there, so "" and "|" both make a
        // blank row.
        Cells.SetCell(0, row, cells.value(0).toStdString());
        Cells.SetCell(1, row, cells.value(1).toStdString());
      }
    });
  }

 private slots:
  void init() {
    tempDir = std::make_unique<QTemporaryDir>();
    QVERIFY(tempDir->isValid());
    appDir = tempDir->path() + "/";
    // A fresh recorder drops the messages and the directory choice of the previous test.
    dialogs = RecordingDialogs();
    SetAppDialogs(&dialogs);
  }

  void cleanup() {
    // Also runs after a failed test. The window closes while the dialogs are still installed and
    // the directory still exists, since closing it writes the settings there.
    Stop();
    SetAppDialogs(nullptr);
    tempDir.reset();
  }

  void firstStartShowsDefaultsAndWritesThem() {
    WriteFile(appDir + "a.jpg");
    // The capital extension shows that the mask ignores case: "*.jpg" finds this file too, which
    // makes two with a.jpg.
    WriteFile(appDir + "b.JPG");
    WriteFile(appDir + "c.txt");
    Start();

    QCOMPARE(form->windowTitle(), QString("Tessaloom v0.5.1"));
    QCOMPARE(form->geometry(), QRect(771, 176, 600, 500));
    QCOMPARE(Get<QTabWidget>("PageControlMain")->currentWidget()->objectName(),
             QString("TabSheetRenamer"));
    QCOMPARE(Get<QLineEdit>("LabeledEditFileMask")->text(), QString("*.jpg"));
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text(), appDir);
    QCOMPARE(Get<QLineEdit>("DirectoryEditOut")->text(), appDir);
    // The name doubles as the failure message, as the loop would otherwise not tell which box was
    // wrong.
    for (const char* box : {"CheckBoxMove", "CheckBoxSubDirs", "CheckBoxLowercase", "CheckBox_d",
                            "CheckBoxFullPath", "CheckBoxCreateFile"})
      QVERIFY2(!Get<QCheckBox>(box)->isChecked(), box);
    QVERIFY(!Get<QFrame>("PanelCreateFile")->isEnabled());
    QCOMPARE(CellRows(Get<StringGrid>("StringGridFilters")), QStringList{"|"});
    // A count of 2 is the header and one blank row to type into.
    QCOMPARE(Get<StringGrid>("StringGridFileConstants")->Cells().RowCount(), 2);
    QCOMPARE(Get<QComboBox>("ComboBoxConstants")->count(), 2);
    QCOMPARE(Get<QComboBox>("ComboBoxConstants")->itemText(1), QString("%(FileDir)%"));
    // Eight digits for the date and fourteen for date with time; the values depend on the clock,
    // so only their shape is checked.
    QVERIFY(QRegularExpression("^\\d{8}$").match(Get<QLineEdit>("filterDate")->text()).hasMatch());
    QVERIFY(
        QRegularExpression("^\\d{14}$").match(Get<QLineEdit>("filterDateTime")->text()).hasMatch());

    // The first refresh searched the program's directory with "*.jpg".
    QCOMPARE(Get<QLabel>("LabelCount")->text(), QString("found 2 files"));
    QCOMPARE(PreviewRows(Get<GridView>("StringGridInput")->model()),
             (QStringList{"a.jpg", "b.JPG"}));
    // The restored mask counts as an edit: a second refresh follows.
    QVERIFY(Get<QTimer>("TimerMask")->isActive());

    // Reading wrote every missing setting back with its default.
    const QByteArray ini = ReadFile(IniPath());
    for (const char* line : {"file_mask=*.jpg", "Top=176", "Left=771", "Width=600", "Height=500",
                             "filters_rowcount=2", "create_file="})
      QVERIFY2(ini.contains(line), line);
    QVERIFY(ini.contains(("input=" + appDir).toUtf8()));
    // Starting writes settings but no rule table; that file appears once the rules are saved.
    QVERIFY(!QFile::exists(appDir + "filters.txt"));
  }

  void quitSavesPlacementOnly_data() {
    QTest::addColumn<QString>("button");  // empty: the window's close box
    QTest::addColumn<bool>("saved");
    QTest::newRow("Quit") << "BitBtnQuit" << false;
    QTest::newRow("close box") << "" << false;
    QTest::newRow("Quit and save") << "BitBtnQuitSave" << true;
  }

  // Changes the geometry and the settings, leaves in one of three ways and starts again. The
  // geometry has to come back each time, the settings only after "Quit and save".
  void quitSavesPlacementOnly() {
    QFETCH(QString, button);
    QFETCH(bool, saved);
    const QString outDir = MakeDir("out");
    Start();
    // Larger than the minimum of 600 by 500, so the size is taken as given.
    form->setGeometry(40, 30, 700, 560);
    Get<QLineEdit>("LabeledEditFileMask")->setText("*.png");
    Get<QLineEdit>("DirectoryEditOut")->setText(outDir);
    Get<QLineEdit>("LabeledEditOutputLine")->setText("INSERT %FILENAME%;");
    Get<QLineEdit>("LabeledEditOutputFilename")->setText("list.sql");
    Get<QLineEdit>("LabeledEditInsert")->setText("pre_");
    for (const char* box : {"CheckBoxMove", "CheckBoxSubDirs", "CheckBoxLowercase", "CheckBox_d",
                            "CheckBoxFullPath", "CheckBoxCreateFile"})
      Get<QCheckBox>(box)->setChecked(true);
    // Blank rows in the middle and a half-filled one check that saving does not tidy the table.
    SaveRules({"IMG|photo", "a|", "|", "", "x|y"});
    Get<StringGrid>("StringGridFileConstants")->ChangeCells([](TGridCells& Cells) {
      Cells.SetRowCount(3);
      Cells.SetCell(0, 1, "%CUSTOM%");
      Cells.SetCell(1, 1, "v");
    });
    // The data row without a button name closes the window the way its close box does.
    if (button.isEmpty())
      form->close();
    else
      QTest::mouseClick(Get<QPushButton>(button.toLatin1()), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    // Drops window and store together, so the values checked below can come only from the files.
    Stop();

    Start();
    QCOMPARE(form->geometry(), QRect(40, 30, 700, 560));
    QCOMPARE(Get<QLineEdit>("LabeledEditFileMask")->text(), QString(saved ? "*.png" : "*.jpg"));
    QCOMPARE(Get<QLineEdit>("DirectoryEditOut")->text(), saved ? outDir : appDir);
    QCOMPARE(Get<QLineEdit>("LabeledEditOutputLine")->text(),
             QString(saved ? "INSERT %FILENAME%;" : ""));
    QCOMPARE(Get<QLineEdit>("LabeledEditOutputFilename")->text(), QString(saved ? "list.sql" : ""));
    for (const char* box : {"CheckBoxMove", "CheckBoxLowercase", "CheckBox_d", "CheckBoxFullPath",
                            "CheckBoxCreateFile"})
      QVERIFY2(Get<QCheckBox>(box)->isChecked() == saved, box);
    // The panel's state is not set by the test: it has to follow the restored "create file" box.
    QCOMPARE(Get<QFrame>("PanelCreateFile")->isEnabled(), saved);
    // Never saved.
    QVERIFY(!Get<QCheckBox>("CheckBoxSubDirs")->isChecked());
    QCOMPARE(Get<QLineEdit>("LabeledEditInsert")->text(), QString());

    // The row entered as "" comes back as "|", the same blank row, and still counts.
    QCOMPARE(CellRows(Get<StringGrid>("StringGridFilters")),
             saved ? (QStringList{"IMG|photo", "a|", "|", "|", "x|y"}) : QStringList{"|"});
    // Three rows were set and just the first data row filled, so a blank one follows it.
    QCOMPARE(CellRows(Get<StringGrid>("StringGridFileConstants")),
             saved ? (QStringList{"%CUSTOM%|v", "|"}) : QStringList{"|"});
  }

  void rowCountDecidesWhatComesBackAndTextsAreCut() {
    // A slash and 299 letters make 300 characters; the edit is expected to keep the first 255,
    // that is the slash and 254 letters.
    const std::string longDir = "/" + std::string(299, 'd');
    // The count of 3 includes the header, which leaves two of the four stored rules visible.
    WriteFile(IniPath(),
              QByteArray("[config]\ninput=") + longDir.c_str() + "\nfilters_rowcount=3\n");
    // Cells in rows 1 to 4; the stored row count shows rows 1 and 2 only.
    WriteFile(appDir + "filters.txt",
              "<?xml version=\"1.0\"?>\r\n<CONFIG>\r\n  <grid version=\"3\">\r\n"
              "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n"
              "    <content>\r\n      <cells cellcount=\"4\">\r\n"
              "        <cell1 column=\"0\" row=\"1\" text=\"r1\"/>\r\n"
              "        <cell2 column=\"0\" row=\"2\" text=\"r2\"/>\r\n"
              "        <cell3 column=\"0\" row=\"3\" text=\"r3\"/>\r\n"
              "        <cell4 column=\"0\" row=\"4\" text=\"r4\"/>\r\n"
              "      </cells>\r\n    </content>\r\n  </grid>\r\n</CONFIG>\r\n");
    Start();
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text().toStdString(), longDir.substr(0, 255));
    QCOMPARE(CellRows(Get<StringGrid>("StringGridFilters")), (QStringList{"r1|", "r2|"}));

    // A grown table comes back with all its rows; a long text is saved cut.
    SaveRules({"1|", "2|", "3|", "4|", "|"});
    Get<QLineEdit>("LabeledEditOutputLine")->setText(QString(300, 'x'));
    QTest::mouseClick(Get<QPushButton>("BitBtnQuitSave"), Qt::LeftButton);
    Stop();
    // The line end right after the 255th x proves the cut: with all 300 written, more x would
    // follow instead.
    QVERIFY(ReadFile(IniPath()).contains("output_file_line=" + QByteArray(255, 'x') + "\r\n"));
    Start();
    QCOMPARE(Get<StringGrid>("StringGridFilters")->Cells().RowCount(), 6);
    QCOMPARE(Get<QLineEdit>("LabeledEditOutputLine")->text(), QString(255, 'x'));
  }

  void aRowCountBeyondAnyTableReadsAsMissing() {
    // 2000000000 still fits a 32-bit int, so it has to be refused for its size and not as an
    // unreadable number. The negative count is refused the same way, and both tables fall back to
    // 2 rows.
    WriteFile(IniPath(), "[config]\nfilters_rowcount=2000000000\nconstants_rowcount=-5\n");
    Start();
    QCOMPARE(Get<StringGrid>("StringGridFilters")->Cells().RowCount(), 2);
    QCOMPARE(Get<StringGrid>("StringGridFileConstants")->Cells().RowCount(), 2);
  }

  void errorWhileSavingIsShownAfterThePlacement() {
    Start();
    form->setGeometry(50, 60, 650, 520);
    Get<QLineEdit>("LabeledEditFileMask")->setText("*.png");
    // A directory in the way: the rule table cannot be saved.
    QDir(appDir).mkdir("filters.txt");
    // Saving fails at the rule table, yet the window must still close and store its placement.
    QTest::mouseClick(Get<QPushButton>("BitBtnQuitSave"), Qt::LeftButton);
    Stop();
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY2(dialogs.Messages[0].contains("filters.txt"), qPrintable(dialogs.Messages[0]));
    const QByteArray ini = ReadFile(IniPath());
    QVERIFY(ini.contains("Top=60"));
    // The mask on disk is still the one from the first start: the edited "*.png" did not get
    // there.
    QVERIFY(ini.contains("file_mask=*.jpg"));
  }

  void refreshFollowsDirectoryOptionsAndRules() {
    const QString in = MakeDir("in");
    MakeDir("in/sub");
    // Three pictures directly in the directory, one text file the mask leaves out, and one picture
    // that only a search with subdirectories finds.
    for (const char* name :
         {"in/IMG_2.jpg", "in/IMG_10.jpg", "in/Photo.JPG", "in/notes.txt", "in/sub/IMG_1.jpg"})
      WriteFile(appDir + name);
    Start();
    // Waits this refresh out, as it would otherwise land in the middle of the checks below.
    QTRY_VERIFY(!Get<QTimer>("TimerMask")->isActive());  // the start-up mask refresh
    // Fetched once and used to the end, so a refresh has to refill this model rather than replace
    // it.
    auto* preview = Get<GridView>("StringGridInput")->model();
    auto* count = Get<QLabel>("LabelCount");

    dialogs.NextDirectory = in;
    Get<DirectoryEdit>("DirectoryEditIn")->Button()->click();
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text(), in);
    // Checked without waiting: picking a directory refreshes within the click, not after a delay.
    QCOMPARE(count->text(), QString("found 3 files"));
    // Names are ordered character by character, so IMG_10 comes before IMG_2 because '1' is less
    // than '2'.
    QCOMPARE(PreviewRows(preview), (QStringList{"IMG_10.jpg", "IMG_2.jpg", "Photo.JPG"}));
    QCOMPARE(form->FnContainer.size(), std::size_t(3));

    Get<QCheckBox>("CheckBoxLowercase")->setChecked(true);
    QCOMPARE(PreviewRows(preview), (QStringList{"img_10.jpg", "img_2.jpg", "photo.jpg"}));
    Get<QCheckBox>("CheckBoxSubDirs")->setChecked(true);
    QCOMPARE(count->text(), QString("found 4 files"));
    // The files of a subdirectory come after those of the directory itself; in one sorted list
    // img_1.jpg would be first.
    QCOMPARE(PreviewRows(preview).last(), QString("img_1.jpg"));

    // Rules take effect after their delay, without a new search.
    Get<QCheckBox>("CheckBoxSubDirs")->setChecked(false);
    Get<QCheckBox>("CheckBoxLowercase")->setChecked(false);
    EditRuleCell(0, 1, "IMG_");
    EditRuleCell(1, 1, "%d-");
    Get<QCheckBox>("CheckBox_d")->setChecked(true);
    // Waits for the rule delay. "%d" numbers the names the rule changes: IMG_10.jpg becomes
    // 1-10.jpg and IMG_2.jpg becomes 2-2.jpg, while Photo.JPG has no match and keeps its name.
    QTRY_COMPARE(PreviewRows(preview), (QStringList{"1-10.jpg", "2-2.jpg", "Photo.JPG"}));

    // A failing number template empties nothing it has not reached, and is reported.
    Get<QLineEdit>("LabeledEditInsert")->setText("%d%d");
    QTRY_COMPARE(dialogs.Messages.size(), 1);
    QCOMPARE(PreviewRows(preview), QStringList());
    QCOMPARE(form->FnContainer.size(), std::size_t(0));  // no stale names left for a run
    // A refresh catches the same error silently and leaves list and preview empty.
    Get<QPushButton>("BitBtnRefresh")->click();
    QCOMPARE(dialogs.Messages.size(), 1);
    QCOMPARE(form->FnContainer.size(), std::size_t(0));
    // The count tells what the search found, so it stays at 3 although no new names could be made.
    QCOMPARE(count->text(), QString("found 3 files"));

    // A missing directory: an empty list, no message.
    Get<QLineEdit>("LabeledEditInsert")->setText("");
    // The insert text is cleared first, so that the old template error cannot hide the result for
    // this directory.
    dialogs.NextDirectory = appDir + "missing";
    Get<DirectoryEdit>("DirectoryEditIn")->Button()->click();
    QCOMPARE(count->text(), QString("found 0 files"));
    QCOMPARE(dialogs.Messages.size(), 1);
  }

  void aDirectoryDeeperThan255BytesIsSearchedWhole() {
    // Starts at 2 characters and grows by 61 a step: 63, 124, 185, 246, 307. Each single name
    // stays at 60, so only the length of the whole path is put to the test.
    QString deep = "in";
    while (deep.size() <= 300) deep += "/" + QString(60, 'd');
    MakeDir(deep);
    WriteFile(appDir + deep + "/IMG_1.jpg");
    Start();
    dialogs.NextDirectory = appDir + deep;
    Get<DirectoryEdit>("DirectoryEditIn")->Button()->click();
    QCOMPARE(Get<QLabel>("LabelCount")->text(), QString("found 1 files"));
    // The full path has to arrive in the file list, unlike a directory read from the settings,
    // which is cut at 255.
    QCOMPARE(QString::fromStdString(form->FnContainer.at(0).InputFileDir), appDir + deep);
  }

  void refreshReloadsTheSavedConstants() {
    // A count of 3 gives the constants two data rows, the size a refresh returns to.
    WriteFile(IniPath(), "[config]\nconstants_rowcount=3\n");
    Start();
    auto* constants = Get<StringGrid>("StringGridFileConstants");
    constants->ChangeCells([](TGridCells& Cells) {
      Cells.SetCell(0, 1, "%A%");
      Cells.SetCell(1, 1, "saved");
    });
    // Saves the state that the refresh must bring back; the edits after this exist in the grid
    // alone.
    constants->Cells().SaveToFile(form->ConstFile);
    constants->ChangeCells([](TGridCells& Cells) {
      Cells.SetRowCount(6);
      Cells.SetCell(1, 1, "edited");
      Cells.SetCell(0, 2, "typed");
    });
    Get<QPushButton>("BitBtnRefresh")->click();
    // The saved cell replaces "edited" and the six rows shrink to three. "typed" stays because
    // loading sets the cells stored in the file and does not clear the others.
    QCOMPARE(CellRows(constants), (QStringList{"%A%|saved", "typed|"}));
  }

  void proceedCopiesOrMovesWritesTheFileAndRefreshes_data() {
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
  }

  // Runs the main job once as copy and once as move, and checks the targets, the sources, the
  // written list and the refreshed window.
  void proceedCopiesOrMovesWritesTheFileAndRefreshes() {
    QFETCH(bool, move);
    const QString in = MakeDir("in");
    WriteFile(in + "/IMG_1.jpg", "one");
    WriteFile(in + "/IMG_2.jpg", "two");
    WriteFile(in + "/Holiday.2011.jpg", "three");
    // The output directory "out/new" does not exist yet, so the run has to create both levels.
    WriteFile(IniPath(), "[config]\ninput=" + in.toUtf8() + "\noutput=" + appDir.toUtf8() +
                             "out/new\ncreate_file=1\nmove_files=" + (move ? "1" : "0") +
                             "\noutput_file_line=%FN_UCASE%;%FILENAME%;%X%\n"
                             "output_filename=list_%DATE%.txt\nconstants_rowcount=3\n");
    Start();
    auto* constants = Get<StringGrid>("StringGridFileConstants");
    constants->ChangeCells([](TGridCells& Cells) {
      Cells.SetCell(0, 1, "%X%");
      Cells.SetCell(1, 1, "x");
    });
    // Stored on disk because a refresh reads the constants from this file.
    constants->Cells().SaveToFile(form->ConstFile);
    EditRuleCell(0, 1, "IMG_");
    EditRuleCell(1, 1, "photo-");
    // The order follows the original names: Holiday comes before IMG_1 and IMG_2. The file no rule
    // matches is listed, and later copied, under its own name.
    QTRY_COMPARE(PreviewRows(Get<GridView>("StringGridInput")->model()),
                 (QStringList{"Holiday.2011.jpg", "photo-1.jpg", "photo-2.jpg"}));

    QTest::mouseClick(Get<QPushButton>("BitBtnRename"), Qt::LeftButton);
    QCOMPARE(dialogs.Messages, QStringList());
    // The window must accept input again once the run is over.
    QVERIFY(form->isEnabled());
    const QString out = appDir + "out/new/";
    QCOMPARE(ReadFile(out + "photo-1.jpg"), QByteArray("one"));
    QCOMPARE(ReadFile(out + "photo-2.jpg"), QByteArray("two"));
    QCOMPARE(ReadFile(out + "Holiday.2011.jpg"), QByteArray("three"));
    // The only difference between the modes on disk: a copy leaves the source, a move takes it
    // away.
    QCOMPARE(QFile::exists(in + "/IMG_1.jpg"), !move);
    // One line per file, with the template filled in. %FN_UCASE% drops just the last extension, so
    // Holiday.2011.jpg gives HOLIDAY.2011; %X% is the user's constant; %DATE% in the file name is
    // the date the window shows.
    QCOMPARE(ReadFile(out + "list_" + Get<QLineEdit>("filterDate")->text() + ".txt"),
             QByteArray("HOLIDAY.2011;Holiday.2011.jpg;x\r\n"
                        "PHOTO-1;photo-1.jpg;x\r\n"
                        "PHOTO-2;photo-2.jpg;x\r\n"));
    // The list shows the input directory as the run left it.
    QCOMPARE(Get<QLabel>("LabelCount")->text(), QString(move ? "found 0 files" : "found 3 files"));
  }

  void errorsOfTheRunAreShown_data() {
    QTest::addColumn<QString>("outputFilename");
    QTest::addColumn<bool>("collide");
    QTest::addColumn<QString>("message");
    // With subdirectories searched, in/a.jpg and in/sub/a.jpg would both become out/a.jpg.
    QTest::newRow("two files, one target") << "list.txt" << true << "collide";
    // With an empty file name the path to create is the output directory itself, which cannot be
    // opened as a file.
    QTest::newRow("output file not creatable") << "" << false << "Unable to create file";
  }

  void errorsOfTheRunAreShown() {
    QFETCH(QString, outputFilename);
    QFETCH(bool, collide);
    QFETCH(QString, message);
    const QString in = MakeDir("in");
    MakeDir("in/sub");
    WriteFile(in + "/a.jpg", "top");
    WriteFile(in + "/sub/a.jpg", "sub");
    WriteFile(IniPath(), "[config]\ninput=" + in.toUtf8() + "\noutput=" + appDir.toUtf8() +
                             "out\ncreate_file=1\noutput_filename=" + outputFilename.toUtf8() +
                             "\n");
    Start();
    // One data column steers both cases: searching subdirectories is what brings in the second
    // a.jpg.
    Get<QCheckBox>("CheckBoxSubDirs")->setChecked(collide);

    QTest::mouseClick(Get<QPushButton>("BitBtnRename"), Qt::LeftButton);
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY2(dialogs.Messages[0].contains(message), qPrintable(dialogs.Messages[0]));
    QVERIFY(form->isEnabled());
    // A refused plan touches nothing and keeps the list; a failed output file still
    // leaves the copies and a refreshed list.
    QCOMPARE(QFile::exists(appDir + "out/a.jpg"), !collide);
    // Two files when the clash keeps the list, one when the search stayed in the top directory.
    QCOMPARE(form->FnContainer.size(), std::size_t(collide ? 2 : 1));
    // The message quotes the path that failed, which ends at the directory's slash because no name
    // follows.
    if (!collide) QVERIFY2(dialogs.Messages[0].endsWith("out/\""), qPrintable(dialogs.Messages[0]));
  }

  void controlsFollowTheWindowEdges() {
    Start();
    // Controls of a hidden page follow when the page shows.
    const auto geometry = [&](const char* Name) {
      auto* pages = Get<QTabWidget>("PageControlMain");
      for (QWidget* widget = Get<QWidget>(Name); widget; widget = widget->parentWidget())
        if (pages->indexOf(widget) >= 0) pages->setCurrentWidget(widget);
      return Get<QWidget>(Name)->geometry();
    };
    const char* names[] = {"BitBtnQuit",      "BitBtnQuitSave",    "BitBtnRename",
                           "StringGridInput", "StringGridFilters", "StringGridFileConstants",
                           "GroupBoxDir",     "GroupBoxOutDir",    "LabelCount"};
    // The positions at the designed size, against which both resizes below are measured.
    std::map<QString, QRect> before;
    for (const char* name : names) before[name] = geometry(name);
    QCOMPARE(before["BitBtnQuit"], QRect(16, 433, 144, 37));
    QCOMPARE(before["StringGridFilters"].topLeft(), QPoint(13, 151));
    QCOMPARE(before["StringGridFilters"].width(), 287);

    // The window grows by 200 across and 150 down from 600 by 500, and these two numbers return in
    // the checks below.
    form->resize(800, 650);
    QTRY_COMPARE(form->size(), QSize(800, 650));
    QCOMPARE(geometry("BitBtnQuit"), before["BitBtnQuit"].translated(0, 150));
    QCOMPARE(geometry("BitBtnQuitSave"), before["BitBtnQuitSave"].translated(0, 150));
    // Held at the right and bottom edges, so it moves both ways; the two buttons above move down
    // only.
    QCOMPARE(geometry("BitBtnRename"), before["BitBtnRename"].translated(200, 150));
    // Moves just the right and bottom edges: the grid stretches and its corner stays.
    QCOMPARE(geometry("StringGridInput"), before["StringGridInput"].adjusted(0, 0, 200, 150));
    QCOMPARE(geometry("StringGridFilters"), before["StringGridFilters"].adjusted(0, 0, 0, 150));
    QCOMPARE(geometry("StringGridFileConstants"),
             before["StringGridFileConstants"].adjusted(0, 0, 200, 150));
    QCOMPARE(geometry("GroupBoxDir"), before["GroupBoxDir"].adjusted(0, 0, 200, 0));
    // Top and bottom both move by 150, so the group goes down at the same height while its right
    // edge follows the window.
    QCOMPARE(geometry("GroupBoxOutDir"), before["GroupBoxOutDir"].adjusted(0, 150, 200, 150));
    QCOMPARE(geometry("LabelCount").topLeft(), before["LabelCount"].topLeft() + QPoint(0, 150));

    form->resize(100, 100);
    // The request for 100 by 100 stops at the minimum, which is also the designed size, so the
    // controls must return to their first positions.
    QTRY_COMPARE(form->size(), QSize(600, 500));
    for (const char* name : names) QCOMPARE(geometry(name).topLeft(), before[name].topLeft());
  }

  void columnsFitTheGridWidth_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columnWidth");
    // One column takes the grid's width less 25: 272 gives 247.
    QTest::newRow("preview, 1 column") << 0 << "StringGridInput" << 272 << 247;
    QTest::newRow("constants, 2 columns") << 1 << "StringGridFileConstants" << 543 << 259;
    // Half of 543 is 271.5 and half of 545 is 272.5; both round to the even 272, and 13 less is
    // 259. Half of 547 is 273.5, which rounds to 274 and gives 261.
    QTest::newRow("half to the even neighbour") << 1 << "StringGridFileConstants" << 545 << 259;
    QTest::newRow("and up when that is even") << 1 << "StringGridFileConstants" << 547 << 261;
  }

  void columnsFitTheGridWidth() {
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(int, width);
    QFETCH(int, columnWidth);
    Start();
    // The rule table is fitted once, at start-up, to its width of 287; the preview as it
    // shows.
    QCOMPARE(Get<GridView>("StringGridFilters")->columnWidth(1), 131);
    auto* preview = Get<GridView>("StringGridInput");
    QTRY_COMPARE(preview->columnWidth(0), preview->width() - 25);
    auto* view = Get<GridView>(grid.toLatin1());
    Get<QTabWidget>("PageControlMain")->setCurrentIndex(page);
    // Resizes the grid directly, without the window, so that exact widths can be tried on its own
    // page.
    view->resize(width, view->height());
    QTRY_COMPARE(view->columnWidth(0), columnWidth);
    // A refresh rebuilds the preview and reloads the constants: the widths stay.
    Get<QPushButton>("BitBtnRefresh")->click();
    // Compared without waiting, since the click has finished the refresh by now.
    for (int column = 0; column < view->model()->columnCount(); ++column)
      QCOMPARE(view->columnWidth(column), columnWidth);
  }

  void typingIsDebounced_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("previewResets");    // a directory refresh empties, then fills
    QTest::addColumn<int>("constantsResets");  // only a directory refresh reloads them
    QTest::newRow("file mask") << "LabeledEditFileMask"
                               << "TimerMask" << 2 << 1;
    QTest::newRow("insert to filename") << "LabeledEditInsert"
                                        << "TimerFilters" << 1 << 0;
  }

  void typingIsDebounced() {
    QFETCH(QString, edit);
    QFETCH(QString, timer);
    QFETCH(int, previewResets);
    QFETCH(int, constantsResets);
    WriteFile(appDir + "a.png");
    // An empty stored mask is kept as it is and does not count as an edit at the start, so the
    // timers are idle when the typing begins.
    WriteFile(IniPath(), "[config]\nfile_mask=\n");  // no start-up mask timer
    Start();
    QVERIFY(!Get<QTimer>("TimerMask")->isActive());
    // Watched only from here on, so the resets of the start-up refresh are not counted.
    QSignalSpy preview(Get<GridView>("StringGridInput")->model(), &QAbstractItemModel::modelReset);
    QSignalSpy constants(Get<GridView>("StringGridFileConstants")->model(),
                         &QAbstractItemModel::modelReset);

    auto* line = Get<QLineEdit>(edit.toLatin1());
    line->setFocus();
    // Five keys, 40 ms apart. Had any pause between them let the timer run out, the preview would
    // already have been reset.
    QTest::keyClicks(line, "*.png", Qt::NoModifier, 40);
    QCOMPARE(line->text(), QString("*.png"));
    QCOMPARE(preview.size(), 0);
    QVERIFY(Get<QTimer>(timer.toLatin1())->isActive());

    // The whole input leads to one delayed refresh; one per key would bring more resets than the
    // table allows.
    QTRY_COMPARE(preview.size(), previewResets);
    QVERIFY(!Get<QTimer>(timer.toLatin1())->isActive());
    QCOMPARE(constants.size(), constantsResets);
  }

  void ruleCellEditor_data() {
    QTest::addColumn<QStringList>("rows");  // data rows before, "find|rename"
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    // Filling the second column of the last row calls for a fresh blank row below it; the next
    // case shows that the first column does not.
    QTest::newRow("rename to of the last row adds a row")
        << QStringList{"a|b", "|"} << 1 << 2 << "x" << QStringList{"a|b", "|x", "|"};
    QTest::newRow("find what of the last row adds none")
        << QStringList{"a|b", "|"} << 0 << 2 << "x" << QStringList{"a|b", "x|"};
    QTest::newRow("a half-empty row stays")
        << QStringList{"a|b", "c|d", "|"} << 0 << 1 << "" << QStringList{"|b", "c|d", "|"};
    // Clearing "b" leaves both cells of the row empty, so it is removed and "c|d" moves up to row
    // 1.
    QTest::newRow("an empty row goes")
        << QStringList{"|b", "c|d", "|"} << 1 << 1 << "" << QStringList{"c|d", "|"};
    // Its last text is gone too, but the table keeps one data row to type into.
    QTest::newRow("the only row stays") << QStringList{"a|"} << 0 << 1 << "" << QStringList{"|"};
    QTest::newRow("a space is no empty cell")
        << QStringList{"a|", "|"} << 0 << 1 << " " << QStringList{" |", "|"};
  }

  void ruleCellEditor() {
    QFETCH(QStringList, rows);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    Start();
    SaveRules(rows);
    auto* grid = Get<StringGrid>("StringGridFilters");
    auto* combo = Get<QComboBox>("ComboBoxConstants");

    // The editor opens over the clicked cell with its text.
    const QModelIndex index = grid->model()->index(row - 1, col);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->currentText(), rows[row - 1].split('|')[col]);
    // The cell's rectangle is in viewport coordinates and the editor's in those of its parent, so
    // one has to be mapped. The editor may be larger than the cell but must cover it.
    const QRect cell(
        grid->viewport()->mapTo(combo->parentWidget(), grid->visualRect(index).topLeft()),
        grid->visualRect(index).size());
    QVERIFY(combo->geometry().contains(cell));

    combo->setEditText(text);
    // Tab leaves the editor by keyboard, the other way out besides the click used in
    // EditRuleCell().
    QTest::keyClick(combo, Qt::Key_Tab);
    QVERIFY(!combo->isVisible());
    QCOMPARE(CellRows(grid), after);
    // Each of these edits must schedule a new preview, whether it added text or cleared it.
    QVERIFY(Get<QTimer>("TimerFilters")->isActive());
  }

  void pickingFromTheListIsNoExit() {
    Start();
    auto* grid = Get<StringGrid>("StringGridFilters");
    auto* combo = Get<QComboBox>("ComboBoxConstants");
    // Model row 0, column 1 is the "rename to" cell of the first rule.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    QVERIFY(combo->isVisible());
    const QModelIndex item = combo->model()->index(1, 0);
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {},
                      combo->view()->visualRect(item).center());
    QTRY_VERIFY(!combo->view()->isVisible());
    // The open list takes the focus from the editor for a while. Treating that as leaving would
    // close the editor before the picked text arrived.
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->currentText(), QString("%(FileDir)%"));
    QTest::keyClick(combo, Qt::Key_Tab);
    // Only Tab takes the text into the cell, and since this was the last row's second column, a
    // blank row follows.
    QCOMPARE(CellRows(grid), (QStringList{"|%(FileDir)%", "|"}));
  }

  void constantsCellEditAddsARow() {
    Start();
    auto* grid = Get<StringGrid>("StringGridFileConstants");
    Get<QTabWidget>("PageControlMain")->setCurrentIndex(1);
    // Ticking this box enables PanelCreateFile, which is disabled on a first start.
    Get<QCheckBox>("CheckBoxCreateFile")->setChecked(true);
    const auto type = [&](int Col, int Row, const QString& Text) {
      grid->setFocus();
      grid->setCurrentIndex(grid->model()->index(Row - 1, Col));
      // F2 opens the grid's own cell editor, which then has the focus; these cells do not use the
      // combo box of the rule table.
      QTest::keyClick(grid, Qt::Key_F2);
      QWidget* editor = QApplication::focusWidget();
      QVERIFY(editor && editor != grid);
      QTest::keyClicks(editor, Text);
      QTest::keyClick(editor, Qt::Key_Tab);
    };
    type(0, 1, "%C%");
    // The name alone adds no row; the value in the next step does, as in the rule table.
    QCOMPARE(CellRows(grid), QStringList{"%C%|"});
    type(1, 1, "value");
    QCOMPARE(CellRows(grid), (QStringList{"%C%|value", "|"}));
    // Constants do not change the previewed names, so no new preview is scheduled.
    QVERIFY(!Get<QTimer>("TimerFilters")->isActive());
  }

  void typedCharactersAreDiscarded_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("input directory") << "DirectoryEditIn";
    QTest::newRow("output directory") << "DirectoryEditOut";
    QTest::newRow("preview") << "StringGridInput";
  }

  void typedCharactersAreDiscarded() {
    QFETCH(QString, control);
    WriteFile(appDir + "a.jpg");
    WriteFile(appDir + "b.jpg");
    Start();
    auto* preview = Get<GridView>("StringGridInput");
    // Puts the selection on a.jpg, so that a jump to b.jpg caused by typing can be noticed.
    preview->setCurrentIndex(preview->model()->index(0, 0));
    QWidget* widget = Get<QWidget>(control.toLatin1());
    widget->setFocus();
    const QString before =
        Get<QLineEdit>("DirectoryEditIn")->text() + Get<QLineEdit>("DirectoryEditOut")->text();
    // A letter that matches a file name, a path separator and then Backspace: neither adding nor
    // deleting may work.
    QTest::keyClicks(widget, "b/x");
    QTest::keyClick(widget, Qt::Key_Backspace);
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text() + Get<QLineEdit>("DirectoryEditOut")->text(),
             before);
    // Typing "b" would select the row starting with b.
    QCOMPARE(preview->currentIndex().row(), 0);
    QCOMPARE(PreviewRows(preview->model()), (QStringList{"a.jpg", "b.jpg"}));
  }

  void tabMovesThroughThePageInDesignOrder() {
    Start();
    Get<QLineEdit>("DirectoryEditIn")->setFocus();
    QStringList order;
    // Each name is noted before Tab is pressed, so the first is the starting control and the
    // fifteenth is the page control, one step before the round closes.
    for (int press = 0; press < 15; ++press) {
      QWidget* focus = QApplication::focusWidget();
      // The page control's tab bar stands for the page control.
      order
          << (focus->objectName().startsWith("qt_") ? focus->parentWidget() : focus)->objectName();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The mask edit is no tab stop; the grids let Tab go on to the next control.
    QCOMPARE(order, (QStringList{"DirectoryEditIn", "CheckBoxMove", "BitBtnRefresh",
                                 "CheckBoxSubDirs", "StringGridInput", "CheckBoxLowercase",
                                 "DirectoryEditOut", "LabeledEditInsert", "StringGridFilters",
                                 "CheckBox_d", "CheckBoxFullPath", "BitBtnQuit", "BitBtnRename",
                                 "BitBtnQuitSave", "PageControlMain"}));
  }

  void captionsFitTheirBoxesOnBothPages() {
    Start();
    auto* pages = Get<QTabWidget>("PageControlMain");
    for (int page = 0; page < pages->count(); ++page) {
      // The three buttons must stay visible on both pages, so they cannot sit on one of them.
      pages->setCurrentIndex(page);
      for (const char* button : {"BitBtnQuit", "BitBtnQuitSave", "BitBtnRename"})
        QVERIFY2(Get<QPushButton>(button)->isVisible(), button);
    }
    for (auto* box : form->findChildren<QCheckBox*>()) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      // The room for the text is what the style leaves beside the check mark, which is less than
      // the whole widget.
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(),
               qPrintable(box->text()));
      QVERIFY2(box->fontMetrics().height() <= box->height(), qPrintable(box->text()));
    }
    for (auto* button : form->findChildren<QPushButton*>())
      QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
    for (auto* label : form->findChildren<QLabel*>()) {
      const QRect text = label->fontMetrics().boundingRect(label->text());
      QVERIFY2(text.width() <= label->width(), qPrintable(label->text()));
      QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->text()));
    }
    auto* group = Get<QGroupBox>("GroupBoxDir");
    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width());
  }
};

// Creates the application object and runs the private slots as tests. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(FormMainTest)
#include "formmain_test.moc"
