// What the Qt widget set itself does, on the real window (offscreen) in a temporary program
// directory: geometry and anchors, fonts, editors, key filters, Tab order, and that native
// events reach the form's handlers. The behaviour behind them is tested on the fake widget
// set (tests/form).

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "MX/MXCfgLog.h"
#include "application.h"
#include "errors.h"
#include "formmain.h"
#include "layout.h"
#include "placement.h"
#include "qtcontrols.h"

using namespace tessaloom;

namespace {

// Answers the window's dialogs: records every message, picks NextDirectory.
class TestApplication : public QtApplication {
 public:
  using QtApplication::QtApplication;
  // The one application object serves the whole test run, so init() empties this before each test.
  // Tests compare the complete list, which makes an unexpected extra message fail them.
  QStringList Messages;
  // The answer to each SelectDirectory() call until a test sets another, so one value can serve
  // several dialogs in a row. It is empty after init().
  QString NextDirectory;
  void MessageBox(const std::string& Text, TMessageKind) override {
    Messages << QString::fromStdString(Text);
  }
  std::string SelectDirectory(const std::string&) override { return NextDirectory.toStdString(); }
};

// The folder must exist already, since QFile creates none; tests call mkpath() first. Existing
// content is replaced. QVERIFY2 returns from this helper alone: a failed open marks the test as
// failed, but the caller's next lines still run.
void WriteFile(const QString& Path, const QByteArray& Content = {}) {
  QFile file(Path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(Path));
  file.write(Content);
}

// A file that cannot be opened reads as empty, so a caller's contains() check fails instead of
// crashing.
QByteArray ReadFile(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The preview's column Col (1: the new names), row by row.
QStringList PreviewRows(const QAbstractItemModel* Model, int Col = 1) {
  QStringList rows;
  for (int row = 0; row < Model->rowCount(); ++row)
    rows << Model->index(row, Col).data().toString();
  return rows;
}

// The reference points into the layout itself, nothing is copied, so it is valid as long as that
// layout is. The first design with the name wins.
const TControlDesign& DesignOf(std::string_view Name) {
  const auto& layout = FormMainLayout();
  const auto found = std::find_if(layout.begin(), layout.end(), [&](const TControlDesign& Design) {
    return Design.Name == Name;
  });
  // qFatal() ends the whole test program, so the dereference below never meets end().
  if (found == layout.end()) qFatal("no design %s", std::string(Name).c_str());
  return *found;
}

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString Text(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Cells of a grid's data rows, each row as "col0|col1".
QStringList CellRows(const StringGrid* Grid) {
  // Row 0 of the cells is the title row and is skipped, so grid row n becomes entry n - 1 of the
  // list. A row with two empty cells reads as "|".
  QStringList rows;
  for (int row = 1; row < Grid->Cells().RowCount(); ++row)
    rows << QString::fromStdString(Grid->Cells().Cell(0, row) + "|" + Grid->Cells().Cell(1, row));
  return rows;
}

}  // namespace

// QTest calls the private slots by itself, with init() before and cleanup() after each test and
// each data row. A test lays out its files first and then calls Start() itself, because the form
// reads the directory and the settings as it comes up.
class QtWindowTest : public QObject {
  Q_OBJECT

 public:
  explicit QtWindowTest(TestApplication& App) : app(App) {}

 private:
  TestApplication& app;
  std::unique_ptr<QTemporaryDir> tempDir;
  QString appDir;  // the executable's directory, holding the settings; ends in "/"
  // Declared before the form, so that it is also destroyed after it: the form saves its settings
  // while it ends and needs the store until then.
  std::unique_ptr<TConfigFile> config;
  std::unique_ptr<TFormMain> form;
  // Owned by the form, not by this class. It is null before Start() and after Stop(), and Get()
  // dereferences it, so controls can be looked up only between the two.
  QWidget* window = nullptr;

  // Starts the program: the settings store, then the window, shown and active.
  void Start() {
    // The three directories are the same temporary one, so a run neither reads nor writes the
    // settings of an installed program.
    const std::string dir = appDir.toStdString();
    const TProgramDirs dirs{dir, dir, dir, dir + "tessaloom.ini"};
    config = std::make_unique<TConfigFile>(dirs.IniFile);
    // The global pointer is set before the form is constructed and cleared after it is destroyed,
    // so it is valid for the form's whole life.
    Cfg = config.get();
    form = std::make_unique<TFormMain>(app, dirs);
    window = dynamic_cast<QWidget*>(&form->Window());
    window->show();
    window->activateWindow();
    // A window that does not become active gives a warning and the test goes on. Tests that use
    // QApplication::focusWidget() then fail later, as without an active window there is no focus
    // widget.
    if (!QTest::qWaitForWindowActive(window)) qWarning("window not active");
  }

  // Ends the program: the window (which saves), then the settings store.
  void Stop() {
    // The form goes first, while Cfg still points at a living store. A second call does nothing
    // harmful, since resetting an empty pointer has no effect: a test may call Stop() itself and
    // cleanup() calls it again.
    form.reset();
    window = nullptr;
    Cfg = nullptr;
    config.reset();
  }

  // Looks through the descendants at any depth for one with this object name that is also a T. T
  // may be a base class, so the same control can be asked for as QLineEdit, QtDirectoryEdit or
  // QWidget. A wrong name or type ends the test program. The window itself is not among its own
  // descendants and cannot be found this way.
  template <typename T>
  T* Get(const char* Name) const {
    T* control = window->findChild<T*>(QLatin1String(Name));
    if (!control) qFatal("no control %s", Name);
    return control;
  }

  // Replaces the data rows of the rule table, one "from|to" entry for each. Row 0 is the title
  // row, hence the extra row: {"a|b", "|"} makes three rows, with "a" and "b" in row 1 and two
  // empty cells in row 2.
  void SetRules(const QStringList& Rows) {
    Get<QtStringGrid>("StringGridFilters")->ChangeCells([&](TGridCells& Cells) {
      Cells.SetRowCount(static_cast<int>(Rows.size()) + 1);
      for (int row = 1; row <= Rows.size(); ++row) {
        // value() gives an empty string past the end of the list, so an entry without "|" fills
        // the first cell and empties the second.
        const QStringList cells = Rows[row - 1].split('|');
        Cells.SetCell(0, row, cells.value(0).toStdString());
        Cells.SetCell(1, row, cells.value(1).toStdString());
      }
    });
  }

 private slots:
  // Does not start the program, so that a test can still put files in place. If the directory
  // cannot be made, the failed QVERIFY keeps the test function from running.
  void init() {
    tempDir = std::make_unique<QTemporaryDir>();
    QVERIFY(tempDir->isValid());
    appDir = tempDir->path() + "/";
    app.Messages.clear();
    app.NextDirectory.clear();
  }

  // Runs after a failed test too. The program must end before its directory is removed, because
  // the form writes its settings there while closing.
  void cleanup() {
    Stop();
    tempDir.reset();
  }

  // One long session in which each step builds on the state the last one left: the directory
  // chosen first gives the files for the mask, and the typed mask is what the settings file must
  // hold at the end.
  void eventsReachTheForm() {
    QDir(appDir).mkpath("in");
    WriteFile(appDir + "in/a.png");
    WriteFile(appDir + "in/b.jpg");
    Start();
    QCOMPARE(window->windowTitle(), QString("Tessaloom v0.5.1"));
    // The designed placement, moved onto the (offscreen) screen's work area.
    const TBounds placed = FitOnWorkArea({771, 176, 600, 500}, app.WorkArea());
    QCOMPARE(window->geometry(), QRect(placed.Left, placed.Top, placed.Width, placed.Height));
    auto* preview = Get<QtPreviewList>("StringGridInput")->model();

    // The directory button, its dialog and the accepted directory.
    app.NextDirectory = appDir + "in";
    // The click runs the handler, and TestApplication answers the dialog at once, so the
    // comparisons below need no waiting.
    Get<QtDirectoryEdit>("DirectoryEditIn")->Button()->click();
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text(), appDir + "in");
    // Of the two files in the folder only b.jpg passes the mask in force at start-up, which shows
    // that the directory and the mask were both applied.
    QCOMPARE(PreviewRows(preview), QStringList{"b.jpg"});
    // Typing into the mask edit, then the timer.
    auto* mask = Get<QLineEdit>("LabeledEditFileMask");
    mask->setFocus();
    // With the old mask selected, the first typed character replaces it; otherwise the new text
    // would be added to the old.
    mask->selectAll();
    QTest::keyClicks(mask, "*.png");
    // The list is rebuilt when a timer fires, not with each key. QTRY_COMPARE keeps the event loop
    // running until the rows match or its time is up; a plain comparison would still see b.jpg.
    QTRY_COMPARE(PreviewRows(preview), QStringList{"a.png"});
    // A check box.
    QTest::mouseClick(Get<QCheckBox>("CheckBoxFullPath"), Qt::LeftButton);
    // An absolute name leaves the output directory: the row is marked.
    QCOMPARE(PreviewRows(preview), QStringList{"\u26A0 " + appDir + "in/a.png"});
    // A bad number template is told where the count is.
    QTest::mouseClick(Get<QCheckBox>("CheckBox_d"), Qt::LeftButton);
    Get<QLineEdit>("LabeledEditInsert")->setText("%d%d");
    QTRY_VERIFY(Get<QLabel>("LabelCount")->text().contains("write %% for a literal %"));
    // None of the steps so far may have opened a message box; the bad template is reported in the
    // label alone.
    QCOMPARE(app.Messages.size(), 0);
    // An error escaping a handler is shown in a message box.
    Get<QtButton>("BitBtnRefresh")->OnClick = [] { throw Exception("from a handler"); };
    QTest::mouseClick(Get<QPushButton>("BitBtnRefresh"), Qt::LeftButton);
    QTRY_COMPARE(app.Messages, QStringList{"from a handler"});

    // "Quit and save" closes the window and saves.
    QTest::mouseClick(Get<QPushButton>("BitBtnQuitSave"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    // The button has only hidden the window; the form still exists. Ending it and the store before
    // reading the file makes sure that whatever they write on their way out is on disk.
    Stop();
    QVERIFY(ReadFile(appDir + "tessaloom.ini").contains("file_mask=*.png"));
  }

  // Local files dropped on any control reach the form, which opens their folder; an edit
  // that takes dropped text does not get them first, and dropped text is no path.
  void droppedFilesReachTheForm_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("the window") << "FormMain";
    QTest::newRow("an edit") << "LabeledEditFileMask";
    QTest::newRow("the preview") << "StringGridInput";
  }
  void droppedFilesReachTheForm() {
    QFETCH(QString, control);
    QDir(appDir).mkpath("in");
    WriteFile(appDir + "in/b.jpg");
    Start();
    // The window is taken directly, because Get() finds only its descendants. The temporary behind
    // qPrintable() lives until the end of this statement, long enough for the lookup.
    auto* target = control == "FormMain" ? window : Get<QWidget>(qPrintable(control));
    // Sends the two events straight to the target, without the platform's drag and drop. The drop
    // follows even when the enter event was refused, so the result tells about the enter event
    // only. The events keep just a pointer to the data, which must outlive the call.
    const auto drop = [&](const QMimeData& Data) {
      QDragEnterEvent enter({5, 5}, Qt::CopyAction, &Data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(target, &enter);
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(target, &dropped);
      return enter.isAccepted();
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(appDir + "in/b.jpg")});
    QVERIFY(drop(files));
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text(), appDir + "in");
    QCOMPARE(PreviewRows(Get<QtPreviewList>("StringGridInput")->model()), QStringList{"b.jpg"});

    QMimeData text;
    text.setText(appDir);
    // The result is ignored on purpose: the mask edit may well accept plain text. What matters is
    // that the input directory does not change, although the text is the path of an existing
    // folder.
    drop(text);
    QCOMPARE(Get<QLineEdit>("DirectoryEditIn")->text(), appDir + "in");
  }

  void ctrlZClicksUndoWhileItCanBeClicked() {
    Start();
    auto* undo = Get<QtButton>("BitBtnUndo");
    QVERIFY(!undo->Enabled());  // no run to take back
    int clicks = 0;
    // Takes the place of the form's own handler, so the test counts clicks and no undo is run. The
    // count stays at 0 while the button is disabled, goes to 1 once it is enabled and stays there
    // when it is disabled again.
    undo->OnClick = [&] { ++clicks; };
    const auto ctrlZ = [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); };
    ctrlZ();
    QCOMPARE(clicks, 0);
    undo->SetEnabled(true);
    ctrlZ();
    QCOMPARE(clicks, 1);
    undo->SetEnabled(false);
    ctrlZ();
    QCOMPARE(clicks, 1);
  }

  void controlsFollowTheWindowEdges() {
    Start();
    // Controls of a hidden page follow when the page shows.
    const auto geometry = [&](const char* Name) {
      // Climbs from the control through its parents to the window and brings any tab page on the
      // way to the front, so that the page has its current layout when the geometry is read.
      // Calling this therefore changes the current page. The result is relative to the control's
      // parent.
      auto* pages = Get<QTabWidget>("PageControlMain");
      for (QWidget* widget = Get<QWidget>(Name); widget; widget = widget->parentWidget())
        if (pages->indexOf(widget) >= 0) pages->setCurrentWidget(widget);
      return Get<QWidget>(Name)->geometry();
    };
    const char* names[] = {"BitBtnQuit",      "BitBtnQuitSave",    "BitBtnRename",
                           "StringGridInput", "StringGridFilters", "StringGridFileConstants",
                           "GroupBoxDir",     "GroupBoxOutDir",    "LabelCount"};
    std::map<QString, QRect> before;
    for (const char* name : names) before[name] = geometry(name);
    QCOMPARE(before["BitBtnQuit"], QRect(16, 433, 144, 37));
    QCOMPARE(before["StringGridFilters"].topLeft(), QPoint(13, 151));
    QCOMPARE(before["StringGridFilters"].width(), 287);

    // The window grows from 600 x 500 by 200 and 150. A control held at the bottom moves down 150,
    // one held at the right moves 200, and one held at opposite edges stretches. adjusted() shifts
    // the left, top, right and bottom edges in that order, so (0, 150, 200, 150) is a move down
    // with 200 more in width.
    window->resize(800, 650);
    QTRY_COMPARE(window->size(), QSize(800, 650));
    QCOMPARE(geometry("BitBtnQuit"), before["BitBtnQuit"].translated(0, 150));
    QCOMPARE(geometry("BitBtnQuitSave"), before["BitBtnQuitSave"].translated(0, 150));
    QCOMPARE(geometry("BitBtnRename"), before["BitBtnRename"].translated(200, 150));
    QCOMPARE(geometry("StringGridInput"), before["StringGridInput"].adjusted(0, 0, 200, 150));
    QCOMPARE(geometry("StringGridFilters"), before["StringGridFilters"].adjusted(0, 0, 0, 150));
    QCOMPARE(geometry("StringGridFileConstants"),
             before["StringGridFileConstants"].adjusted(0, 0, 200, 150));
    QCOMPARE(geometry("GroupBoxDir"), before["GroupBoxDir"].adjusted(0, 0, 200, 0));
    QCOMPARE(geometry("GroupBoxOutDir"), before["GroupBoxOutDir"].adjusted(0, 150, 200, 150));
    QCOMPARE(geometry("LabelCount").topLeft(), before["LabelCount"].topLeft() + QPoint(0, 150));

    // Far below the minimum, so the window stops at its designed 600 x 500 and each control must
    // return to its first position. This catches offsets that would add up over several resizes.
    window->resize(100, 100);
    QTRY_COMPARE(window->size(), QSize(600, 500));
    for (const char* name : names) QCOMPARE(geometry(name).topLeft(), before[name].topLeft());
  }

  void columnsFitTheGridWidth_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("constants, 2 columns") << 1 << "StringGridFileConstants" << 547 << 261;
  }

  void columnsFitTheGridWidth() {
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(int, width);
    QFETCH(int, columnWidth);
    Start();
    // The rule table is fitted once, at start-up, to its width of 287.
    QCOMPARE(Get<GridView>("StringGridFilters")->columnWidth(1), 131);
    auto* view = Get<GridView>(grid.toLatin1());
    Get<QTabWidget>("PageControlMain")->setCurrentIndex(page);
    // The table is resized on its own, not through the window, and keeps its height. Both expected
    // widths follow the same sum: (287 - 25) / 2 = 131 at start-up and (547 - 25) / 2 = 261 here.
    view->resize(width, view->height());
    QTRY_COMPARE(view->columnWidth(0), columnWidth);
  }

  void previewColumnsKeepTheirProportion() {
    Start();
    auto* preview = Get<QtPreviewList>("StringGridInput");
    QHeaderView* header = preview->horizontalHeader();
    const auto fills = [&] {
      // The viewport leaves out the frame and a visible vertical scroll bar, so equality means
      // neither a gap on the right nor a need to scroll sideways.
      return preview->ColWidth(0) + preview->ColWidth(1) == preview->viewport()->width();
    };
    QVERIFY(header->isVisible());
    QCOMPARE(preview->ColCount(), 2);
    QTRY_VERIFY(fills());
    // An odd width cannot be halved evenly, so the two may differ by one pixel.
    QVERIFY(std::abs(preview->ColWidth(0) - preview->ColWidth(1)) <= 1);

    // The boundary dragged 60 pixels to the left.
    const int boundary = header->sectionViewportPosition(1);
    const int left = preview->ColWidth(0) - 60;
    // A header is a scroll area and gets its mouse events through its viewport, so the drag is
    // sent there. The press must hit the line between the two sections for the header to start
    // resizing instead of treating it as a click.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, {boundary, header->height() / 2});
    QTest::mouseMove(header->viewport(), {boundary - 60, header->height() / 2});
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {},
                        {boundary - 60, header->height() / 2});
    QVERIFY(std::abs(preview->ColWidth(0) - left) <= 1);
    QVERIFY(fills());
    // Taken from the width really reached, not from the 60 pixels asked for, so a rounding in the
    // drag does not count against the resize below.
    const double share = double(preview->ColWidth(0)) / preview->viewport()->width();
    preview->ShowRows(3);  // a new list, the same columns

    const int width = preview->viewport()->width();
    window->resize(800, 650);
    // The window gains 200 pixels, so more than 100 in the viewport proves that the resize has
    // arrived. Without this wait, fills() could pass on the old width.
    QTRY_VERIFY(preview->viewport()->width() > width + 100);
    QTRY_VERIFY(fills());
    QVERIFY2(std::abs(preview->ColWidth(0) - share * preview->viewport()->width()) <= 2,
             qPrintable(QString::number(preview->ColWidth(0))));
    QVERIFY(!preview->horizontalScrollBar()->isVisible());
  }

  void previewRowsAreAskedWhenDrawn() {
    Start();
    auto* preview = Get<QtPreviewList>("StringGridInput");
    const QAbstractItemModel* model = preview->model();
    for (int col = 0; col < 2; ++col)
      QCOMPARE(model->headerData(col, Qt::Horizontal).toString(),
               Text(DesignOf("StringGridInput").Columns.at(col).Title));
    const std::vector<TPreviewRow> rows = {{"a.jpg", "x.jpg", TRowMark::None, false},
                                           {"b.jpg", "b.jpg", TRowMark::None, true},
                                           {"c.jpg", "x.jpg", TRowMark::Collision, false},
                                           {"d.jpg", "e.jpg", TRowMark::Replaces, false}};
    std::size_t asked = 0;
    // The modulo lets four samples answer for a list of any length: row 5 gives rows[1]. The
    // counter shows how often the list asks.
    preview->OnRow = [&](std::size_t Row) {
      ++asked;
      return rows[Row % rows.size()];
    };
    preview->ShowRows(rows.size());
    QStringList olds, news;
    for (const TPreviewRow& row : rows) {
      olds << Text(row.Old);
      news << Text(RowMarkSign(row.Mark)) + Text(row.New);
    }
    QCOMPARE(PreviewRows(model, 0), olds);
    QCOMPARE(PreviewRows(model, 1), news);
    QVERIFY(news[2] != "x.jpg");  // the mark's sign
    // The mark's colour behind the new name; a dimmed row's text is another colour.
    QCOMPARE(model->index(3, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(static_cast<QRgb>(RowMarkColor(TRowMark::Replaces))));
    // Only the new name is coloured; the old name in the same row has no background of its own.
    QVERIFY(!model->index(3, 0).data(Qt::BackgroundRole).isValid());
    // A row without a foreground of its own is drawn in the palette's text colour, so that stands
    // in for the missing value and the two rows can be compared.
    const auto textColour = [&](int Row) {
      const QVariant brush = model->index(Row, 0).data(Qt::ForegroundRole);
      return brush.isValid() ? brush.value<QBrush>().color()
                             : preview->palette().color(QPalette::Text);
    };
    QVERIFY(textColour(1) != textColour(0));

    // Of many rows only those drawn are asked for.
    asked = 0;
    preview->ShowRows(100000);
    // repaint() draws before it returns, so the counter is ready without running the event loop.
    // The limit of 1000 is loose enough for any window height and far below the 100000 rows that
    // exist.
    preview->viewport()->repaint();
    QVERIFY(asked > 0);
    QVERIFY2(asked < 1000, qPrintable(QString::number(asked)));
    QCOMPARE(model->rowCount(), 100000);
  }

  void aChoiceBoxPicksOneOfItsItems() {
    Start();
    Get<QTabWidget>("PageControlMain")->setCurrentWidget(Get<QWidget>("TabSheetNaming"));
    const TControlDesign& design = DesignOf("ChoiceBoxNameCase");
    auto* box = Get<QtChoiceBox>("ChoiceBoxNameCase");
    QStringList items, designed;
    for (int item = 0; item < box->count(); ++item) items << box->itemText(item);
    for (std::string_view item : design.Items) designed << Text(item);
    QCOMPARE(items, designed);
    QVERIFY(!box->isEditable());
    // The label names the box.
    const auto labels = box->parentWidget()->findChildren<QLabel*>();
    // The buddy link is what ties a label to its control in Qt. The search finds the label by that
    // link, and the text is compared only afterwards.
    const auto label = std::find_if(labels.begin(), labels.end(),
                                    [&](const QLabel* Label) { return Label->buddy() == box; });
    QVERIFY(label != labels.end());
    QCOMPARE((*label)->text(), Text(design.Caption));
    QCOMPARE((*label)->geometry(), QRect(design.LabelBounds.Left, design.LabelBounds.Top,
                                         design.LabelBounds.Width, design.LabelBounds.Height));
    QCOMPARE(box->accessibleName(), Text(design.Caption));

    int changes = 0;
    box->OnChange = [&] { ++changes; };
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {},
                      box->view()->visualRect(box->model()->index(2, 0)).center());
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->ItemIndex(), 2);
    QCOMPARE(changes, 1);
    // Setting the index it already has is no change and calls no handler. Setting another one
    // does, from code as from the user, so the count goes from 1 to 2 below.
    box->SetItemIndex(2);
    QCOMPARE(changes, 1);
    box->SetItemIndex(1);
    QCOMPARE(box->ItemIndex(), 1);
    QCOMPARE(changes, 2);
    // One past the last item is out of range and falls back to the first. The index goes from 1 to
    // 0, so this counts as a change too.
    box->SetItemIndex(box->count());
    QCOMPARE(box->ItemIndex(), 0);
    QCOMPARE(changes, 3);
    // Tab goes on to the next box of the group.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("ChoiceBoxExtCase"));
  }

  void theRuleEditorCoversTheClickedCell() {
    Start();
    SetRules({"a|b", "|"});
    auto* grid = Get<QtStringGrid>("StringGridFilters");
    auto* combo = Get<QComboBox>("ComboBoxConstants");
    // The model leaves out the title row, so its row 1 is the table's row 2.
    const QModelIndex index = grid->model()->index(1, 1);  // "rename to" of row 2
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QVERIFY(combo->isVisible());
    QVERIFY(combo->hasFocus());
    // The cell is known in the viewport's coordinates but the combo box in its parent's, so the
    // corner is mapped before the two are compared. The editor may be larger than the cell but
    // must not leave a part of it uncovered.
    const QRect cell(
        grid->viewport()->mapTo(combo->parentWidget(), grid->visualRect(index).topLeft()),
        grid->visualRect(index).size());
    QVERIFY(combo->geometry().contains(cell));

    // Tab stores the text and takes the editor to the next cell; from the last cell it
    // leaves the table for the next control.
    combo->setEditText("x");
    QTest::keyClick(combo, Qt::Key_Tab);
    // Storing "x" in the second column of the last row has added an empty row, so the cell was no
    // longer the last one and Tab goes to the first cell of the new row.
    QCOMPARE(CellRows(grid), (QStringList{"a|b", "|x", "|"}));
    QVERIFY(combo->isVisible());
    QVERIFY(combo->hasFocus());
    QCOMPARE(grid->currentIndex(), grid->model()->index(2, 0));
    QVERIFY(Get<QTimer>("TimerFilters")->isActive());
    QTest::keyClicks(combo, "y");
    // Shift+Tab stores as well, then steps back to the cell holding "x". Text in the first column
    // alone adds no row, so there are still three.
    QTest::keyClick(combo, Qt::Key_Backtab);
    QCOMPARE(CellRows(grid), (QStringList{"a|b", "|x", "y|"}));
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
    QCOMPARE(combo->currentText(), QString("x"));
    // From the second cell of row 2, the presses lead to the first cell of row 3, to its second
    // cell, and out of the table. The focus widget is asked for anew each time because the last
    // press moves it.
    for (int press = 0; press < 3; ++press)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!combo->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("CheckBox_d"));
  }

  void aTypedBeginningIsNotCompletedOnLeaving() {
    Start();
    auto* grid = Get<QtStringGrid>("StringGridFilters");
    auto* combo = Get<QComboBox>("ComboBoxConstants");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QVERIFY(combo->hasFocus());
    QTest::keyClicks(combo, "%");
    // Items such as "%(FileDir)%" begin with the typed "%", so a completing combo box could fill
    // one in when it loses the focus. The cell must hold just what was typed.
    QTest::mouseClick(Get<QLineEdit>("LabeledEditInsert"), Qt::LeftButton);
    QTRY_VERIFY(!combo->isVisible());
    QCOMPARE(CellRows(grid).value(0), QString("%|"));
  }

  void pickingFromTheListIsNoExit() {
    Start();
    auto* grid = Get<QtStringGrid>("StringGridFilters");
    auto* combo = Get<QComboBox>("ComboBoxConstants");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    // The open list may take the focus from the box. That must not count as leaving the cell, or
    // the editor would vanish before an item could be picked.
    QVERIFY(combo->isVisible());
    const QModelIndex item = combo->model()->index(1, 0);
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {},
                      combo->view()->visualRect(item).center());
    QTRY_VERIFY(!combo->view()->isVisible());
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->currentText(), QString("%(FileDir)%"));
    QTest::mouseClick(Get<QLineEdit>("LabeledEditInsert"), Qt::LeftButton);
    QVERIFY(!combo->isVisible());
    QCOMPARE(CellRows(grid), (QStringList{"|%(FileDir)%", "|"}));
  }

  void constantsCellEditAddsARow() {
    Start();
    auto* grid = Get<QtStringGrid>("StringGridFileConstants");
    Get<QTabWidget>("PageControlMain")->setCurrentIndex(1);
    Get<QCheckBox>("CheckBoxCreateFile")->setChecked(true);
    // Row counts as in the table, with the titles as row 0, hence Row - 1 for the model. F2 opens
    // the cell's editor, which takes the focus and is found that way; Tab stores the text. A
    // failed QVERIFY leaves only this lambda, not the test.
    const auto type = [&](int Col, int Row, const QString& Text) {
      grid->setFocus();
      grid->setCurrentIndex(grid->model()->index(Row - 1, Col));
      QTest::keyClick(grid, Qt::Key_F2);
      QWidget* editor = QApplication::focusWidget();
      QVERIFY(editor && editor != grid);
      QTest::keyClicks(editor, Text);
      QTest::keyClick(editor, Qt::Key_Tab);
    };
    type(0, 1, "%C%");
    QCOMPARE(CellRows(grid), QStringList{"%C%|"});
    type(1, 1, "value");
    // A name alone left the table with one row; the value in the second column of the last row is
    // what adds the empty one.
    QCOMPARE(CellRows(grid), (QStringList{"%C%|value", "|"}));
  }

  void typedCharactersAreDiscarded_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("input directory") << "DirectoryEditIn";
    QTest::newRow("output directory") << "DirectoryEditOut";
    QTest::newRow("preview") << "StringGridInput";
  }

  void typedCharactersAreDiscarded() {
    QFETCH(QString, control);
    // Written into the program directory itself, which the form lists at start-up when no settings
    // are saved, so no directory has to be chosen.
    WriteFile(appDir + "a.jpg");
    WriteFile(appDir + "b.jpg");
    Start();
    auto* preview = Get<GridView>("StringGridInput");
    preview->setCurrentIndex(preview->model()->index(0, 0));
    QWidget* widget = Get<QWidget>(control.toLatin1());
    widget->setFocus();
    // Joining both directories lets one comparison notice a change in either, whichever control
    // gets the keys.
    const QString before =
        Get<QLineEdit>("DirectoryEditIn")->text() + Get<QLineEdit>("DirectoryEditOut")->text();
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
    // The name is noted before Tab is pressed, so the first entry is the starting control and 18
    // rounds give 18 names. Where the last press leads is not checked.
    for (int press = 0; press < 18; ++press) {
      QWidget* focus = QApplication::focusWidget();
      // The page control's tab bar stands for the page control.
      order
          << (focus->objectName().startsWith("qt_") ? focus->parentWidget() : focus)->objectName();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Each directory edit's "..." button follows it; the grids let Tab go on to the next
    // control; "Undo", with no run to take back, is passed over.
    QCOMPARE(order, (QStringList{"DirectoryEditIn", "DirectoryEditInButton", "LabeledEditFileMask",
                                 "CheckBoxMove", "BitBtnRefresh", "CheckBoxSubDirs",
                                 "StringGridInput", "CheckBoxLowercase", "DirectoryEditOut",
                                 "DirectoryEditOutButton", "LabeledEditInsert", "StringGridFilters",
                                 "CheckBox_d", "CheckBoxFullPath", "BitBtnQuit", "BitBtnRename",
                                 "BitBtnQuitSave", "PageControlMain"}));
  }

  // Enter clicks "Proceed" and Esc "Cancel" (while it shows); Enter or F4 in a directory
  // edit opens its dialog; a caption's marked letter is its Alt key.
  void keysClickTheDefaultAndCancelButtonsAndOpenPickers() {
    Start();
    auto* insert = Get<QLineEdit>("LabeledEditInsert");
    insert->setFocus();
    // The spies count the buttons' clicked signals beside the form's own handlers, which stay in
    // place and run as usual.
    QSignalSpy proceeds(Get<QPushButton>("BitBtnRename"), &QPushButton::clicked);
    QSignalSpy cancels(Get<QPushButton>("BitBtnCancel"), &QPushButton::clicked);
    QTest::keyClick(insert, Qt::Key_Escape);
    QCOMPARE(cancels.count(), 0);  // hidden
    QTest::keyClick(insert, Qt::Key_Return);
    QCOMPARE(proceeds.count(), 1);
    Get<QPushButton>("BitBtnCancel")->show();
    QTest::keyClick(insert, Qt::Key_Escape);
    QCOMPARE(cancels.count(), 1);
    QCOMPARE(Get<QPushButton>("BitBtnRename")->text(), QStringLiteral("&Proceed"));

    const QString chosen = QDir(appDir).filePath("chosen");
    QVERIFY(QDir().mkpath(chosen));
    app.NextDirectory = chosen;
    // Enter is tried in one edit and F4 in the other, and both dialogs return the same directory.
    for (const auto& [edit, key] : {std::pair{"DirectoryEditIn", Qt::Key_Return},
                                    std::pair{"DirectoryEditOut", Qt::Key_F4}}) {
      auto* directory = Get<QLineEdit>(edit);
      directory->setFocus();
      QTest::keyClick(directory, key);
      QCOMPARE(directory->text(), chosen);
    }
    // Still the one click from before: Enter in the directory edit opened its dialog and did not
    // go on to the default button.
    QCOMPARE(proceeds.count(), 1);

    // The caption's marker is Qt's own: the button takes Alt+L.
    QCOMPARE(QKeySequence::mnemonic(Get<QCheckBox>("CheckBoxLowercase")->text()),
             QKeySequence(Qt::ALT | Qt::Key_L));
  }

  void captionsFitTheirBoxesOnBothPages() {
    Start();
    auto* pages = Get<QTabWidget>("PageControlMain");
    for (int page = 0; page < pages->count(); ++page) {
      pages->setCurrentIndex(page);
      for (const char* button : {"BitBtnQuit", "BitBtnQuitSave", "BitBtnRename"})
        QVERIFY2(Get<QPushButton>(button)->isVisible(), button);
    }
    // findChildren() also returns controls on the page that is not showing, so a single pass
    // covers both pages.
    for (auto* box : window->findChildren<QCheckBox*>()) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = QString(box->text()).remove(u'&');  // the Alt key's marker is not drawn
      // The style tells how much of the box is left for the text once the indicator and its
      // spacing are taken off. Comparing with the full width would let a cut-off caption pass.
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      QVERIFY2(box->fontMetrics().horizontalAdvance(option.text) <= room.width(),
               qPrintable(box->text()));
      QVERIFY2(box->fontMetrics().height() <= box->height(), qPrintable(box->text()));
    }
    // The size hint includes the button's margins and frame, not just its caption.
    for (auto* button : window->findChildren<QPushButton*>())
      QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
    for (auto* label : window->findChildren<QLabel*>()) {
      const QRect text = label->fontMetrics().boundingRect(label->text());
      QVERIFY2(text.width() <= label->width(), qPrintable(label->text()));
      QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->text()));
    }
    auto* group = Get<QGroupBox>("GroupBoxDir");
    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width());
    QVERIFY(Get<QLineEdit>("LabeledEditOutputLine")->toolTip().contains("%FN_UCASE_SQL%"));
  }
};

// The application must exist before any widget and outlive them all. The test object is declared
// after it, so it is destroyed first. qExec() returns the number of failed tests, which makes the
// exit code zero only when none failed.
int main(int argc, char** argv) {
  TestApplication app(argc, argv);
  QtWindowTest test(app);
  return QTest::qExec(&test, argc, argv);
}

#include "qtwindow_test.moc"
