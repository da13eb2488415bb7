#pragma once

#include <stdexcept>
#include <string>

namespace tessaloom {

// The general error class and the ones the program raises.
struct Exception : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EConvertError : Exception {
  using Exception::Exception;
};
struct EFCreateError : Exception {
  using Exception::Exception;
};  // "Unable to create file "%s""
struct EFOpenError : Exception {
  using Exception::Exception;
};  // "Unable to open file "%s""
struct EWriteError : Exception {
  using Exception::Exception;
};  // "Stream write error"

inline EFCreateError FileCreateError(const std::string& FileName) {
  return EFCreateError("Unable to create file \"" + FileName + "\"");
}
inline EFOpenError FileOpenError(const std::string& FileName) {
  return EFOpenError("Unable to open file \"" + FileName + "\"");
}
inline EWriteError StreamWriteError() {
  return EWriteError("Stream write error");
}

}  // namespace tessaloom
