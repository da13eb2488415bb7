// Window placement saved to and restored from a real settings file.

#include "placement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "MX/MXCfgLog.h"

using namespace tessaloom;

namespace {

// A window with a named panel, a named control marked with Tag 99 inside it, an unnamed
// widget and a timer.
struct Form {
  // Declared first because the initializers below pass its address as parent. Destroying the
  // window deletes its children, so the raw pointers here own nothing.
  QWidget window;
  QWidget* panel = new QWidget(&window);
  QWidget* marked = new QWidget(panel);
  QWidget* unnamed = new QWidget(&window);
  QTimer* timer = new QTimer(&window);

  Form() {
    window.setObjectName("FormMain");
    window.setMinimumSize(600, 500);
    window.setGeometry(771, 176, 600, 500);
    panel->setObjectName("Panel");
    panel->setGeometry(10, 20, 300, 200);
    marked->setObjectName("Marked");
    // The tag makes this control stored even when onlyWnd is true, while the untagged panel is
    // then skipped.
    marked->setProperty("Tag", 99);
    marked->setGeometry(5, 6, 70, 80);
    unnamed->setGeometry(1, 2, 3, 4);
    timer->setObjectName("Timer");
  }
};

}  // namespace

// The tests share the global Cfg, which init() points at a settings file in a new temporary
// directory before each test and cleanup() deletes afterwards.
class PlacementTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir;
  QString iniPath;

  // Replaces Cfg with one opened on iniPath. Empty Content leaves the file on disk untouched, so a
  // test can reopen what it has just written.
  void OpenSettings(const QByteArray& Content = {}) {
    delete Cfg;
    if (!Content.isEmpty()) {
      QFile file(iniPath);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(Content);
    }
    Cfg = new TConfigFile(iniPath.toStdString());
  }

  // Opened without the Text flag, so the \r\n line ends stay visible to the comparisons. A file
  // that can't be opened reads as empty.
  QByteArray Ini() const {
    QFile file(iniPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    iniPath = dir->filePath("tessaloom.ini");
    OpenSettings();
  }

  void cleanup() {
    delete Cfg;
    // The next init() calls OpenSettings(), which deletes Cfg again; on null that does nothing.
    Cfg = nullptr;
  }

  void firstReadKeepsTheDesignAndRecordsIt() {
    Form form;
    ReadControlPlacement(&form.window, true);
    QCOMPARE(form.window.geometry(), QRect(771, 176, 600, 500));
    // Cfg is still open here, so the values must reach the disk during the read call itself.
    QCOMPARE(Ini(),
             QByteArray("[FormMain]\r\nTop=176\r\nLeft=771\r\nWidth=600\r\nHeight=500\r\n"
                        "\r\n[FormMain_Marked]\r\nTop=6\r\nLeft=5\r\nWidth=70\r\nHeight=80\r\n"));
  }

  void whatIsWrittenComesBack_data() {
    QTest::addColumn<bool>("onlyWnd");
    QTest::newRow("window and marked controls") << true;
    QTest::newRow("window and every named control") << false;
  }

  void whatIsWrittenComesBack() {
    QFETCH(bool, onlyWnd);
    {
      Form form;
      // These values differ from the design ones, so a read that restored nothing would fail
      // below.
      form.window.setGeometry(-40, 30, 800, 700);
      form.panel->setGeometry(11, 12, 13, 14);
      form.marked->setGeometry(21, 22, 23, 24);
      WriteControlPlacement(&form.window, onlyWnd);
    }
    const QByteArray ini = Ini();
    QVERIFY(ini.contains("[FormMain]\r\nTop=30\r\nLeft=-40\r\nWidth=800\r\nHeight=700\r\n"));
    QCOMPARE(ini.contains("[FormMain_Panel]\r\nTop=12\r\nLeft=11\r\nWidth=13\r\nHeight=14"),
             !onlyWnd);
    QVERIFY(!ini.contains("Timer"));
    QVERIFY(!ini.contains("[FormMain_]"));

    // A new TConfigFile makes the second form depend on the file, not on values held in memory.
    OpenSettings();
    Form form;
    ReadControlPlacement(&form.window, onlyWnd);
    QCOMPARE(form.window.geometry(), QRect(-40, 30, 800, 700));
    QCOMPARE(form.marked->geometry(), QRect(21, 22, 23, 24));
    QCOMPARE(form.panel->geometry(), onlyWnd ? QRect(10, 20, 300, 200) : QRect(11, 12, 13, 14));
    QCOMPARE(form.unnamed->geometry(), QRect(1, 2, 3, 4));
  }

  void storedValuesApplyAsTheyAre() {
    // Width 100 is under the minimum of 600 and becomes 600; Height 900 exceeds 500 and stays.
    OpenSettings("[FormMain]\r\nTop=-3000\r\nLeft=abc\r\nWidth=100\r\nHeight=900\r\n");
    Form form;
    ReadControlPlacement(&form.window, true);
    // Off the screen stays off; the minimum size holds; a non-number keeps the design.
    QCOMPARE(form.window.geometry(), QRect(771, -3000, 600, 900));
  }
};

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
