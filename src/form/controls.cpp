#include "controls.h"

#include <exception>

namespace tessaloom {

std::string_view RowMarkSign(TRowMark Mark) {
  switch (Mark) {
    case TRowMark::Collision:
      return "\u26A0 ";  // warning sign
    case TRowMark::Replaces:
      return "\u267B ";  // recycling: the old file goes to the trash
    case TRowMark::Note:
      return "\u2248 ";  // almost equal: a value stood in for the one asked (hover for which)
    case TRowMark::None:
      break;
  }
  return "";
}

unsigned RowMarkColor(TRowMark Mark) {
  switch (Mark) {
    case TRowMark::Collision:
      return 0xFFB0B0;  // light red
    case TRowMark::Replaces:
      return 0xFFE89A;  // light amber
    case TRowMark::Note:
      return 0xD8E8FF;  // light blue
    case TRowMark::None:
      break;
  }
  return 0xFFFFFF;
}

std::tm TApplication::Now() {
  const std::time_t now = std::time(nullptr);
  return *std::localtime(&now);  // the GUI thread is the only caller
}

void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    MessageBox(e.what(), TMessageKind::Error);
  } catch (...) {
    MessageBox("Unexpected error", TMessageKind::Error);
  }
}

}  // namespace tessaloom
