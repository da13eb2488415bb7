/*
 * Builds native Win32 controls from design records. CreateComponent picks a class or a maker by
 * the design's kind; the button, check box, label, status bar and progress bar are implemented
 * here as thin wrappers that turn method calls into window messages. Events travel the other way:
 * a notification code arrives in Command, which raises the matching event through the application.
 * Changes made in code raise their event from the setter instead, where the native control would
 * stay silent.
 */
#include "win32controls.h"

#include <algorithm>
#include <stdexcept>

#include "application.h"
#include "nativecontrol.h"

namespace tessaloom::win32 {

namespace {

// A cross-cast from the component to its container side. A null Parent gives a null result too, so
// it ends in the same exception as a parent of the wrong kind.
TContainer* ContainerOf(TComponent* Parent) {
  auto* container = dynamic_cast<TContainer*>(Parent);
  if (!container) throw std::logic_error("a control's parent holds no controls");
  return container;
}

// ---- simple controls -----------------------------------------------------------------------

class TWin32Button final : public TNativeControl<TButton> {
 public:
  // The native window is created while the base is being initialised, so handle is ready for use
  // in the constructor body.
  TWin32Button(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, WC_BUTTONW, Parent->Handle(), App.PxRect(Design.Bounds),
                                   WS_VISIBLE | (Design.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                   0, Wide(Design.Caption)),
                       Design.Anchors) {
    App.AddCaption(handle, CaptionText(Design.Caption), App.Px(10),
                   TWin32Application::TGrowth::Fixed);
    if (Design.Default) App.SetDefaultButton(handle);
    if (Design.Cancel) App.SetCancelButton(handle);
    if (!Design.ShortCut.empty()) App.AddShortCut(Design.ShortCut, handle);
    if (!Design.Hint.empty()) App.AddHint(handle, std::string(Design.Hint));
  }
  // Runs before the base destructors, while handle can still be read to find the entry. It is
  // called for every button, including those that never registered a shortcut.
  ~TWin32Button() override { app.RemoveShortCut(handle); }
  void Command(HWND /*From*/, WORD Code) override {
    if (Code == BN_CLICKED) app.Raise(OnClick);
  }
};

// Check boxes and labels take the width their text needs (TWin32Application::FitFont).
class TWin32CheckBox final : public TNativeControl<TCheckBox> {
 public:
  TWin32CheckBox(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, WC_BUTTONW, Parent->Handle(), App.PxRect(Design.Bounds),
                                   WS_VISIBLE | BS_AUTOCHECKBOX, 0, Wide(Design.Caption)),
                       Design.Anchors) {
    // The box and the gap before the text.
    App.AddCaption(handle, CaptionText(Design.Caption),
                   ::GetSystemMetrics(SM_CXMENUCHECK) + App.Px(6),
                   TWin32Application::TGrowth::Rightwards);
  }
  bool Checked() const override { return ::SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool Checked) override {
    // Setting the present state again raises nothing, so a handler that writes the same value back
    // does not start a loop.
    if (Checked == this->Checked()) return;
    ::SendMessageW(handle, BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK sends the parent no BN_CLICKED, so the event has to be raised here.
    app.Raise(OnChange);
  }
  void Command(HWND /*From*/, WORD Code) override {
    // BS_AUTOCHECKBOX has already flipped the box when this notification arrives, so handlers
    // reading Checked() see the new state.
    if (Code == BN_CLICKED) app.Raise(OnChange);
  }
};

// A label works in one of two ways, settled at construction: without a font name it uses the
// application's font and its width follows the text; with one, its box stays fixed and the font is
// fitted to it.
class TWin32Label final : public TNativeControl<TLabel> {
 public:
  TWin32Label(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, WC_STATICW, Parent->Handle(), App.PxRect(Design.Bounds),
                                   // SS_NOTIFY: a label with a tooltip sees the mouse.
                                   WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX |
                                       (Design.Hint.empty() ? 0 : SS_NOTIFY),
                                   0, Wide(Design.Caption)),
                       Design.Anchors),
        autoSize(Design.FontName.empty()) {
    if (!Design.Hint.empty()) App.AddHint(handle, std::string(Design.Hint));
    if (autoSize)
      App.AddCaption(handle, std::string(Design.Caption), 0,
                     TWin32Application::TGrowth::Rightwards);
    if (!autoSize) {
      // A font of its own, as large as lets the text fill the label's box; the system
      // chooses a stand-in where it is missing.
      LOGFONTW logFont{};
      ::GetObjectW(App.Font(), sizeof logFont, &logFont);
      // The application's font supplies the remaining attributes, such as weight and character
      // set; only the face and the height are replaced.
      const std::wstring face = Wide(Design.FontName);
      // Cuts a longer name to LF_FACESIZE - 1 characters and always ends it with a null.
      lstrcpynW(logFont.lfFaceName, face.c_str(), LF_FACESIZE);
      const RECT box = App.PxRect(Design.Bounds);
      // Tries heights from the box's full height downwards and stops at the first whose text is no
      // wider than the box. A box 20 pixels high tries 20, 19, 18 and so on to 2. If none fits,
      // ownFont stays null and WM_SETFONT selects the system font.
      for (LONG height = box.bottom - box.top; height > 1 && !ownFont; --height) {
        logFont.lfHeight = height;  // the cell height, line spacing included
        ownFont = ::CreateFontIndirectW(&logFont);
        if (App.TextWidth(std::string(Design.Caption), ownFont) > box.right - box.left) {
          ::DeleteObject(ownFont);
          ownFont = nullptr;
        }
      }
      ::SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(ownFont), FALSE);
    }
  }
  ~TWin32Label() override {
    // WM_SETFONT does not hand the font over to the control, so the label deletes the one it
    // created.
    if (ownFont) ::DeleteObject(ownFont);
  }
  std::string Caption() const override { return Utf8(WindowText(handle)); }
  void SetCaption(const std::string& Caption) override {
    ::SetWindowTextW(handle, Wide(Caption).c_str());
    // Must follow the text change, since the new width is measured from the window's current text.
    Fit();
  }

 private:
  // Moves only the right edge: the left edge, top and bottom stay as they are. A label with its
  // own font keeps its designed box.
  void Fit() {
    if (!autoSize) return;
    RECT rect = Rect();
    rect.right = rect.left + app.TextWidth(Caption());
    MoveTo(rect);
  }
  const bool autoSize;
  HFONT ownFont = nullptr;
};

// The status bar: its panels, and the controls that lie on it (its children), whose
// notifications its window passes on.
class TWin32StatusBar final : public TNativeControl<TStatusBar, TContainer> {
 public:
  TWin32StatusBar(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(
            App, Parent,
            CreateChild(App, STATUSCLASSNAMEW, Parent->Handle(), App.PxRect(Design.Bounds),
                        WS_VISIBLE | WS_CLIPCHILDREN | SBARS_SIZEGRIP),
            Design.Anchors) {
    std::vector<int> edges;
    int edge = 0;
    // SB_SETPARTS takes the right edge of each part, not its width, so the widths are summed:
    // panels of 100 and 50 pixels give edges 100 and 150. Each width is scaled before it is added.
    for (const TColumnDesign& panel : Design.Columns) edges.push_back(edge += App.Px(panel.Width));
    ::SendMessageW(handle, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    // The bar sizes itself to its font; kept at its designed height, the buttons on it fit.
    ::SendMessageW(handle, SB_SETMINHEIGHT,
                   App.Px(Design.Bounds.Height) - 2 * ::GetSystemMetrics(SM_CYBORDER), 0);
    ::SendMessageW(handle, WM_SIZE, 0, 0);
    // The titles can be set only now that SB_SETPARTS has created the parts they go into.
    for (std::size_t i = 0; i < Design.Columns.size(); ++i)
      SetPanelText(static_cast<int>(i), std::string(Design.Columns[i].Title));
    ::SetWindowSubclass(handle, BarSubclassProc, 1, 0);
  }
  std::string PanelText(int Panel) const override {
    // The low word of the reply is the text length; the high word holds the drawing style.
    const auto length = LOWORD(::SendMessageW(handle, SB_GETTEXTLENGTHW, Panel, 0));
    // One character more than the length, for the null that SB_GETTEXTW writes; the resize below
    // drops it again.
    std::wstring text(length + 1, L'\0');
    ::SendMessageW(handle, SB_GETTEXTW, Panel, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return Utf8(text);
  }
  void SetPanelText(int Panel, const std::string& Text) override {
    ::SendMessageW(handle, SB_SETTEXTW, Panel, reinterpret_cast<LPARAM>(Wide(Text).c_str()));
  }
  // Docked to the bottom: the bar places itself, and the controls on it follow.
  void ParentResized(int /*DeltaX*/, int /*DeltaY*/) override {
    ::SendMessageW(handle, WM_SIZE, 0, 0);
    // The bar repaints only what it newly covers: its size grip and the edge of its last
    // panel would stay where they were.
    ::InvalidateRect(handle, nullptr, TRUE);
    RECT client;
    ::GetClientRect(handle, &client);
    // The client area is read after WM_SIZE has placed the bar, so the controls on it are laid out
    // for its new size.
    Resized(client.right, client.bottom);
  }

 private:
  // Notifications from controls on the bar are sent to the bar's window, not to the main window.
  // RouteFromChild gets each message first, and what it handles never reaches the bar's own
  // procedure.
  static LRESULT CALLBACK BarSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                          UINT_PTR /*Id*/, DWORD_PTR /*Data*/) {
    if (LRESULT result = 0; RouteFromChild(Msg, WParam, LParam, result)) return result;
    if (Msg == WM_NCDESTROY) ::RemoveWindowSubclass(Window, BarSubclassProc, 1);
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }
};

class TWin32ProgressBar final : public TNativeControl<TProgressBar> {
 public:
  // The native bar counts in int: counts are shown in steps of the whole.
  static constexpr int Steps = 10000;
  TWin32ProgressBar(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, PROGRESS_CLASSW, Parent->Handle(),
                                   App.PxRect(Design.Bounds), WS_VISIBLE | PBS_SMOOTH),
                       Design.Anchors) {
    ::SendMessageW(handle, PBM_SETRANGE32, 0, Steps);
  }
  // Position is capped at Max, and a Max of 0 shows an empty bar instead of dividing by zero. For
  // 3 of 8 the share is 0.375, which sets the bar to 3750 of its 10000 steps.
  void SetProgress(std::size_t Position, std::size_t Max) override {
    const double part =
        Max == 0 ? 0.0 : static_cast<double>(std::min(Position, Max)) / static_cast<double>(Max);
    ::SendMessageW(handle, PBM_SETPOS, static_cast<WPARAM>(part * Steps), 0);
  }
};

}  // namespace

// ---- the factory -----------------------------------------------------------------------------

std::unique_ptr<TComponent> CreateComponent(TWin32Application& App, const TControlDesign& Design,
                                            TComponent* Parent) {
  using enum TControlKind;
  // Windows and timers are made without a parent, so they must be dealt with before ContainerOf,
  // which throws on null.
  if (Design.Kind == Window) return std::make_unique<TWin32Window>(App, Design);
  if (Design.Kind == Timer) return std::make_unique<TWin32Timer>(App, Design.Interval);
  // A tab sheet gets the parent as a plain component, without the container check the kinds below
  // go through.
  if (Design.Kind == TabSheet) return CreateTabSheet(App, Parent, Design);
  TContainer* parent = ContainerOf(Parent);
  std::unique_ptr<TComponent> made;
  switch (Design.Kind) {
    case StatusBar:
      made = std::make_unique<TWin32StatusBar>(App, parent, Design);
      break;
    case ProgressBar:
      made = std::make_unique<TWin32ProgressBar>(App, parent, Design);
      break;
    case PageControl:
      made = CreatePageControl(App, parent, Design);
      break;
    case GroupBox:
      made = CreateGroupBox(App, parent, Design);
      break;
    case Panel:
      made = CreatePanel(App, parent, Design);
      break;
    case Button:
      made = std::make_unique<TWin32Button>(App, parent, Design);
      break;
    case CheckBox:
      made = std::make_unique<TWin32CheckBox>(App, parent, Design);
      break;
    case Label:
      made = std::make_unique<TWin32Label>(App, parent, Design);
      break;
    case LabeledEdit:
      made = CreateLabeledEdit(App, parent, Design);
      break;
    case DirectoryEdit:
      made = CreateDirectoryEdit(App, parent, Design);
      break;
    case ComboBox:
      made = CreateComboBox(App, parent, Design);
      break;
    case ChoiceBox:
      made = CreateChoiceBox(App, parent, Design);
      break;
    case StringGrid:
      made = CreateStringGrid(App, parent, Design);
      break;
    case PreviewList:
      made = CreatePreviewList(App, parent, Design);
      break;
    default:
      // A kind without a case above stops with the design's name in the message, rather than
      // returning null.
      throw std::logic_error("no Win32 control for " + std::string(Design.Name));
  }
  // Hiding waits until the object is complete, so the call reaches the finished class's
  // SetVisible. Windows, timers and tab sheets have returned earlier, so their Design.Visible is
  // not applied here.
  if (auto* control = dynamic_cast<TControl*>(made.get()); control && !Design.Visible)
    control->SetVisible(false);
  return made;
}

}  // namespace tessaloom::win32
