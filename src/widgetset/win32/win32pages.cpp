#include <algorithm>
#include <stdexcept>

#include "application.h"
#include "nativecontrol.h"
#include "win32controls.h"

namespace tessaloom::win32 {

namespace {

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

}  // namespace

std::unique_ptr<TComponent> CreatePageControl(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design) {
  return std::make_unique<TWin32PageControl>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreateTabSheet(TWin32Application& App, TComponent* Parent,
                                           const TControlDesign& Design) {
  auto* pageControl = dynamic_cast<TWin32PageControl*>(Parent);
  if (!pageControl) throw std::logic_error("a tab sheet outside a page control");
  return std::make_unique<TWin32TabSheet>(App, *pageControl, Design);
}

std::unique_ptr<TComponent> CreateGroupBox(TWin32Application& App, TContainer* Parent,
                                           const TControlDesign& Design) {
  return std::make_unique<TWin32GroupBox>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreatePanel(TWin32Application& App, TContainer* Parent,
                                        const TControlDesign& Design) {
  auto panel = std::make_unique<TWin32Container>(
      App, Parent,
      CreateContainerWindow(Parent->Handle(), App.PxRect(Design.Bounds),
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0),
      Design.Anchors);
  panel->Raised = true;
  return panel;
}

// The window's step that needs the page control's type.
void TWin32Window::LayOutPages() {
  for (const auto& component : owned)
    if (auto* pageControl = dynamic_cast<TWin32PageControl*>(component.get()))
      pageControl->MoveTo(pageControl->Rect());
}

}  // namespace tessaloom::win32
