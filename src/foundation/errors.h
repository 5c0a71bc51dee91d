// The exception classes every subsystem raises. Model failures are exceptions
// with fixed English texts; they turn into status codes only at the engine's
// boundary. Each class is a thin named type over `Exception` so that callers
// can catch by kind while the text stays what the user sees.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kuvo {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

#define KUVO_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {               \
   public:                                 \
    using Base::Base;                      \
  }

// Argument faults raised by the argument checks.
KUVO_DECLARE_EXCEPTION(EArgumentException, Exception);
KUVO_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
KUVO_DECLARE_EXCEPTION(EInvalidArgumentException, EArgumentException);
// A text that is no valid number, GUID or date.
KUVO_DECLARE_EXCEPTION(EConvertError, Exception);
// An operation called in a state that forbids it.
KUVO_DECLARE_EXCEPTION(EIllegalUsage, Exception);
KUVO_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KUVO_DECLARE_EXCEPTION(ENotImplemented, Exception);
KUVO_DECLARE_EXCEPTION(ENotSupportedException, Exception);
// A key missing from a keyed list ("Item not found").
KUVO_DECLARE_EXCEPTION(EListError, Exception);
// A class cast that the object does not allow ("Invalid class typecast").
KUVO_DECLARE_EXCEPTION(EInvalidCast, Exception);
// Input and output: a file that cannot be opened, created, read or written.
KUVO_DECLARE_EXCEPTION(EStreamError, Exception);
KUVO_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KUVO_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KUVO_DECLARE_EXCEPTION(EReadError, EStreamError);
KUVO_DECLARE_EXCEPTION(EWriteError, EStreamError);

// A failing system call: the error number and the system's text, with a detail
// naming the object (the file or folder) the call was about.
class EOSError : public Exception {
 public:
  EOSError(int error_code, std::string message)
      : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// "System Error.  Code: %d." + line break + the system's text for the code,
// then a line break and the detail when there is one; a code of 0 gives
// "A call to an OS function failed" (with the detail on its own line).
std::string OSErrorMessage(int error_code, std::string_view detail = {});
[[noreturn]] void RaiseOSError(int error_code, std::string_view detail = {});
// RaiseOSError with the current errno.
[[noreturn]] void RaiseLastOSError(std::string_view detail = {});

}  // namespace kuvo
