// Window placement saved to and restored from a real settings file.

#include "placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MX/MXCfgLog.h"
#include "fakewidgetset.h"
#include "testsupport.h"

namespace tessaloom::test {
namespace {

// A window with a panel, a control marked with Tag 99 inside it and a timer.
const std::vector<TControlDesign>& Layout() {
  // Built once, on the first call, and kept for the whole run, so the reference stays valid for
  // every window built from it.
  static const std::vector<TControlDesign> layout = [] {
    std::vector<TControlDesign> rows(4);
    rows[0].Name = "FormMain";
    rows[0].Kind = TControlKind::Window;
    // The order is left, top, width, height: this row is expected in the file as Left=771 and
    // Top=176.
    rows[0].Bounds = {771, 176, 600, 500};
    rows[0].MinWidth = 600;
    rows[0].MinHeight = 500;
    rows[1].Name = "Panel";
    rows[1].Kind = TControlKind::Panel;
    rows[1].Parent = "FormMain";
    rows[1].Bounds = {10, 20, 300, 200};
    rows[2].Name = "Marked";
    rows[2].Kind = TControlKind::Button;
    rows[2].Parent = "Panel";
    rows[2].Bounds = {5, 6, 70, 80};
    rows[2].Tag = 99;
    rows[3].Name = "Timer";
    rows[3].Kind = TControlKind::Timer;
    rows[3].Parent = "FormMain";
    return rows;
  }();
  return layout;
}

// Gives each test a settings file in its own directory and a fake application to build windows in.
// The global Cfg borrows the store that config owns, so the two have to change together.
class PlacementTest : public TempDirTest {
 protected:
  const std::string iniPath = dir_ / "tessaloom.ini";
  std::unique_ptr<TConfigFile> config;
  FakeApplication app;

  PlacementTest() { OpenSettings(); }
  // The members go after this body, so Cfg is cleared while the store it points to still exists.
  ~PlacementTest() override { Cfg = nullptr; }

  void OpenSettings(const std::string& Content = {}) {
    Cfg = nullptr;
    config.reset();
    // Empty content leaves the file as it is, which lets a test reopen what it has just written.
    if (!Content.empty()) WriteFile(iniPath, Content);
    config = std::make_unique<TConfigFile>(iniPath);
    Cfg = config.get();
  }

  TControl& Control(const std::string& Name) { return app.Get<TControl>(Name); }
};

TEST_F(PlacementTest, TheFirstReadKeepsTheDesignAndRecordsIt) {
  const TBuiltWindow form(app, Layout());
  // With true, just the window and the control tagged 99 take part; the exact text expected below
  // has no section for the panel.
  ReadControlPlacement(form, true);
  EXPECT_EQ(form.Window().Bounds(), (TBounds{771, 176, 600, 500}));
  EXPECT_EQ(ReadFile(iniPath),
            "[FormMain]\r\nTop=176\r\nLeft=771\r\nWidth=600\r\nHeight=500\r\n"
            "\r\n[FormMain_Marked]\r\nTop=6\r\nLeft=5\r\nWidth=70\r\nHeight=80\r\n");
}

class PlacementRoundTrip : public PlacementTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlacementRoundTrip, WhatIsWrittenComesBack) {
  const bool onlyWnd = GetParam();
  {
    // This window ends with the block, so the second one starts from the design and can get the
    // moved bounds only from the file.
    const TBuiltWindow form(app, Layout());
    form.Window().SetBounds({-40, 30, 800, 700});
    Control("Panel").SetBounds({11, 12, 13, 14});
    Control("Marked").SetBounds({21, 22, 23, 24});
    WriteControlPlacement(form, onlyWnd);
  }
  // Read while the store is still open, so writing the placement must have reached the file by
  // itself.
  const std::string ini = ReadFile(iniPath);
  EXPECT_NE(ini.find("[FormMain]\r\nTop=30\r\nLeft=-40\r\nWidth=800\r\nHeight=700\r\n"),
            std::string::npos);
  // One comparison covers both parameters: the panel's section must be there for false and absent
  // for true.
  EXPECT_EQ(ini.find("[FormMain_Panel]\r\nTop=12\r\nLeft=11\r\nWidth=13\r\nHeight=14") !=
                std::string::npos,
            !onlyWnd);
  EXPECT_EQ(ini.find("Timer"), std::string::npos);  // not a control

  OpenSettings();
  const TBuiltWindow form(app, Layout());
  ReadControlPlacement(form, onlyWnd);
  EXPECT_EQ(form.Window().Bounds(), (TBounds{-40, 30, 800, 700}));
  EXPECT_EQ(Control("Marked").Bounds(), (TBounds{21, 22, 23, 24}));
  EXPECT_EQ(Control("Panel").Bounds(),
            (onlyWnd ? TBounds{10, 20, 300, 200} : TBounds{11, 12, 13, 14}));
}

// Runs the test for false and true, named "Every" and "OnlyWnd".
INSTANTIATE_TEST_SUITE_P(Selection, PlacementRoundTrip, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "OnlyWnd" : "Every"; });

TEST_F(PlacementTest, StoredValuesApplyAsTheyAre) {
  // Width 100 lies below the minimum of 600 and is raised to it, while Height 900 is above 500 and
  // stays.
  OpenSettings("[FormMain]\r\nTop=-3000\r\nLeft=abc\r\nWidth=100\r\nHeight=900\r\n");
  const TBuiltWindow form(app, Layout());
  ReadControlPlacement(form, true);
  // Off the screen stays off; the minimum size holds; a non-number keeps the design.
  EXPECT_EQ(form.Window().Bounds(), (TBounds{771, -3000, 600, 900}));
}

}  // namespace
}  // namespace tessaloom::test
