#include "engine/test_bench.h"

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"

namespace kuvo {

namespace {

constexpr std::string_view kValueMarker = "<Value Amount=\"";
constexpr std::string_view kRegionMarker = "<Parameter Alias=\"Region";

std::string Pad3(int64_t v) {
  std::string t = IntToText(v);
  while (t.size() < 3) t.insert(t.begin(), '0');
  return t;
}

}  // namespace

std::string FormatDuration(std::chrono::milliseconds duration) {
  int64_t ms = duration.count() < 0 ? 0 : duration.count();
  const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60, millis = ms % 1000;
  std::string text = IntToText(seconds) + "," + Pad3(millis);
  if (hours > 0 || minutes > 0) {
    text = IntToText(minutes) + ":" + text;
    if (hours > 0) text = IntToText(hours) + ":" + text;
    return text;
  }
  return text + " s";
}

TBenchErrorBox BenchErrorBox(int32_t code) {
  switch (code) {
    case 0:
      return {};
    case KuvoSF_Err_ZRMFileTooNew:
      return {"Error code: KuvoSF_Err_ZRMFileTooNew", "Error", true};
    case KuvoSF_Err_KuvoSFengineNotInitialized:
      return {"KuvoSFengine not initialized!", "Error", true};
    case KuvoSF_Err_NoZRMVersionFound:
      return {"No ZRM Version number found", "Error", true};
    default:
      return {"TfmKuvoSFengineMain.GUI_HandleError [-]", "", false};
  }
}

void RandomizeParameterValues(std::vector<std::string>& lines, std::mt19937& random) {
  std::uniform_real_distribution<double> amount(0.0, 1000.0);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string& line = lines[i];
    size_t at = line.find(kValueMarker);
    if (at == std::string::npos || lines[i - 1].find(kRegionMarker) != std::string::npos) continue;
    size_t begin = at + kValueMarker.size();
    size_t end = line.find('"', begin);
    if (end == std::string::npos) continue;
    line.replace(begin, end - begin, FloatToText(amount(random)));
  }
}

HRESULT TKuvoSFEventHandler2::OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t&) {
  doAbort = permil > AbortPermil.load() ? 1 : 0;
  return S_OK;
}

TStressTest::TStressTest(IKuvoSFCalculation2017& calculation, int32_t target, uint32_t seed)
    : calculation_(calculation), target_(target), random_(seed), sink_(std::make_shared<TKuvoSFEventHandler2>()) {}

TStressTest::~TStressTest() {
  RequestStop();
  Join();
}

void TStressTest::Join() {
  if (worker_.joinable()) worker_.join();
}

bool TStressTest::Start() {
  if (running_ || worker_.joinable()) return false;
  std::string methods;
  if (calculation_.getAssessmentMethods(methods) != 0) return false;
  auto method_lines = SplitTextLines(methods);
  if (method_lines.size() < 2) return false;
  method_ = method_lines[1];
  std::string indicators;
  if (calculation_.getIndicators(method_, indicators) != 0) return false;
  auto indicator_lines = SplitTextLines(indicators);
  if (indicator_lines.size() < 3) return false;
  indicators_ = indicator_lines[2] + "\r\n" + indicator_lines[0];
  stopped_ = false;
  running_ = true;
  worker_ = std::thread([this] { Run(); });
  return true;
}

namespace {

// mean := (count × mean + new) / (count + 1), then count + 1.
void UpdateMean(std::atomic<double>& mean, int32_t& count, std::chrono::steady_clock::duration elapsed) {
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  mean = (count * mean.load() + ms) / (count + 1);
  ++count;
}

}  // namespace

int32_t TStressTest::SetAndGet(const std::string& text, std::string& document) {
  document.clear();
  auto start = std::chrono::steady_clock::now();
  int32_t status = calculation_.setParameterValues(text);
  UpdateMean(AvgSetParameterValues, set_count_, std::chrono::steady_clock::now() - start);
  if (status < 0) return status;
  start = std::chrono::steady_clock::now();
  status = calculation_.getResults(method_, indicators_, KuvoSFPhaseAll, 3, document);
  if (status >= 0) UpdateMean(AvgGetResults, get_count_, std::chrono::steady_clock::now() - start);
  return status;
}

void TStressTest::Run() {
  struct TSlot {
    bool busy = false;
    std::string text;
    std::string document;
  };
  std::vector<TSlot> slots(kSlots);
  int pending = 0;
  std::uniform_int_distribution<int32_t> abort_draw(0, 2999);
  calculation_.setEventHandler(sink_);
  std::string section;
  calculation_.getParameterSection(section);
  std::vector<std::string> lines = SplitTextLines(section);
  auto join = [&lines] {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
  };
  while (!stopped_ && Count < target_) {
    const bool room = Count + pending < target_;
    const double p_new = room ? double(kSlots - pending) / kSlots : 0.0;
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p_new) {
      RandomizeParameterValues(lines, random_);
      size_t free = 0;
      while (slots[free].busy) ++free;
      sink_->AbortPermil = abort_draw(random_);
      const std::string text = join();
      if (sink_->AbortPermil < 1000) {
        calculation_.setParameterValues(text);
        ++Dropped;
        continue;
      }
      TSlot& slot = slots[free];
      std::string document, error;
      if (SetAndGet(text, document) < 0) calculation_.getLastError(document);
      slot = TSlot{true, text, document};
      ++pending;
    } else if (pending > 0) {
      // Uniformly among the busy slots.
      int n = std::uniform_int_distribution<int>(0, pending - 1)(random_);
      size_t index = 0;
      for (;; ++index)
        if (slots[index].busy && n-- == 0) break;
      TSlot& slot = slots[index];
      sink_->AbortPermil = abort_draw(random_);
      if (sink_->AbortPermil < 1000) {
        calculation_.setParameterValues(slot.text);
        continue;  // stays pending
      }
      std::string document;
      if (SetAndGet(slot.text, document) < 0)
        ++ErrCount;
      else if (SameText(document, slot.document))
        ++ValidCount;
      else
        ++InvalidCount;
      slot = TSlot{};
      --pending;
      ++Count;
    }
  }
  calculation_.setEventHandler(nullptr);
  running_ = false;
}

}  // namespace kuvo
