/*
 * Puts a window subclass in front of a control so that typed characters reach a filter as whole
 * code points before the control sees them. The subclass state is allocated per window and freed
 * when that window is destroyed.
 */
#include "nativecontrol.h"

#include "application.h"

namespace tessaloom::win32 {

namespace {

struct TKeySubclass {
  TNative* control;
  TCharFilter filter;
  wchar_t highSurrogate = 0;
};

LRESULT CALLBACK KeySubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                 UINT_PTR /*Id*/, DWORD_PTR Data) {
  auto* sub = reinterpret_cast<TKeySubclass*>(Data);
  if (Msg == WM_CHAR) {
    const auto unit = static_cast<wchar_t>(WParam);
    // UTF-16 sends a character beyond U+FFFF as two WM_CHAR messages; the first half is held until
    // the second arrives.
    if (unit >= 0xD800 && unit < 0xDC00) {
      sub->highSurrogate = unit;
      return 0;
    }
    char32_t key = unit;
    // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xDC00 && unit < 0xE000 && sub->highSurrogate)
      key = 0x10000 + ((sub->highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    const wchar_t high = sub->highSurrogate;
    sub->highSurrogate = 0;
    try {
      if (!sub->filter(*sub->control, key)) return 0;
    } catch (...) {
      return 0;
    }
    // The held half goes to the control first; the shared return below then sends the second.
    if (key > 0xFFFF) ::DefSubclassProc(Window, Msg, high, LParam);
  } else if (Msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(Window, KeySubclassProc, 1);
    delete sub;
  }
  return ::DefSubclassProc(Window, Msg, WParam, LParam);
}

}  // namespace

void FilterChars(HWND Window, TNative& Control, TCharFilter Filter) {
  ::SetWindowSubclass(Window, KeySubclassProc, 1,
                      reinterpret_cast<DWORD_PTR>(new TKeySubclass{&Control, Filter}));
}

bool KeyPassed(TWin32Application& App, const TKeyPressEvent& Event, char32_t Key) {
  App.Raise(Event, Key);
  return Key != 0;
}

}  // namespace tessaloom::win32
