// The designed window as a table: what every widget set relies on when it builds from it.

#include "layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

TEST(LayoutTest, EveryParentComesBeforeItsChildrenAndNamesAreUnique) {
  const auto& layout = FormMainLayout();
  ASSERT_FALSE(layout.empty());
  EXPECT_EQ(layout[0].Name, "FormMain");
  EXPECT_EQ(layout[0].Kind, TControlKind::Window);
  std::set<std::string_view> seen;
  for (const TControlDesign& design : layout) {
    if (&design != &layout[0]) {
      EXPECT_TRUE(seen.count(design.Parent)) << design.Name << " before its parent";
    }
    EXPECT_TRUE(seen.insert(design.Name).second) << design.Name << " twice";
  }
}

TEST(LayoutTest, TabWalksTheDesignedOrder) {
  std::vector<std::string_view> order;
  for (const TControlDesign* design : TabChain(FormMainLayout())) order.push_back(design->Name);
  // The mask edit is no tab stop; group boxes, pages and the panel only hold controls.
  const std::vector<std::string_view> expected = {"PageControlMain",
                                                  "DirectoryEditIn",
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
                                                  "BitBtnQuitSave"};
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace tessaloom
