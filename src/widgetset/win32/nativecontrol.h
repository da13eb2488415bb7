// What the files of the Win32 controls share: the base every control is made on, the
// filter of typed characters, and the makers of the controls that CreateComponent
// (win32controls.cpp) hands to the other files.
#pragma once

#include <memory>

#include "controls.h"
#include "layout.h"
#include "native.h"

namespace tessaloom::win32 {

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
void FilterChars(HWND Window, TNative& Control, TCharFilter Filter);

// Runs a TKeyPressEvent; false when it discarded the key.
bool KeyPassed(TWin32Application& App, const TKeyPressEvent& Event, char32_t Key);

// ---- the makers ----------------------------------------------------------------------------

// win32edits.cpp
std::unique_ptr<TComponent> CreateLabeledEdit(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design);
std::unique_ptr<TComponent> CreateDirectoryEdit(TWin32Application& App, TContainer* Parent,
                                                const TControlDesign& Design);
std::unique_ptr<TComponent> CreateComboBox(TWin32Application& App, TContainer* Parent,
                                           const TControlDesign& Design);
std::unique_ptr<TComponent> CreateChoiceBox(TWin32Application& App, TContainer* Parent,
                                            const TControlDesign& Design);

// win32pages.cpp; a tab sheet's parent must be a page control.
std::unique_ptr<TComponent> CreatePageControl(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design);
std::unique_ptr<TComponent> CreateTabSheet(TWin32Application& App, TComponent* Parent,
                                           const TControlDesign& Design);
std::unique_ptr<TComponent> CreateGroupBox(TWin32Application& App, TContainer* Parent,
                                           const TControlDesign& Design);
std::unique_ptr<TComponent> CreatePanel(TWin32Application& App, TContainer* Parent,
                                        const TControlDesign& Design);

// win32lists.cpp
std::unique_ptr<TComponent> CreateStringGrid(TWin32Application& App, TContainer* Parent,
                                             const TControlDesign& Design);
std::unique_ptr<TComponent> CreatePreviewList(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design);

}  // namespace tessaloom::win32
