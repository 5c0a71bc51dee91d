#include "engine/engine_fixture.h"

#include "engine/calculation_server.h"

#include <cstdlib>

#include "foundation/number_text.h"
#include "platform/xml/xml.h"

namespace kuvo::test {

std::map<std::string, double> ResultValues(const std::string& document) {
  std::map<std::string, double> values;
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children()) {
    if (method.Name() != "assessmentMethod") continue;
    for (const xml::Element& indicator : method.Children())
      for (const xml::Element& result : indicator.Children())
        values[result.FindAttribute("phase").value_or("") + "|" + indicator.FindAttribute("name").value_or("")] =
            TextToFloat(result.FindAttribute("value").value_or("nan"));
  }
  return values;
}

std::map<std::string, double> MaterialValues(const std::string& document) {
  std::map<std::string, double> values;
  const auto value = [](const xml::Element& element) {
    return TextToFloat(element.FindAttribute("value").value_or("nan"));
  };
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children())
    for (const xml::Element& indicator : method.Children())
      for (const xml::Element& result : indicator.Children()) {
        const std::string phase = result.FindAttribute("phase").value_or("Total");
        values[phase] = value(result);
        for (const xml::Element& group : result.Children()) {
          const std::string group_key = phase + "/" + group.FindAttribute("name").value_or("");
          values[group_key] = value(group);
          for (const xml::Element& material : group.Children())
            values[group_key + "/" + material.FindAttribute("name").value_or("")] = value(material);
        }
      }
  return values;
}

std::string TEngineModels::Write(const std::string& name, const std::function<void(TJsonValue&)>& edit) {
  TJsonValue model = TJsonValue::Parse(ReadFileBytes(DataPath("engine/model.json")));
  if (edit) edit(model);
  std::string path = dir_.File(name);
  WriteFileBytes(path, model.Dump(2));
  return path;
}

HRESULT TRecordingSink::OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) {
  heard.push_back(permil);
  if (abort_at >= 0 && permil >= abort_at) doAbort = 1;
  if (next_event >= 0) nextEventPermil = next_event;
  return answer;
}

std::string FixtureText(const std::string& relative) { return ReadFileBytes(DataPath(relative)); }

std::unique_ptr<TKuvoSFCalculationProxy> StartEngineServer(const std::string& server, const char* locale) {
  RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, server);
  setenv("LC_ALL", locale, 1);
  auto calc = CreateKuvoSFCalculation2017();
  unsetenv("LC_ALL");
  return calc;
}

namespace {

std::pair<bool, std::string> SaveVariable(const char* name) {
  const char* value = std::getenv(name);
  return {value != nullptr, value ? value : ""};
}

void RestoreVariable(const char* name, const std::pair<bool, std::string>& saved) {
  if (saved.first)
    setenv(name, saved.second.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

ScopedConfigDirs::ScopedConfigDirs()
    : home_(SaveVariable("XDG_CONFIG_HOME")), dirs_(SaveVariable("XDG_CONFIG_DIRS")) {
  setenv("XDG_CONFIG_HOME", user_.Path().c_str(), 1);
  setenv("XDG_CONFIG_DIRS", machine_.Path().c_str(), 1);
}

ScopedConfigDirs::~ScopedConfigDirs() {
  RestoreVariable("XDG_CONFIG_HOME", home_);
  RestoreVariable("XDG_CONFIG_DIRS", dirs_);
}

}  // namespace kuvo::test
