// The designed window as a table: what every widget set relies on when it builds from it.

#include "layout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

// Checks the table behind the main window as plain data, without building a window from it.
// FormMainLayout() supplies the rows, TabChain() picks the controls that Tab stops at, and
// CaptionText() turns a designed caption into the shown one. The first test proves that one
// forward pass over the table can build the window, since a parent's row has gone by before a
// child names it. The others pin the tab order, the Alt keys and the two buttons with a special
// role. The tests share no state, so they can run in any order.
TEST(LayoutTest, EveryParentComesBeforeItsChildrenAndNamesAreUnique) {
  const auto& layout = FormMainLayout();
  // Stops the test here when the table is empty, because layout[0] below would read past the end.
  ASSERT_FALSE(layout.empty());
  EXPECT_EQ(layout[0].Name, "FormMain");
  EXPECT_EQ(layout[0].Kind, TControlKind::Window);
  std::set<std::string_view> seen;
  for (const TControlDesign& design : layout) {
    // The first row is recognised by its address, so the loop has to take the rows by reference; a
    // copy would have another address and the window itself would be asked for a parent.
    if (&design != &layout[0]) {
      EXPECT_TRUE(seen.count(design.Parent)) << design.Name << " before its parent";
    }
    // A name goes in only after its own parent was looked up, so a row that names itself as parent
    // fails as well.
    EXPECT_TRUE(seen.insert(design.Name).second) << design.Name << " twice";
  }
}

TEST(LayoutTest, TabWalksTheDesignedOrder) {
  std::vector<std::string_view> order;
  for (const TControlDesign* design : TabChain(FormMainLayout())) order.push_back(design->Name);
  // Group boxes, pages, the panel and the status bar only hold controls.
  const std::vector<std::string_view> expected = {"PageControlMain",
                                                  "DirectoryEditIn",
                                                  "LabeledEditFileMask",
                                                  "CheckBoxMove",
                                                  "BitBtnRefresh",
                                                  "CheckBoxSubDirs",
                                                  "StringGridInput",
                                                  "CheckBoxLowercase",
                                                  "DirectoryEditOut",
                                                  "LabeledEditInsert",
                                                  "StringGridFilters",
                                                  "CheckBox_d",
                                                  "ComboBoxConstants",
                                                  "CheckBoxFullPath",
                                                  "CheckBoxCreateFile",
                                                  "LabeledEditOutputFilename",
                                                  "LabeledEditOutputLine",
                                                  "filterDate",
                                                  "filterDateTime",
                                                  "StringGridFileConstants",
                                                  "CheckBoxRegex",
                                                  "ChoiceBoxNameCase",
                                                  "ChoiceBoxExtCase",
                                                  "LabeledEditNumberStart",
                                                  "LabeledEditNumberStep",
                                                  "CheckBoxRestartPerFolder",
                                                  "ChoiceBoxOrder",
                                                  "CheckBoxChangedOnly",
                                                  "BitBtnQuit",
                                                  "BitBtnRename",
                                                  "BitBtnQuitSave",
                                                  "BitBtnUndo",
                                                  "BitBtnCancel"};
  // Compares whole lists, so a control that was added, dropped or moved fails the test.
  EXPECT_EQ(order, expected);
}

// Every button and check box has an Alt key of its own, marked with '&' in its caption; the
// caption shown is the designed text without the marker.
TEST(LayoutTest, ButtonsAndCheckBoxesHaveAnAltKeyEachThatLeavesTheirTextAsItIs) {
  // One set serves both kinds of control, so a button and a check box cannot share a letter
  // either.
  std::set<char> keys;
  for (const TControlDesign& design : FormMainLayout()) {
    if (design.Kind != TControlKind::Button && design.Kind != TControlKind::CheckBox) continue;
    const std::size_t marker = design.Caption.find('&');
    ASSERT_NE(marker, std::string_view::npos) << design.Name;
    // A marker at the very end has no letter after it, and the next line would read outside the
    // caption.
    ASSERT_LT(marker + 1, design.Caption.size()) << design.Name;
    // Upper case makes "&save" and "&Save" the same key, S.
    EXPECT_TRUE(keys.insert(static_cast<char>(std::toupper(design.Caption[marker + 1]))).second)
        << design.Name << ": Alt+" << design.Caption[marker + 1] << " twice";
    // Exactly one character may go: "Quit and &save" has 14 and shows 13. A second single marker
    // would make the text two shorter and fail.
    EXPECT_EQ(CaptionText(design.Caption).size(), design.Caption.size() - 1) << design.Name;
  }
  EXPECT_EQ(CaptionText("&Proceed"), "Proceed");
  EXPECT_EQ(CaptionText("Quit and &save"), "Quit and save");
  // A doubled marker stands for one literal '&', so it loses one character and marks no key.
  EXPECT_EQ(CaptionText("a && b"), "a & b");
  EXPECT_EQ(CaptionText("100%"), "100%");
}

TEST(LayoutTest, ProceedIsTheDefaultButtonAndCancelTheCancelButton) {
  // Names are collected rather than counted, so a second default or cancel button shows up by name
  // in the failure.
  std::vector<std::string_view> defaults, cancels;
  for (const TControlDesign& design : FormMainLayout()) {
    if (design.Default) defaults.push_back(design.Name);
    if (design.Cancel) cancels.push_back(design.Name);
  }
  EXPECT_EQ(defaults, std::vector<std::string_view>{"BitBtnRename"});
  EXPECT_EQ(cancels, std::vector<std::string_view>{"BitBtnCancel"});
}

}  // namespace
}  // namespace tessaloom
