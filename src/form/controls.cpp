#include "controls.h"

#include <exception>

namespace tessaloom {

std::tm TApplication::Now() {
  const std::time_t now = std::time(nullptr);
  return *std::localtime(&now);  // the GUI thread is the only caller
}

void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    MessageBox(e.what());
  } catch (...) {
    MessageBox("Unexpected error");
  }
}

}  // namespace tessaloom
