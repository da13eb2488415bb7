#include "application.h"

#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "win32controls.h"

namespace tessaloom {

std::unique_ptr<TApplication> CreateApplication(int /*argc*/, char** /*argv*/) {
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
  if (comInitialised) ::CoUninitialize();
}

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
  return {Px(Bounds.Left), Px(Bounds.Top), Px(Bounds.Left + Bounds.Width),
          Px(Bounds.Top + Bounds.Height)};
}

TBounds TWin32Application::DesignBounds(const RECT& Rect) const {
  const int left = Design(Rect.left), top = Design(Rect.top);
  return {left, top, Design(Rect.right) - left, Design(Rect.bottom) - top};
}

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
  const LONG smallest = std::max<LONG>(systemHeight * 3 / 4, 1);  // smaller is hard to read
  HFONT fitted = nullptr;
  for (LONG height = systemHeight; height >= smallest; --height) {
    if (fitted) ::DeleteObject(fitted);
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

bool TWin32Application::DialogMessage(MSG& Msg) {
  const HWND main = MainWindow();
  if (!main) return false;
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
  return ::IsDialogMessageW(main, &Msg);
}

void TWin32Application::Dispatch(MSG& Msg) {
  if (DialogMessage(Msg)) return;
  ::TranslateMessage(&Msg);
  ::DispatchMessageW(&Msg);
}

int TWin32Application::Run(TWindow& Window) {
  if (window) {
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
      return;
    }
    Dispatch(msg);
  }
}

// ---- services --------------------------------------------------------------------------------

void TWin32Application::MessageBox(const std::string& Text) {
  const HWND owner = MainWindow();
  const std::wstring caption = owner ? WindowText(owner) : L"Tessaloom";
  ::MessageBoxW(owner, Wide(Text).c_str(), caption.c_str(), MB_OK);
}

std::string TWin32Application::SelectDirectory(const std::string& Start) {
  IFileOpenDialog* created = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&created))))
    throw std::runtime_error("The directory dialog is not available");
  const TComPtr<IFileOpenDialog> dialog(created);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!Start.empty()) {
    IShellItem* folder = nullptr;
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

TBounds TWin32Application::WorkArea() {
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return DesignBounds(area);
}

// ---- timers ----------------------------------------------------------------------------------

UINT_PTR TWin32Application::AddTimer(TWin32Timer* Timer) {
  timers[nextTimer] = Timer;
  return nextTimer++;
}

void TWin32Application::RemoveTimer(UINT_PTR Id) {
  timers.erase(Id);
}

void TWin32Application::TimerElapsed(UINT_PTR Id) {
  const auto timer = timers.find(Id);
  if (timer != timers.end()) timer->second->Elapsed();
}

}  // namespace win32
}  // namespace tessaloom
