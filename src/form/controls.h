// The controls the window is written against, and the application services around them.
// A widget set (Qt, Win32, or the tests' fake) implements these interfaces; the form never
// sees a toolkit type.
//
// Coordinates are pixels of the design (96 dpi); a widget set that scales for the screen
// converts at its boundary. Texts are UTF-8.
//
// Events are plain function members that the form assigns (the way a GUI class library
// binds its OnClick/OnChange). A widget set calls each one through TApplication::Guard,
// so no exception ever passes through toolkit code. An unassigned event does nothing.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "gridfile.h"

namespace tessaloom {

struct TControlDesign;

struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBounds&) const = default;
};

using TNotifyEvent = std::function<void()>;
// Key: the typed character (a Unicode code point); set to 0 to discard it.
using TKeyPressEvent = std::function<void(char32_t& Key)>;
// Col, Row: a cell in grid coordinates (row 0 is the title row).
using TCellEvent = std::function<void(int Col, int Row)>;
// Tab pressed (Backward: with Shift); true when the handler moved the focus itself, false
// to let the focus go on to the next control.
using TTabEvent = std::function<bool(bool Backward)>;
using TAcceptDirectoryEvent = std::function<void(const std::string& Value)>;

// Anything the layout creates: a control or a timer.
class TComponent {
 public:
  virtual ~TComponent() = default;
};

class TControl : public TComponent {
 public:
  // In the parent's client area; the window's own bounds are its client area on the screen.
  virtual TBounds Bounds() const = 0;
  virtual void SetBounds(const TBounds& Bounds) = 0;
  virtual bool Enabled() const = 0;
  // Disabling a container disables everything on it.
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool Visible() const = 0;
  // Showing a control also puts it above its siblings.
  virtual void SetVisible(bool Visible) = 0;
  virtual void SetFocus() = 0;
};

// The main window. Created first (no parent); it owns every component created on it, and
// destroying it destroys them all.
class TWindow : public TControl {
 public:
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Closes the window; closing the main window ends TApplication::Run.
  virtual void Close() = 0;
  // Order: every tab stop on the window, in the order Tab walks them (see TabChain).
  virtual void SetTabOrder(const std::vector<TControl*>& Order) = 0;
  // The user asks to close the window (its close box, Alt+F4; not Close()): set CanClose
  // to false to keep it open. Raised while the window is disabled too.
  std::function<void(bool& CanClose)> OnCloseQuery;
  // Files or folders dropped on any part of the window (from a file manager): their full
  // paths, in the order dropped.
  std::function<void(const std::vector<std::string>& Paths)> OnDropPaths;
};

// Group boxes, panels and tab sheets need nothing beyond TControl.

// The status bar: a row of text panels (designed in Columns); controls may lie on it.
class TStatusBar : public TControl {
 public:
  virtual std::string PanelText(int Panel) const = 0;
  virtual void SetPanelText(int Panel, const std::string& Text) = 0;
};

// A horizontal bar filled Position / Max (0 <= Position <= Max; Max 0: empty). Counts may
// exceed a toolkit's int range: a widget set scales them.
class TProgressBar : public TControl {
 public:
  virtual void SetProgress(std::size_t Position, std::size_t Max) = 0;
};

class TPageControl : public TControl {
 public:
  virtual int ActivePageIndex() const = 0;
  virtual void SetActivePageIndex(int Index) = 0;
};

class TButton : public TControl {
 public:
  TNotifyEvent OnClick;
};

class TCheckBox : public TControl {
 public:
  virtual bool Checked() const = 0;
  // Raises OnChange when the state changes, as a click does.
  virtual void SetChecked(bool Checked) = 0;
  TNotifyEvent OnChange;
};

class TLabel : public TControl {
 public:
  virtual std::string Caption() const = 0;
  // The label takes the width of its new text, its left and top kept.
  virtual void SetCaption(const std::string& Caption) = 0;
};

// An edit; a labeled edit's label is part of its design and needs nothing here.
class TEdit : public TControl {
 public:
  virtual std::string Text() const = 0;
  // Raises OnChange when the text changes, as typing does.
  virtual void SetText(const std::string& Text) = 0;
  TNotifyEvent OnChange;
  // Every typed character before the edit takes it (Backspace and Enter included; Tab and
  // Delete excluded).
  TKeyPressEvent OnKeyPress;
};

// An edit with a button that opens the directory dialog (TApplication::SelectDirectory).
class TDirectoryEdit : public TEdit {
 public:
  // A directory chosen in the dialog: raised with the choice, which then becomes the text.
  TAcceptDirectoryEvent OnAcceptDirectory;
};

// An editable text with a drop-down list; picking an item replaces the whole text.
class TComboBox : public TControl {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& Text) = 0;
  // Removes every item and the text.
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& Item) = 0;
  // The focus left the box for another control of the window (not for its own list, nor
  // for another application).
  TNotifyEvent OnExit;
  // Tab in the box, before it moves the focus.
  TTabEvent OnTab;
  // Enter in the box (its list closed): the edit is done.
  TNotifyEvent OnReturn;
};

// A drop-down list to pick one of its items (the design's Items); its label (the design's
// Caption at LabelBounds) is part of its design and names it to a screen reader.
class TChoiceBox : public TControl {
 public:
  // The picked item, from 0.
  virtual int ItemIndex() const = 0;
  // Raises OnChange when the choice changes, as picking does; an index out of range picks
  // the first item.
  virtual void SetItemIndex(int Index) = 0;
  TNotifyEvent OnChange;
};

// What the two kinds of grid share: columns and a resize event.
class TGridControl : public TControl {
 public:
  virtual int ColCount() const = 0;
  virtual int ColWidth(int Col) const = 0;
  virtual void SetColWidth(int Col, int Width) = 0;
  // The grid's size changed; raised from the message loop, after the resize.
  TNotifyEvent OnResize;
};

// A string grid over TGridCells; row 0 is the title row, shown as the column titles.
class TStringGrid : public TGridControl {
 public:
  virtual const TGridCells& Cells() const = 0;
  // Runs Change on the cells and shows the result (also when Change throws). The current
  // cell stays where it was, within the new rows.
  virtual void ChangeCells(const std::function<void(TGridCells&)>& Change) = 0;
  // The current cell, in grid coordinates: (0, 1) while there is none.
  virtual int Col() const = 0;
  virtual int Row() const = 0;
  // Makes cell (Col, Row) the current cell, scrolled into view.
  virtual void SetCurrentCell(int Col, int Row) = 0;
  // Cell (Col, Row) as it lies on the screen, in the coordinates of the grid's parent.
  virtual TBounds CellRect(int Col, int Row) const = 0;
  // A click on a cell, after it became the current cell.
  TNotifyEvent OnClick;
  // An in-place edit of cell (Col, Row) ended and its text is in Cells().
  TCellEvent OnEditingDone;
};

// How the preview marks a row: its background colour and a sign before its name, so the
// mark does not rest on colour alone (RowMarkSign, RowMarkColor).
enum class TRowMark : unsigned char {
  None,
  Collision,  // another row has the same target
  Replaces,   // the target exists and is no file of the list: the run sends it to the trash
  Note,       // a fact the name asks for is missing, or stood in for (a modified date)
};
// The sign drawn before the name ("" for None); UTF-8.
std::string_view RowMarkSign(TRowMark Mark);
// The row's background, 0xRRGGBB (for None: the list's own background, not this value).
unsigned RowMarkColor(TRowMark Mark);

// What the preview shows in one row.
struct TPreviewRow {
  std::string Old;  // the current name (relative to the input directory)
  std::string New;  // the new name
  TRowMark Mark = TRowMark::None;
  bool Dimmed = false;  // the name stays as it is
};

// The preview: one row per file, the current name beside the new one. The two columns
// share the list's width in proportion (half each at first); dragging the boundary
// between them sets the proportion, which resizing keeps.
class TPreviewList : public TGridControl {
 public:
  // Shows Count rows, asking OnRow for each only when it is drawn, so any count costs the
  // same.
  virtual void ShowRows(std::size_t Count) = 0;
  TKeyPressEvent OnKeyPress;
  // Asked while row Row (0-based) is drawn: Old in the first column, RowMarkSign(Mark) +
  // New in the second, on RowMarkColor(Mark); a dimmed row in a grey text.
  std::function<TPreviewRow(std::size_t Row)> OnRow;
  // Asked when the pointer rests on row Row: its tooltip (lines split by '\n'); "" for none.
  std::function<std::string(std::size_t Row)> OnRowHint;
  // Both are called from painting and must not throw; they are not run through Guard.
};

// A one-shot timer: enabling it (again) starts its interval from that moment; when the
// interval has passed it disables itself, then raises OnTimer. A handler that enables it
// again makes it repeat (a poll).
class TTimer : public TComponent {
 public:
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  // From any thread: an enabled timer is due at once, and OnTimer runs soon on the window's
  // thread; a disabled one stays as it is.
  virtual void Wake() = 0;
  TNotifyEvent OnTimer;
};

// What a message box tells of: an error (something could not be done) or a warning.
enum class TMessageKind { Error, Warning };

// The widget set as the program sees it: it creates the designed controls and provides
// the services around them. main() makes one with CreateApplication.
class TApplication {
 public:
  virtual ~TApplication() = default;

  // Creates the component Design describes on Parent (nullptr for the window), with its
  // designed bounds, anchors, caption and settings; Design.Kind decides its interface
  // (see TControlKind). Parent has been created by an earlier call.
  virtual TComponent* Create(const TControlDesign& Design, TComponent* Parent) = 0;

  // Shows Window and runs the message loop until it is closed; the program's exit status.
  virtual int Run(TWindow& Window) = 0;
  // Handles the messages that are waiting (a due timer included), then returns.
  virtual void ProcessMessages() = 0;
  // A modal message box with Text, the icon of its Kind and an OK button. Its lines break
  // only where Text does, and a line too long for the screen before its arrow ("\u2192"),
  // so that no path is broken.
  virtual void MessageBox(const std::string& Text, TMessageKind Kind) = 0;
  // A modal question (its icon says so) with Text and one button per entry of Buttons (left
  // to right, the first the default): the index of the button pressed, -1 when the box was closed
  // otherwise (Esc, its close box).
  virtual int Ask(const std::string& Text, const std::vector<std::string>& Buttons) = 0;
  // A modal dialog titled Title: Text above a read-only list of Lines, which the user can
  // select and copy (Ctrl+C copies the selected lines, a "Copy" button all of them, one per
  // line); closed by its "OK" button or Esc.
  virtual void ShowList(const std::string& Title, const std::string& Text,
                        const std::vector<std::string>& Lines) = 0;
  // The directory dialog, opened at Start; "" when cancelled. Hidden directories are not
  // offered.
  virtual std::string SelectDirectory(const std::string& Start) = 0;
  // The part of the screen that windows may use (without task bars), in design pixels
  // (the work area of the screen the window opens on, scaled back to 96 dpi).
  virtual TBounds WorkArea() = 0;
  // The local date and time.
  virtual std::tm Now();
  // The program's arguments after its name, in UTF-8, without the toolkit's own options.
  virtual std::vector<std::string> Arguments() const = 0;

  // The error boundary of every handler: runs Handler and shows the message of any
  // exception it throws in a message box. Nothing passes on.
  void Guard(const std::function<void()>& Handler);
};

// Made by the widget set linked into the program.
std::unique_ptr<TApplication> CreateApplication(int argc, char** argv);

}  // namespace tessaloom
