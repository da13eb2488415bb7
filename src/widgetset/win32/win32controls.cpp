#include "win32controls.h"

#include <algorithm>
#include <stdexcept>

#include "application.h"

namespace tessaloom::win32 {

namespace {

TContainer* ContainerOf(TComponent* Parent) {
  auto* container = dynamic_cast<TContainer*>(Parent);
  if (!container) throw std::logic_error("a control's parent holds no controls");
  return container;
}

// What every control of controls.h does the same way on its native window.
template <class Interface, class Base = TNative>
class TNativeControl : public Interface, public Base {
 public:
  using Base::Base;
  TBounds Bounds() const override { return this->app.DesignBounds(this->Rect()); }
  void SetBounds(const TBounds& Bounds) override { this->MoveTo(this->app.PxRect(Bounds)); }
  bool Enabled() const override { return this->OwnEnabled(); }
  void SetEnabled(bool Enabled) override { this->SetOwnEnabled(Enabled); }
  bool Visible() const override { return this->IsVisible(); }
  void SetVisible(bool Visible) override { this->Show(Visible); }
  void SetFocus() override { ::SetFocus(this->handle); }
};

// ---- typed characters ----------------------------------------------------------------------

// Every WM_CHAR of a window goes to Filter first, as one code point (a surrogate pair is
// put together); it returns false to discard the character.
using TCharFilter = bool (*)(TNative& Control, char32_t Key);

struct TKeySubclass {
  TNative* control;
  TCharFilter filter;
  wchar_t highSurrogate = 0;
};

LRESULT CALLBACK KeySubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                 UINT_PTR /*Id*/, DWORD_PTR Data) {
  auto* sub = reinterpret_cast<TKeySubclass*>(Data);
  if (Msg == WM_CHAR) {
    const auto unit = static_cast<wchar_t>(WParam);
    if (unit >= 0xD800 && unit < 0xDC00) {
      sub->highSurrogate = unit;
      return 0;
    }
    char32_t key = unit;
    if (unit >= 0xDC00 && unit < 0xE000 && sub->highSurrogate)
      key = 0x10000 + ((sub->highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    const wchar_t high = sub->highSurrogate;
    sub->highSurrogate = 0;
    try {
      if (!sub->filter(*sub->control, key)) return 0;
    } catch (...) {
      return 0;
    }
    if (key > 0xFFFF) ::DefSubclassProc(Window, Msg, high, LParam);
  } else if (Msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(Window, KeySubclassProc, 1);
    delete sub;
  }
  return ::DefSubclassProc(Window, Msg, WParam, LParam);
}

void FilterChars(HWND Window, TNative& Control, TCharFilter Filter) {
  ::SetWindowSubclass(Window, KeySubclassProc, 1,
                      reinterpret_cast<DWORD_PTR>(new TKeySubclass{&Control, Filter}));
}

// Runs a TKeyPressEvent; false when it discarded the key.
bool KeyPassed(TWin32Application& App, const TKeyPressEvent& Event, char32_t Key) {
  App.Raise(Event, Key);
  return Key != 0;
}

// ---- simple controls -----------------------------------------------------------------------

class TWin32Button final : public TNativeControl<TButton> {
 public:
  TWin32Button(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, WC_BUTTONW, Parent->Handle(), App.PxRect(Design.Bounds),
                                   WS_VISIBLE | BS_PUSHBUTTON, 0, Wide(Design.Caption)),
                       Design.Anchors) {
    App.AddCaption(handle, std::string(Design.Caption), App.Px(10),
                   TWin32Application::TGrowth::Fixed);
    if (!Design.ShortCut.empty()) App.AddShortCut(Design.ShortCut, handle);
    if (!Design.Hint.empty()) App.AddHint(handle, std::string(Design.Hint));
  }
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
    App.AddCaption(handle, std::string(Design.Caption),
                   ::GetSystemMetrics(SM_CXMENUCHECK) + App.Px(6),
                   TWin32Application::TGrowth::Rightwards);
  }
  bool Checked() const override { return ::SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool Checked) override {
    if (Checked == this->Checked()) return;
    ::SendMessageW(handle, BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    app.Raise(OnChange);
  }
  void Command(HWND /*From*/, WORD Code) override {
    if (Code == BN_CLICKED) app.Raise(OnChange);
  }
};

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
      const std::wstring face = Wide(Design.FontName);
      lstrcpynW(logFont.lfFaceName, face.c_str(), LF_FACESIZE);
      const RECT box = App.PxRect(Design.Bounds);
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
    if (ownFont) ::DeleteObject(ownFont);
  }
  std::string Caption() const override { return Utf8(WindowText(handle)); }
  void SetCaption(const std::string& Caption) override {
    ::SetWindowTextW(handle, Wide(Caption).c_str());
    Fit();
  }

 private:
  void Fit() {
    if (!autoSize) return;
    RECT rect = Rect();
    rect.right = rect.left + app.TextWidth(Caption());
    MoveTo(rect);
  }
  const bool autoSize;
  HFONT ownFont = nullptr;
};

// A frame for what it holds; a group box, a tab sheet and a panel need nothing beyond it.
class TWin32Container final : public TNativeControl<TControl, TContainer> {
 public:
  using TNativeControl::TNativeControl;
};

// A group box: the frame with its caption, and over its inside a container that holds
// the children, so that their designed places count from there.
class TWin32GroupBox final : public TNativeControl<TControl, TContainer> {
 public:
  TWin32GroupBox(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent, Inside(App, Parent, Design), Design.Anchors),
        frame(CreateChild(App, WC_BUTTONW, Parent->Handle(), App.PxRect(Design.Bounds),
                          WS_VISIBLE | BS_GROUPBOX, 0, Wide(Design.Caption))) {
    App.AddCaption(frame, std::string(Design.Caption), App.Px(16),
                   TWin32Application::TGrowth::Fixed);
    AddPart(frame);
    ::SetWindowSubclass(frame, FrameSubclassProc, 1, 0);
    ::SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  RECT Rect() const override { return RectOf(frame); }
  void MoveTo(const RECT& Outer) override {
    ::MoveWindow(frame, Outer.left, Outer.top, Outer.right - Outer.left, Outer.bottom - Outer.top,
                 TRUE);
    const RECT inner = InsideOf(app, Outer);
    ::MoveWindow(handle, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                 TRUE);
  }

 private:
  // The frame's lines and caption take 2 px at the sides and bottom and 16 px at the top.
  static RECT InsideOf(TWin32Application& App, const RECT& Outer) {
    return {Outer.left + App.Px(2), Outer.top + App.Px(16), Outer.right - App.Px(2),
            Outer.bottom - App.Px(2)};
  }
  static HWND Inside(TWin32Application& App, TContainer* Parent, const TControlDesign& Design) {
    return CreateContainerWindow(Parent->Handle(), InsideOf(App, App.PxRect(Design.Bounds)),
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0);
  }
  // A group box paints its lines and caption only; its parent, clipping its children,
  // paints nothing there either, so the frame fills its own background.
  static LRESULT CALLBACK FrameSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                            UINT_PTR /*Id*/, DWORD_PTR /*Data*/) {
    if (Msg == WM_ERASEBKGND) {
      RECT client;
      ::GetClientRect(Window, &client);
      ::FillRect(reinterpret_cast<HDC>(WParam), &client, ::GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    if (Msg == WM_NCDESTROY) ::RemoveWindowSubclass(Window, FrameSubclassProc, 1);
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }
  HWND frame;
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
    for (const TColumnDesign& panel : Design.Columns) edges.push_back(edge += App.Px(panel.Width));
    ::SendMessageW(handle, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    // The bar sizes itself to its font; kept at its designed height, the buttons on it fit.
    ::SendMessageW(handle, SB_SETMINHEIGHT,
                   App.Px(Design.Bounds.Height) - 2 * ::GetSystemMetrics(SM_CYBORDER), 0);
    ::SendMessageW(handle, WM_SIZE, 0, 0);
    for (std::size_t i = 0; i < Design.Columns.size(); ++i)
      SetPanelText(static_cast<int>(i), std::string(Design.Columns[i].Title));
    ::SetWindowSubclass(handle, BarSubclassProc, 1, 0);
  }
  std::string PanelText(int Panel) const override {
    const auto length = LOWORD(::SendMessageW(handle, SB_GETTEXTLENGTHW, Panel, 0));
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
    RECT client;
    ::GetClientRect(handle, &client);
    Resized(client.right, client.bottom);
  }

 private:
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
  void SetProgress(std::size_t Position, std::size_t Max) override {
    const double part =
        Max == 0 ? 0.0 : static_cast<double>(std::min(Position, Max)) / static_cast<double>(Max);
    ::SendMessageW(handle, PBM_SETPOS, static_cast<WPARAM>(part * Steps), 0);
  }
};

// ---- edits ---------------------------------------------------------------------------------

template <class Interface>
class TEditBase : public TNativeControl<Interface> {
 public:
  TEditBase(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl<Interface>(
            App, Parent,
            CreateChild(App, WC_EDITW, Parent->Handle(), App.PxRect(Design.Bounds),
                        WS_VISIBLE | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE),
            Design.Anchors) {
    ::SendMessageW(this->handle, EM_SETLIMITTEXT, 0, 0);  // no limit
    FilterChars(this->handle, *this, [](TNative& Control, char32_t Key) {
      auto& edit = static_cast<TEditBase&>(Control);
      return KeyPassed(edit.app, edit.OnKeyPress, Key);
    });
    if (!Design.Hint.empty()) AddHint(Design.Hint);
  }
  std::string Text() const override { return Utf8(WindowText(this->handle)); }
  void SetText(const std::string& Text) override {
    if (Text == this->Text()) return;
    settingText = true;
    ::SetWindowTextW(this->handle, Wide(Text).c_str());
    settingText = false;
    this->app.Raise(this->OnChange);
  }
  void Command(HWND From, WORD Code) override {
    if (From == this->handle && Code == EN_CHANGE && !settingText) this->app.Raise(this->OnChange);
  }

 private:
  void AddHint(std::string_view Hint) {
    const HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                       this->handle, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    hint = Wide(Hint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = this->handle;
    tool.uId = reinterpret_cast<UINT_PTR>(this->handle);
    tool.lpszText = hint.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, this->app.Px(500));  // lines break at "\n"
    ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  }
  bool settingText = false;
  std::wstring hint;
};

// An edit with its label (the label's place is part of the design).
class TWin32LabeledEdit final : public TEditBase<TEdit> {
 public:
  TWin32LabeledEdit(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TEditBase(App, Parent, Design) {
    const RECT label = App.PxRect(Design.LabelBounds);
    const HWND window =
        CreateChild(App, WC_STATICW, Parent->Handle(), label,
                    WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, Wide(Design.Caption));
    AddPart(window);
    // A label left of its edit keeps its text ending where it was designed to.
    App.AddCaption(window, std::string(Design.Caption), 0,
                   label.right <= App.PxRect(Design.Bounds).left
                       ? TWin32Application::TGrowth::Leftwards
                       : TWin32Application::TGrowth::Rightwards);
  }
};

class TWin32DirectoryEdit final : public TEditBase<TDirectoryEdit> {
 public:
  TWin32DirectoryEdit(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TEditBase(App, Parent, Design) {
    button = CreateChild(App, WC_BUTTONW, Parent->Handle(), ButtonRect(Rect()),
                         WS_VISIBLE | BS_PUSHBUTTON, 0, L"...");
    AddPart(button);
  }
  void MoveTo(const RECT& Rect) override {
    TEditBase::MoveTo(Rect);
    const RECT r = ButtonRect(Rect);
    ::MoveWindow(button, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  void Command(HWND From, WORD Code) override {
    if (From != button) return TEditBase::Command(From, Code);
    if (Code != BN_CLICKED) return;
    app.Guard([this] {
      const std::string chosen = app.SelectDirectory(Text());
      if (chosen.empty()) return;
      if (OnAcceptDirectory) OnAcceptDirectory(chosen);
      SetText(chosen);
    });
  }

 private:
  RECT ButtonRect(const RECT& Edit) const {
    return {Edit.right, Edit.top, Edit.right + app.Px(DirectoryButtonWidth), Edit.bottom};
  }
  HWND button = nullptr;
};

// An editable text with a drop-down list. Its window is as high as its text field; the
// height it is given beyond that is the list's.
class TWin32ComboBox final : public TNativeControl<TComboBox> {
 public:
  enum : WPARAM { Exit = 1 };

  TWin32ComboBox(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(
            App, Parent,
            CreateChild(
                App, WC_COMBOBOXW, Parent->Handle(), WithList(App, App.PxRect(Design.Bounds)),
                (Design.Visible ? WS_VISIBLE : 0) | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0,
                Wide(Design.Caption)),
            Design.Anchors) {
    for (std::string_view item : Design.Items) AddItem(std::string(item));
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ::GetComboBoxInfo(handle, &info);
    list = info.hwndList;
    ::SetWindowSubclass(info.hwndItem, FocusSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  std::string Text() const override { return Utf8(WindowText(handle)); }
  void SetText(const std::string& Text) override { ::SetWindowTextW(handle, Wide(Text).c_str()); }
  void Clear() override {
    ::SendMessageW(handle, CB_RESETCONTENT, 0, 0);
    ::SetWindowTextW(handle, L"");
  }
  void AddItem(const std::string& Item) override {
    ::SendMessageW(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(Item).c_str()));
  }
  void MoveTo(const RECT& Rect) override {
    // The text field takes the height asked for (its border around the item height), but
    // never less than its text needs.
    TEXTMETRICW metrics{};
    const HDC dc = ::GetDC(handle);
    const HGDIOBJ old = ::SelectObject(dc, app.Font());
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(handle, dc);
    const int field = std::max<int>(
        Rect.bottom - Rect.top - 2 * ::GetSystemMetrics(SM_CYEDGE) - app.Px(2), metrics.tmHeight);
    ::SendMessageW(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    const RECT r = WithList(app, Rect);
    ::MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  void Deferred(WPARAM Code) override {
    if (Code == Exit) app.Raise(OnExit);
  }

 private:
  static RECT WithList(TWin32Application& App, RECT Rect) {
    Rect.bottom += App.Px(120);
    return Rect;
  }
  // The focus leaving the text field for another control of this window (not for the
  // box's own list, nor for another program) is the box's exit.
  static LRESULT CALLBACK FocusSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                            UINT_PTR /*Id*/, DWORD_PTR Data) {
    auto* self = reinterpret_cast<TWin32ComboBox*>(Data);
    if (Msg == WM_KILLFOCUS) {
      const auto next = reinterpret_cast<HWND>(WParam);
      if (next && next != self->handle && next != self->list && !::IsChild(self->handle, next) &&
          ::GetAncestor(next, GA_ROOT) == ::GetAncestor(self->handle, GA_ROOT))
        self->Defer(Exit);
    } else if (Msg == WM_GETDLGCODE && self->OnTab) {
      // Tab comes here rather than to the dialog manager: OnTab decides where it goes.
      return ::DefSubclassProc(Window, Msg, WParam, LParam) | DLGC_WANTTAB;
    } else if (Msg == WM_KEYDOWN && WParam == VK_TAB && self->OnTab) {
      const bool backward = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      bool taken = false;
      self->app.Guard([&] { taken = self->OnTab(backward); });
      if (!taken) self->app.Tab(backward);
      return 0;
    } else if (Msg == WM_CHAR && WParam == '\t' && self->OnTab) {
      return 0;  // typed nothing
    } else if (Msg == WM_NCDESTROY) {
      ::RemoveWindowSubclass(Window, FocusSubclassProc, 1);
    }
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }
  HWND list = nullptr;
};

// ---- page control ------------------------------------------------------------------------

// A tab control with its pages. The pages are containers beside the tab control (not in
// it, so that their controls' messages reach them), laid over its display area.
class TWin32PageControl final : public TNativeControl<TPageControl> {
 public:
  TWin32PageControl(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TNativeControl(App, Parent,
                       CreateChild(App, WC_TABCONTROLW, Parent->Handle(), App.PxRect(Design.Bounds),
                                   WS_VISIBLE),
                       Design.Anchors),
        container(Parent) {}

  // A new tab and its page's window, made at its designed size; it takes the display area at the
  // first layout, so its controls follow their anchors from the designed size.
  HWND NewPageWindow(const TControlDesign& Design) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring caption = Wide(Design.Caption);
    item.pszText = caption.data();
    ::SendMessageW(handle, TCM_INSERTITEMW, pages.size(), reinterpret_cast<LPARAM>(&item));
    const RECT designed = app.PxRect(Design.Bounds);
    RECT area = DisplayArea();
    area.right = area.left + designed.right - designed.left;
    area.bottom = area.top + designed.bottom - designed.top;
    const HWND page =
        CreateContainerWindow(container->Handle(), area, WS_CHILD | WS_CLIPSIBLINGS, 0);
    // Above the tab control, below everything made after it.
    ::SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return page;
  }
  void AddPage(TContainer* Page) {
    pages.push_back(Page);
    ShowActivePage();
  }
  void RemovePage(TContainer* Page) {
    pages.erase(std::remove(pages.begin(), pages.end(), Page), pages.end());
  }

  int ActivePageIndex() const override {
    return static_cast<int>(::SendMessageW(handle, TCM_GETCURSEL, 0, 0));
  }
  void SetActivePageIndex(int Index) override {
    ::SendMessageW(handle, TCM_SETCURSEL, Index, 0);
    ShowActivePage();
  }
  LRESULT Notify(NMHDR* Header) override {
    if (Header->code == TCN_SELCHANGE) ShowActivePage();
    return 0;
  }
  void MoveTo(const RECT& Rect) override {
    TNativeControl::MoveTo(Rect);
    const RECT area = DisplayArea();
    for (TContainer* page : pages) page->MoveTo(area);
  }
  void ApplyEnabled(bool ParentEnabled) override {
    TNativeControl::ApplyEnabled(ParentEnabled);
    for (TContainer* page : pages) page->ApplyEnabled(ParentEnabled && ownEnabled);
  }

 private:
  // The display area, in the coordinates of the pages' (and the tab control's) parent.
  RECT DisplayArea() const {
    RECT area;
    ::GetClientRect(handle, &area);
    ::SendMessageW(handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    ::MapWindowPoints(handle, container->Handle(), reinterpret_cast<POINT*>(&area), 2);
    return area;
  }
  void ShowActivePage() {
    const int active = ActivePageIndex();
    // Shown in place: the window's buttons stay above the pages.
    for (std::size_t i = 0; i < pages.size(); ++i)
      ::ShowWindow(pages[i]->Handle(), static_cast<int>(i) == active ? SW_SHOWNA : SW_HIDE);
  }
  TContainer* container;
  std::vector<TContainer*> pages;
};

// A page of a page control; it leaves its page control when it goes (before the page
// control, made before it).
class TWin32TabSheet final : public TNativeControl<TControl, TContainer> {
 public:
  TWin32TabSheet(TWin32Application& App, TWin32PageControl& Control, const TControlDesign& Design)
      : TNativeControl(App, nullptr, Control.NewPageWindow(Design), Design.Anchors),
        control(Control) {
    control.AddPage(this);
  }
  ~TWin32TabSheet() override { control.RemovePage(this); }

 private:
  TWin32PageControl& control;
};

// ---- list views ----------------------------------------------------------------------------

// A report list view whose rows are drawn from data it reads on demand (LVS_OWNERDATA):
// the string grids and the preview. Column widths and the resize event are shared.
template <class Interface>
class TListBase : public TNativeControl<Interface> {
 public:
  enum : WPARAM { Resize = 1, Click = 2 };
  static constexpr int RowHeight = 18;  // designed pixels, without the grid line

  TListBase(TWin32Application& App, TContainer* Parent, const TControlDesign& Design, DWORD Style)
      : TNativeControl<Interface>(
            App, Parent,
            CreateChild(
                App, WC_LISTVIEWW, Parent->Handle(), App.PxRect(Design.Bounds),
                WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | Style,
                WS_EX_CLIENTEDGE),
            Design.Anchors) {
    ::SendMessageW(this->handle, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // A list view's rows are as high as its small images: a blank one gives them the
    // height of a grid's rows. The list view owns and frees the image list.
    ::SendMessageW(
        this->handle, LVM_SETIMAGELIST, LVSIL_SMALL,
        reinterpret_cast<LPARAM>(::ImageList_Create(1, App.Px(RowHeight), ILC_COLOR, 1, 0)));
    for (std::size_t i = 0; i < Design.Columns.size(); ++i) {
      std::wstring title = Wide(Design.Columns[i].Title);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = title.data();
      column.cx = App.Px(Design.Columns[i].Width);
      ::SendMessageW(this->handle, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    // Taking its first size is a resize too: the form fits the columns once the window
    // is up.
    resizePending = true;
    this->Defer(Resize);
  }
  int ColCount() const override {
    const auto header = reinterpret_cast<HWND>(::SendMessageW(this->handle, LVM_GETHEADER, 0, 0));
    return static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  }
  int ColWidth(int Col) const override {
    return this->app.Design(
        static_cast<int>(::SendMessageW(this->handle, LVM_GETCOLUMNWIDTH, Col, 0)));
  }
  void SetColWidth(int Col, int Width) override {
    ::SendMessageW(this->handle, LVM_SETCOLUMNWIDTH, Col, this->app.Px(Width));
  }
  void MoveTo(const RECT& Rect) override {
    const RECT old = this->Rect();
    TNativeControl<Interface>::MoveTo(Rect);
    const bool resized = Rect.right - Rect.left != old.right - old.left ||
                         Rect.bottom - Rect.top != old.bottom - old.top;
    if (resized && !resizePending) {
      resizePending = true;
      this->Defer(Resize);
    }
  }
  void Deferred(WPARAM Code) override {
    if (Code != Resize) return;
    resizePending = false;
    this->app.Raise(this->OnResize);
  }

 protected:
  // Copies Text into the buffer of an LVN_GETDISPINFOW request.
  static void Answer(NMLVDISPINFOW& Request, const std::string& Text) {
    if (!(Request.item.mask & LVIF_TEXT) || Request.item.cchTextMax <= 0) return;
    lstrcpynW(Request.item.pszText, Wide(Text).c_str(), Request.item.cchTextMax);
  }

 private:
  bool resizePending = false;
};

// The preview: row I is the new name of entry I of the file list.
class TWin32PreviewList final : public TListBase<TPreviewList> {
 public:
  TWin32PreviewList(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TListBase(App, Parent, Design, LVS_NOCOLUMNHEADER) {
    FilterChars(handle, *this, [](TNative& Control, char32_t Key) {
      auto& list = static_cast<TWin32PreviewList&>(Control);
      return KeyPassed(list.app, list.OnKeyPress, Key);
    });
    ::SendMessageW(handle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    // A tooltip of several lines breaks at its '\n's only once it has a width limit.
    const auto tips = reinterpret_cast<HWND>(::SendMessageW(handle, LVM_GETTOOLTIPS, 0, 0));
    if (tips) ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, App.Px(800));
  }
  void ShowRows(const AFilenamesConstainer& Files, std::size_t Count) override {
    files = &Files;
    count = std::min(Count, Files.size());
    ::SendMessageW(handle, LVM_SETITEMCOUNT, count, 0);
    ::InvalidateRect(handle, nullptr, TRUE);
  }
  LRESULT Notify(NMHDR* Header) override {
    if (Header->code == LVN_GETDISPINFOW) {
      auto& request = *reinterpret_cast<NMLVDISPINFOW*>(Header);
      const auto row = static_cast<std::size_t>(request.item.iItem);
      if (Shown(row))
        Answer(request, std::string(RowMarkSign(Mark(row))) + (*files)[row].OutputFileName);
    } else if (Header->code == LVN_ODFINDITEMW) {
      return -1;  // typing finds nothing: every typed key is the form's
    } else if (Header->code == NM_CUSTOMDRAW) {
      auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(Header);
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return OnRowMark ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
        if (const TRowMark mark = Shown(row) ? Mark(row) : TRowMark::None; mark != TRowMark::None) {
          const unsigned rgb = RowMarkColor(mark);
          draw.clrTextBk = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
          draw.clrText = RGB(0, 0, 0);
        }
      }
      return CDRF_DODEFAULT;
    } else if (Header->code == LVN_GETINFOTIPW) {
      auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(Header);
      const auto row = static_cast<std::size_t>(tip.iItem);
      std::string text;
      if (Shown(row) && OnRowHint) {
        try {
          text = OnRowHint(row);
        } catch (...) {
        }
      }
      // The list view offers the row's own text when it is cut off: the hint replaces it.
      if (tip.cchTextMax > 0) lstrcpynW(tip.pszText, Wide(text).c_str(), tip.cchTextMax);
    }
    return 0;
  }

 private:
  // The list may have shrunk since it was shown; its next ShowRows follows.
  bool Shown(std::size_t Row) const { return files && Row < std::min(count, files->size()); }
  TRowMark Mark(std::size_t Row) const {
    if (!OnRowMark) return TRowMark::None;
    try {
      return OnRowMark(Row);
    } catch (...) {
      return TRowMark::None;  // painting goes on
    }
  }

  const AFilenamesConstainer* files = nullptr;
  std::size_t count = 0;
};

// A string grid: the title row is the header, data row R is list row R - 1. A click makes
// a cell current; an editable grid then opens an edit over that cell.
class TWin32StringGrid final : public TListBase<TStringGrid> {
 public:
  enum : WPARAM { EndEdit = 3 };

  TWin32StringGrid(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TListBase(App, Parent, Design, 0),
        cells(static_cast<int>(Design.Columns.size()), Design.RowCount),
        container(Parent) {
    for (std::size_t i = 0; i < Design.Columns.size(); ++i)
      cells.SetCell(static_cast<int>(i), 0, std::string(Design.Columns[i].Title));
    ShowCells();
    if (Design.Editable) {
      editor =
          CreateChild(App, WC_EDITW, Parent->Handle(), RECT{}, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
      ::SetWindowLongPtrW(editor, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<TNative*>(this)));
      ::SetWindowSubclass(editor, EditorSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
  }
  ~TWin32StringGrid() override {
    if (editor) ::DestroyWindow(editor);
  }

  const TGridCells& Cells() const override { return cells; }
  void ChangeCells(const std::function<void(TGridCells&)>& Change) override {
    struct Refresh {
      TWin32StringGrid& grid;
      ~Refresh() { grid.ShowCells(); }
    } refresh{*this};
    Change(cells);
  }
  int Col() const override { return col; }
  int Row() const override { return row; }
  void SetCurrentCell(int Col, int Row) override {
    col = Col;
    row = Row;
    ::SendMessageW(handle, LVM_ENSUREVISIBLE, Row - 1, FALSE);
  }
  TBounds CellRect(int Col, int Row) const override {
    RECT rect{};
    if (Row >= 1) {
      rect.top = Col;
      rect.left = Col == 0 ? LVIR_LABEL : LVIR_BOUNDS;
      ::SendMessageW(handle, LVM_GETSUBITEMRECT, Row - 1, reinterpret_cast<LPARAM>(&rect));
      ::MapWindowPoints(handle, container->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    } else {
      const auto header = reinterpret_cast<HWND>(::SendMessageW(handle, LVM_GETHEADER, 0, 0));
      ::SendMessageW(header, HDM_GETITEMRECT, Col, reinterpret_cast<LPARAM>(&rect));
      ::MapWindowPoints(header, container->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    }
    return app.DesignBounds(rect);
  }

  LRESULT Notify(NMHDR* Header) override {
    switch (Header->code) {
      case LVN_GETDISPINFOW: {
        auto& request = *reinterpret_cast<NMLVDISPINFOW*>(Header);
        Answer(request, cells.Cell(request.item.iSubItem, request.item.iItem + 1));
        return 0;
      }
      case LVN_ODFINDITEMW:
        return -1;
      case NM_CLICK: {
        LVHITTESTINFO hit{};
        hit.pt = reinterpret_cast<NMITEMACTIVATE*>(Header)->ptAction;
        ::SendMessageW(handle, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0 && hit.iSubItem >= 0) {
          col = hit.iSubItem;
          row = hit.iItem + 1;
        }
        Defer(Click);  // once the list view is done with the mouse
        return 0;
      }
    }
    return 0;
  }
  void Deferred(WPARAM Code) override {
    if (Code == Click) {
      app.Raise(OnClick);
      if (editor) BeginEdit();
    } else if (Code == EndEdit) {
      FinishEdit(true);
    } else {
      TListBase::Deferred(Code);
    }
  }

 private:
  void ShowCells() {
    row = std::clamp(row, 1, std::max(1, cells.RowCount() - 1));
    col = std::clamp(col, 0, std::max(0, cells.ColCount() - 1));
    ::SendMessageW(handle, LVM_SETITEMCOUNT, std::max(0, cells.RowCount() - 1),
                   LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    ::InvalidateRect(handle, nullptr, TRUE);
  }

  void BeginEdit() {
    if (row < 1 || row >= cells.RowCount()) return;
    editCol = col;
    editRow = row;
    const RECT r = app.PxRect(CellRect(col, row));
    ::SetWindowTextW(editor, Wide(cells.Cell(col, row)).c_str());
    ::SetWindowPos(editor, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW);
    ::SetFocus(editor);
    ::SendMessageW(editor, EM_SETSEL, 0, -1);
    editing = true;
  }
  // Store: the text goes into the cell it was opened over, then OnEditingDone.
  void FinishEdit(bool Store) {
    if (!editing) return;
    editing = false;
    const std::string text = Utf8(WindowText(editor));
    if (::GetFocus() == editor) ::SetFocus(handle);
    ::ShowWindow(editor, SW_HIDE);
    if (!Store) return;
    ChangeCells([&](TGridCells& Cells) { Cells.SetCell(editCol, editRow, text); });
    app.Raise(OnEditingDone, editCol, editRow);
  }
  static LRESULT CALLBACK EditorSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                             UINT_PTR /*Id*/, DWORD_PTR Data) {
    auto* self = reinterpret_cast<TWin32StringGrid*>(Data);
    switch (Msg) {
      case WM_GETDLGCODE:
        if (WParam == VK_RETURN || WParam == VK_ESCAPE) return DLGC_WANTALLKEYS;
        break;
      case WM_KEYDOWN:
        if (WParam == VK_RETURN || WParam == VK_ESCAPE) {
          try {
            self->FinishEdit(WParam == VK_RETURN);
          } catch (...) {
          }
          return 0;
        }
        break;
      case WM_CHAR:
        if (WParam == L'\r' || WParam == 27) return 0;  // no beep
        break;
      case WM_KILLFOCUS:
        if (self->editing) self->Defer(EndEdit);
        break;
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, EditorSubclassProc, 1);
        break;
    }
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }

  TGridCells cells;
  TContainer* container;
  int col = 0, row = 1;
  HWND editor = nullptr;
  bool editing = false;
  int editCol = 0, editRow = 1;
};

}  // namespace

// ---- the window ----------------------------------------------------------------------------

DWORD TWin32Window::Style() const {
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

TWin32Window::TWin32Window(TWin32Application& App, const TControlDesign& Design)
    : TContainer(App, nullptr,
                 CreateContainerWindow(nullptr, App.PxRect(Design.Bounds), WS_OVERLAPPEDWINDOW, 0,
                                       Wide(Design.Caption)),
                 akLeft | akTop),
      minWidth(Design.MinWidth),
      minHeight(Design.MinHeight) {
  SetBounds(Design.Bounds);  // the designed size is the client area's
}

TWin32Window::~TWin32Window() {
  while (!owned.empty()) owned.pop_back();  // children before their parents
}

TBounds TWin32Window::Bounds() const {
  RECT client;
  ::GetClientRect(handle, &client);
  ::MapWindowPoints(handle, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return app.DesignBounds(client);
}

void TWin32Window::SetBounds(const TBounds& Bounds) {
  TBounds b = Bounds;
  b.Width = std::max(b.Width, minWidth);
  b.Height = std::max(b.Height, minHeight);
  RECT rect = app.PxRect(b);
  const RECT client = rect;
  ::AdjustWindowRectEx(&rect, Style(), FALSE, WS_EX_CONTROLPARENT);
  // Keep the client area exactly where it was asked for.
  RECT now, nowClient;
  ::GetWindowRect(handle, &now);
  ::GetClientRect(handle, &nowClient);
  ::MapWindowPoints(handle, HWND_DESKTOP, reinterpret_cast<POINT*>(&nowClient), 2);
  if (nowClient.right > nowClient.left) {
    rect.left = client.left - (nowClient.left - now.left);
    rect.top = client.top - (nowClient.top - now.top);
  }
  ::SetWindowPos(handle, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Window::SetVisible(bool Visible) {
  ::ShowWindow(handle, Visible ? SW_SHOW : SW_HIDE);
}

void TWin32Window::SetFocus() {
  ::SetForegroundWindow(handle);
}

std::string TWin32Window::Caption() const {
  return Utf8(WindowText(handle));
}

void TWin32Window::SetCaption(const std::string& Caption) {
  ::SetWindowTextW(handle, Wide(Caption).c_str());
}

void TWin32Window::Close() {
  ::PostMessageW(handle, WM_CLOSE, 0, 0);
}

void TWin32Window::SetTabOrder(const std::vector<TControl*>& Order) {
  tabOrder.clear();
  for (TControl* control : Order)
    if (auto* native = dynamic_cast<TNative*>(control)) {
      tabOrder.push_back(native->Handle());
      ::SetWindowLongW(native->Handle(), GWL_STYLE,
                       ::GetWindowLongW(native->Handle(), GWL_STYLE) | WS_TABSTOP);
    }
}

void TWin32Window::LayOutPages() {
  for (const auto& component : owned)
    if (auto* pageControl = dynamic_cast<TWin32PageControl*>(component.get()))
      pageControl->MoveTo(pageControl->Rect());
}

void TWin32Window::Tab(bool Backward) {
  if (tabOrder.empty()) return;
  const HWND focus = ::GetFocus();
  const auto n = static_cast<int>(tabOrder.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (tabOrder[i] == focus || ::IsChild(tabOrder[i], focus)) at = i;
  for (int step = 1; step <= n; ++step) {
    const int i = ((at < 0 && Backward ? 0 : at) + (Backward ? -step : step) + 2 * n) % n;
    const HWND next = tabOrder[i];
    if (!::IsWindowVisible(next) || !::IsWindowEnabled(next)) continue;
    ::SetFocus(next);
    if (::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
      ::SendMessageW(next, EM_SETSEL, 0, -1);
    return;
  }
}

bool TWin32Window::Message(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  switch (Msg) {
    case WM_GETMINMAXINFO: {
      RECT rect{0, 0, app.Px(minWidth), app.Px(minHeight)};
      ::AdjustWindowRectEx(&rect, Style(), FALSE, WS_EX_CONTROLPARENT);
      auto* info = reinterpret_cast<MINMAXINFO*>(LParam);
      info->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
      Result = 0;
      return true;
    }
    case WM_CLOSE: {  // the form is destroyed after the loop, with its controls
      bool canClose = true;
      app.Raise(OnCloseQuery, canClose);
      if (canClose) ::PostQuitMessage(0);
      Result = 0;
      return true;
    }
    case WM_TIMER:
      app.TimerElapsed(WParam);
      Result = 0;
      return true;
  }
  return TContainer::Message(Msg, WParam, LParam, Result);
}

// ---- timers ----------------------------------------------------------------------------------

TWin32Timer::TWin32Timer(TWin32Application& App, int Interval)
    : app(App), interval(static_cast<UINT>(std::max(Interval, 1))), id(App.AddTimer(this)) {}

TWin32Timer::~TWin32Timer() {
  SetEnabled(false);
  app.RemoveTimer(id);
}

void TWin32Timer::SetEnabled(bool Enabled) {
  enabled = Enabled;
  if (Enabled)
    ::SetTimer(app.MainWindow(), id, interval, nullptr);  // again: starts over
  else
    ::KillTimer(app.MainWindow(), id);
}

void TWin32Timer::Wake() {
  // The window's thread takes it as the timer's own message; Elapsed ignores it when
  // the timer was disabled meanwhile.
  ::PostMessageW(app.MainWindow(), WM_TIMER, id, 0);
}

void TWin32Timer::Elapsed() {
  if (!enabled) return;
  SetEnabled(false);
  app.Raise(OnTimer);
}

// ---- the factory -----------------------------------------------------------------------------

std::unique_ptr<TComponent> CreateComponent(TWin32Application& App, const TControlDesign& Design,
                                            TComponent* Parent) {
  using enum TControlKind;
  if (Design.Kind == Window) return std::make_unique<TWin32Window>(App, Design);
  if (Design.Kind == Timer) return std::make_unique<TWin32Timer>(App, Design.Interval);
  if (Design.Kind == TabSheet) {
    auto* pageControl = dynamic_cast<TWin32PageControl*>(Parent);
    if (!pageControl) throw std::logic_error("a tab sheet outside a page control");
    return std::make_unique<TWin32TabSheet>(App, *pageControl, Design);
  }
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
      made = std::make_unique<TWin32PageControl>(App, parent, Design);
      break;
    case GroupBox:
      made = std::make_unique<TWin32GroupBox>(App, parent, Design);
      break;
    case Panel: {
      auto panel = std::make_unique<TWin32Container>(
          App, parent,
          CreateContainerWindow(parent->Handle(), App.PxRect(Design.Bounds),
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0),
          Design.Anchors);
      panel->Raised = true;
      made = std::move(panel);
      break;
    }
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
      made = std::make_unique<TWin32LabeledEdit>(App, parent, Design);
      break;
    case DirectoryEdit:
      made = std::make_unique<TWin32DirectoryEdit>(App, parent, Design);
      break;
    case ComboBox:
      made = std::make_unique<TWin32ComboBox>(App, parent, Design);
      break;
    case StringGrid:
      made = std::make_unique<TWin32StringGrid>(App, parent, Design);
      break;
    case PreviewList:
      made = std::make_unique<TWin32PreviewList>(App, parent, Design);
      break;
    default:
      throw std::logic_error("no Win32 control for " + std::string(Design.Name));
  }
  if (auto* control = dynamic_cast<TControl*>(made.get()); control && !Design.Visible)
    control->SetVisible(false);
  return made;
}

}  // namespace tessaloom::win32
