/*
 * Runs the top-level window and the one-shot timers that live on it. Bounds go in and out as the
 * client area in design units and are converted to pixels and to the outer frame here. Message
 * handles closing, dropped paths, minimum size and timer ticks itself and passes the rest to
 * TContainer. A tick travels as WM_TIMER, posted by Wake or sent by the system, through the
 * application by id to Elapsed, which raises OnTimer.
 */
#include "application.h"
#include "win32controls.h"
// After windows.h, which application.h brings:
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaloom::win32 {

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
  ::DragAcceptFiles(handle, TRUE);  // files dropped on any of its controls come here
}

// Popping from the back fixes the order: a tab sheet's destructor still calls its page control,
// which was made earlier.
TWin32Window::~TWin32Window() {
  while (!owned.empty()) owned.pop_back();  // children before their parents
}

TBounds TWin32Window::Bounds() const {
  RECT client;
  ::GetClientRect(handle, &client);
  ::MapWindowPoints(handle, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return app.DesignBounds(client);
}

// The minimum size wins over a smaller request. The position is that of the client area on the
// screen, as Bounds returns it.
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
  // The real frame offset replaces the estimated one: with a client area 8 px right of the
  // window's edge, a client left of 100 puts the window at 92. An empty client area, as when
  // minimized, gives no offset to measure, so the estimate stays.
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
    if (auto* native = dynamic_cast<TNative*>(control))
      for (const HWND stop : native->TabStops()) {
        tabOrder.push_back(stop);
        ::SetWindowLongW(stop, GWL_STYLE, ::GetWindowLongW(stop, GWL_STYLE) | WS_TABSTOP);
      }
}

// Hidden and disabled stops are passed over. The last step returns to the starting stop, so the
// loop ends even if no other can take the focus.
void TWin32Window::Tab(bool Backward) {
  if (tabOrder.empty()) return;
  const HWND focus = ::GetFocus();
  const auto n = static_cast<int>(tabOrder.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (tabOrder[i] == focus || ::IsChild(tabOrder[i], focus)) at = i;
  for (int step = 1; step <= n; ++step) {
    // With three stops and none focused, forward gives (-1 + 1 + 6) % 3 = 0, the first, and
    // backward (0 - 1 + 6) % 3 = 2, the last. Adding 2 * n keeps the dividend from going negative.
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
      // The minimum is for the client area, while Windows expects the outer size, so the frame is
      // added.
      RECT rect{0, 0, app.Px(minWidth), app.Px(minHeight)};
      ::AdjustWindowRectEx(&rect, Style(), FALSE, WS_EX_CONTROLPARENT);
      auto* info = reinterpret_cast<MINMAXINFO*>(LParam);
      info->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
      Result = 0;
      return true;
    }
    case WM_CLOSE: {  // the form is destroyed after the loop, with its controls
      // A handler of OnCloseQuery can clear this to keep the window open. Returning true either
      // way keeps WM_CLOSE from the default handling, which would destroy the window.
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
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(WParam);
      std::vector<std::string> paths;
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The first call returns the length without the terminator; the second is given one more,
        // for the null. A path of 12 characters passes 13.
        std::wstring path(::DragQueryFileW(drop, i, nullptr, 0), L'\0');
        ::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        paths.push_back(Utf8(path));
      }
      ::DragFinish(drop);
      app.Raise(OnDropPaths, paths);
      Result = 0;
      return true;
    }
  }
  return TContainer::Message(Msg, WParam, LParam, Result);
}

// ---- timers ----------------------------------------------------------------------------------

TWin32Timer::TWin32Timer(TWin32Application& App, int Interval)
    : app(App), interval(static_cast<UINT>(std::max(Interval, 1))), id(App.AddTimer(this)) {}

// The system timer is stopped while its id is still registered.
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
  // Disabled before the handler runs, so each start fires once and OnTimer may enable the timer
  // again.
  SetEnabled(false);
  app.Raise(OnTimer);
}

}  // namespace tessaloom::win32
