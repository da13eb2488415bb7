// What the Win32 controls share: UTF-8 <-> UTF-16 at the API, and the object behind each
// native window of ours, which its parent's messages are routed to.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <commctrl.h>
// The application's MessageBox is a method of controls.h, not the macro of windows.h.
#undef MessageBox

#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "layout.h"

namespace tessaloom::win32 {

// Texts: UTF-8 inside, UTF-16 at every Win32 call. An invalid sequence becomes U+FFFD, so
// a text is always shown, never dropped.
std::wstring Wide(std::string_view Text);
std::string Utf8(std::wstring_view Text);
std::wstring WindowText(HWND Window);

// Posted to the main window: runs TNative::Deferred(wParam) of the control whose handle
// is lParam, from the message loop, once the control has finished with the input.
inline constexpr UINT WM_DEFERRED = WM_APP + 1;

class TWin32Application;
class TContainer;

// The object behind a native window of ours: it receives the WM_COMMAND and WM_NOTIFY
// messages its windows send their parent, and follows its anchors when the parent is
// resized. Found from any of its window handles through GWLP_USERDATA.
class TNative {
 public:
  // Takes ownership of Handle and registers with Parent (when given) for anchoring.
  TNative(TWin32Application& App, TContainer* Parent, HWND Handle, TAnchors Anchors);
  virtual ~TNative();
  TNative(const TNative&) = delete;
  TNative& operator=(const TNative&) = delete;

  static TNative* Of(HWND Window);

  HWND Handle() const { return handle; }
  TWin32Application& App() const { return app; }

  virtual void Command(HWND /*From*/, WORD /*Code*/) {}
  virtual LRESULT Notify(NMHDR* /*Header*/) { return 0; }
  virtual void Deferred(WPARAM /*Code*/) {}
  // Runs Deferred(Code) from the message loop.
  void Defer(WPARAM Code) const;

  // Another window this control is made of (a label, a button, a frame): it is moved,
  // shown, enabled and destroyed with the control, and its messages come here.
  void AddPart(HWND Part);

  // The windows of this control that Tab stops at, in order.
  virtual std::vector<HWND> TabStops() const { return {handle}; }

  // Bounds in the parent's client area, in screen pixels.
  virtual RECT Rect() const;
  virtual void MoveTo(const RECT& Rect);
  // The parent's client area changed size by DeltaX, DeltaY screen pixels.
  virtual void ParentResized(int DeltaX, int DeltaY);

  bool OwnEnabled() const { return ownEnabled; }
  void SetOwnEnabled(bool Enabled);
  virtual void ApplyEnabled(bool ParentEnabled);
  bool IsVisible() const;
  // Showing puts the control above its siblings.
  void Show(bool Visible);

 protected:
  friend class TContainer;
  RECT RectOf(HWND Window) const;  // in this control's parent's client area
  TWin32Application& app;
  TContainer* parent;
  HWND handle;
  std::vector<HWND> parts;
  TAnchors anchors;
  bool ownEnabled = true;
};

// A window that holds controls: the main window, a tab sheet, a group box's client area,
// a panel. Its children follow their anchors when it is resized.
class TContainer : public TNative {
 public:
  TContainer(TWin32Application& App, TContainer* Parent, HWND Handle, TAnchors Anchors);
  ~TContainer() override;
  void Add(TNative* Child) { children.push_back(Child); }
  void Remove(TNative* Child);
  void ApplyEnabled(bool ParentEnabled) override;
  bool EffectiveEnabled() const;
  // Enables or disables the children as their container's state Enabled allows.
  void ApplyToChildren(bool Enabled);

  // Handles a message of the container window itself; false: the default handling.
  virtual bool Message(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
  void Resized(int Width, int Height);

  bool Raised = false;  // a panel: a raised edge inside the client area

 private:
  std::vector<TNative*> children;
  int width = 0, height = 0;
};

// Routes the WM_COMMAND or WM_NOTIFY a control of ours sends its parent to the control's
// object; false when Msg is neither or comes from no control of ours.
bool RouteFromChild(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);

// A container window: child of Parent at Rect, or a top-level window when Parent is null.
HWND CreateContainerWindow(HWND Parent, const RECT& Rect, DWORD Style, DWORD ExStyle,
                           const std::wstring& Caption = L"");

// A child control of a window class, at Rect, above its earlier siblings.
HWND CreateChild(TWin32Application& App, const wchar_t* Class, HWND Parent, const RECT& Rect,
                 DWORD Style, DWORD ExStyle = 0, const std::wstring& Text = L"");

}  // namespace tessaloom::win32
