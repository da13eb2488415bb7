/*
 * Saves and restores the rectangles of a window and its controls as four Cfg entries each, fits a
 * client area into a work area, and reports where a grid's current cell lies. Writing and reading
 * both take their controls and entry names from Selected, so a value is read back under the name
 * it was written with. Reading changes the live controls at once, while FitOnWorkArea only returns
 * a rectangle.
 */
#include "placement.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "MX/MXCfgLog.h"
#include "common.h"

namespace tessaloom {

namespace {

constexpr int PlacementTag = 99;

// The window first, then the selected controls, each with the name its entries carry.
std::vector<std::pair<TControl*, std::string>> Selected(const TBuiltWindow& F, bool Only_Wnd) {
  const std::string window(F.Layout()[0].Name);
  std::vector<std::pair<TControl*, std::string>> selected{{&F.Window(), window}};
  for (std::size_t i = 1; i < F.Layout().size(); ++i) {
    // A component that is not a TControl has no bounds to save; the cast gives nullptr and it is
    // left out.
    auto* control = dynamic_cast<TControl*>(F.Component(i));
    if (!control || (Only_Wnd && F.Layout()[i].Tag != PlacementTag)) continue;
    selected.emplace_back(control, window + "_" + std::string(F.Layout()[i].Name));
  }
  return selected;
}

void WritePlacement(const TControl& Control, const std::string& Name) {
  const TBounds b = Control.Bounds();
  Cfg->SetAsString(ShortStr(Name + "$Top"), std::to_string(b.Top));
  Cfg->SetAsString(ShortStr(Name + "$Left"), std::to_string(b.Left));
  Cfg->SetAsString(ShortStr(Name + "$Width"), std::to_string(b.Width));
  Cfg->SetAsString(ShortStr(Name + "$Height"), std::to_string(b.Height));
}

void ReadPlacement(TControl& Control, const std::string& Name) {
  const auto read = [&](const char* Key, int TBounds::*Field) {
    // Fetched anew for each value, so a missing entry falls back to what the control has after the
    // earlier ones were applied.
    TBounds b = Control.Bounds();
    b.*Field = Cfg->GetAsIntegerDef(ShortStr(Name + Key), b.*Field);
    Control.SetBounds(b);
  };
  read("$Top", &TBounds::Top);
  read("$Left", &TBounds::Left);
  read("$Width", &TBounds::Width);
  read("$Height", &TBounds::Height);
}

}  // namespace

void WriteControlPlacement(const TBuiltWindow& F, bool Only_Wnd) {
  for (const auto& [control, name] : Selected(F, Only_Wnd)) WritePlacement(*control, name);
}

void ReadControlPlacement(const TBuiltWindow& F, bool Only_Wnd) {
  for (const auto& [control, name] : Selected(F, Only_Wnd)) ReadPlacement(*control, name);
}

TBounds FitOnWorkArea(TBounds Window, const TBounds& WorkArea) {
  // The frame around the client area, in design pixels; generous, so that no desktop's
  // title bar ends up above the work area.
  constexpr int Border = 8, Title = 31;
  // In a work area 1024 wide from 0, a window 600 wide at 771 moves to 1024 - 8 - 600 = 416; one
  // 1200 wide shrinks to 1008 and starts at 8.
  const auto fit = [](int& Start, int& Size, int Before, int After, int AreaStart, int AreaSize) {
    Size = std::min(Size, AreaSize - Before - After);
    Start = std::min(Start, AreaStart + AreaSize - After - Size);
    Start = std::max(Start, AreaStart + Before);
  };
  fit(Window.Left, Window.Width, Border, Border, WorkArea.Left, WorkArea.Width);
  fit(Window.Top, Window.Height, Title, Border, WorkArea.Top, WorkArea.Height);
  return Window;
}

void PositionCB(const TStringGrid* sgGrid, int& iTop, int& iLeft, int& iHeight, int& iWidth) {
  const TBounds cell = sgGrid->CellRect(sgGrid->Col(), sgGrid->Row());
  iTop = cell.Top;
  iLeft = cell.Left;
  iHeight = cell.Height;
  iWidth = cell.Width;
}

}  // namespace tessaloom
