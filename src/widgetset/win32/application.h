// The Win32 widget set as the program sees it: the TApplication that creates native
// controls from the layout and runs the message loop.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls.h"
#include "layout.h"
#include "native.h"

namespace tessaloom::win32 {

class TWin32Window;
class TWin32Timer;

class TWin32Application final : public TApplication {
 public:
  TWin32Application();
  ~TWin32Application() override;

  TComponent* Create(const TControlDesign& Design, TComponent* Parent) override;
  int Run(TWindow& Window) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& Text, TMessageKind Kind) override;
  int Ask(const std::string& Text, const std::vector<std::string>& Buttons) override;
  void ShowList(const std::string& Title, const std::string& Text,
                const std::vector<std::string>& Lines) override;
  std::string SelectDirectory(const std::string& Start) override;
  TBounds WorkArea() override;
  std::vector<std::string> Arguments() const override;

  // The designed geometry is in pixels at 96 dpi; the screen's are scaled by its dpi.
  int Dpi() const { return dpi; }
  int Px(int Design) const { return MulDiv(Design, dpi, 96); }
  int Design(int Px) const { return MulDiv(Px, 96, dpi); }
  RECT PxRect(const TBounds& Bounds) const;
  TBounds DesignBounds(const RECT& Rect) const;

  HFONT Font() const { return font; }
  // Window shows Text, and Extra screen pixels beside it (a check box's box, a button's
  // margins). A fixed caption has its window's width; one that grows may widen its window
  // to the right (or, for a label left of its edit, to the left) up to its next control.
  enum class TGrowth { Fixed, Rightwards, Leftwards };
  void AddCaption(HWND Window, const std::string& Text, int Extra, TGrowth Growth);
  // Chooses the largest font, up to the system's own, in which every caption fits, gives
  // it to every control of Window that has the program's font, and widens the windows of
  // the captions that grow.
  void FitFont(HWND Window);
  // The width of Text in the program's font, in screen pixels.
  int TextWidth(const std::string& Text, HFONT Font = nullptr) const;
  // The height of Text in the program's font, wrapped at Width; both in design pixels.
  int WrappedTextHeight(const std::string& Text, int Width) const;
  HWND MainWindow() const;
  // Moves the focus to the next control of the main window in the designed order (the
  // previous one when Backward).
  void Tab(bool Backward);

  // Runs Event through Guard when it is set.
  template <typename Event, typename... Args>
  void Raise(const Event& E, Args&&... A) {
    if (E) Guard([&] { E(A...); });
  }

  // Chord ("Ctrl+Z") clicks Button from anywhere in the main window while the button is
  // shown and enabled, unless an edit with the focus takes the chord itself.
  void AddShortCut(std::string_view Chord, HWND Button);
  // Enter clicks Button, unless the control with the focus takes Enter itself; Esc clicks
  // the cancel button, unless the control with the focus takes Esc.
  void SetDefaultButton(HWND Button) { defaultButton = Button; }
  void SetCancelButton(HWND Button) { cancelButton = Button; }
  void RemoveShortCut(HWND Button);
  // Text shows when the pointer rests on Window.
  void AddHint(HWND Window, const std::string& Text);

  UINT_PTR AddTimer(TWin32Timer* Timer);
  void RemoveTimer(UINT_PTR Id);
  void TimerElapsed(UINT_PTR Id);

 private:
  // Tab through the designed order, the rest as a dialog does; true when Msg was handled.
  bool DialogMessage(MSG& Msg);
  void Dispatch(MSG& Msg);
  // A key chord of a button; true when Msg was one and clicked it.
  bool ShortCut(const MSG& Msg);
  // Enter, Esc and Alt+letter in the main window; true when Msg was one and clicked a button
  // or a check box.
  bool DialogKey(const MSG& Msg);
  // A modal dialog of the program's own, inside the work area of its owner's screen: the
  // system icon Icon (none when null) beside Text, the Lines (when given) in a read-only
  // edit, and Buttons (caption, command id) at the bottom right, Buttons[Default] the
  // default. Enter clicks the default button, Esc closes. The index of the answer button
  // pressed, -1 when closed otherwise.
  int Dialog(const std::wstring& Title, const std::string& Text, const wchar_t* Icon,
             const std::vector<std::string>* Lines,
             const std::vector<std::pair<std::wstring, int>>& Buttons, std::size_t Default);
  // Text with each line too wide for Width (design pixels) broken before its arrow.
  std::string BreakBetweenPaths(const std::string& Text, int Width) const;
  // The window text of the main window, or the program's name before there is one.
  std::wstring Title() const;

  int dpi = 96;
  HFONT font = nullptr;
  struct TCaption {
    HWND Window;
    std::string Text;
    int Extra;
    TGrowth Growth;
  };
  // The screen pixels Caption's text may take.
  int Room(const TCaption& Caption) const;
  std::vector<TCaption> captions;
  TWin32Window* window = nullptr;
  struct TShortCut {
    UINT Key;
    bool Ctrl, Shift, Alt;
    HWND Button;
  };
  std::vector<TShortCut> shortCuts;
  HWND defaultButton = nullptr, cancelButton = nullptr;
  HWND hints = nullptr;  // the tooltip control of the main window
  std::map<UINT_PTR, TWin32Timer*> timers;
  UINT_PTR nextTimer = 1;
  bool comInitialised = false;
};

}  // namespace tessaloom::win32
