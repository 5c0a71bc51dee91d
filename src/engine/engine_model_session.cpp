#include "engine/engine_model_session.h"

#include <mutex>

namespace kuvo {

namespace {

// The session of a build without the model road: nothing can be loaded.
class TUnavailableModelSession : public IEngineModelSession {
 public:
  TEngineModelLoad LoadModel(const std::string&, const std::string&) override {
    throw EModelRoadUnavailable("Model files cannot be loaded by this engine build");
  }
  int32_t GetVersion(std::string&, std::string&) override { return -6; }
  void ResetWorkState() override {}
  void ExportParameterSection(xml::Document&) override { Fail(); }
  int32_t ImportParameterValues(const std::string&, std::string&) override { Fail(); }
  bool ApplyParameterValues(const TEngineProgressRelay&) override { Fail(); }
  std::vector<std::string> AssessmentMethodNames() override { return {}; }
  TEngineAssessmentMethod FindAssessmentMethod(const std::string&) override { return {}; }
  std::vector<TEngineIndicator> Indicators(const TEngineAssessmentMethod&) override { return {}; }
  void SetPhaseFilter(const std::string&) override {}
  void ClearPhaseFilter() override {}
  double PlanTotal(const TEngineIndicator&) override { return 0.0; }
  std::vector<TEngineMaterialGroupResult> MaterialGroupResults(const TEngineIndicator&, int32_t) override {
    return {};
  }

 private:
  [[noreturn]] static void Fail() { throw EModelRoadUnavailable("No model is loaded"); }
};

struct TFactorySlot {
  std::mutex mutex;
  TEngineModelSessionFactory factory;
};

TFactorySlot& FactorySlot() {
  static TFactorySlot slot;
  return slot;
}

}  // namespace

TEngineModelSessionFactory RegisterEngineModelSessionFactory(TEngineModelSessionFactory factory) {
  TFactorySlot& slot = FactorySlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  std::swap(slot.factory, factory);
  return factory;
}

std::unique_ptr<IEngineModelSession> CreateEngineModelSession() {
  TEngineModelSessionFactory factory;
  {
    TFactorySlot& slot = FactorySlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    factory = slot.factory;
  }
  if (factory)
    if (auto session = factory()) return session;
  return std::make_unique<TUnavailableModelSession>();
}

}  // namespace kuvo
