#include "foundation/errors.h"

#include <cerrno>
#include <system_error>

namespace kuvo {

std::string OSErrorMessage(int error_code, std::string_view detail) {
  std::string msg;
  if (error_code == 0) {
    msg = "A call to an OS function failed";
  } else {
    msg = "System Error.  Code: " + std::to_string(error_code) + ".\n" +
          std::error_code(error_code, std::generic_category()).message();
  }
  if (!detail.empty()) {
    msg += '\n';
    msg += detail;
  }
  return msg;
}

void RaiseOSError(int error_code, std::string_view detail) {
  throw EOSError(error_code, OSErrorMessage(error_code, detail));
}

void RaiseLastOSError(std::string_view detail) { RaiseOSError(errno, detail); }

}  // namespace kuvo
