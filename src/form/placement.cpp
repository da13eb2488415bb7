#include "placement.h"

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

void PositionCB(const TStringGrid* sgGrid, int& iTop, int& iLeft, int& iHeight, int& iWidth) {
  const TBounds cell = sgGrid->CellRect(sgGrid->Col(), sgGrid->Row());
  iTop = cell.Top;
  iLeft = cell.Left;
  iHeight = cell.Height;
  iWidth = cell.Width;
}

}  // namespace tessaloom
