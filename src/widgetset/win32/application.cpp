/*
 * Runs the program on Windows: it creates the components, keeps the shared font and the screen's
 * dpi, and pumps the messages. The first component made must be the main window, which then owns
 * those made after it. Run fits the captions, shows the window and passes each message to
 * Dispatch, where shortcuts come first, then keys handled as in a dialog, then ordinary delivery;
 * ProcessMessages sends waiting messages down the same path. Modal dialogs have a message loop of
 * their own and report back through a state object on the stack.
 */
#include "application.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <stdexcept>

#include "win32controls.h"

namespace tessaloom {

std::unique_ptr<TApplication> CreateApplication(int /*argc*/, char** /*argv*/) {
  // A window program started from a console has no standard output: what it prints (its
  // version, what --register changed) goes to that console.
  if (!::GetStdHandle(STD_OUTPUT_HANDLE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Attaching does not connect the C streams, so they are reopened on the console. Output
    // redirected to a file already has a handle and does not get here.
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
  return std::make_unique<win32::TWin32Application>();
}

namespace win32 {

namespace {

template <class T>
struct TComReleaser {
  void operator()(T* Object) const { Object->Release(); }
};
template <class T>
using TComPtr = std::unique_ptr<T, TComReleaser<T>>;

}  // namespace

TWin32Application::TWin32Application() {
  // The manifest declares the program DPI-aware; this covers an executable without it
  // (the tests).
  ::SetProcessDPIAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
  // The folder picker is a COM object and wants a single-threaded apartment.
  comInitialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  const HDC screen = ::GetDC(nullptr);
  dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  if (dpi <= 0) dpi = 96;

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font = ::CreateFontIndirectW(&metrics.lfMessageFont);
}

TWin32Application::~TWin32Application() {
  if (font) ::DeleteObject(font);
  // COM asks for one CoUninitialize per successful CoInitializeEx, and none after a failed one.
  if (comInitialised) ::CoUninitialize();
}

// Ownership differs by call: the first component goes to the caller, later ones to the window, and
// for those the returned pointer is only a reference.
TComponent* TWin32Application::Create(const TControlDesign& Design, TComponent* Parent) {
  std::unique_ptr<TComponent> component = CreateComponent(*this, Design, Parent);
  if (!window) {
    window = dynamic_cast<TWin32Window*>(component.get());
    if (!window) throw std::logic_error("the first component must be the window");
    return component.release();  // owned by the caller, and it owns the rest
  }
  TComponent* made = component.get();
  window->Own(std::move(component));
  return made;
}

HWND TWin32Application::MainWindow() const {
  return window ? window->Handle() : nullptr;
}

RECT TWin32Application::PxRect(const TBounds& Bounds) const {
  // Edges are scaled rather than sizes: a control at 10 with width 5 and its neighbour at 15 both
  // get Px(15) for the shared edge, so rounding opens no gap between them.
  return {Px(Bounds.Left), Px(Bounds.Top), Px(Bounds.Left + Bounds.Width),
          Px(Bounds.Top + Bounds.Height)};
}

TBounds TWin32Application::DesignBounds(const RECT& Rect) const {
  const int left = Design(Rect.left), top = Design(Rect.top);
  return {left, top, Design(Rect.right) - left, Design(Rect.bottom) - top};
}

int TWin32Application::WrappedTextHeight(const std::string& Text, int Width) const {
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  const std::wstring wide = Wide(Text);
  // DT_CALCRECT draws nothing; it keeps this width and moves bottom down to the end of the wrapped
  // text. DT_NOPREFIX takes '&' as an ordinary character, as the text control in Dialog does.
  RECT rect{0, 0, Px(Width), 0};
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return Design(rect.bottom - rect.top);
}

// Measures in screen pixels, unlike WrappedTextHeight, and treats Text as one line; callers that
// lay out in design pixels convert the result. A null Font means the current shared font.
int TWin32Application::TextWidth(const std::string& Text, HFONT Font) const {
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, Font ? Font : font);
  const std::wstring wide = Wide(Text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return size.cx;
}

void TWin32Application::AddCaption(HWND Window, const std::string& Text, int Extra,
                                   TGrowth Growth) {
  captions.push_back({Window, Text, Extra, Growth});
}

// Finds how many pixels the text of a caption may take. For a caption growing rightwards from 100
// in a client area 500 wide, with a sibling starting at 300, limit is 300 and the room 200, less
// Px(2) and Extra. The result can be negative, in which case no font fits.
int TWin32Application::Room(const TCaption& Caption) const {
  const HWND parent = ::GetParent(Caption.Window);
  const auto rectOf = [parent](HWND Window) {
    RECT rect;
    ::GetWindowRect(Window, &rect);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT own = rectOf(Caption.Window);
  if (Caption.Growth == TGrowth::Fixed) return own.right - own.left - Caption.Extra;
  RECT client;
  ::GetClientRect(parent, &client);
  LONG limit = Caption.Growth == TGrowth::Rightwards ? client.right : 0;
  // The nearest shown sibling on the same line, on the side the caption grows to.
  for (HWND sibling = ::GetWindow(parent, GW_CHILD); sibling;
       sibling = ::GetWindow(sibling, GW_HWNDNEXT)) {
    // The style bit is read instead of IsWindowVisible, because Run fits the font before it shows
    // the main window, and IsWindowVisible is false for the children of a hidden window.
    if (sibling == Caption.Window || !(::GetWindowLongW(sibling, GWL_STYLE) & WS_VISIBLE)) continue;
    const RECT other = rectOf(sibling);
    if (other.bottom <= own.top || other.top >= own.bottom) continue;
    if (Caption.Growth == TGrowth::Rightwards && other.left > own.left)
      limit = std::min(limit, other.left);
    if (Caption.Growth == TGrowth::Leftwards && other.right < own.right)
      limit = std::max(limit, other.right);
  }
  const LONG room = Caption.Growth == TGrowth::Rightwards ? limit - own.left : own.right - limit;
  return static_cast<int>(room) - Px(2) - Caption.Extra;
}

void TWin32Application::FitFont(HWND Window) {
  std::vector<int> rooms;
  for (const TCaption& caption : captions) rooms.push_back(Room(caption));
  LOGFONTW logFont{};
  ::GetObjectW(font, sizeof logFont, &logFont);
  const LONG systemHeight = std::abs(logFont.lfHeight);
  // With a system height of 12 the heights tried are 12, 11, 10 and 9; if none fits, the loop ends
  // with 9 in use.
  const LONG smallest = std::max<LONG>(systemHeight * 3 / 4, 1);  // smaller is hard to read
  HFONT fitted = nullptr;
  for (LONG height = systemHeight; height >= smallest; --height) {
    if (fitted) ::DeleteObject(fitted);
    // The sign is kept because it changes the meaning: negative heights measure the characters,
    // positive ones the whole line cell.
    logFont.lfHeight = logFont.lfHeight < 0 ? -height : height;
    fitted = ::CreateFontIndirectW(&logFont);
    bool fits = true;
    for (std::size_t i = 0; i < captions.size() && fits; ++i)
      fits = TextWidth(captions[i].Text, fitted) <= rooms[i];
    if (fits) break;
  }
  if (!fitted) return;
  struct Swap {
    HFONT from, to;
  } swap{font, fitted};
  ::EnumChildWindows(
      Window,
      [](HWND Child, LPARAM Data) -> BOOL {
        // EnumChildWindows visits grandchildren as well. Only windows using the old shared font
        // are switched; one with a font of its own keeps it. The old font is deleted after this
        // sweep, when these windows no longer draw with it.
        const auto* fonts = reinterpret_cast<Swap*>(Data);
        if (reinterpret_cast<HFONT>(::SendMessageW(Child, WM_GETFONT, 0, 0)) == fonts->from)
          ::SendMessageW(Child, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->to), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&swap));
  ::DeleteObject(font);
  font = fitted;

  for (const TCaption& caption : captions) {
    if (caption.Growth == TGrowth::Fixed) continue;
    RECT rect;
    ::GetWindowRect(caption.Window, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(caption.Window), reinterpret_cast<POINT*>(&rect),
                      2);
    // TextWidth now measures with the new font, which is why this loop follows the assignment. A
    // window is widened but not narrowed, and its anchored edge stays: the left one for
    // Rightwards, the right one for Leftwards.
    const LONG needed = TextWidth(caption.Text) + caption.Extra;
    if (caption.Growth == TGrowth::Rightwards)
      rect.right = std::max(rect.right, rect.left + needed);
    else
      rect.left = std::min(rect.left, rect.right - needed);
    ::MoveWindow(caption.Window, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, TRUE);
  }
}

// ---- the message loop ------------------------------------------------------------------------

void TWin32Application::Tab(bool Backward) {
  if (window) window->Tab(Backward);
}

namespace {

// Clicks a button or a check box of ours as the mouse does, when it can be clicked.
bool ClickIfUsable(HWND Button) {
  // IsWindowVisible also looks at the parents, so a button on a hidden page is not clicked.
  if (!Button || !::IsWindowVisible(Button) || !::IsWindowEnabled(Button)) return false;
  ::SendMessageW(Button, BM_CLICK, 0, 0);
  return true;
}

// The Alt key a caption marks with '&', in upper case; 0 for none.
wchar_t MnemonicOf(const std::wstring& Caption) {
  // In "Save && E&xit" the doubled ampersand stands for a literal one and both are skipped, so the
  // result is X. Stopping one short of the end ignores a trailing '&'.
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != L'&') continue;
    if (Caption[i + 1] != L'&') return static_cast<wchar_t>(std::towupper(Caption[i + 1]));
    ++i;
  }
  return 0;
}

}  // namespace

bool TWin32Application::DialogKey(const MSG& Msg) {
  const HWND main = MainWindow();
  if (!main || (Msg.hwnd != main && !::IsChild(main, Msg.hwnd))) return false;
  if (Msg.message == WM_KEYDOWN && (Msg.wParam == VK_RETURN || Msg.wParam == VK_ESCAPE)) {
    // An editor, a directory edit and the rule table's box take the key themselves; a
    // focused button takes Enter as the dialog manager gives it to it.
    const LRESULT wants =
        ::SendMessageW(Msg.hwnd, WM_GETDLGCODE, Msg.wParam, reinterpret_cast<LPARAM>(&Msg));
    if (wants & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
    // False from a missing or unusable button lets IsDialogMessageW have the key in DialogMessage.
    if (Msg.wParam == VK_ESCAPE) return ClickIfUsable(cancelButton);
    if (wants & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return ClickIfUsable(Msg.hwnd);
    return ClickIfUsable(defaultButton);
  }
  if (Msg.message == WM_SYSCHAR && window) {
    const auto key = static_cast<wchar_t>(std::towupper(static_cast<wchar_t>(Msg.wParam)));
    // Two controls may share a mnemonic; the walk goes on past one that cannot be clicked.
    for (const HWND control : window->TabOrder()) {
      wchar_t className[16] = {};
      ::GetClassNameW(control, className, 16);
      if (lstrcmpiW(className, WC_BUTTONW) != 0 || MnemonicOf(WindowText(control)) != key) continue;
      if (ClickIfUsable(control)) return true;
    }
  }
  return false;
}

bool TWin32Application::DialogMessage(MSG& Msg) {
  const HWND main = MainWindow();
  if (!main) return false;
  if (DialogKey(Msg)) return true;
  // Tab walks the designed order, which the window's stacking order (later controls
  // above earlier ones) does not follow; the dialog manager does the rest (Enter, Escape,
  // arrows between buttons).
  if (Msg.message == WM_KEYDOWN && Msg.wParam == VK_TAB &&
      (Msg.hwnd == main || ::IsChild(main, Msg.hwnd)) && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
    const LRESULT wants =
        ::SendMessageW(Msg.hwnd, WM_GETDLGCODE, Msg.wParam, reinterpret_cast<LPARAM>(&Msg));
    if (!(wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
      window->Tab((::GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return true;
    }
  }
  // A true result means the message has already been processed, so Dispatch must not deliver it
  // again.
  return ::IsDialogMessageW(main, &Msg);
}

// "Ctrl+Shift+Z" is cut at each plus into Ctrl, Shift and Z. For letters and digits the upper-case
// character equals the virtual key code, which is what WM_KEYDOWN carries. Modifier names are
// case-sensitive; an unknown part throws before anything is added to the list.
void TWin32Application::AddShortCut(std::string_view Chord, HWND Button) {
  TShortCut shortCut{0, false, false, false, Button};
  while (!Chord.empty()) {
    const std::size_t plus = Chord.find('+');
    const std::string_view part = Chord.substr(0, plus);
    if (part == "Ctrl")
      shortCut.Ctrl = true;
    else if (part == "Shift")
      shortCut.Shift = true;
    else if (part == "Alt")
      shortCut.Alt = true;
    else if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])))
      shortCut.Key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(part[0])));
    else
      throw std::logic_error("an unknown key in the chord " + std::string(Chord));
    Chord = plus == std::string_view::npos ? std::string_view() : Chord.substr(plus + 1);
  }
  shortCuts.push_back(shortCut);
}

void TWin32Application::RemoveShortCut(HWND Button) {
  // Entries hold bare handles, and Windows may hand a destroyed window's handle to a new one, so a
  // button's entry has to go before the button does.
  std::erase_if(shortCuts, [Button](const TShortCut& S) { return S.Button == Button; });
}

bool TWin32Application::ShortCut(const MSG& Msg) {
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN) return false;
  const HWND main = MainWindow();
  if (!main || (Msg.hwnd != main && !::IsChild(main, Msg.hwnd))) return false;
  const auto down = [](int Key) { return (::GetKeyState(Key) & 0x8000) != 0; };
  for (const TShortCut& s : shortCuts) {
    // Modifiers must match exactly: Ctrl+Shift+Z does not set off a Ctrl+Z entry.
    if (s.Key != Msg.wParam || s.Ctrl != down(VK_CONTROL) || s.Shift != down(VK_SHIFT) ||
        s.Alt != down(VK_MENU))
      continue;
    wchar_t focusClass[16] = {};
    ::GetClassNameW(::GetFocus(), focusClass, 16);
    if (lstrcmpiW(focusClass, WC_EDITW) == 0) return false;  // the edit's own undo
    // The first entry that matches decides: if its button cannot be used, the key goes on as an
    // ordinary message.
    if (!::IsWindowVisible(s.Button) || !::IsWindowEnabled(s.Button)) return false;
    if (TNative* button = TNative::Of(s.Button)) button->Command(s.Button, BN_CLICKED);
    return true;
  }
  return false;
}

void TWin32Application::AddHint(HWND Window, const std::string& Text) {
  if (!hints)
    hints = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              MainWindow(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  std::wstring text = Wide(Text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // uId holds a window handle instead of a number, and the tooltip subclasses that window to see
  // the mouse, so nothing has to relay messages. The tooltip copies the text, so the local string
  // may go.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(Window);
  tool.uId = reinterpret_cast<UINT_PTR>(Window);
  tool.lpszText = text.data();
  ::SendMessageW(hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWin32Application::Dispatch(MSG& Msg) {
  // Shortcuts come first because IsDialogMessageW could otherwise consume the key. A message
  // handled by either step stops here.
  if (ShortCut(Msg)) return;
  if (DialogMessage(Msg)) return;
  ::TranslateMessage(&Msg);
  ::DispatchMessageW(&Msg);
}

int TWin32Application::Run(TWindow& Window) {
  if (window) {
    // Both steps run before the window is shown. The pages are laid out after the font is fitted,
    // since FitFont can change the size of captions.
    FitFont(window->Handle());
    window->LayOutPages();
  }
  Window.SetVisible(true);
  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    Dispatch(msg);
  }
}

void TWin32Application::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {  // for Run to see
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      // Going on would loop for ever: PeekMessageW would find the quit just posted again and
      // again.
      return;
    }
    Dispatch(msg);
  }
}

// ---- services --------------------------------------------------------------------------------

std::wstring TWin32Application::Title() const {
  const HWND main = MainWindow();
  return main ? WindowText(main) : L"Tessaloom";
}

void TWin32Application::MessageBox(const std::string& Text, TMessageKind Kind) {
  Dialog(Title(), Text, Kind == TMessageKind::Warning ? IDI_WARNING : IDI_ERROR, nullptr,
         {{L"OK", IDOK}}, 0);
}

namespace {

// The program's own modal dialogs: a text, optionally a read-only edit of lines that can be
// selected and copied, and a row of buttons at the bottom right.
enum : int { DialogLines = 10, DialogCopy = 11, DialogIcon = 12, FirstAnswer = 100 };

// Lives on the stack of Dialog, which waits for Closed; DialogProc reaches it through the window's
// user data.
struct TDialogState {
  std::wstring Lines;  // one per line, CRLF
  int DefaultId = IDOK;
  int Answer = -1;  // the index of the button pressed; -1: closed otherwise
  bool Closed = false;
};

void CopyToClipboard(HWND Owner, const std::wstring& Text) {
  if (!::OpenClipboard(Owner)) return;
  ::EmptyClipboard();
  const std::size_t bytes = (Text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(::GlobalLock(memory), Text.c_str(), bytes);
    ::GlobalUnlock(memory);
    // On success the clipboard owns the memory; it is freed here only when it was refused.
    if (!::SetClipboardData(CF_UNICODETEXT, memory)) ::GlobalFree(memory);
  }
  ::CloseClipboard();
}

LRESULT CALLBACK DialogProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Null for messages sent while the window is being created, as Dialog stores the pointer
  // afterwards; these fall through to DefWindowProcW.
  auto* state = reinterpret_cast<TDialogState*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  // IsDialogMessageW asks this to learn which button Enter presses; DefWindowProcW does not answer
  // it for a plain window class.
  if (state && Msg == DM_GETDEFID) return MAKELRESULT(state->DefaultId, DC_HASDEFID);
  if (state && Msg == WM_COMMAND) {
    // IDOK gives answer 0 and id 102 gives 2. Other ids, such as notifications from the edit with
    // the lines, are swallowed.
    const int id = LOWORD(WParam);
    if (id == DialogCopy) {
      CopyToClipboard(Window, state->Lines);
    } else if (id == IDOK || id == IDCANCEL || id >= FirstAnswer) {
      // Esc closes without an answer.
      state->Answer = id == IDCANCEL ? -1 : id == IDOK ? 0 : id - FirstAnswer;
      state->Closed = true;
    }
    return 0;
  }
  if (state && Msg == WM_CLOSE) {
    // DefWindowProcW would destroy the window here; instead the loop in Dialog ends and destroys
    // it after enabling the owner.
    state->Closed = true;
    return 0;
  }
  return ::DefWindowProcW(Window, Msg, WParam, LParam);
}

// The read-only lines leave Enter and Esc to the dialog: the default button, and closing.
LRESULT CALLBACK LinesSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                   UINT_PTR /*Id*/, DWORD_PTR /*Data*/) {
  // A multi-line edit claims every key. For these two the claim is taken back, and
  // IsDialogMessageW handles them; the arrows still move in the text.
  if (Msg == WM_GETDLGCODE && (WParam == VK_RETURN || WParam == VK_ESCAPE))
    return ::DefSubclassProc(Window, Msg, WParam, LParam) &
           ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
  if (Msg == WM_NCDESTROY) ::RemoveWindowSubclass(Window, LinesSubclassProc, 1);
  return ::DefSubclassProc(Window, Msg, WParam, LParam);
}

const wchar_t* DialogClass() {
  // A local static is initialised once, so the class is registered at the first dialog and its
  // name reused after that.
  static const wchar_t* name = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DialogProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"TessaloomDialog";
    ::RegisterClassExW(&windowClass);
    return windowClass.lpszClassName;
  }();
  return name;
}

// The work area of the screen Window is on (the primary one without a window), in screen
// pixels.
RECT WorkAreaNear(HWND Window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const HMONITOR monitor = Window ? ::MonitorFromWindow(Window, MONITOR_DEFAULTTONEAREST)
                                  : ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (::GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

}  // namespace

// A line of two paths with the arrow between them is cut in front of the arrow if it is too wide:
// the first path stays, and the arrow with the second goes to an indented line of its own. The
// space before the arrow is dropped by at + 1. Lines without an arrow stay whole.
std::string TWin32Application::BreakBetweenPaths(const std::string& Text, int Width) const {
  static constexpr std::string_view arrow = " \u2192 ";
  std::string broken;
  std::size_t start = 0;
  while (start <= Text.size()) {
    const std::size_t end = std::min(Text.find('\n', start), Text.size());
    const std::string line = Text.substr(start, end - start);
    const std::size_t at = line.find(arrow);
    if (at != std::string::npos && Design(TextWidth(line)) > Width)
      broken += line.substr(0, at) + "\n    " + line.substr(at + 1);
    else
      broken += line;
    if (end < Text.size()) broken += '\n';
    start = end + 1;
  }
  return broken;
}

int TWin32Application::Dialog(const std::wstring& Title, const std::string& Text,
                              const wchar_t* Icon, const std::vector<std::string>* Lines,
                              const std::vector<std::pair<std::wstring, int>>& Buttons,
                              std::size_t Default) {
  TDialogState state;
  if (Lines)
    for (const std::string& line : *Lines) state.Lines += Wide(line) + L"\r\n";
  if (Default < Buttons.size()) state.DefaultId = Buttons[Default].second;
  const HWND owner = MainWindow();
  const RECT work = WorkAreaNear(owner);
  const TBounds workArea = DesignBounds(work);
  // The client area in design pixels: a list has a fixed size; a message is as wide as its
  // widest line (up to nine tenths of the screen, lines breaking only between paths) and
  // grows downwards to show its whole text.
  const int iconWidth = Icon ? 44 : 0;
  // The floor of 420 keeps the lower limit of the later clamp from exceeding the upper one on a
  // narrow screen. On a work area 1920 wide the limit is 1728.
  const int widest = std::max(420, workArea.Width * 9 / 10);
  std::string text = Text;
  int clientWidth = 640;
  if (!Lines) {
    text = BreakBetweenPaths(Text, widest - 24 - iconWidth);
    int longest = 0;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      longest = std::max(longest, Design(TextWidth(text.substr(start, end - start))));
      start = end + 1;
    }
    // 32 is 8 more than the margins taken off again for textWidth, so the longest line has slack
    // and does not wrap: 500 with an icon gives 576, and 508 for the text.
    clientWidth = std::clamp(longest + 32 + iconWidth, 420, widest);
  }
  const int textWidth = clientWidth - 24 - iconWidth;
  const int textHeight = Lines ? 34 : std::max(78, WrappedTextHeight(text, textWidth));
  // 52 is 10 above the text, 8 below it, 26 for the buttons and 8 under them.
  const int clientHeight = Lines ? 360 : textHeight + 52;
  RECT frame{0, 0, Px(clientWidth), Px(clientHeight)};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  // Centred on the owner (or the screen), then moved inside the work area.
  RECT around = work;
  if (owner) ::GetWindowRect(owner, &around);
  // Capping the size to the work area keeps the upper limits of the two clamps from dropping below
  // the lower ones. An owner from 100 to 900 and a width of 400 give a left edge of 300.
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  const int left =
      std::clamp<int>((around.left + around.right - width) / 2, work.left, work.right - width);
  const int top =
      std::clamp<int>((around.top + around.bottom - height) / 2, work.top, work.bottom - height);
  const HWND dialog = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, DialogClass(),
                                        Title.c_str(), style, left, top, width, height, owner,
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!dialog) throw std::runtime_error("The dialog could not be shown");
  ::SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  const auto child = [&](const wchar_t* Class, const std::wstring& Caption, int Id, DWORD Style,
                         DWORD ExStyle, const TBounds& At) {
    const RECT r = PxRect(At);
    const HWND made = ::CreateWindowExW(
        ExStyle, Class, Caption.c_str(), WS_CHILD | WS_VISIBLE | Style, r.left, r.top,
        r.right - r.left, r.bottom - r.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
  };
  if (Icon) {
    const HWND icon = child(WC_STATICW, L"", DialogIcon, SS_ICON, 0, {12, 12, 32, 32});
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, Icon)), 0);
  }
  child(WC_STATICW, Wide(text), -1, SS_LEFT | SS_NOPREFIX, 0,
        {12 + iconWidth, 10, textWidth, textHeight});
  HWND focus = nullptr;
  if (Lines) {
    focus = child(WC_EDITW, state.Lines, DialogLines,
                  WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                      ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                  WS_EX_CLIENTEDGE, {8, 46, clientWidth - 16, clientHeight - 90});
    ::SetWindowSubclass(focus, LinesSubclassProc, 1, 0);
  }
  // Buttons as wide as their captions need, right-aligned.
  int right = clientWidth - 8;
  std::vector<int> lefts(Buttons.size());
  // Places are worked out from the right, but the next loop creates the buttons from the left,
  // because Tab follows the order of creation. Two buttons of 80 in a client width of 420 start at
  // 332 and 244; the gap of 8 is taken off again there to recover the width.
  for (std::size_t i = Buttons.size(); i-- > 0;) {
    const int buttonWidth = std::max(80, Design(TextWidth(Utf8(Buttons[i].first))) + 24);
    lefts[i] = right - buttonWidth;
    right = lefts[i] - 8;
  }
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    const int next = i + 1 < Buttons.size() ? lefts[i + 1] - 8 : clientWidth - 8;
    const HWND button = child(WC_BUTTONW, Buttons[i].first, Buttons[i].second,
                              WS_TABSTOP | (i == Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                              {lefts[i], clientHeight - 34, next - lefts[i], 26});
    if (!focus && i == Default) focus = button;
  }

  // Modal: the main window takes no input until the dialog is closed.
  if (owner) ::EnableWindow(owner, FALSE);
  ::ShowWindow(dialog, SW_SHOW);
  ::SetFocus(focus);
  MSG msg;
  // Dispatch is not used here, so shortcuts and the main window's default and cancel buttons are
  // out of action, while messages for other windows are still delivered.
  while (!state.Closed) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {  // for the main loop to see
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    if (::IsDialogMessageW(dialog, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The owner is enabled before the dialog is destroyed; otherwise Windows would find it disabled
  // and could activate another program's window.
  if (owner) ::EnableWindow(owner, TRUE);
  ::DestroyWindow(dialog);
  if (owner) ::SetActiveWindow(owner);
  return state.Answer;
}

// Ids start at FirstAnswer and DialogProc subtracts it again, so the result is an index into
// Buttons, or -1 if closed without an answer. Enter presses the first button unless another one
// has the focus.
int TWin32Application::Ask(const std::string& Text, const std::vector<std::string>& Buttons) {
  std::vector<std::pair<std::wstring, int>> buttons;
  for (std::size_t i = 0; i < Buttons.size(); ++i)
    buttons.emplace_back(Wide(Buttons[i]), FirstAnswer + static_cast<int>(i));
  return Dialog(Title(), Text, IDI_QUESTION, nullptr, buttons, 0);
}

void TWin32Application::ShowList(const std::string& Title, const std::string& Text,
                                 const std::vector<std::string>& Lines) {
  // Copy leaves the dialog open, as DialogProc closes only for answers; index 1 makes OK the
  // default.
  Dialog(Wide(Title), Text, nullptr, &Lines, {{L"Copy", DialogCopy}, {L"OK", IDOK}}, 1);
}

std::string TWin32Application::SelectDirectory(const std::string& Start) {
  IFileOpenDialog* created = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&created))))
    throw std::runtime_error("The directory dialog is not available");
  const TComPtr<IFileOpenDialog> dialog(created);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Options already set are kept. FOS_FORCEFILESYSTEM limits the choice to items with a file
  // system path, which SIGDN_FILESYSPATH needs below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!Start.empty()) {
    IShellItem* folder = nullptr;
    // A Start that cannot be resolved is passed over, and the dialog picks its own first folder.
    if (SUCCEEDED(::SHCreateItemFromParsingName(Wide(Start).c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  if (dialog->Show(MainWindow()) != S_OK) return std::string();  // cancelled
  IShellItem* chosen = nullptr;
  if (FAILED(dialog->GetResult(&chosen))) return std::string();
  const TComPtr<IShellItem> item(chosen);
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::string();
  std::string result = Utf8(path);
  ::CoTaskMemFree(path);
  return result;
}

std::vector<std::string> TWin32Application::Arguments() const {
  int count = 0;
  // The wide command line keeps characters that the narrow argv could lose in the code page. The
  // loop starts at 1 to skip the program's name.
  LPWSTR* all = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; all && i < count; ++i) arguments.push_back(Utf8(all[i]));
  ::LocalFree(all);
  return arguments;
}

TBounds TWin32Application::WorkArea() {
  // The screen the window is on (the nearest one, for a window off every screen), else
  // the primary screen.
  return DesignBounds(WorkAreaNear(MainWindow()));
}

// ---- timers ----------------------------------------------------------------------------------

UINT_PTR TWin32Application::AddTimer(TWin32Timer* Timer) {
  // Ids count upwards, so a late message for a removed timer does not hit a newer one. The map
  // holds bare pointers, so a timer must be removed before it is destroyed.
  timers[nextTimer] = Timer;
  return nextTimer++;
}

void TWin32Application::RemoveTimer(UINT_PTR Id) {
  timers.erase(Id);
}

void TWin32Application::TimerElapsed(UINT_PTR Id) {
  const auto timer = timers.find(Id);
  // WM_TIMER can still be queued when its timer is removed, so an unknown id is ignored. The
  // iterator is not used after the call, which lets Elapsed remove its own timer.
  if (timer != timers.end()) timer->second->Elapsed();
}

}  // namespace win32
}  // namespace tessaloom
