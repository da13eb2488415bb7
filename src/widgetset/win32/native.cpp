/*
 * Converts texts between UTF-8 and UTF-16, and ties native windows to C++ objects through a
 * pointer kept in each window's GWLP_USERDATA slot. A control's WM_COMMAND or WM_NOTIFY reaches
 * its parent window's procedure, which looks the sender up by handle and calls the object found.
 * Resizes and enabled states travel the other way, from a container down to its children. Deferred
 * work is posted to the main window and looked up by handle again on arrival.
 */
#include "native.h"

#include <algorithm>

#include "application.h"

namespace tessaloom::win32 {

// Converts twice: the first call only measures, the second fills. With an explicit size no
// terminator is counted, so the two bytes C3 A9 give length 1. Empty text returns early because
// the API treats a size of 0 as an error.
std::wstring Wide(std::string_view Text) {
  if (Text.empty()) return std::wstring();
  const int size = static_cast<int>(Text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view Text) {
  if (Text.empty()) return std::string();
  const int size = static_cast<int>(Text.size());
  // UTF-8 can need more units than UTF-16: the single unit U+20AC measures 3 bytes. The last two
  // arguments must be null for CP_UTF8, or the call fails.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring WindowText(HWND Window) {
  // One extra place for the terminator GetWindowTextW writes; the resize to its returned count
  // drops that again.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(Window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// ---- TNative ----------------------------------------------------------------------------

TNative::TNative(TWin32Application& App, TContainer* Parent, HWND Handle, TAnchors Anchors)
    : app(App), parent(Parent), handle(Handle), anchors(Anchors) {
  ::SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (parent) parent->Add(this);
}

// Leaves the parent's list first, then clears each slot before destroying its window, so messages
// sent during destruction no longer find this object.
TNative::~TNative() {
  if (parent) parent->Remove(this);
  for (HWND window : parts) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
  }
  ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
  ::DestroyWindow(handle);
}

TNative* TNative::Of(HWND Window) {
  if (!Window || !::IsWindow(Window)) return nullptr;
  // The slot is cast unchecked, so windows looked up here must keep nothing but a TNative pointer
  // or 0 in it.
  return reinterpret_cast<TNative*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
}

// Posts the handle, not the object's address: if the control is destroyed before the message
// arrives, the lookup fails and the call is dropped.
void TNative::Defer(WPARAM Code) const {
  ::PostMessageW(app.MainWindow(), WM_DEFERRED, Code, reinterpret_cast<LPARAM>(handle));
}

void TNative::AddPart(HWND Part) {
  parts.push_back(Part);
  ::SetWindowLongPtrW(Part, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RECT TNative::RectOf(HWND Window) const {
  // GetWindowRect answers in screen coordinates; the mapping treats the RECT as two points and
  // shifts both corners.
  RECT rect;
  ::GetWindowRect(Window, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(Window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT TNative::Rect() const {
  return RectOf(handle);
}

// Parts keep their place relative to the control.
void TNative::MoveTo(const RECT& Rect) {
  // Read before anything moves, since the parts shift by the difference: a control going from left
  // 10 to 25 takes a part at 90 to 105.
  const RECT old = this->Rect();
  for (HWND part : parts) {
    const RECT r = RectOf(part);
    ::MoveWindow(part, r.left + Rect.left - old.left, r.top + Rect.top - old.top, r.right - r.left,
                 r.bottom - r.top, TRUE);
  }
  ::MoveWindow(handle, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, TRUE);
}

// For a control at 10..110 whose parent grows by 40: both sides anchored gives 10..150, right only
// 50..150, left only 10..110, neither 30..130.
void TNative::ParentResized(int DeltaX, int DeltaY) {
  RECT r = Rect();
  const auto follow = [](LONG& Low, LONG& High, bool Near, bool Far, int Delta) {
    if (Near && Far) {
      High += Delta;
    } else if (Far) {
      Low += Delta;
      High += Delta;
    } else if (!Near) {  // neither side: keeps its place relative to the middle
      Low += Delta / 2;
      High += Delta / 2;
    }
  };
  follow(r.left, r.right, anchors & akLeft, anchors & akRight, DeltaX);
  follow(r.top, r.bottom, anchors & akTop, anchors & akBottom, DeltaY);
  MoveTo(r);
}

void TNative::SetOwnEnabled(bool Enabled) {
  ownEnabled = Enabled;
  // The flag is kept apart from the window's state, so a control disabled by its container regains
  // its own setting when the container is enabled.
  ApplyEnabled(!parent || parent->EffectiveEnabled());
}

void TNative::ApplyEnabled(bool ParentEnabled) {
  const BOOL enable = ParentEnabled && ownEnabled;
  ::EnableWindow(handle, enable);
  for (HWND part : parts) ::EnableWindow(part, enable);
}

bool TNative::IsVisible() const {
  // Tests the window's own style bit; a control inside a hidden container still counts as visible.
  return (::GetWindowLongW(handle, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TNative::Show(bool Visible) {
  // Parts keep their place in the stacking order; only the main handle is raised. Neither call
  // activates a window.
  for (HWND window : parts) ::ShowWindow(window, Visible ? SW_SHOWNA : SW_HIDE);
  if (Visible)
    ::SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  else
    ::ShowWindow(handle, SW_HIDE);
}

// ---- TContainer ---------------------------------------------------------------------------

TContainer::TContainer(TWin32Application& App, TContainer* Parent, HWND Handle, TAnchors Anchors)
    : TNative(App, Parent, Handle, Anchors) {
  RECT client;
  ::GetClientRect(handle, &client);
  // A client rectangle starts at 0,0, so right and bottom are its size: the baseline for the first
  // Resized.
  width = client.right;
  height = client.bottom;
}

// Children are detached, not deleted; one deleted later would otherwise call Remove on a dead
// container.
TContainer::~TContainer() {
  for (TNative* child : children) child->parent = nullptr;  // gone with this window
}

void TContainer::Remove(TNative* Child) {
  children.erase(std::remove(children.begin(), children.end(), Child), children.end());
}

bool TContainer::EffectiveEnabled() const {
  return ownEnabled && (!parent || parent->EffectiveEnabled());
}

void TContainer::ApplyEnabled(bool ParentEnabled) {
  TNative::ApplyEnabled(ParentEnabled);
  ApplyToChildren(ParentEnabled && ownEnabled);
}

void TContainer::ApplyToChildren(bool Enabled) {
  // Virtual, so nested containers pass the state further down. The list must not change during
  // this loop.
  for (TNative* child : children) child->ApplyEnabled(Enabled);
}

void TContainer::Resized(int Width, int Height) {
  const int deltaX = Width - width, deltaY = Height - height;
  // Stored before the children move, so each difference is taken from the last size seen: 300 to
  // 340 hands them 40. A child container gets its own WM_SIZE when moved to a new size, which
  // carries the change deeper.
  width = Width;
  height = Height;
  if (deltaX == 0 && deltaY == 0) return;
  for (TNative* child : children) child->ParentResized(deltaX, deltaY);
}

bool TContainer::Message(UINT Msg, WPARAM /*WParam*/, LPARAM /*LParam*/, LRESULT& Result) {
  if (Msg != WM_PAINT || !Raised) return false;
  // BeginPaint also marks the area as painted; without it and its EndPaint, WM_PAINT would keep
  // coming.
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(handle, &paint);
  RECT client;
  ::GetClientRect(handle, &client);
  ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
  ::EndPaint(handle, &paint);
  Result = 0;
  return true;
}

bool RouteFromChild(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND) {
    // Menu and accelerator commands carry a null handle here, so they find no object and return
    // false.
    TNative* from = TNative::Of(reinterpret_cast<HWND>(LParam));
    if (!from) return false;
    from->Command(reinterpret_cast<HWND>(LParam), HIWORD(WParam));
    Result = 0;
    return true;
  }
  if (Msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(LParam);
    TNative* from = TNative::Of(header->hwndFrom);
    if (!from) return false;
    // The result goes back to the sender, as some notifications are answered through it.
    Result = from->Notify(header);
    return true;
  }
  return false;
}

namespace {

LRESULT CALLBACK ContainerProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Nothing may leave a window procedure: Guard catches what handlers throw, and this
  // catches whatever is left (a failed allocation on the way to a handler).
  try {
    // Null while the window is being created, before the constructor fills the slot; routing from
    // children below works without it.
    auto* self = dynamic_cast<TContainer*>(TNative::Of(Window));
    if (self) {
      LRESULT result = 0;
      if (self->Message(Msg, WParam, LParam, result)) return result;
    }
    if (LRESULT result = 0; RouteFromChild(Msg, WParam, LParam, result)) return result;
    switch (Msg) {
      case WM_SIZE:
        // Breaks rather than returns, so the default handling sees WM_SIZE too.
        if (self) self->Resized(LOWORD(LParam), HIWORD(LParam));
        break;
      case WM_DEFERRED:
        if (TNative* target = TNative::Of(reinterpret_cast<HWND>(LParam))) target->Deferred(WParam);
        return 0;
    }
  } catch (...) {
  }
  return ::DefWindowProcW(Window, Msg, WParam, LParam);
}

const wchar_t* ContainerClass() {
  // The static's initialiser registers the class once, on the first call; the name is a literal
  // and outlives windowClass.
  static const wchar_t* name = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Redrawn whole when its size changes: a panel's border, drawn along its edges, would
    // stay where the edges were.
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ContainerProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = L"TessaloomContainer";
    ::RegisterClassExW(&windowClass);
    return windowClass.lpszClassName;
  }();
  return name;
}

}  // namespace

HWND CreateContainerWindow(HWND Parent, const RECT& Rect, DWORD Style, DWORD ExStyle,
                           const std::wstring& Caption) {
  // WS_EX_CONTROLPARENT lets dialog navigation descend into the container; WS_CLIPCHILDREN keeps
  // its painting off the children. WS_CHILD is not added here, so Style must bring it for a child.
  return ::CreateWindowExW(ExStyle | WS_EX_CONTROLPARENT, ContainerClass(), Caption.c_str(),
                           Style | WS_CLIPCHILDREN, Rect.left, Rect.top, Rect.right - Rect.left,
                           Rect.bottom - Rect.top, Parent, nullptr, ::GetModuleHandleW(nullptr),
                           nullptr);
}

HWND CreateChild(TWin32Application& App, const wchar_t* Class, HWND Parent, const RECT& Rect,
                 DWORD Style, DWORD ExStyle, const std::wstring& Text) {
  const HWND child =
      ::CreateWindowExW(ExStyle, Class, Text.c_str(), Style | WS_CHILD | WS_CLIPSIBLINGS, Rect.left,
                        Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, Parent, nullptr,
                        ::GetModuleHandleW(nullptr), nullptr);
  // A failed creation is passed on as null, before the font and stacking calls.
  if (!child) return nullptr;
  ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(App.Font()), FALSE);
  // A new child goes below its siblings; the design puts later ones above.
  ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return child;
}

}  // namespace tessaloom::win32
