/*
 * Describes the main window as a table of rows, one for each component, and turns such a table
 * into a live window with its tab order. Building walks the rows from top to bottom, creates each
 * component under its already created parent and keeps the components in the order of the rows, so
 * that a name found in a row leads to the object at the same index. After the last row the tab
 * chain is worked out from the table and handed to the window. A row whose parent does not exist
 * yet, or a first row that is no window, ends the building with an exception.
 */
#include "layout.h"

#include <algorithm>
#include <string>

#include "errors.h"
#include "filefacts.h"

// Each row names only what differs from the defaults of TControlDesign.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tessaloom {

namespace {

using enum TControlKind;

// Returns a view, so the text behind it must outlive the call: it lies in a function-local static,
// made on the first call and kept until the program ends. A view of an ordinary local string would
// dangle as soon as the function returned.
std::string_view OutputLineHint() {
  // The help text is wrapped in a std::string because + cannot join a literal to another literal
  // or to a string_view; with one std::string operand the whole chain becomes string
  // concatenation.
  static const std::string hint =
      "Built-in constants:\n"
      "%FILENAME% - filename after rename (with extension)\n"
      "%FN_UCASE% - filename after rename (without extension), upper case\n"
      "%FILENAME_SQL% - %FILENAME% as an SQL string literal: in quotes, quotes doubled\n"
      "%FN_UCASE_SQL% - %FN_UCASE% as an SQL string literal: in quotes, quotes doubled\n"
      "%DATE% - the date stamp (YYYYMMDD)\n"
      "%DATETIME% - the date and time stamp (YYYYMMDDhhmmss)\n"
      "and the constants of the table above.\n"
      "Facts of each file:\n" +
      std::string(FactPlaceholdersHelp) +
      "\nWritten %(SQL:Camera)%, a fact comes as an SQL string literal.";
  return hint;
}

// Takes the list of placeholders from the same constant as OutputLineHint, so a change to that
// text shows in both hints. The view again points into a static string and stays valid after the
// return.
std::string_view PrefixHint() {
  static const std::string hint =
      "Put before each name; %d, %.3d and the like number the files.\n" +
      std::string(FactPlaceholdersHelp);
  return hint;
}

// The order of the rows matters: the window comes first, and a parent stands above its children,
// because TBuiltWindow looks a parent up among the components it has already created. Moving
// "GroupBoxDir" below "DirectoryEditIn", for example, would make the building throw. Names must be
// unique, since a lookup stops at the first match. Within a row the designated initializers must
// follow the order in which TControlDesign declares its fields, or the row does not compile.
std::vector<TControlDesign> MakeFormMainLayout() {
  // For the areas that take up the room when the window grows: the page control, its pages, the
  // preview list, and the panel and constants table of the "Create file" page.
  constexpr TAnchors all = akLeft | akTop | akRight | akBottom;
  // Bounds are left, top, width and height, counted from the parent's corner for every row that
  // has a parent. The heights must add up: the page control's 477 and the status bar's 23 fill the
  // window's 500. On the status bar the first panel ends at 300 and the second at 350, so Undo
  // (302 to 348) sits inside the second, and the progress bar (354 to 522) and Cancel (526 to 582)
  // follow to its right. Whoever widens a panel has to shift these three as well.
  return {
      {.Name = "FormMain",
       .Kind = Window,
       .Bounds = {771, 176, 600, 500},
       .Caption = "Tessaloom",
       .MinWidth = 600,
       .MinHeight = 500},
      {.Name = "StatusBarApp",
       .Kind = StatusBar,
       .Parent = "FormMain",
       .Bounds = {0, 477, 600, 23},
       .Anchors = akLeft | akRight | akBottom,
       .TabOrder = 5,
       .Columns = {{"Tessaloom \u2014 bulk file renamer", 300}, {"", 50}}},
      // On the status bar: "Undo" in its second panel; while a run works, its progress and
      // "Cancel" to the right of the panels.
      {.Name = "BitBtnUndo",
       .Kind = Button,
       .Parent = "StatusBarApp",
       .Bounds = {302, 1, 46, 21},
       .Caption = "&Undo",
       .TabOrder = 0,
       .Hint = "Take back the last run (Ctrl+Z)",
       .ShortCut = "Ctrl+Z"},
      {.Name = "ProgressBarRun",
       .Kind = ProgressBar,
       .Parent = "StatusBarApp",
       .Bounds = {354, 4, 168, 15},
       .Anchors = akLeft | akTop | akRight,
       .Visible = false},
      {.Name = "BitBtnCancel",
       .Kind = Button,
       .Parent = "StatusBarApp",
       .Bounds = {526, 1, 56, 21},
       .Anchors = akTop | akRight,
       .Caption = "Ca&ncel",
       .TabOrder = 1,
       .Visible = false,
       .Cancel = true},
      {.Name = "PageControlMain",
       .Kind = PageControl,
       .Parent = "FormMain",
       .Bounds = {0, 0, 600, 477},
       .Anchors = all,
       .TabOrder = 1},

      // ---- page "Renamer" ----
      {.Name = "TabSheetRenamer",
       .Kind = TabSheet,
       .Parent = "PageControlMain",
       .Bounds = {0, 0, 592, 451},
       .Anchors = all,
       .Caption = "Renamer",
       .TabOrder = 0},
      {.Name = "GroupBoxDir",
       .Kind = GroupBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {13, 8, 568, 86},
       .Anchors = akTop | akLeft | akRight,
       .Caption = "In directory",
       .TabOrder = 0},
      {.Name = "DirectoryEditIn",
       .Kind = DirectoryEdit,
       .Parent = "GroupBoxDir",
       .Bounds = {12, 38, 516, 21},
       .Anchors = akLeft | akRight,
       .TabOrder = 0},
      {.Name = "LabeledEditFileMask",
       .Kind = LabeledEdit,
       .Parent = "GroupBoxDir",
       .Bounds = {85, 9, 56, 21},
       .Caption = "filename mask",
       .TabOrder = 1,
       .LabelBounds = {14, 12, 68, 14}},
      {.Name = "CheckBoxMove",
       .Kind = CheckBox,
       .Parent = "GroupBoxDir",
       .Bounds = {290, 11, 148, 17},
       .Caption = "&move source files to out dir",
       .TabOrder = 2},
      {.Name = "BitBtnRefresh",
       .Kind = Button,
       .Parent = "GroupBoxDir",
       .Bounds = {455, 2, 101, 30},
       .Anchors = akTop | akRight,
       .Caption = "in dir re&fresh",
       .TabOrder = 3},
      {.Name = "CheckBoxSubDirs",
       .Kind = CheckBox,
       .Parent = "GroupBoxDir",
       .Bounds = {146, 11, 131, 17},
       .Caption = "search in su&bdirectories",
       .TabOrder = 4},
      {.Name = "StringGridInput",
       .Kind = PreviewList,
       .Parent = "TabSheetRenamer",
       .Bounds = {309, 101, 272, 222},
       .Anchors = all,
       .TabOrder = 1,
       .Columns = {{"current name", 136}, {"new name", 136}}},
      {.Name = "CheckBoxLowercase",
       .Kind = CheckBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {13, 101, 66, 17},
       .Caption = "&lowercase",
       .TabOrder = 2},
      {.Name = "GroupBoxOutDir",
       .Kind = GroupBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {13, 338, 568, 69},
       .Anchors = akLeft | akRight | akBottom,
       .TabOrder = 3},
      {.Name = "DirectoryEditOut",
       .Kind = DirectoryEdit,
       .Parent = "GroupBoxOutDir",
       .Bounds = {12, 23, 518, 21},
       .Anchors = akTop | akLeft | akRight,
       .TabOrder = 0},
      {.Name = "LabelOut",
       .Kind = Label,
       .Parent = "GroupBoxOutDir",
       .Bounds = {12, 3, 84, 17},
       .Caption = "Out directory",
       .FontName = "Lucida Grande"},
      {.Name = "LabeledEditInsert",
       .Kind = LabeledEdit,
       .Parent = "TabSheetRenamer",
       .Bounds = {102, 123, 114, 21},
       .Caption = "insert to filename",
       .TabOrder = 4,
       .Hint = PrefixHint(),
       .LabelBounds = {15, 126, 84, 14}},
      {.Name = "StringGridFilters",
       .Kind = StringGrid,
       .Parent = "TabSheetRenamer",
       .Bounds = {13, 151, 287, 186},
       .Anchors = akTop | akLeft | akBottom,
       .TabOrder = 5,
       .Columns = {{"find what", 100}, {"rename to", 100}},
       .RowCount = 2},
      {.Name = "CheckBox_d",
       .Kind = CheckBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {86, 101, 131, 17},
       .Caption = "&replace '%d' by number",
       .TabOrder = 6},
      {.Name = "ComboBoxConstants",
       .Kind = ComboBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {12, 421, 100, 21},
       .Caption = "ComboBoxConstants",
       .TabOrder = 7,
       .Visible = false,
       .Items = {"$(Filename)", "$(Filedir)"}},
      {.Name = "LabelCount",
       .Kind = Label,
       .Parent = "TabSheetRenamer",
       .Bounds = {309, 325, 55, 14},
       .Anchors = akLeft | akBottom,
       .Caption = "LabelCount",
       .Hint = "\u26A0 a name the run refuses: hover its row for why\n"
               "\u267B replaces an existing file, which goes to the trash"},
      {.Name = "CheckBoxFullPath",
       .Kind = CheckBox,
       .Parent = "TabSheetRenamer",
       .Bounds = {228, 101, 57, 17},
       .Caption = "full pa&th",
       .TabOrder = 8},

      // ---- page "Create file" ----
      {.Name = "TabSheetOutLine",
       .Kind = TabSheet,
       .Parent = "PageControlMain",
       .Bounds = {0, 0, 592, 451},
       .Anchors = all,
       .Caption = "Create file",
       .TabOrder = 1},
      {.Name = "CheckBoxCreateFile",
       .Kind = CheckBox,
       .Parent = "TabSheetOutLine",
       .Bounds = {13, 4, 68, 17},
       .Caption = "&Create file",
       .TabOrder = 0},
      {.Name = "PanelCreateFile",
       .Kind = Panel,
       .Parent = "TabSheetOutLine",
       .Bounds = {13, 27, 567, 378},
       .Anchors = all,
       .TabOrder = 1},
      {.Name = "LabeledEditOutputFilename",
       .Kind = LabeledEdit,
       .Parent = "PanelCreateFile",
       .Bounds = {13, 343, 543, 21},
       .Anchors = akLeft | akRight | akBottom,
       .Caption = "Output filename (allowed only %DATE% or %DATETIME% constants)",
       .TabOrder = 0,
       .LabelBounds = {13, 326, 337, 14}},
      {.Name = "LabeledEditOutputLine",
       .Kind = LabeledEdit,
       .Parent = "PanelCreateFile",
       .Bounds = {13, 297, 543, 21},
       .Anchors = akLeft | akRight | akBottom,
       .Caption = "Output line (to put in output file, eq. SQL)",
       .TabOrder = 1,
       .Hint = OutputLineHint(),
       .LabelBounds = {13, 280, 202, 14}},
      {.Name = "filterDate",
       .Kind = LabeledEdit,
       .Parent = "PanelCreateFile",
       .Bounds = {336, 55, 80, 21},
       .Caption = "%DATE% - ",
       .TabOrder = 2,
       .LabelBounds = {274, 58, 59, 14}},
      {.Name = "LabelConstFn",
       .Kind = Label,
       .Parent = "PanelCreateFile",
       .Bounds = {13, 11, 269, 14},
       .Caption = "%FILENAME% - filename after rename (with extension)"},
      {.Name = "LabelConstFnWithoutExt",
       .Kind = Label,
       .Parent = "PanelCreateFile",
       .Bounds = {13, 34, 348, 14},
       .Caption = "%FN_UCASE% - filename after rename (without extension), upper case"},
      {.Name = "filterDateTime",
       .Kind = LabeledEdit,
       .Parent = "PanelCreateFile",
       .Bounds = {100, 55, 133, 21},
       .Caption = "%DATETIME% - ",
       .TabOrder = 3,
       .LabelBounds = {14, 58, 83, 14}},
      {.Name = "StringGridFileConstants",
       .Kind = StringGrid,
       .Parent = "PanelCreateFile",
       .Bounds = {13, 88, 543, 183},
       .Anchors = all,
       .TabOrder = 4,
       .Columns = {{"%...% eg. %CUSTOM%", 200}, {"value", 200}},
       .RowCount = 2,
       .Editable = true},

      // ---- page "Naming" ----
      {.Name = "TabSheetNaming",
       .Kind = TabSheet,
       .Parent = "PageControlMain",
       .Bounds = {0, 0, 592, 451},
       .Anchors = all,
       .Caption = "Naming",
       .TabOrder = 2},
      {.Name = "GroupBoxPatterns",
       .Kind = GroupBox,
       .Parent = "TabSheetNaming",
       .Bounds = {13, 8, 568, 66},
       .Anchors = akTop | akLeft | akRight,
       .Caption = "Rules",
       .TabOrder = 0},
      {.Name = "CheckBoxRegex",
       .Kind = CheckBox,
       .Parent = "GroupBoxPatterns",
       .Bounds = {12, 6, 300, 17},
       .Caption = "regular e&xpressions in the rule table",
       .TabOrder = 0},
      {.Name = "LabelRegexHint",
       .Kind = Label,
       .Parent = "GroupBoxPatterns",
       .Bounds = {12, 28, 540, 14},
       .Caption =
           "find what: ^IMG_(\\d+)   rename to: photo $1   ($1 ... $9, ${name}: a group; $$: a $)"},
      {.Name = "GroupBoxCase",
       .Kind = GroupBox,
       .Parent = "TabSheetNaming",
       .Bounds = {13, 82, 568, 56},
       .Anchors = akTop | akLeft | akRight,
       .Caption = "Letter case, after the rules",
       .TabOrder = 1},
      {.Name = "ChoiceBoxNameCase",
       .Kind = ChoiceBox,
       .Parent = "GroupBoxCase",
       .Bounds = {60, 8, 130, 21},
       .Caption = "name",
       .TabOrder = 0,
       .LabelBounds = {12, 11, 44, 14},
       .Items = {"as it is", "lower case", "UPPER CASE", "Title Case", "Sentence case"}},
      {.Name = "ChoiceBoxExtCase",
       .Kind = ChoiceBox,
       .Parent = "GroupBoxCase",
       .Bounds = {290, 8, 100, 21},
       .Caption = "extension",
       .TabOrder = 1,
       .LabelBounds = {220, 11, 66, 14},
       .Items = {"as it is", "lower", "UPPER"}},
      {.Name = "GroupBoxNumbering",
       .Kind = GroupBox,
       .Parent = "TabSheetNaming",
       .Bounds = {13, 146, 568, 56},
       .Anchors = akTop | akLeft | akRight,
       .Caption = "Numbering of '%d'",
       .TabOrder = 2},
      {.Name = "LabeledEditNumberStart",
       .Kind = LabeledEdit,
       .Parent = "GroupBoxNumbering",
       .Bounds = {60, 8, 60, 21},
       .Caption = "start at",
       .TabOrder = 0,
       .LabelBounds = {12, 11, 44, 14}},
      {.Name = "LabeledEditNumberStep",
       .Kind = LabeledEdit,
       .Parent = "GroupBoxNumbering",
       .Bounds = {170, 8, 60, 21},
       .Caption = "step",
       .TabOrder = 1,
       .LabelBounds = {136, 11, 30, 14}},
      {.Name = "CheckBoxRestartPerFolder",
       .Kind = CheckBox,
       .Parent = "GroupBoxNumbering",
       .Bounds = {250, 10, 200, 17},
       .Caption = "restart in each f&older",
       .TabOrder = 2},
      {.Name = "GroupBoxOrder",
       .Kind = GroupBox,
       .Parent = "TabSheetNaming",
       .Bounds = {13, 210, 568, 56},
       .Anchors = akTop | akLeft | akRight,
       .Caption = "The list",
       .TabOrder = 3},
      {.Name = "ChoiceBoxOrder",
       .Kind = ChoiceBox,
       .Parent = "GroupBoxOrder",
       .Bounds = {110, 8, 160, 21},
       .Caption = "list and number by",
       .TabOrder = 0,
       .LabelBounds = {12, 11, 94, 14},
       .Items = {"search order", "name (natural order)", "date modified", "size", "date taken"}},
      {.Name = "CheckBoxChangedOnly",
       .Kind = CheckBox,
       .Parent = "GroupBoxOrder",
       .Bounds = {290, 10, 220, 17},
       .Caption = "show c&hanged names only",
       .TabOrder = 1},

      // ---- on the window, above both pages ----
      {.Name = "BitBtnQuit",
       .Kind = Button,
       .Parent = "FormMain",
       .Bounds = {16, 433, 144, 37},
       .Anchors = akLeft | akBottom,
       .Caption = "&Quit",
       .TabOrder = 2},
      {.Name = "BitBtnRename",
       .Kind = Button,
       .Parent = "FormMain",
       .Bounds = {351, 433, 235, 37},
       .Anchors = akRight | akBottom,
       .Caption = "&Proceed",
       .TabOrder = 3,
       .Default = true},
      {.Name = "BitBtnQuitSave",
       .Kind = Button,
       .Parent = "FormMain",
       .Bounds = {168, 433, 144, 37},
       .Anchors = akLeft | akBottom,
       .Caption = "Quit and &save",
       .TabOrder = 4},
      {.Name = "TimerMask", .Kind = Timer, .Parent = "FormMain", .Interval = 300},
      {.Name = "TimerFilters", .Kind = Timer, .Parent = "FormMain", .Interval = 350},
      // Follows a run on its worker thread: re-armed by its handler while the run works,
      // and woken by the run when it ends.
      {.Name = "TimerRun", .Kind = Timer, .Parent = "FormMain", .Interval = 50},
      // Follows the reading of the files' dates and metadata on its worker thread.
      {.Name = "TimerFacts", .Kind = Timer, .Parent = "FormMain", .Interval = 100},
      // Follows the naming of a long list on its worker thread, woken when it ends.
      {.Name = "TimerNames", .Kind = Timer, .Parent = "FormMain", .Interval = 100},
  };
}

// Tells the kinds that only contain other controls and so are no tab stops themselves. PageControl
// is left out on purpose of the walk in AddTabStops: it can take the focus itself, and its pages
// are still visited, because the walk goes into children whatever this function answers.
bool HoldsOthers(TControlKind Kind) {
  return Kind == Window || Kind == TabSheet || Kind == GroupBox || Kind == Panel ||
         Kind == StatusBar;
}

// Appends the tab stops below Parent to Chain, depth first: a control comes before its own
// children, and a container's children all come before the container's next sibling. On the
// "Renamer" page the controls of "GroupBoxDir" (TabOrder 0) thus precede "StringGridInput" (1).
// TabOrder therefore counts only among siblings, and each parent may start again at 0. The
// pointers put into Chain point into Layout.
void AddTabStops(const std::vector<TControlDesign>& Layout, std::string_view Parent,
                 std::vector<const TControlDesign*>& Chain) {
  std::vector<const TControlDesign*> children;
  // A negative TabOrder takes a row out of the walk together with everything below it, since the
  // recursion reaches children only through their parent. Visible is not looked at, so a control
  // that starts hidden, such as "BitBtnCancel", keeps its place in the chain for when it is shown.
  for (const TControlDesign& design : Layout)
    if (design.Parent == Parent && design.TabOrder >= 0) children.push_back(&design);
  // The sort is stable so that siblings with the same TabOrder keep the order of their rows, which
  // makes the chain the same on each run.
  std::stable_sort(children.begin(), children.end(),
                   [](const auto* A, const auto* B) { return A->TabOrder < B->TabOrder; });
  for (const TControlDesign* child : children) {
    if (!HoldsOthers(child->Kind) && child->TabStop) Chain.push_back(child);
    // Runs for containers and for controls that are no stops too; skipping them would lose the
    // stops inside group boxes, panels and pages.
    AddTabStops(Layout, child->Name, Chain);
  }
}

}  // namespace

// Gives a caption as it reads on the screen, without the '&' that marks the access key: "Ca&ncel"
// becomes "Cancel", and a doubled "&&" becomes one '&'.
std::string CaptionText(std::string_view Caption) {
  std::string text;
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    // Steps over the marker, and the next line then copies the character after it unexamined,
    // which is how the second '&' of a pair survives. The bounds test keeps an '&' at the very end
    // as text and prevents a read past the end.
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    text += Caption[i];
  }
  return text;
}

// Returns the same table on each call, so pointers to its rows, such as those TabChain hands out,
// stay valid until the program ends.
const std::vector<TControlDesign>& FormMainLayout() {
  static const std::vector<TControlDesign> layout = MakeFormMainLayout();
  return layout;
}

// Starts the walk at each row without a parent; that row itself is not put into the chain. The
// result points into Layout, so Layout must outlive it and must not be changed meanwhile; a
// temporary vector passed here would leave dangling pointers.
std::vector<const TControlDesign*> TabChain(const std::vector<TControlDesign>& Layout) {
  std::vector<const TControlDesign*> chain;
  for (const TControlDesign& design : Layout)
    if (design.Parent.empty()) AddTabStops(Layout, design.Name, chain);
  return chain;
}

// Layout must begin with the window's row. An exception on the way leaves the constructor, so no
// half-built window reaches the caller, and the window held so far is released with the members.
TBuiltWindow::TBuiltWindow(TApplication& Application, const std::vector<TControlDesign>& Layout)
    : layout(Layout) {
  components.reserve(layout.size());
  for (const TControlDesign& design : layout) {
    // Only rows handled earlier can be found here, so a misspelt parent and one that stands
    // further down both give null. The next line reports them, while a row with no parent at all
    // may pass null on to Create.
    TComponent* parent = design.Parent.empty() ? nullptr : ComponentNamed(design.Parent);
    if (!design.Parent.empty() && !parent) MissingComponent(design.Parent);
    TComponent* component = Application.Create(design, parent);
    // True only for the first row: either its component becomes the window or the constructor
    // throws, so later rows skip this block.
    if (!window) {
      window.reset(dynamic_cast<TWindow*>(component));
      if (!window) {
        // The failed cast left window empty, so nothing owns the component yet; it has to be
        // deleted before MissingComponent throws.
        delete component;
        MissingComponent(design.Name);
      }
    }
    // Exactly one entry is added for each row, null or not, which keeps components[i] the object
    // of layout[i]. ComponentNamed relies on that.
    components.push_back(component);
  }
  // Worked out after the loop because the chain follows TabOrder and not the order of the rows:
  // the "Quit" button comes before the status bar's Undo, though its row stands far below.
  std::vector<TControl*> order;
  for (const TControlDesign* design : TabChain(layout))
    order.push_back(Find<TControl>(design->Name));
  window->SetTabOrder(order);
}

// Searches the names in the rows and returns the component at the same index. The loop is bounded
// by components and not by layout, because during construction the list of components is still
// shorter than the table. An unknown name gives null, which the caller has to handle.
TComponent* TBuiltWindow::ComponentNamed(std::string_view Name) const {
  for (std::size_t i = 0; i < components.size(); ++i)
    if (layout[i].Name == Name) return components[i];
  return nullptr;
}

// Does not return: it throws an Exception that carries the name looked for, so callers need no
// code for going on without the component.
void TBuiltWindow::MissingComponent(std::string_view Name) {
  throw Exception("The window has no component \"" + std::string(Name) + "\"");
}

}  // namespace tessaloom
