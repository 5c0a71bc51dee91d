#include "foundation/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "foundation/command_line.h"
#include "foundation/date_text.h"
#include "foundation/strings.h"
#include "foundation/utils.h"

namespace kuvo {

namespace {

struct TDebugLogState {
  std::mutex lock;
  bool loaded = false;
  bool enabled = false;
  std::string file;
};

TDebugLogState& State() {
  static TDebugLogState state;
  return state;
}

// Call with the state's lock held.
void LoadLocked(TDebugLogState& s) {
  s.enabled = HasCmdLineSwitch("debuglog") || IsDebuggerPresent();
  s.file.clear();
  FindCmdLineSwitchValue("debugfileout", s.file);
  s.loaded = true;
}

class TDebugTimeSpan final : public IDebugTimeSpan {
 public:
  explicit TDebugTimeSpan(std::string_view name) : name_(name), start_(std::chrono::steady_clock::now()) {
    DebugLog(Stamp() + " BEGIN " + name_, false);
  }
  ~TDebugTimeSpan() override {
    if (stopped_) return;
    try {
      Stop();
    } catch (...) {
      // Debug output never fails its caller.
    }
  }

  void Mark(std::string_view text) override {
    DebugLog(Stamp() + " MARK (" + name_ + ")" + std::string(text) + " @DURATION: " + Elapsed(), false);
  }

  void Stop() override {
    DebugLog(Stamp() + " END " + name_ + " @DURATION: " + Elapsed(), false);
    stopped_ = true;
  }

 private:
  static std::string Stamp() { return DateTimeToLogText(Now()); }
  std::string Elapsed() const {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    return TimeSpanToText(static_cast<double>(ms.count()) / kMillisecondsPerDay);
  }

  std::string name_;
  std::chrono::steady_clock::time_point start_;
  bool stopped_ = false;
};

}  // namespace

bool DebugLogEnabled() {
  TDebugLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) LoadLocked(s);
  return s.enabled;
}

std::string DebugLogFile() {
  TDebugLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) LoadLocked(s);
  return s.file;
}

void ReloadDebugLogSettings() {
  TDebugLogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  LoadLocked(s);
}

bool IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      std::string pid = TrimWhite(std::string_view(line).substr(10));
      return !pid.empty() && pid != "0";
    }
  }
  return false;
}

void DebugOutput(std::string_view line) {
  if (!DebugLogEnabled()) return;
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::string file = DebugLogFile();
  if (!file.empty()) AppendLineToFile(file, line);
}

void DebugLog(std::string_view text, bool with_time) {
  if (!DebugLogEnabled()) return;
  if (with_time)
    DebugOutput(DateTimeToLogText(Now()) + ": " + std::string(text));
  else
    DebugOutput(text);
}

std::string ObjectToDebugText(const IDebugable* object) { return object ? object->ToString() : "null"; }

std::string ObjectToDebugText(const std::exception* error) { return error ? error->what() : "null"; }

void DebugLogObject(const IDebugable* object) {
  if (DebugLogEnabled()) DebugLog(ObjectToDebugText(object), false);
}

void DebugLogObject(const std::exception& error) {
  if (DebugLogEnabled()) DebugLog(ObjectToDebugText(&error), false);
}

void AppendLineToFile(const std::string& path, std::string_view line) {
  try {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string text(line);
    text += LineBreakStr();
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // A line that cannot be written is lost silently.
  }
}

namespace {
// With the log off a span writes nothing, so it need not read any clock.
class TSilentTimeSpan final : public IDebugTimeSpan {
 public:
  void Mark(std::string_view) override {}
  void Stop() override {}
};
}  // namespace

std::unique_ptr<IDebugTimeSpan> StartDebugTimeSpan(std::string_view name) {
  if (!DebugLogEnabled()) return std::make_unique<TSilentTimeSpan>();
  return std::make_unique<TDebugTimeSpan>(name);
}

}  // namespace kuvo
