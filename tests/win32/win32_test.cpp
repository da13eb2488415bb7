// What only the Win32 widget set does: native controls built from the layout at their
// designed places, anchoring and the minimum size, the key filters, Tab, the list views that
// read their rows on demand, the preview's columns sharing its width, the editor over a
// constants cell, the combo box's exit, the choice box, the one-shot timers and files
// dropped on the window. The window's behaviour is tested on the fake widget set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "application.h"
#include "layout.h"
#include "native.h"
#include "win32controls.h"
// After windows.h, which native.h brings:
#include <shlobj.h>

namespace tessaloom::win32 {
namespace {

class Win32Test : public ::testing::Test {
 protected:
  Win32Test() : built(app, FormMainLayout()) {
    window().LayOutPages();
    window().SetVisible(true);
    app.ProcessMessages();
  }

  TWin32Window& window() { return dynamic_cast<TWin32Window&>(built.Window()); }
  template <typename T>
  T* find(std::string_view Name) {
    return built.Find<T>(Name);
  }
  static const TControlDesign& design(std::string_view Name) {
    const auto& layout = FormMainLayout();
    return *std::find_if(layout.begin(), layout.end(),
                         [&](const TControlDesign& D) { return D.Name == Name; });
  }
  HWND handle(std::string_view Name) {
    return dynamic_cast<TNative*>(find<TComponent>(Name))->Handle();
  }

  // Runs the message loop until Done holds, for at most two seconds.
  template <typename Condition>
  bool pumpUntil(Condition Done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      app.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static std::wstring itemText(HWND List, int Row, int Col) {
    wchar_t text[300] = {};
    LVITEMW item{};
    item.iSubItem = Col;
    item.pszText = text;
    item.cchTextMax = 300;
    ::SendMessageW(List, LVM_GETITEMTEXTW, Row, reinterpret_cast<LPARAM>(&item));
    return text;
  }

  TWin32Application app;
  TBuiltWindow built;
};

TEST_F(Win32Test, EveryControlStandsAtItsDesignedPlace) {
  using enum TControlKind;
  for (const TControlDesign& design : FormMainLayout()) {
    const auto* control = dynamic_cast<TControl*>(built.Component(&design - &FormMainLayout()[0]));
    if (!control || design.Kind == Window || design.Kind == TabSheet || design.Kind == StatusBar)
      continue;
    SCOPED_TRACE(std::string(design.Name));
    const TBounds b = control->Bounds();
    EXPECT_EQ(b.Left, design.Bounds.Left);
    EXPECT_EQ(b.Top, design.Bounds.Top);
    // Check boxes and labels take the width of their text; a combo box the height of its own.
    if (design.Kind != CheckBox && design.Kind != Label && design.Kind != ComboBox) {
      EXPECT_EQ(b.Width, design.Bounds.Width);
    }
    if (design.Kind != ComboBox) {
      EXPECT_EQ(b.Height, design.Bounds.Height);
    }
    EXPECT_EQ(control->Visible(), design.Visible);
  }
  EXPECT_EQ(built.Window().Bounds(), FormMainLayout()[0].Bounds);
}

TEST_F(Win32Test, ControlsFollowTheirAnchorsAndTheWindowKeepsItsMinimumSize) {
  struct Case {
    const char* name;
    int left, top, width, height;  // change when the window grows by 100 x 80
  };
  const Case cases[] = {
      {"BitBtnQuit", 0, 80, 0, 0},
      {"BitBtnQuitSave", 0, 80, 0, 0},
      {"BitBtnRename", 100, 80, 0, 0},
      {"PageControlMain", 0, 0, 100, 80},
      {"GroupBoxDir", 0, 0, 100, 0},
      {"DirectoryEditIn", 0, 0, 100, 0},
      {"BitBtnRefresh", 100, 0, 0, 0},
      {"StringGridInput", 0, 0, 100, 80},
      {"StringGridFilters", 0, 0, 0, 80},
      {"GroupBoxOutDir", 0, 80, 100, 0},
      {"LabelCount", 0, 80, 0, 0},
      {"CheckBoxLowercase", 0, 0, 0, 0},
      {"StringGridFileConstants", 0, 0, 100, 80},
      {"LabeledEditOutputLine", 0, 80, 100, 0},
  };
  std::vector<TBounds> before;
  for (const Case& c : cases) before.push_back(find<TControl>(c.name)->Bounds());
  TBounds grown = built.Window().Bounds();
  grown.Width += 100;
  grown.Height += 80;
  built.Window().SetBounds(grown);
  EXPECT_EQ(built.Window().Bounds(), grown);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const TBounds b = find<TControl>(cases[i].name)->Bounds();
    EXPECT_EQ(b.Left - before[i].Left, cases[i].left);
    EXPECT_EQ(b.Top - before[i].Top, cases[i].top);
    EXPECT_EQ(b.Width - before[i].Width, cases[i].width);
    EXPECT_EQ(b.Height - before[i].Height, cases[i].height);
  }

  TBounds tiny = grown;
  tiny.Width = 100;
  tiny.Height = 100;
  built.Window().SetBounds(tiny);
  EXPECT_EQ(built.Window().Bounds().Width, 600);
  EXPECT_EQ(built.Window().Bounds().Height, 500);
  EXPECT_EQ(built.Window().Bounds().Left, grown.Left);
}

TEST_F(Win32Test, TypedCharactersReachAControlOnlyPastItsKeyFilter) {
  auto* edit = find<TDirectoryEdit>("DirectoryEditIn");
  const HWND editHandle = handle("DirectoryEditIn");
  edit->SetText("C:\\");
  std::u32string seen;
  edit->OnKeyPress = [&](char32_t& Key) {
    seen += Key;
    if (Key == U'x' || Key == 8) Key = 0;
  };
  ::SendMessageW(editHandle, EM_SETSEL, 3, 3);
  for (const wchar_t unit : {L'x', L'\b', L'y', wchar_t(0xD83D), wchar_t(0xDE00)})
    ::SendMessageW(editHandle, WM_CHAR, unit, 1);
  EXPECT_EQ(seen, U"x\by\U0001F600");  // one key for a surrogate pair
  EXPECT_EQ(edit->Text(), "C:\\y\xF0\x9F\x98\x80");

  auto* preview = find<TPreviewList>("StringGridInput");
  int keys = 0;
  preview->OnKeyPress = [&](char32_t& Key) {
    ++keys;
    Key = 0;
  };
  ::SendMessageW(handle("StringGridInput"), WM_CHAR, L'a', 1);
  EXPECT_EQ(keys, 1);
}

// Every control takes its turn, the mask edit and each directory edit's "..." button too.
TEST_F(Win32Test, TabWalksTheDesignedOrderThroughEveryControl) {
  find<TControl>("DirectoryEditIn")->SetFocus();
  std::vector<HWND> walked;
  for (int press = 0; press < 9; ++press) {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    app.ProcessMessages();
    walked.push_back(::GetFocus());
  }
  ASSERT_EQ(walked.size(), 9u);
  EXPECT_EQ(WindowText(walked[0]), L"...") << "the input folder's button";
  EXPECT_EQ(walked[1], handle("LabeledEditFileMask"));
  EXPECT_EQ(walked[2], handle("CheckBoxMove"));
  EXPECT_EQ(walked[3], handle("BitBtnRefresh"));
  EXPECT_EQ(walked[4], handle("CheckBoxSubDirs"));
  EXPECT_EQ(walked[5], handle("StringGridInput"));
  EXPECT_EQ(walked[6], handle("CheckBoxLowercase"));
  EXPECT_EQ(walked[7], handle("DirectoryEditOut"));
  EXPECT_EQ(WindowText(walked[8]), L"...") << "the output folder's button";
  EXPECT_NE(walked[0], walked[8]);
}

// Enter clicks "Proceed" unless the control with the focus takes it (a directory edit opens
// its dialog); Esc clicks "Cancel" while it shows; Alt and a caption's marked letter click
// that button or check box.
TEST_F(Win32Test, EnterEscAndAltKeysClickTheirButtons) {
  int proceeds = 0, cancels = 0;
  find<TButton>("BitBtnRename")->OnClick = [&] { ++proceeds; };
  find<TButton>("BitBtnCancel")->OnClick = [&] { ++cancels; };
  const HWND insert = handle("LabeledEditInsert");
  ::SetFocus(insert);
  const auto press = [&](UINT Msg, WPARAM Key) {
    ::PostMessageW(::GetFocus(), Msg, Key, 1);
    app.ProcessMessages();
  };
  press(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(cancels, 0);  // hidden
  press(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(proceeds, 1);
  EXPECT_EQ(WindowText(handle("BitBtnRename")), L"&Proceed");
  EXPECT_TRUE(::GetWindowLongW(handle("BitBtnRename"), GWL_STYLE) & BS_DEFPUSHBUTTON);
  find<TControl>("BitBtnCancel")->SetVisible(true);
  ::SetFocus(insert);
  press(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(proceeds, 1);
  for (const char* edit : {"DirectoryEditIn", "DirectoryEditOut"})
    EXPECT_TRUE(::SendMessageW(handle(edit), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS)
        << edit;

  auto* lowercase = find<TCheckBox>("CheckBoxLowercase");
  int changes = 0;
  lowercase->OnChange = [&] { ++changes; };
  ::SetFocus(insert);
  press(WM_SYSCHAR, L'l');
  EXPECT_TRUE(lowercase->Checked());
  EXPECT_EQ(changes, 1);
}

TEST_F(Win32Test, ListViewsReadTheirRowsOnDemand) {
  auto* preview = find<TPreviewList>("StringGridInput");
  std::vector<std::size_t> asked;
  preview->OnRow = [&](std::size_t Row) {
    asked.push_back(Row);
    return TPreviewRow{"old " + std::to_string(Row), "name " + std::to_string(Row) + " \xC3\xA4"};
  };
  preview->ShowRows(100000);
  const HWND list = handle("StringGridInput");
  EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 100000);
  asked.clear();
  EXPECT_EQ(itemText(list, 99999, 0), L"old 99999");
  EXPECT_EQ(itemText(list, 99999, 1), L"name 99999 \u00E4");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked, std::vector<std::size_t>(asked.size(), 99999));
  preview->ShowRows(2);
  EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);

  auto* grid = find<TStringGrid>("StringGridFilters");
  grid->ChangeCells([](TGridCells& Cells) {
    Cells.SetRowCount(4);
    Cells.SetCell(1, 2, "photo_");
  });
  const HWND rules = handle("StringGridFilters");
  EXPECT_EQ(::SendMessageW(rules, LVM_GETITEMCOUNT, 0, 0), 3);  // the title row is the header
  EXPECT_EQ(itemText(rules, 1, 1), L"photo_");
  const TBounds table = grid->Bounds(), cell = grid->CellRect(1, 2), above = grid->CellRect(1, 1);
  EXPECT_GT(cell.Left, grid->CellRect(0, 2).Left);
  EXPECT_GT(cell.Top, above.Top);
  EXPECT_GE(cell.Left, table.Left);
  EXPECT_LE(cell.Left + cell.Width, table.Left + table.Width);
  EXPECT_GT(cell.Top, grid->CellRect(1, 0).Top);  // below the header
}

// A table's titles are its header's, never cells of its own: saved, the table holds what
// the Qt window's table holds.
TEST_F(Win32Test, TheTablesTitlesAreTheirHeadersOnly) {
  for (const char* name : {"StringGridFilters", "StringGridFileConstants"}) {
    SCOPED_TRACE(name);
    const auto& cells = find<TStringGrid>(name)->Cells();
    EXPECT_EQ(cells.Cell(0, 0), "");
    EXPECT_EQ(cells.Cell(1, 0), "");
    const auto header = reinterpret_cast<HWND>(::SendMessageW(handle(name), LVM_GETHEADER, 0, 0));
    wchar_t title[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = title;
    item.cchTextMax = 64;
    ::SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(title), Wide(std::string(design(name).Columns[1].Title)));
  }
}

TEST_F(Win32Test, AnEditOverAConstantsCellStoresItsTextAndEndsTheEditing) {
  find<TPageControl>("PageControlMain")->SetActivePageIndex(1);
  find<TCheckBox>("CheckBoxCreateFile")->SetChecked(true);
  auto* grid = find<TStringGrid>("StringGridFileConstants");
  grid->ChangeCells([](TGridCells& Cells) { Cells.SetRowCount(3); });
  int doneCol = -1, doneRow = -1;
  grid->OnEditingDone = [&](int Col, int Row) {
    doneCol = Col;
    doneRow = Row;
  };
  // A click on cell (1, 2): the button goes up before the list view looks for a drag.
  const HWND list = handle("StringGridFileConstants");
  RECT cell{};
  cell.top = 1;
  cell.left = LVIR_BOUNDS;
  ::SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
  const LPARAM at = MAKELPARAM(cell.left + 5, cell.top + 3);
  ::PostMessageW(list, WM_LBUTTONUP, 0, at);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ASSERT_TRUE(pumpUntil([&] { return grid->Col() == 1 && grid->Row() == 2; }));
  HWND editor = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    editor = ::GetFocus();
    return editor && editor != list && ::IsWindowVisible(editor);
  }));
  ::SetWindowTextW(editor, L"%CUSTOM% \u00FC");
  ::SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(grid->Cells().Cell(1, 2), "%CUSTOM% \xC3\xBC");
  EXPECT_EQ(doneCol, 1);
  EXPECT_EQ(doneRow, 2);
  EXPECT_FALSE(::IsWindowVisible(editor));
}

// Blank space below the last row is no cell: a click there opens no editor, and the cell
// that was current stays so.
TEST_F(Win32Test, AClickBelowTheLastRowOpensNoEditor) {
  find<TPageControl>("PageControlMain")->SetActivePageIndex(1);
  find<TCheckBox>("CheckBoxCreateFile")->SetChecked(true);
  auto* grid = find<TStringGrid>("StringGridFileConstants");
  grid->ChangeCells([](TGridCells& Cells) {
    Cells.SetRowCount(3);
    Cells.SetCell(0, 2, "%SAVED%");
  });
  int clicks = 0;
  grid->OnClick = [&] { ++clicks; };
  const HWND list = handle("StringGridFileConstants");
  RECT last{};
  last.left = LVIR_BOUNDS;
  ::SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&last));
  const LPARAM below = MAKELPARAM(last.left + 5, last.bottom + 20);
  ::PostMessageW(list, WM_LBUTTONUP, 0, below);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, below);
  for (int i = 0; i < 20; ++i) {
    app.ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(clicks, 0);
  const HWND focus = ::GetFocus();
  EXPECT_TRUE(focus == list || !::IsWindowVisible(focus) || ::GetParent(focus) != ::GetParent(list))
      << "an editor opened";
  EXPECT_EQ(grid->Cells().Cell(0, 2), "%SAVED%");
}

TEST_F(Win32Test, TheComboBoxExitsWhenTheFocusGoesToAnotherControl) {
  auto* combo = find<TComboBox>("ComboBoxConstants");
  int exits = 0;
  combo->OnExit = [&] { ++exits; };
  combo->SetVisible(true);
  combo->SetFocus();
  app.ProcessMessages();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ::GetComboBoxInfo(handle("ComboBoxConstants"), &info);
  ::SetFocus(info.hwndList);  // its own list: no exit
  app.ProcessMessages();
  combo->SetFocus();
  app.ProcessMessages();
  EXPECT_EQ(exits, 0);
  find<TEdit>("LabeledEditInsert")->SetFocus();
  EXPECT_TRUE(pumpUntil([&] { return exits == 1; }));
}

// Tab in the box goes to its handler, which keeps the focus there or lets it go on.
TEST_F(Win32Test, TabInTheComboBoxAsksItsHandler) {
  auto* combo = find<TComboBox>("ComboBoxConstants");
  int exits = 0;
  std::vector<bool> tabs;
  bool take = true;
  combo->OnExit = [&] { ++exits; };
  combo->OnTab = [&](bool Backward) {
    tabs.push_back(Backward);
    return take;
  };
  combo->SetVisible(true);
  combo->SetText("x");
  combo->SetFocus();
  app.ProcessMessages();
  const HWND edit = ::GetFocus();
  ::PostMessageW(edit, WM_KEYDOWN, VK_TAB, 1);
  ASSERT_TRUE(pumpUntil([&] { return tabs.size() == 1; }));
  app.ProcessMessages();
  EXPECT_EQ(::GetFocus(), edit);
  EXPECT_EQ(combo->Text(), "x");  // no tab character typed
  EXPECT_EQ(exits, 0);
  take = false;
  ::PostMessageW(edit, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_TRUE(pumpUntil([&] { return exits == 1; }));
  EXPECT_EQ(tabs, (std::vector<bool>{false, false}));
}

// Files dropped from Explorer: the window accepts drops, and WM_DROPFILES hands the form
// every path of the drop, in UTF-8, in the order dropped.
TEST_F(Win32Test, FilesDroppedOnTheWindowReachTheForm) {
  using namespace std::string_literals;
  const HWND main = window().Handle();
  EXPECT_TRUE(::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  std::vector<std::string> dropped;
  window().OnDropPaths = [&](const std::vector<std::string>& Paths) { dropped = Paths; };
  const std::wstring names = L"C:\\photos\\\u00e9t\u00e9\0C:\\photos\\b.jpg\0"s;
  // What Explorer sends: a DROPFILES header, then the names, the last ended twice.
  const std::size_t bytes = sizeof(DROPFILES) + (names.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(header + 1));
  ::GlobalUnlock(memory);
  ::SendMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(dropped,
            (std::vector<std::string>{"C:\\photos\\\xc3\xa9t\xc3\xa9", "C:\\photos\\b.jpg"}));
}

TEST_F(Win32Test, ATimerFiresOnceAndStopsItself) {
  auto* timer = find<TTimer>("TimerMask");
  int fired = 0;
  timer->OnTimer = [&] {
    ++fired;
    EXPECT_FALSE(timer->Enabled());
  };
  timer->SetEnabled(true);
  timer->SetEnabled(false);
  timer->SetEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return fired > 0; }));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->Enabled());
}

TEST_F(Win32Test, ATimerRepeatsWhenItsHandlerEnablesItAgain) {
  auto* timer = find<TTimer>("TimerRun");
  int fired = 0;
  timer->OnTimer = [&] {
    if (++fired < 3) timer->SetEnabled(true);
  };
  timer->SetEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return fired == 3; }));
  EXPECT_FALSE(timer->Enabled());
}

TEST_F(Win32Test, TheStatusBarHoldsItsPanelsAndTheControlsOnIt) {
  auto* bar = find<TStatusBar>("StatusBarApp");
  bar->SetPanelText(0, "Copying 1,234 of 20,000 \xE2\x80\x94 \xC3\xA4");
  EXPECT_EQ(bar->PanelText(0), "Copying 1,234 of 20,000 \xE2\x80\x94 \xC3\xA4");
  EXPECT_EQ(::GetParent(handle("BitBtnUndo")), handle("StatusBarApp"));

  // A click on a button of the bar reaches its handler through the bar.
  auto* undo = find<TButton>("BitBtnUndo");
  int clicks = 0;
  undo->OnClick = [&] { ++clicks; };
  ::SendMessageW(handle("BitBtnUndo"), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);

  // "Cancel", anchored to the right, keeps its distance to the bar's right edge.
  find<TControl>("BitBtnCancel")->SetVisible(true);
  const auto rightGap = [&] {
    RECT button, client;
    ::GetWindowRect(handle("BitBtnCancel"), &button);
    ::GetClientRect(handle("StatusBarApp"), &client);
    ::MapWindowPoints(handle("StatusBarApp"), HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    return client.right - button.right;
  };
  const LONG gap = rightGap();
  TBounds bounds = built.Window().Bounds();
  bounds.Width += 120;
  built.Window().SetBounds(bounds);
  app.ProcessMessages();
  EXPECT_EQ(rightGap(), gap);
}

TEST_F(Win32Test, TheProgressBarShowsAnyCountAsAPartOfTheWhole) {
  auto* progress = find<TProgressBar>("ProgressBarRun");
  const HWND bar = handle("ProgressBarRun");
  const auto shown = [&] {
    return static_cast<double>(::SendMessageW(bar, PBM_GETPOS, 0, 0)) /
           static_cast<double>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  };
  progress->SetProgress(1234, 20000);
  EXPECT_NEAR(shown(), 1234.0 / 20000, 0.001);
  progress->SetProgress(std::size_t{3} << 40, std::size_t{4} << 40);  // beyond an int
  EXPECT_NEAR(shown(), 0.75, 0.001);
  progress->SetProgress(5, 0);
  EXPECT_EQ(shown(), 0.0);
  progress->SetProgress(7, 5);  // never past the end
  EXPECT_EQ(shown(), 1.0);
}

TEST_F(Win32Test, CtrlZClicksUndoUnlessItCannotBeClickedOrAnEditHasTheFocus) {
  auto* undo = find<TButton>("BitBtnUndo");
  int clicks = 0;
  undo->OnClick = [&] { ++clicks; };
  const auto ctrlZ = [&] {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, 'Z', 1);
    app.ProcessMessages();
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
  };
  find<TControl>("StringGridInput")->SetFocus();
  ctrlZ();
  EXPECT_EQ(clicks, 1);
  ::PostMessageW(::GetFocus(), WM_KEYDOWN, 'Z', 1);  // Z alone
  app.ProcessMessages();
  EXPECT_EQ(clicks, 1);
  undo->SetEnabled(false);
  ctrlZ();
  EXPECT_EQ(clicks, 1);
  undo->SetEnabled(true);
  find<TControl>("LabeledEditInsert")->SetFocus();
  ctrlZ();
  EXPECT_EQ(clicks, 1);  // the edit undoes its own typing
}

TEST_F(Win32Test, PreviewRowsShowTheirMarkAsASignAColourAndATooltip) {
  const TPreviewRow rows[] = {
      {"a.jpg", "new0", TRowMark::None, false},
      {"b.jpg", "new1", TRowMark::Collision, false},
      {"sub\\c.jpg", "new2", TRowMark::Replaces, true},
  };
  auto* preview = find<TPreviewList>("StringGridInput");
  preview->OnRow = [&](std::size_t Row) { return rows[Row]; };
  preview->OnRowHint = [&](std::size_t Row) {
    return "from C:\\in\\" + std::to_string(Row) + "\nto x";
  };
  preview->ShowRows(std::size(rows));
  const HWND list = handle("StringGridInput");
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(itemText(list, row, 0), Wide(rows[row].Old));
    EXPECT_EQ(itemText(list, row, 1),
              Wide(std::string(RowMarkSign(rows[row].Mark)) + rows[row].New));
  }

  // The colours of each cell, as the list view asks for them while painting a row: first
  // the row, then each of its cells, offering the list's own colours.
  struct Colours {
    COLORREF text, back;
    bool operator==(const Colours&) const = default;
  };
  const Colours own{RGB(1, 2, 3), CLR_DEFAULT};
  const auto painted = [&](int Row) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr = {list, 0, static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(Row);
    draw.clrText = own.text;
    draw.clrTextBk = own.back;
    std::vector<Colours> cells;
    for (const int col : {-1, 0, 1}) {
      draw.nmcd.dwDrawStage = col < 0 ? CDDS_ITEMPREPAINT : CDDS_SUBITEM | CDDS_ITEMPREPAINT;
      draw.iSubItem = std::max(col, 0);
      ::SendMessageW(::GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
      if (col >= 0) cells.push_back({draw.clrText, draw.clrTextBk});
    }
    return cells;
  };
  const auto rgb = [](unsigned C) { return RGB((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF); };
  const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT), black = RGB(0, 0, 0);
  EXPECT_EQ(painted(0), (std::vector<Colours>{own, own}));
  EXPECT_EQ(painted(1),
            (std::vector<Colours>{own, {black, rgb(RowMarkColor(TRowMark::Collision))}}));
  EXPECT_EQ(painted(2), (std::vector<Colours>{{grey, own.back},
                                              {black, rgb(RowMarkColor(TRowMark::Replaces))}}));

  // The tooltip the list view asks for when the pointer rests on row 1.
  wchar_t text[200] = L"the row's own text";
  NMLVGETINFOTIPW tip{};
  tip.hdr = {list, 0, LVN_GETINFOTIPW};
  tip.pszText = text;
  tip.cchTextMax = 200;
  tip.iItem = 1;
  ::SendMessageW(::GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
  EXPECT_STREQ(text, L"from C:\\in\\1\nto x");

  // The pointer resting on row 2, in its second column: the list's tooltip gives that
  // row's text.
  RECT cell{};
  cell.top = 1;
  cell.left = LVIR_BOUNDS;
  ::SendMessageW(list, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell));
  ::SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 5, cell.top + 3));
  std::vector<std::wstring> tips;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND Window, LPARAM Found) -> BOOL {
        wchar_t className[32] = {};
        ::GetClassNameW(Window, className, 32);
        if (lstrcmpiW(className, TOOLTIPS_CLASSW) != 0) return TRUE;
        // A tooltip copies up to 1024 characters, whatever the size it is told.
        static wchar_t shown[1024];
        shown[0] = 0;
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        if (!::SendMessageW(Window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)))
          return TRUE;
        tool.lpszText = shown;
        ::SendMessageW(Window, TTM_GETTEXTW, std::size(shown), reinterpret_cast<LPARAM>(&tool));
        reinterpret_cast<std::vector<std::wstring>*>(Found)->push_back(shown);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tips));
  EXPECT_NE(std::find(tips.begin(), tips.end(), L"from C:\\in\\2\nto x"), tips.end());
}

// The preview's two columns fill its width in a proportion that the boundary between them
// sets, and a resize keeps.
TEST_F(Win32Test, PreviewColumnsShareTheWidthInTheProportionTheBoundarySets) {
  auto* preview = find<TPreviewList>("StringGridInput");
  const HWND list = handle("StringGridInput");
  const auto header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_TRUE(::IsWindowVisible(header));
  ASSERT_EQ(preview->ColCount(), 2);
  for (int col = 0; col < 2; ++col) {
    wchar_t title[100] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = title;
    item.cchTextMax = 100;
    ::SendMessageW(header, HDM_GETITEMW, col, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(title, Wide(design("StringGridInput").Columns[col].Title));
  }
  const auto width = [&](int Col) {
    return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, Col, 0));
  };
  const auto clientWidth = [&] {
    RECT client;
    ::GetClientRect(list, &client);
    return static_cast<int>(client.right);
  };
  // Filling the width exactly, with or without a vertical scroll bar: no horizontal one.
  const auto fills = [&] {
    return width(0) + width(1) == clientWidth() &&
           !(::GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL);
  };
  EXPECT_TRUE(fills());
  EXPECT_NEAR(width(0), width(1), 1);

  // The boundary dragged 60 pixels to the left.
  RECT first{};
  ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  const int y = (first.top + first.bottom) / 2, from = first.right - 1, to = from - 60;
  ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
  ::SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
  ::SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
  app.ProcessMessages();
  EXPECT_NEAR(width(0), first.right - 60, 2);
  EXPECT_TRUE(fills());
  const double share = static_cast<double>(width(0)) / clientWidth();

  TBounds bounds = built.Window().Bounds();
  bounds.Width += 200;
  built.Window().SetBounds(bounds);
  preview->ShowRows(100000);  // a vertical scroll bar narrows the list
  app.ProcessMessages();
  EXPECT_NEAR(width(0), share * clientWidth(), 3);
  EXPECT_TRUE(fills());
}

TEST_F(Win32Test, AChoiceBoxOffersItsItemsAndReportsThePick) {
  const TControlDesign& designed = design("ChoiceBoxNameCase");
  auto* choice = find<TChoiceBox>("ChoiceBoxNameCase");
  const HWND box = handle("ChoiceBoxNameCase");
  ASSERT_EQ(::SendMessageW(box, CB_GETCOUNT, 0, 0), std::ssize(designed.Items));
  for (std::size_t i = 0; i < designed.Items.size(); ++i) {
    wchar_t text[100] = {};
    ::SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(text, Wide(designed.Items[i]));
  }
  // The label lies just above the box among their siblings: a screen reader names the box
  // by the static text found there.
  const HWND label = ::GetWindow(box, GW_HWNDPREV);
  wchar_t labelClass[20] = {};
  ::GetClassNameW(label, labelClass, 20);
  EXPECT_EQ(std::wstring(labelClass), L"Static");
  EXPECT_EQ(WindowText(label), Wide(designed.Caption));

  int changes = 0;
  choice->OnChange = [&] { ++changes; };
  EXPECT_EQ(choice->ItemIndex(), 0);
  // The user's pick, as the box reports it.
  ::SendMessageW(box, CB_SETCURSEL, 3, 0);
  ::SendMessageW(::GetParent(box), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(choice->ItemIndex(), 3);
  choice->SetItemIndex(3);  // no change
  EXPECT_EQ(changes, 1);
  choice->SetItemIndex(99);  // out of range: the first item
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(choice->ItemIndex(), 0);
  EXPECT_EQ(::SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
}

// The thread of the window and its dialogs.
DWORD uiThread = 0;

// Runs Act on a thread of its own every 50 ms, for at most ten seconds, until it returns
// true (it found the modal dialog and acted on it); a modal loop runs meanwhile.
std::jthread WhenModal(bool (*Act)()) {
  uiThread = ::GetCurrentThreadId();
  return std::jthread([Act] {
    for (int i = 0; i < 200 && !Act(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
}

// The shown top-level window of the window's thread of class Class.
HWND ThreadWindow(const wchar_t* Class) {
  struct TFind {
    const wchar_t* Class;
    HWND Found = nullptr;
  } find{Class};
  ::EnumThreadWindows(
      uiThread,
      [](HWND Window, LPARAM Param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(Param);
        wchar_t name[64] = {};
        ::GetClassNameW(Window, name, 64);
        if (lstrcmpW(name, f.Class) != 0 || !::IsWindowVisible(Window)) return TRUE;
        f.Found = Window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

TEST_F(Win32Test, AQuestionAnswersWithTheIndexOfItsButtonOrMinusOne) {
  auto clicker = WhenModal([] {
    const HWND second = ::GetDlgItem(ThreadWindow(L"TessaloomDialog"), 101);
    if (second) ::PostMessageW(second, BM_CLICK, 0, 0);
    return second != nullptr;
  });
  EXPECT_EQ(app.Ask("An interrupted run was found.", {"Finish it", "Undo it", "Later"}), 1);
  clicker.join();
  clicker = WhenModal([] {
    const HWND dialog = ThreadWindow(L"TessaloomDialog");
    if (dialog) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return dialog != nullptr;
  });
  EXPECT_EQ(app.Ask("Cancel the run?", {"Cancel the run", "Go on"}), -1);
}

TEST_F(Win32Test, AQuestionGrowsToShowItsWholeText) {
  static int height = 0;
  const auto clientHeight = [this](const std::string& Text) {
    auto closer = WhenModal([] {
      const HWND dialog = ThreadWindow(L"TessaloomDialog");
      if (!dialog) return false;
      RECT client{};
      ::GetClientRect(dialog, &client);
      height = client.bottom;
      ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    app.Ask(Text, {"Finish it", "Undo it", "Later"});
    closer.join();
    return height;
  };
  const int shortText = clientHeight("Undo the last run?");
  std::string paragraphs = "A run was interrupted.";
  for (int i = 0; i < 6; ++i)
    paragraphs += "\n\nOne more paragraph of the question, long enough to wrap.";
  EXPECT_GT(clientHeight(paragraphs), shortText + 60);  // 13 lines instead of 1
}

TEST_F(Win32Test, TheListDialogShowsItsLinesAndCopiesThemAll) {
  static std::wstring shown;
  auto clicker = WhenModal([] {
    const HWND dialog = ThreadWindow(L"TessaloomDialog");
    if (!dialog) return false;
    shown = WindowText(::GetDlgItem(dialog, 10));
    ::SendMessageW(::GetDlgItem(dialog, 11), BM_CLICK, 0, 0);  // "Copy"
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
  });
  const HWND main = window().Handle();
  app.ShowList("Failures", "2 files failed:",
               {"a.jpg \xE2\x86\x92 b.jpg: denied", "\xC3\xA4.jpg \xE2\x86\x92 c.jpg: gone"});
  const std::wstring lines = L"a.jpg \u2192 b.jpg: denied\r\n\u00E4.jpg \u2192 c.jpg: gone\r\n";
  EXPECT_EQ(shown, lines);
  EXPECT_FALSE(ThreadWindow(L"TessaloomDialog"));
  EXPECT_TRUE(::IsWindowEnabled(main));
  ASSERT_TRUE(::OpenClipboard(main));
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  const std::wstring copied = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : L"";
  if (data) ::GlobalUnlock(data);
  ::CloseClipboard();
  EXPECT_EQ(copied, lines);
}

// The list dialog opens inside the work area wherever the window is; Enter presses "OK"
// (nothing is copied) and Esc closes it.
TEST_F(Win32Test, TheListDialogStaysOnTheScreenAndEnterOrEscClosesIt) {
  const TBounds work = app.WorkArea();
  window().SetBounds({work.Left + work.Width - 150, work.Top + work.Height - 120, 600, 500});
  const HWND main = window().Handle();
  ASSERT_TRUE(::OpenClipboard(main));
  ::EmptyClipboard();
  ::CloseClipboard();
  static RECT placed;
  static bool copyIsDefault;
  static WPARAM pressed;
  for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Esc");
    placed = {};
    pressed = key;
    auto presser = WhenModal([] {
      const HWND dialog = ThreadWindow(L"TessaloomDialog");
      if (!dialog) return false;
      ::GetWindowRect(dialog, &placed);
      copyIsDefault = ::GetWindowLongW(::GetDlgItem(dialog, 11), GWL_STYLE) & BS_DEFPUSHBUTTON;
      ::PostMessageW(::GetDlgItem(dialog, 10), WM_KEYDOWN, pressed, 1);
      return true;
    });
    app.ShowList("Failures", "1 file failed:", {"a.jpg \xE2\x86\x92 b.jpg: denied"});
    presser.join();
    EXPECT_FALSE(ThreadWindow(L"TessaloomDialog"));
    const TBounds shown = app.DesignBounds(placed);
    EXPECT_GT(shown.Width, 0);
    EXPECT_GE(shown.Left, work.Left);
    EXPECT_GE(shown.Top, work.Top);
    EXPECT_LE(shown.Left + shown.Width, work.Left + work.Width + 1);
    EXPECT_LE(shown.Top + shown.Height, work.Top + work.Height + 1);
  }
  EXPECT_FALSE(copyIsDefault);
  ASSERT_TRUE(::OpenClipboard(main));
  EXPECT_FALSE(::GetClipboardData(CF_UNICODETEXT)) << "Enter copied the list";
  ::CloseClipboard();
}

// A message box shows the icon of its kind, is as wide as its widest line and breaks a line
// too long for the screen before its arrow, never inside a path.
TEST_F(Win32Test, AMessageBoxShowsItsKindAndBreaksLinesBetweenPaths) {
  static bool hasIcon;
  static std::wstring text;
  static RECT textRect;
  const auto show = [&](const std::string& Text, TMessageKind Kind) {
    hasIcon = false;
    auto closer = WhenModal([] {
      const HWND dialog = ThreadWindow(L"TessaloomDialog");
      if (!dialog) return false;
      const HWND icon = ::GetDlgItem(dialog, 12);
      hasIcon = icon && (::GetWindowLongW(icon, GWL_STYLE) & SS_ICON) &&
                ::SendMessageW(icon, STM_GETICON, 0, 0);
      for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
           child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == -1 || ::GetDlgCtrlID(child) == 0xFFFF) {
          text = WindowText(child);
          ::GetWindowRect(child, &textRect);
        }
      ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      return true;
    });
    app.MessageBox(Text, Kind);
    closer.join();
  };
  const std::string source = "C:\\photos\\holiday 2011\\" + std::string(40, 'a') + ".jpg";
  const std::string line = source + " \xE2\x86\x92 D:\\out\\a.jpg: the same target";
  show("2 names collide:\n" + line, TMessageKind::Error);
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(text, Wide("2 names collide:\n" + line));
  EXPECT_GE(textRect.right - textRect.left, app.TextWidth(line));  // one line, unbroken

  const std::string wide = std::string(400, 'x') + ".jpg";
  show("1 name refused:\n" + wide + " \xE2\x86\x92 " + wide, TMessageKind::Warning);
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(text, Wide("1 name refused:\n" + wide + "\n    \xE2\x86\x92 " + wide));
}

TEST_F(Win32Test, TheWindowClosesOnlyWhenItsCloseQueryAllows) {
  bool allow = false;
  int asked = 0;
  window().OnCloseQuery = [&](bool& CanClose) {
    ++asked;
    CanClose = allow;
  };
  const auto quitPosted = [] {
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  };
  ::SendMessageW(window().Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(quitPosted());
  allow = true;
  ::SendMessageW(window().Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(quitPosted());
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace tessaloom::win32
