// The developer trace: off in normal use, switched on by the command-line
// switch "debuglog" or by an attached debugger. Lines go to standard error
// (standard output is reserved: the engine server writes only protocol there)
// and, when the switch "debugfileout" names a file, are appended to that file.
//
// Writing never fails: a file that cannot be written loses the line. There
// is no lock; lines written from several threads at once may interleave in
// the file.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace kuvo {

class IDebugable;

// The switches are read from the command line (command_line.h) at first use.
bool DebugLogEnabled();
// The value of "debugfileout"; empty without it.
std::string DebugLogFile();
// Reads the switches again (after the command line changed, in tests).
void ReloadDebugLogSettings();
// A tracer (debugger) is attached to this process (TracerPid in /proc/self/status).
bool IsDebuggerPresent();

// When the log is enabled: the line to standard error, and appended to
// DebugLogFile when that is set.
void DebugOutput(std::string_view line);
// DebugOutput of the text; with_time puts DateTimeToLogText (now) and ": " in front.
void DebugLog(std::string_view text, bool with_time = true);

// "null" for nullptr; otherwise the object's ToString (an exception's message).
std::string ObjectToDebugText(const IDebugable* object);
std::string ObjectToDebugText(const std::exception* error);
// DebugLog of ObjectToDebugText, without time; used to log caught exceptions.
void DebugLogObject(const IDebugable* object);
void DebugLogObject(const std::exception& error);

// Opens the file for appending (creating it when missing), writes the line and
// CR LF, closes it. Every error is swallowed.
void AppendLineToFile(const std::string& path, std::string_view line);

// A timing span in the debug log, T being DateTimeToLogText of the moment and
// D the elapsed time as TimeSpanToText:
//   at creation  T + " BEGIN " + name
//   Mark (Text)  T + " MARK (" + name + ")" + Text + " @DURATION: " + D
//   Stop         T + " END " + name + " @DURATION: " + D
// Releasing a span that was not stopped stops it. Hold it for a block:
//   auto span = StartDebugTimeSpan("SetQAStatus on Objects");
class IDebugTimeSpan {
 public:
  virtual ~IDebugTimeSpan() = default;
  virtual void Mark(std::string_view text) = 0;
  virtual void Stop() = 0;
};

std::unique_ptr<IDebugTimeSpan> StartDebugTimeSpan(std::string_view name);

// Runs a clean-up step while an exception is under way: the step's own
// failure is logged, so that the first exception passes on unchanged.
template <class F>
void WhileFailing(F&& step) noexcept {
  try {
    step();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  } catch (...) {
    DebugLog("Clean-up after a failure failed");
  }
}

}  // namespace kuvo
