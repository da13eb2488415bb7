// The main window as designed: one row per component, in creation order (a parent comes
// before its children; later siblings lie above earlier ones). Every widget set builds the
// window from this table.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"

namespace tessaloom {

// Which interface of controls.h a component of each kind has.
enum class TControlKind {
  Window,         // TWindow
  StatusBar,      // TStatusBar; Columns: its panels (text, width), left to right; controls on
                  // it lie at their Bounds over the panels, above them
  ProgressBar,    // TProgressBar; empty when created
  PageControl,    // TPageControl; its pages are its TabSheet children, in order
  TabSheet,       // TControl; Caption: the page's title
  GroupBox,       // TControl; Caption: its title (may be empty)
  Panel,          // TControl; a raised frame
  Button,         // TButton; ShortCut: a key chord that clicks it; Default, Cancel: Enter, Esc
  CheckBox,       // TCheckBox
  Label,          // TLabel
  LabeledEdit,    // TEdit; Caption: the text of the label at LabelBounds
  DirectoryEdit,  // TDirectoryEdit; its dialog button (DirectoryButtonWidth wide) lies right of
                  // Bounds and follows it in the Tab order; Enter or F4 in it opens the dialog
  ComboBox,       // TComboBox; Caption: its text, Items: its list
  ChoiceBox,      // TChoiceBox; Items: its list, Caption: the text of the label at LabelBounds
  StringGrid,     // TStringGrid; Columns: titles and widths, RowCount rows, title row 0
  PreviewList,    // TPreviewList; Columns: its two columns, titles shown
  Timer,          // TTimer; Interval
};

// Sides of its parent a control keeps its distance to when the parent is resized.
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

struct TColumnDesign {
  std::string_view Title;
  int Width = 0;
};

struct TControlDesign {
  std::string_view Name;  // the designed name, unique in the window
  TControlKind Kind = TControlKind::Label;
  std::string_view Parent;  // "" for the window
  // In the parent's client area; for the window, its client area on the screen. A tab
  // sheet's bounds are the page's client area. A group box's client area lies inside its
  // frame and below its title.
  TBounds Bounds;
  TAnchors Anchors = akLeft | akTop;
  // A button's or a check box's caption may mark its Alt key with '&' before the letter
  // ("&&" shows one '&'); CaptionText gives the text shown.
  std::string_view Caption;
  // Position in the Tab order among its siblings; -1 for none.
  int TabOrder = -1;
  bool TabStop = true;  // false: Tab passes over it (it takes the focus by a click)
  bool Visible = true;
  std::string_view Hint;  // a tooltip
  TBounds LabelBounds;    // LabeledEdit, ChoiceBox: its label, in the same parent's coordinates
  std::vector<TColumnDesign> Columns;
  std::vector<std::string_view> Items;
  int RowCount = 0;                 // StringGrid, title row included
  bool Editable = false;            // StringGrid: cells edited in place
  int Interval = 0;                 // Timer, milliseconds
  int MinWidth = 0, MinHeight = 0;  // Window: its smallest client area
  std::string_view FontName;        // Label: a font of its own, scaled so the text fills the label
  int Tag = 0;                      // 99: the control's placement is saved with the window's
  // Button: a key chord ("Ctrl+Z") that clicks it from anywhere in the window while it is
  // visible and enabled (an edit with the focus may keep the chord for itself).
  std::string_view ShortCut;
  // Button: Enter clicks it while it can be clicked, unless the control with the focus takes
  // Enter itself (a button, an editor, a directory edit).
  bool Default = false;
  // Button: Esc clicks it while it can be clicked, unless the control with the focus takes
  // Esc itself (an editor).
  bool Cancel = false;
};

// The text a caption shows: without its Alt key's '&' marker, "&&" as one '&'.
std::string CaptionText(std::string_view Caption);

inline constexpr int DirectoryButtonWidth = 23;

// The window FormMain, as designed.
const std::vector<TControlDesign>& FormMainLayout();

// The controls Tab walks through (TabOrder >= 0 and TabStop; group boxes, panels, tab
// sheets and the status bar only hold them), in that order: depth first, siblings in TabOrder; a
// page control comes before its pages' controls, since Tab reaches its tab bar first.
std::vector<const TControlDesign*> TabChain(const std::vector<TControlDesign>& Layout);

// A window built from a layout: one component per row, made by the widget set in the
// table's order, and the Tab order set. Destroying it destroys the window and everything
// on it.
class TBuiltWindow {
 public:
  TBuiltWindow(TApplication& Application, const std::vector<TControlDesign>& Layout);

  const std::vector<TControlDesign>& Layout() const { return layout; }
  TWindow& Window() const { return *window; }
  // The component made from Layout()[Index].
  TComponent* Component(std::size_t Index) const { return components[Index]; }
  // The component named Name, as the interface its kind has; throws when there is none.
  template <typename T>
  T* Find(std::string_view Name) const {
    T* found = dynamic_cast<T*>(ComponentNamed(Name));
    if (!found) MissingComponent(Name);
    return found;
  }

 private:
  TComponent* ComponentNamed(std::string_view Name) const;  // nullptr when there is none
  [[noreturn]] static void MissingComponent(std::string_view Name);

  const std::vector<TControlDesign>& layout;
  std::unique_ptr<TWindow> window;
  std::vector<TComponent*> components;
};

}  // namespace tessaloom
