// kuvo-calc: the command-line client of the calculation engine. It starts the
// registered engine server the way a CAD add-in does (one server per run) and
// runs the steps of a session:
//
//   kuvo-calc info <model file> [-password <text>]
//   kuvo-calc version <model file>
//   kuvo-calc methods <model file>
//   kuvo-calc indicators <model file> <assessment method>
//   kuvo-calc section <model file>
//   kuvo-calc set <model file> <values file>
//   kuvo-calc results <model file> <assessment method> [options]
//   kuvo-calc last-error <model file>
//   kuvo-calc session <model file> [options]      version, methods, indicators,
//                                                 section, values, results
// Options of results and session:
//   --values <file>        parameter-section document to set first
//   --indicator <name>     an indicator line (repeatable; default: all of the method)
//   --method <name>        (session) the assessment method; default: the first
//   --phases <n>           sum of phase bits, default 63
//   --detail <n>           level of detail, default 0
//
// Documents and lists go to standard output; a progress bar goes to standard
// error while values are set. After loading, the last error is always asked
// (loading answers 0 even when it failed). A session goes on past a model
// without a version description (-6) and, when no values are to be set,
// past a model without a scenario environment (-2): both are reported on
// standard error. Reading the parameter section makes results wait for the
// next values, so a session without values asks for the results first.
//
// Exit codes: 0 success; 1..99 the engine's negative status (its magnitude:
// 1 for -1, 99 for -99); 64 a usage error; 66 a values file that cannot be
// read; 69 no engine could be started or it went away.
// "info" reads the model file itself (no engine) and exits 2 when it cannot.
#include <cstdio>
#include <exception>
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

int Usage() {
  std::fprintf(stderr,
               "usage: kuvo-calc info <model file> [-password <text>]\n"
               "       kuvo-calc version|methods|section|last-error <model file>\n"
               "       kuvo-calc indicators <model file> <assessment method>\n"
               "       kuvo-calc set <model file> <values file>\n"
               "       kuvo-calc results <model file> <assessment method> [--values <file>]\n"
               "                 [--indicator <name>]... [--phases <n>] [--detail <n>]\n"
               "       kuvo-calc session <model file> [--values <file>] [--method <name>]\n"
               "                 [--indicator <name>]... [--phases <n>] [--detail <n>]\n");
  return kExitUsage;
}

int Info(const std::string& path, const std::string& password) {
  kuvo::TKuvoFileStreamOptions options;
  options.Password = password;
  auto stream = kuvo::TKuvoFileStream::Create(path, kuvo::fmOpenRead, options);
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

int InfoCommand() {
  const auto& params = kuvo::CommandLineParams();
  if (params.size() < 2) return Usage();
  std::string password;
  kuvo::FindCmdLineSwitchValue("password", password);
  try {
    return Info(params[1], password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return 2;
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

// Reports a negative status on standard error; true when there was one.
bool Report(IKuvoSFCalculation2017& calc, const char* step, int32_t status) {
  if (status >= 0) return false;
  std::string text;
  calc.getLastError(text);
  std::fprintf(stderr, "kuvo-calc: %s: status %d: %s\n", step, status, text.c_str());
  return true;
}

void Check(IKuvoSFCalculation2017& calc, const char* step, int32_t status) {
  if (Report(calc, step, status)) throw EStepFailed(status);
}

// A session step whose `optional` status only leaves its part out.
void CheckSessionStep(IKuvoSFCalculation2017& calc, const char* step, int32_t status, int32_t optional) {
  if (status == optional) {
    std::string text;
    calc.getLastError(text);
    if (status == kuvo::KuvoSF_Err_NoZRMVersionFound) text = "no model version was read";
    std::fprintf(stderr, "kuvo-calc: %s: status %d: %s\n", step, status, text.c_str());
    return;
  }
  Check(calc, step, status);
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

bool ParseOptions(const std::vector<std::string>& args, size_t first, TOptions& options) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return false;
    const std::string& v = args[++i];
    if (a == "--values") {
      options.values = v;
    } else if (a == "--method") {
      options.method = v;
    } else if (a == "--indicator") {
      options.indicators.push_back(v);
    } else if (a == "--phases" || a == "--detail") {
      auto n = kuvo::TryTextToInt(v);
      if (!n) return false;
      (a == "--phases" ? options.phases : options.detail) = *n;
    } else {
      return false;
    }
  }
  return true;
}

void Load(IKuvoSFCalculation2017& calc, const std::string& model) {
  std::string text;
  int32_t status = kuvo::InitKuvoSFEngineChecked(calc, model, text);
  if (status == kuvo::KuvoSF_OK) return;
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

int Run(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const std::string& model = args[1];
  TOptions options;
  size_t fixed = command == "indicators" || command == "set" || command == "results" ? 3 : 2;
  if (args.size() < fixed) return Usage();
  if ((command == "results" || command == "session") ? !ParseOptions(args, fixed, options) : args.size() != fixed)
    return Usage();
  if (command != "version" && command != "methods" && command != "indicators" && command != "section" &&
      command != "set" && command != "results" && command != "last-error" && command != "session")
    return Usage();

  std::unique_ptr<kuvo::TKuvoSFCalculationProxy> calc;
  try {
    calc = kuvo::CreateKuvoSFCalculation2017();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: cannot start the engine: %s\n", e.what());
    return kExitUnavailable;
  }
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
    if (command == "version" || command == "session") {
      const int32_t status = calc->getZRMVersion(text, date);
      if (command == "session")
        CheckSessionStep(*calc, "getZRMVersion", status, kuvo::KuvoSF_Err_NoZRMVersionFound);
      else
        Check(*calc, "getZRMVersion", status);
      std::printf("ZRMVersion: %s\nZRMReleaseDate: %s\n", text.c_str(), date.c_str());
    }
    if (command == "methods" || command == "session") {
      Check(*calc, "getAssessmentMethods", calc->getAssessmentMethods(text));
      PrintLines(text);
      if (command == "session" && options.method.empty()) {
        auto lines = kuvo::SplitTextLines(text);
        if (!lines.empty()) options.method = lines[0];
      }
    }
    if (command == "indicators") {
      Check(*calc, "getIndicators", calc->getIndicators(args[2], text));
      PrintLines(text);
    }
    if (command == "session" && !options.method.empty()) {
      Check(*calc, "getIndicators", calc->getIndicators(options.method, text));
      PrintLines(text);
    }
    if (command == "session" && options.values.empty() && !options.method.empty())
      Results(*calc, options.method, options);
    if (command == "section" || command == "session") {
      const int32_t status = calc->getParameterSection(text);
      if (command == "session" && options.values.empty())
        CheckSessionStep(*calc, "getParameterSection", status, kuvo::KuvoSF_Err_NoScenarioEnvFound);
      else
        Check(*calc, "getParameterSection", status);
      PrintDocument(text);
    }
    if (command == "set") SetValues(*calc, args[2]);
    if ((command == "results" || command == "session") && !options.values.empty()) SetValues(*calc, options.values);
    if (command == "results") Results(*calc, args[2], options);
    if (command == "session" && !options.values.empty() && !options.method.empty())
      Results(*calc, options.method, options);
    return 0;
  } catch (const EStepFailed& e) {
    return e.Status() < -99 ? 99 : -e.Status();
  } catch (const EInputMissing& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return kExitNoInput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return kExitUnavailable;
  }
}

}  // namespace

int main(int argc, char** argv) {
  kuvo::RegisterCmdLineSwitchNames({"password"});
  kuvo::SetCommandLine(argc, argv);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "info") return InfoCommand();
  if (args.size() < 2) return Usage();
  return Run(args);
}
