// The controls of controls.h as native Win32 controls. Each class is a thin layer over one
// common control: its methods are the control's messages, its events come from the
// notifications its parent receives. The factory and the simple controls are in
// win32controls.cpp, the others in win32edits.cpp, win32lists.cpp and win32pages.cpp, the
// window and its timer in win32window.cpp.
#pragma once

#include <memory>
#include <vector>

#include "controls.h"
#include "layout.h"
#include "native.h"

namespace tessaloom::win32 {

class TWin32Application;

// Makes the component Design describes on Parent (nullptr for the window).
std::unique_ptr<TComponent> CreateComponent(TWin32Application& App, const TControlDesign& Design,
                                            TComponent* Parent);

// The main window: a top-level container that owns every component made on it.
class TWin32Window final : public TWindow, public TContainer {
 public:
  TWin32Window(TWin32Application& App, const TControlDesign& Design);
  ~TWin32Window() override;

  void Own(std::unique_ptr<TComponent> Component) { owned.push_back(std::move(Component)); }

  TBounds Bounds() const override;
  void SetBounds(const TBounds& Bounds) override;
  bool Enabled() const override { return OwnEnabled(); }
  void SetEnabled(bool Enabled) override { SetOwnEnabled(Enabled); }
  bool Visible() const override { return IsVisible(); }
  void SetVisible(bool Visible) override;
  void SetFocus() override;
  std::string Caption() const override;
  void SetCaption(const std::string& Caption) override;
  void Close() override;
  void SetTabOrder(const std::vector<TControl*>& Order) override;

  // Lays the pages over their page controls as the window really draws them; the pages
  // had their designed size until then, so their controls follow their anchors from it.
  // In win32pages.cpp, beside the page control.
  void LayOutPages();
  // Moves the focus to the next (or previous) control of the Tab order that can take it.
  void Tab(bool Backward);
  // The windows Tab walks, in order.
  const std::vector<HWND>& TabOrder() const { return tabOrder; }
  bool Message(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  // Disabling the window disables everything on it; the window itself can still be moved,
  // repainted and asked to close (OnCloseQuery).
  void ApplyEnabled(bool /*ParentEnabled*/) override { ApplyToChildren(OwnEnabled()); }

 private:
  DWORD Style() const;
  int minWidth, minHeight;  // client area, designed pixels
  std::vector<HWND> tabOrder;
  std::vector<std::unique_ptr<TComponent>> owned;
};

// A one-shot timer of the main window.
class TWin32Timer final : public TTimer {
 public:
  TWin32Timer(TWin32Application& App, int Interval);
  ~TWin32Timer() override;
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool Enabled) override;
  void Wake() override;
  // The interval has passed.
  void Elapsed();

 private:
  TWin32Application& app;
  const UINT interval;
  const UINT_PTR id;
  bool enabled = false;
};

}  // namespace tessaloom::win32
