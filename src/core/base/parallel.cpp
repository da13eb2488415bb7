#include "parallel.h"

#include <exception>
#include <system_error>
#include <thread>

namespace tessaloom {

void RunBeside(const std::function<void()>& Side, const std::function<void()>& Main) {
  std::exception_ptr sideError;
  std::jthread side;
  try {
    side = std::jthread([&] {
      try {
        Side();
      } catch (...) {
        sideError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    Main();
    Side();
    return;
  }
  Main();  // should it throw, the thread is joined as it goes out of scope
  side.join();
  if (sideError) std::rethrow_exception(sideError);
}

}  // namespace tessaloom
