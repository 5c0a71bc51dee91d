// Shared pieces of the engine's tests: model files for the fake session (the
// fixture tests/data/engine/model.json, changed as a test needs), a progress
// sink that records and answers as told, and the registration folders of a
// test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/client/calculation_proxy.h"
#include "engine/client/type_library.h"
#include "platform/json/json_value.h"
#include "support/temp_dir.h"

namespace kuvo::test {

class TEngineModels {
 public:
  // The fixture model, after `edit`, written into the temporary folder.
  std::string Write(const std::string& name, const std::function<void(TJsonValue&)>& edit = {});
  std::string Folder() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

class TRecordingSink : public IKuvoSFEventHandler2017 {
 public:
  HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) override;

  std::vector<int32_t> heard;
  int32_t abort_at = -1;    // answers doAbort from this per mille on; -1 never
  int32_t next_event = -1;  // moves the threshold here; -1 leaves it
  HRESULT answer = S_OK;
};

std::string FixtureText(const std::string& relative);

// "phase|indicator" ("" phase for Total) to the value of each result of a
// results document.
std::map<std::string, double> ResultValues(const std::string& document);

// "phase" ("Total" for the total) to a result's value, "phase/group" to a
// "matGroup" value and "phase/group/material" to a "mat" value of a results
// document.
std::map<std::string, double> MaterialValues(const std::string& document);

// Registers `server` for the user (in the configuration folders of the
// test's ScopedConfigDirs) and creates a calculation object through it, the
// server process started under the process locale `locale`.
std::unique_ptr<TKuvoSFCalculationProxy> StartEngineServer(const std::string& server, const char* locale);

// XDG_CONFIG_HOME and XDG_CONFIG_DIRS in temporary folders for a test.
class ScopedConfigDirs {
 public:
  ScopedConfigDirs();
  ~ScopedConfigDirs();
  ScopedConfigDirs(const ScopedConfigDirs&) = delete;
  ScopedConfigDirs& operator=(const ScopedConfigDirs&) = delete;
  std::string User() const { return user_.Path(); }
  std::string Machine() const { return machine_.Path(); }

 private:
  using Saved = std::pair<bool, std::string>;
  TempDir user_, machine_;
  Saved home_, dirs_;
};

}  // namespace kuvo::test
