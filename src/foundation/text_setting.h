// A process-wide text setting (a folder, an address, a key) that start-up or a
// test sets and any thread reads. Empty means "not set": the reader falls back
// to its own default.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace kuvo {

class TTextSetting {
 public:
  std::string Get() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }

  // The value, or `fallback` while none is set.
  std::string GetOr(std::string_view fallback) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return value_.empty() ? std::string(fallback) : value_;
  }

  void Set(std::string_view value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::string(value);
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

}  // namespace kuvo
