// The message of the exception an action raises, for tests that check error
// texts: "(no error)" when it raises nothing.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kuvo::test {

inline std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace kuvo::test
