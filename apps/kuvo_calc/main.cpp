// kuvo-calc: the command-line client of the calculation engine. It starts the
// registered engine server the way a CAD add-in does (one server per run) and
// runs the steps of a session; `kuvo-calc --help` prints the commands, the
// options and the exit codes (kUsage below).
//
// Documents and lists go to standard output; a progress bar goes to standard
// error while values are set. After loading, the last error is always asked
// (loading answers 0 even when it failed). A session goes on past a model
// without a version description (-6) and, when no values are to be set,
// past a model without a scenario environment (-2): both are reported on
// standard error, and the session still ends with that status's exit code.
// Reading the parameter section makes results wait for the next values, so a
// session without values asks for the results first.
//
// The engine gets a time limit for its start and for each call (kUsage), so
// that a server that hangs ends the run instead of keeping it waiting.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/client/calculation_proxy.h"
#include "foundation/command_line.h"
#include "foundation/errors.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "platform/com/client.h"
#include "platform/com/json_rpc.h"

namespace {

using kuvo::IKuvoSFCalculation2017;

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr int kExitUnavailable = 69;

// A file named on the command line that cannot be read.
class EInputMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int kExitDataError = 65;

// Generous: loading a large model takes minutes.
constexpr int kDefaultStartSeconds = 60;
constexpr int kDefaultCallSeconds = 1800;
constexpr int kMaxTimeoutSeconds = 1000000;

constexpr const char* kUsage =
    "usage: kuvo-calc <command> <model file> [arguments] [options]\n"
    "\n"
    "Commands (each starts its own engine server, loads the model and runs the steps named):\n"
    "  info <model file> [--password <text>]   read the model file's header (no engine)\n"
    "  version <model file>                    the model's version and release date\n"
    "  methods <model file>                    the assessment methods, one a line\n"
    "  indicators <model file> <method>        the indicators of an assessment method\n"
    "  section <model file>                    the parameter section (KuvoInputSection XML)\n"
    "  set <model file> <values file>          import a parameter section and recalculate\n"
    "  results <model file> <method> [options] the results document (KuvoSFResults XML)\n"
    "  last-error <model file>                 load, then print the last error's code and text\n"
    "  session <model file> [options]          version, methods, indicators, parameter\n"
    "                                          section, values and results, each labelled\n"
    "\n"
    "Options of results and session:\n"
    "  --values <file>      a parameter-section document to set before the results\n"
    "  --method <name>      (session) the assessment method; default: the first one\n"
    "  --indicator <name>   an indicator line (repeatable); default: all of the method\n"
    "  --phases <n>         the sum of the phase bits wanted (default 63, all):\n"
    "                       1 Total, 2 Material, 4 Manufacturing, 8 Transport,\n"
    "                       16 Use, 32 Disposal\n"
    "  --detail <n>         level of detail (default 0): 0 phase totals only; 1 adds\n"
    "                       material groups to Disposal; 2 or more adds material groups\n"
    "                       and materials to Material\n"
    "  --help               this text\n"
    "\n"
    "Options of every command but info (seconds; 0 waits as long as it takes):\n"
    "  --start-timeout <s>  how long the engine may take to start (default 60;\n"
    "                       also KUVO_CALC_START_TIMEOUT)\n"
    "  --timeout <s>        how long the engine may stay silent in one call, loading\n"
    "                       the model included (default 1800; also KUVO_CALC_TIMEOUT)\n"
    "\n"
    "The engine must be registered first: kuvo-engine -RegServerPerUser\n"
    "\n"
    "Exit codes: 0 success; 1 to 99 a step failed with that negative engine status\n"
    "(1 for -1 ... 99 for -99; see docs/engine-protocol.md); 64 a usage error;\n"
    "65 a file that info cannot read as a model file; 66 a file that cannot be read,\n"
    "is missing or is a directory; 69 no engine could be started, it went away or it\n"
    "did not answer in time.\n";

int Help() {
  std::fputs(kUsage, stdout);
  return 0;
}

// A usage error names what was wrong instead of repeating the whole text.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "kuvo-calc: %s\nRun 'kuvo-calc --help' for the commands and options.\n", what.c_str());
  return kExitUsage;
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Why a file named on the command line cannot be read; empty when it is a
// file that can be opened.
std::string WhyUnreadable(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return "it is a directory";
  if (!std::filesystem::exists(status)) return "no such file";
  if (!std::filesystem::is_regular_file(status)) return "it is no regular file";
  return {};
}

// A zip archive (a ZRMX container, for one) starts with a local file header.
bool IsZipArchive(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == std::string_view("PK\x03\x04", 4);
}

int Info(const std::string& path, const std::string& password) {
  kuvo::TKuvoFileStreamOptions options;
  options.Password = password;
  auto stream = kuvo::TKuvoFileStream::Create(path, kuvo::fmOpenRead, options);
  if (!stream->HasHeader()) {
    std::string text = "\"" + path + "\" is no model file: it does not begin with a model stream header";
    if (IsZipArchive(path)) text += " (it is a zip archive; a ZRMX container holds its model file inside)";
    throw std::runtime_error(text);
  }
  size_t lines = 0;
  std::string line;
  while (!stream->Eof()) {
    stream->ReadLn(line);
    ++lines;
  }
  std::printf("file:         %s\n", path.c_str());
  std::printf("version:      %d\n", stream->Version());
  std::printf("service pack: %d\n", stream->SpVersion());
  std::printf("text:         %s\n", stream->IsUnicode() ? "UTF-16" : "8-bit");
  std::printf("compressed:   %s\n", stream->IsCompressed() ? "yes" : "no");
  std::printf("protected:    %s\n", stream->Password().empty() ? "no" : "yes");
  std::printf("content type: %s\n", stream->ContentType().c_str());
  std::printf("comment:      %s\n", stream->Comment().c_str());
  std::printf("language:     %s\n", stream->Language().c_str());
  std::printf("licence:      %s\n", stream->LicenseName().c_str());
  std::printf("lines:        %zu\n", lines);
  return 0;
}

int InfoCommand(const std::vector<std::string>& args) {
  std::string path, password;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--password" || a == "-password") {
      if (i + 1 >= args.size()) return UsageError("option " + a + " needs a value");
      password = args[++i];
    } else if (a.rfind("--password=", 0) == 0) {
      password = a.substr(11);
    } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
      return UsageError("info: unknown option \"" + a + "\"");
    } else if (path.empty()) {
      path = a;
    } else {
      return UsageError("info: unexpected argument \"" + a + "\"");
    }
  }
  if (path.empty()) return UsageError("info: the model file is missing");
  if (const std::string why = WhyUnreadable(path); !why.empty()) {
    std::fprintf(stderr, "kuvo-calc: Cannot read \"%s\": %s\n", path.c_str(), why.c_str());
    return kExitNoInput;
  }
  try {
    return Info(path, password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return kExitDataError;
  }
}

// A failed step: the engine's text on standard error; the exit code is the
// status's magnitude.
class EStepFailed : public std::exception {
 public:
  explicit EStepFailed(int32_t status) : status_(status) {}
  int32_t Status() const { return status_; }
  const char* what() const noexcept override { return "step failed"; }

 private:
  int32_t status_;
};

// The text of a negative status: the last error, but the code's own text for
// -6, which getZRMVersion answers without recording a last error.
std::string StatusText(IKuvoSFCalculation2017& calc, int32_t status) {
  if (status == kuvo::KuvoSF_Err_NoZRMVersionFound) return kuvo::KuvoSFErr_NoZRMVersionFound.message;
  std::string text;
  calc.getLastError(text);
  return text;
}

// Reports a negative status on standard error; true when there was one.
bool Report(IKuvoSFCalculation2017& calc, const char* step, int32_t status) {
  if (status >= 0) return false;
  std::fprintf(stderr, "kuvo-calc: %s: status %d: %s\n", step, status, StatusText(calc, status).c_str());
  return true;
}

void Check(IKuvoSFCalculation2017& calc, const char* step, int32_t status) {
  if (Report(calc, step, status)) throw EStepFailed(status);
}

// A session step whose `optional` status only leaves its part out; the
// session goes on and remembers the status for its exit code.
void CheckSessionStep(IKuvoSFCalculation2017& calc, const char* step, int32_t status, int32_t optional,
                      int32_t& first_failure) {
  if (status == optional) {
    Report(calc, step, status);
    if (first_failure == 0) first_failure = status;
    return;
  }
  Check(calc, step, status);
}

// A session labels each part of its output; single commands print theirs bare.
void Label(bool labelled, const std::string& text) {
  if (labelled) std::printf("%s\n", text.c_str());
}

// Lines of the engine's lists on their own lines.
void PrintLines(const std::string& crlf_text) {
  for (const auto& line : kuvo::SplitTextLines(crlf_text)) std::printf("%s\n", line.c_str());
}

void PrintDocument(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
}

std::string ReadFile(const std::string& path) {
  if (const std::string why = WhyUnreadable(path); !why.empty())
    throw EInputMissing("Cannot read \"" + path + "\": " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EInputMissing("Cannot read \"" + path + "\"");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A progress bar on standard error while values are set.
class TProgressBar : public kuvo::IKuvoSFEventHandler2017 {
 public:
  kuvo::HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) override {
    doAbort = 0;
    const int width = 30;
    int filled = permil <= 0 ? 0 : permil >= 1000 ? width : permil * width / 1000;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), permil / 10);
    std::fflush(stderr);
    drawn_ = true;
    return kuvo::S_OK;
  }
  void Finish() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  bool drawn_ = false;
};

struct TOptions {
  std::string values;
  std::string method;
  std::vector<std::string> indicators;
  int32_t phases = kuvo::KuvoSFPhaseAll;
  int32_t detail = 0;
};

// Reads the options after the fixed arguments; an empty answer means they are
// fine, otherwise it says what is wrong.
std::string ParseOptions(const std::vector<std::string>& args, size_t first, bool session, TOptions& options) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool known = a == "--values" || a == "--indicator" || a == "--phases" || a == "--detail" ||
                       (session && a == "--method");
    if (!known) {
      if (a.rfind("-", 0) == 0) return "unknown option \"" + a + "\"";
      return "unexpected argument \"" + a + "\"";
    }
    if (i + 1 >= args.size()) return "option " + a + " needs a value";
    const std::string& v = args[++i];
    if (a == "--values") {
      options.values = v;
    } else if (a == "--method") {
      options.method = v;
    } else if (a == "--indicator") {
      options.indicators.push_back(v);
    } else {
      auto n = kuvo::TryTextToInt(v);
      if (!n) return "option " + a + " takes a whole number, not \"" + v + "\"";
      (a == "--phases" ? options.phases : options.detail) = *n;
    }
  }
  return {};
}

void Load(IKuvoSFCalculation2017& calc, const std::string& model) {
  std::string text;
  int32_t status = kuvo::InitKuvoSFEngineChecked(calc, model, text);
  if (status == kuvo::KuvoSF_OK) return;
  // The engine takes only files: say why it found none.
  if (status == kuvo::KuvoSF_Err_ZRMFileNotFound && IsDirectory(model)) text += " (\"" + model + "\" is a directory)";
  std::fprintf(stderr, "kuvo-calc: initKuvoSFEngine: status %d: %s\n", status, text.c_str());
  throw EStepFailed(status);
}

void SetValues(IKuvoSFCalculation2017& calc, const std::string& file) {
  const std::string document = ReadFile(file);
  auto bar = std::make_shared<TProgressBar>();
  Check(calc, "setEventHandler", calc.setEventHandler(bar));
  int32_t status = calc.setParameterValues(document);
  bar->Finish();
  calc.setEventHandler(nullptr);
  Check(calc, "setParameterValues", status);
}

std::string IndicatorLines(IKuvoSFCalculation2017& calc, const std::string& method, const TOptions& options) {
  std::string lines;
  if (options.indicators.empty()) {
    Check(calc, "getIndicators", calc.getIndicators(method, lines));
    return lines;
  }
  for (const auto& i : options.indicators) lines += (lines.empty() ? "" : "\r\n") + i;
  return lines;
}

void Results(IKuvoSFCalculation2017& calc, const std::string& method, const TOptions& options) {
  std::string xml;
  Check(calc, "getResults",
        calc.getResults(method, IndicatorLines(calc, method, options), options.phases, options.detail, xml));
  PrintDocument(xml);
}

// The fixed arguments after the command: the model file and, for some
// commands, one more.
size_t FixedArguments(const std::string& command) {
  if (command == "indicators" || command == "set" || command == "results") return 3;
  if (command == "version" || command == "methods" || command == "section" || command == "last-error" ||
      command == "session")
    return 2;
  return 0;
}

const char* SecondArgument(const std::string& command) {
  if (command == "indicators" || command == "results") return "the assessment method";
  return "the values file";
}

bool IsClassNotRegistered(const std::exception& e) {
  const auto* rpc = dynamic_cast<const kuvo::com::ERpcError*>(&e);
  return rpc && rpc->Code() == kuvo::com::kClassNotRegistered;
}

bool IsNoAnswer(const std::exception& e) {
  const auto* transport = dynamic_cast<const kuvo::com::EComTransport*>(&e);
  return transport && transport->Fault() == kuvo::com::TTransportFault::NoAnswer;
}

// Seconds of a time limit (an option's or a variable's value) in ms; an empty
// answer means it was fine, otherwise it says what is wrong.
std::string ParseSeconds(const std::string& name, const std::string& text, int& ms) {
  auto seconds = kuvo::TryTextToInt(text);
  if (!seconds || *seconds < 0 || *seconds > kMaxTimeoutSeconds)
    return name + " takes a whole number of seconds from 0 to " + std::to_string(kMaxTimeoutSeconds) + ", not \"" +
           text + "\"";
  ms = static_cast<int>(*seconds * 1000);
  return {};
}

// The engine's time limits: the defaults, then the variables, then the
// options --start-timeout and --timeout, which are taken out of `args`. An
// empty answer means they are fine, otherwise it says what is wrong.
std::string TakeTimeouts(std::vector<std::string>& args, kuvo::com::TComTimeouts& timeouts) {
  timeouts.StartMs = kDefaultStartSeconds * 1000;
  timeouts.CallMs = kDefaultCallSeconds * 1000;
  struct TLimit {
    const char* option;
    const char* variable;
    int& ms;
  };
  const TLimit limits[] = {{"--start-timeout", "KUVO_CALC_START_TIMEOUT", timeouts.StartMs},
                           {"--timeout", "KUVO_CALC_TIMEOUT", timeouts.CallMs}};
  for (const TLimit& limit : limits) {
    const char* value = std::getenv(limit.variable);
    if (value == nullptr || *value == '\0') continue;
    if (std::string wrong = ParseSeconds(limit.variable, value, limit.ms); !wrong.empty()) return wrong;
  }
  for (size_t i = 1; i < args.size();) {
    const TLimit* limit = nullptr;
    for (const TLimit& l : limits)
      if (args[i] == l.option) limit = &l;
    if (limit == nullptr) {
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) return std::string("option ") + limit->option + " needs a value";
    if (std::string wrong = ParseSeconds(std::string("option ") + limit->option, args[i + 1], limit->ms);
        !wrong.empty())
      return wrong;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
  }
  return {};
}

int Run(std::vector<std::string> args) {
  const std::string command = args[0];
  const size_t fixed = FixedArguments(command);
  if (fixed == 0) return UsageError("unknown command \"" + command + "\"");
  kuvo::com::TComTimeouts timeouts;
  if (const std::string wrong = TakeTimeouts(args, timeouts); !wrong.empty()) return UsageError(command + ": " + wrong);
  if (args.size() < 2) return UsageError(command + ": the model file is missing");
  if (args.size() < fixed) return UsageError(command + ": " + SecondArgument(command) + " is missing");
  const std::string& model = args[1];
  const bool session = command == "session";
  TOptions options;
  if (command == "results" || session) {
    const std::string wrong = ParseOptions(args, fixed, session, options);
    if (!wrong.empty()) return UsageError(command + ": " + wrong);
  } else if (args.size() != fixed) {
    return UsageError(command + ": unexpected argument \"" + args[fixed] + "\"");
  }

  std::unique_ptr<kuvo::TKuvoSFCalculationProxy> calc;
  try {
    calc = kuvo::CreateKuvoSFCalculation2017(timeouts);
  } catch (const kuvo::com::EComRecordDamaged& e) {
    std::fprintf(stderr, "kuvo-calc: cannot start the engine: %s\n", e.what());
    std::fprintf(stderr, "kuvo-calc: register the engine again to replace it: kuvo-engine %s\n",
                 e.Scope() == kuvo::com::TComScope::User ? "-RegServerPerUser" : "-RegServer");
    return kExitUnavailable;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: cannot start the engine: %s\n", e.what());
    if (IsClassNotRegistered(e))
      std::fprintf(stderr, "kuvo-calc: register the engine first: kuvo-engine -RegServerPerUser\n");
    if (IsNoAnswer(e))
      std::fprintf(stderr, "kuvo-calc: to wait longer: --start-timeout <seconds> (0 waits as long as it takes)\n");
    return kExitUnavailable;
  }
  int32_t first_failure = 0;
  try {
    if (command == "last-error") {
      calc->initKuvoSFEngine(model);
      std::string text;
      int32_t code = calc->getLastError(text);
      std::printf("%d\n%s\n", code, text.c_str());
      return code < 0 ? -code : 0;
    }
    Load(*calc, model);
    std::string text, date;
    if (command == "version" || session) {
      const int32_t status = calc->getZRMVersion(text, date);
      if (session)
        CheckSessionStep(*calc, "getZRMVersion", status, kuvo::KuvoSF_Err_NoZRMVersionFound, first_failure);
      else
        Check(*calc, "getZRMVersion", status);
      std::printf("ZRMVersion: %s\nZRMReleaseDate: %s\n", text.c_str(), date.c_str());
    }
    if (command == "methods" || session) {
      Check(*calc, "getAssessmentMethods", calc->getAssessmentMethods(text));
      Label(session, "Assessment methods:");
      PrintLines(text);
      if (session && options.method.empty()) {
        auto lines = kuvo::SplitTextLines(text);
        if (!lines.empty()) options.method = lines[0];
      }
    }
    if (command == "indicators") {
      Check(*calc, "getIndicators", calc->getIndicators(args[2], text));
      PrintLines(text);
    }
    if (session && !options.method.empty()) {
      Check(*calc, "getIndicators", calc->getIndicators(options.method, text));
      Label(session, "Indicators of \"" + options.method + "\":");
      PrintLines(text);
    }
    if (session && options.values.empty() && !options.method.empty()) {
      Label(session, "Results:");
      Results(*calc, options.method, options);
    }
    if (command == "section" || session) {
      const int32_t status = calc->getParameterSection(text);
      if (session && options.values.empty())
        CheckSessionStep(*calc, "getParameterSection", status, kuvo::KuvoSF_Err_NoScenarioEnvFound, first_failure);
      else
        Check(*calc, "getParameterSection", status);
      Label(session, "Parameter section:");
      PrintDocument(text);
    }
    if (command == "set") SetValues(*calc, args[2]);
    if ((command == "results" || session) && !options.values.empty()) SetValues(*calc, options.values);
    if (command == "results") Results(*calc, args[2], options);
    if (session && !options.values.empty() && !options.method.empty()) {
      Label(session, "Results after setting the values of \"" + options.values + "\":");
      Results(*calc, options.method, options);
    }
    return first_failure < -99 ? 99 : -first_failure;
  } catch (const EStepFailed& e) {
    return e.Status() < -99 ? 99 : -e.Status();
  } catch (const EInputMissing& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return kExitNoInput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    if (IsNoAnswer(e))
      std::fprintf(stderr, "kuvo-calc: the engine was ended; to wait longer: --timeout <seconds> (0 waits as long "
                           "as it takes)\n");
    return kExitUnavailable;
  }
}

}  // namespace

int main(int argc, char** argv) {
  kuvo::SetCommandLine(argc, argv);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return UsageError("a command is missing");
  for (const auto& a : args)
    if (a == "--help" || a == "-h" || a == "-help" || a == "help") return Help();
  if (args[0] == "info") return InfoCommand(args);
  return Run(args);
}
