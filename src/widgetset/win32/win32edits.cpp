#include <algorithm>

#include "application.h"
#include "nativecontrol.h"

namespace tessaloom::win32 {

namespace {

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

// The label of Control, the design's Caption at LabelBounds. Made after the control, it
// lies just above it among their siblings: where a screen reader looks for the control's name.
void AddLabel(TWin32Application& App, TNative& Control, const TControlDesign& Design) {
  const RECT label = App.PxRect(Design.LabelBounds);
  const HWND window =
      CreateChild(App, WC_STATICW, ::GetParent(Control.Handle()), label,
                  WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, Wide(Design.Caption));
  Control.AddPart(window);
  // A label left of its control keeps its text ending where it was designed to.
  App.AddCaption(window, std::string(Design.Caption), 0,
                 label.right <= App.PxRect(Design.Bounds).left
                     ? TWin32Application::TGrowth::Leftwards
                     : TWin32Application::TGrowth::Rightwards);
}

// An edit with its label (the label's place is part of the design).
class TWin32LabeledEdit final : public TEditBase<TEdit> {
 public:
  TWin32LabeledEdit(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TEditBase(App, Parent, Design) {
    AddLabel(App, *this, Design);
  }
};

class TWin32DirectoryEdit final : public TEditBase<TDirectoryEdit> {
 public:
  TWin32DirectoryEdit(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TEditBase(App, Parent, Design) {
    button = CreateChild(App, WC_BUTTONW, Parent->Handle(), ButtonRect(Rect()),
                         WS_VISIBLE | BS_PUSHBUTTON, 0, L"...");
    AddPart(button);
    ::SetWindowSubclass(handle, PickerKeysProc, 2, reinterpret_cast<DWORD_PTR>(this));
  }
  std::vector<HWND> TabStops() const override { return {handle, button}; }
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
  // Enter or F4 in the edit opens the dialog, as its button does.
  static LRESULT CALLBACK PickerKeysProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                         UINT_PTR /*Id*/, DWORD_PTR Data) {
    auto* self = reinterpret_cast<TWin32DirectoryEdit*>(Data);
    switch (Msg) {
      case WM_GETDLGCODE:
        if (WParam == VK_RETURN)
          return ::DefSubclassProc(Window, Msg, WParam, LParam) | DLGC_WANTALLKEYS;
        break;
      case WM_KEYDOWN:
        if (WParam == VK_RETURN || WParam == VK_F4) {
          self->Command(self->button, BN_CLICKED);
          return 0;
        }
        break;
      case WM_CHAR:
        if (WParam == L'\r') return 0;  // no beep
        break;
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, PickerKeysProc, 2);
        break;
    }
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }
  RECT ButtonRect(const RECT& Edit) const {
    return {Edit.right, Edit.top, Edit.right + app.Px(DirectoryButtonWidth), Edit.bottom};
  }
  HWND button = nullptr;
};

// A combo box: its window is as high as its selection field; the height it is given beyond
// that is its list's.
template <class Interface>
class TComboBase : public TNativeControl<Interface> {
 public:
  TComboBase(TWin32Application& App, TContainer* Parent, const TControlDesign& Design, DWORD Style,
             const std::wstring& Text)
      : TNativeControl<Interface>(
            App, Parent,
            CreateChild(App, WC_COMBOBOXW, Parent->Handle(),
                        WithList(App, App.PxRect(Design.Bounds)),
                        (Design.Visible ? WS_VISIBLE : 0) | Style | WS_VSCROLL, 0, Text),
            Design.Anchors) {
    for (std::string_view item : Design.Items)
      ::SendMessageW(this->handle, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(std::string(item)).c_str()));
  }
  void MoveTo(const RECT& Rect) override {
    // The selection field takes the height asked for (its border around the item height),
    // but never less than its text needs.
    TEXTMETRICW metrics{};
    const HDC dc = ::GetDC(this->handle);
    const HGDIOBJ old = ::SelectObject(dc, this->app.Font());
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(this->handle, dc);
    const int field =
        std::max<int>(Rect.bottom - Rect.top - 2 * ::GetSystemMetrics(SM_CYEDGE) - this->app.Px(2),
                      metrics.tmHeight);
    ::SendMessageW(this->handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    // The parts (a label) keep their place relative to the box.
    TNativeControl<Interface>::MoveTo(WithList(this->app, Rect));
  }

 private:
  static RECT WithList(TWin32Application& App, RECT Rect) {
    Rect.bottom += App.Px(120);
    return Rect;
  }
};

// An editable text with a drop-down list.
class TWin32ComboBox final : public TComboBase<TComboBox> {
 public:
  enum : WPARAM { Exit = 1 };

  TWin32ComboBox(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TComboBase(App, Parent, Design, CBS_DROPDOWN | CBS_AUTOHSCROLL, Wide(Design.Caption)) {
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
  void Deferred(WPARAM Code) override {
    if (Code == Exit) app.Raise(OnExit);
  }

 private:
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
    } else if (Msg == WM_GETDLGCODE && (self->OnTab || self->OnReturn)) {
      // Tab and Enter come here rather than to the dialog manager: OnTab decides where the
      // focus goes, and Enter ends the edit instead of pressing the default button.
      LRESULT wants = ::DefSubclassProc(Window, Msg, WParam, LParam);
      if (self->OnTab) wants |= DLGC_WANTTAB;
      if (self->OnReturn && WParam == VK_RETURN) wants |= DLGC_WANTALLKEYS;
      return wants;
    } else if (Msg == WM_KEYDOWN && WParam == VK_RETURN && self->OnReturn &&
               !::SendMessageW(self->handle, CB_GETDROPPEDSTATE, 0, 0)) {
      self->app.Raise(self->OnReturn);
      return 0;
    } else if (Msg == WM_CHAR && WParam == '\r' && self->OnReturn) {
      return 0;  // no beep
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

// A drop-down list to pick one of its items, with its label.
class TWin32ChoiceBox final : public TComboBase<TChoiceBox> {
 public:
  TWin32ChoiceBox(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TComboBase(App, Parent, Design, CBS_DROPDOWNLIST, L"") {
    ::SendMessageW(handle, CB_SETCURSEL, 0, 0);
    AddLabel(App, *this, Design);
  }
  int ItemIndex() const override {
    return static_cast<int>(::SendMessageW(handle, CB_GETCURSEL, 0, 0));
  }
  void SetItemIndex(int Index) override {
    if (Index < 0 || Index >= ::SendMessageW(handle, CB_GETCOUNT, 0, 0)) Index = 0;
    if (Index == ItemIndex()) return;
    ::SendMessageW(handle, CB_SETCURSEL, Index, 0);
    app.Raise(OnChange);
  }
  void Command(HWND /*From*/, WORD Code) override {
    if (Code == CBN_SELCHANGE) app.Raise(OnChange);  // the user's pick
  }
};

}  // namespace

std::unique_ptr<TComponent> CreateLabeledEdit(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design) {
  return std::make_unique<TWin32LabeledEdit>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreateDirectoryEdit(TWin32Application& App, TContainer* Parent,
                                                const TControlDesign& Design) {
  return std::make_unique<TWin32DirectoryEdit>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreateComboBox(TWin32Application& App, TContainer* Parent,
                                           const TControlDesign& Design) {
  return std::make_unique<TWin32ComboBox>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreateChoiceBox(TWin32Application& App, TContainer* Parent,
                                            const TControlDesign& Design) {
  return std::make_unique<TWin32ChoiceBox>(App, Parent, Design);
}

}  // namespace tessaloom::win32
