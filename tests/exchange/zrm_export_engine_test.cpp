// The exported file is the product: a model with plans, scenarios and a
// product model (tests/data/engine/README.md) is exported into a ZRMX
// container and into a plain model file; the container is opened through the
// zip container and its model entry loaded by the engine's calculation
// object and by the object cache. Parameter section and results of every
// phase equal those of the original file, and exactly the unchecked objects
// come back as black boxes. The engine's test window prepares the shipped
// example and exports it without an error in the message log.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/engine_settings.h"
#include "engine/model_cache_access.h"
#include "engine/model_preparation.h"
#include "engine/model_session.h"
#include "engine/test_window.h"
#include "engine/test_window_view.h"
#include "exchange/export_test_support.h"
#include "exchange/zrm_export.h"
#include "exchange/zrmx_file_loader.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/model_file_password.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/product/product_model.h"
#include "platform/zip/zip.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace zrm_export_engine_test {
namespace {

constexpr int32_t kPlanCode = Ord(TObjectType::Plan) * kTypeIdFactor;
constexpr int32_t kProductModelCode = Ord(TObjectType::ProductModel) * kTypeIdFactor;
constexpr int32_t kFlowCode = Ord(TObjectType::Flow) * kTypeIdFactor;
const char* const kAllIndicators = "Global warming\r\nAcidification";
// Every phase and the total, one by one and together.
constexpr int32_t kPhases[] = {KuvoSFPhaseTotal,     KuvoSFPhaseMaterial, KuvoSFPhaseManufacturing,
                               KuvoSFPhaseTransport, KuvoSFPhaseUse,      KuvoSFPhaseDisposal,
                               KuvoSFPhaseAll};

using TObjectKey = std::pair<int32_t, int32_t>;  // short type id, id

// What a session tells of a loaded model: its parameter section and the
// results of every phase, once as loaded and once after new values.
struct TSessionFacts {
  std::string section;
  std::map<std::string, double> results;
  std::map<std::string, double> results_after_values;
};

std::map<std::string, double> AllResults(TKuvoSFCalculation& calc, const std::string& method) {
  std::map<std::string, double> all;
  for (int32_t phase : kPhases) {
    std::string text;
    const int32_t status = calc.getResults(method, kAllIndicators, phase, 0, text);
    EXPECT_EQ(status, 0) << phase << " " << (calc.getLastError(text), text);
    if (status != 0 || text.empty()) continue;
    for (const auto& [key, value] : test::ResultValues(text)) all[IntToText(phase) + "/" + key] = value;
  }
  return all;
}

TSessionFacts SessionFacts(const std::string& file, const std::string& values) {
  TSessionFacts facts;
  TKuvoSFCalculation calc;
  EXPECT_EQ(calc.initKuvoSFEngine(file), 0);
  std::string text;
  EXPECT_EQ(calc.getLastError(text), 0) << text;
  facts.results = AllResults(calc, "Climate");
  EXPECT_EQ(calc.getParameterSection(facts.section), 0);
  if (!values.empty()) {
    EXPECT_EQ(calc.setParameterValues(values), 0) << (calc.getLastError(text), text);
    facts.results_after_values = AllResults(calc, "Climate");
  }
  return facts;
}

void ExpectSameFacts(const TSessionFacts& got, const TSessionFacts& want) {
  EXPECT_EQ(got.section, want.section);
  for (auto which : {&TSessionFacts::results, &TSessionFacts::results_after_values}) {
    const auto& g = got.*which;
    const auto& w = want.*which;
    ASSERT_EQ(g.size(), w.size());
    for (const auto& [key, value] : w) {
      ASSERT_EQ(g.count(key), 1u) << key;
      EXPECT_NEAR(g.at(key), value, 1e-9 * std::max(1.0, std::fabs(value))) << key;
    }
  }
}

// The section of product_modlink_scenarios.zrm with two frames and carbon 0.04.
std::string NewValues() {
  auto parameter = [](const char* alias, const char* id, const char* amount) {
    return std::string("<Parameter Alias=\"") + alias + "\" id=\"" + id + "\"><Value Amount=\"" + amount +
           "\" ScenarioID=\"0\"/></Parameter>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KuvoInputSection FormatVersion=\"3\"><ScenarioGroup "
         "Name=\"Frame options\"><ScenarioSettings>" +
         parameter("Frames", "1", "2") + parameter("Carbon", "2", "0.04") +
         "</ScenarioSettings></ScenarioGroup></KuvoInputSection>";
}

// Every object of the process-wide cache flagged as black box.
std::set<TObjectKey> BlackBoxesInCache() {
  std::set<TObjectKey> keys;
  auto& cache = dynamic_cast<TObjectCache&>(*GetObjectCache());
  for (int32_t rank = 1; rank <= kLastStorageRank; ++rank) {
    const TKuvoObjectList* list = cache.GetObjectList(ObjectListTypeId(rank));
    for (int i = 0; list != nullptr && i < list->Count(); ++i)
      if ((*list)[i]->GetBlackBox()) keys.insert({(*list)[i]->GetSTypeId(), (*list)[i]->GetId()});
  }
  return keys;
}

std::set<TObjectKey> Keys(const std::vector<TKuvoObject*>& objects) {
  std::set<TObjectKey> keys;
  for (const TKuvoObject* object : objects) keys.insert({object->GetSTypeId(), object->GetId()});
  return keys;
}

class ZRMExportEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  // Loads the file into the process-wide cache as a modeller opens it.
  TKuvoObject* LoadIntoCache(const std::string& file, const std::string& password = {}) {
    TKuvoController::Instance().Initialize(nullptr);
    TKuvoFileStreamOptions options;
    options.Password = password;
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file, fmOpenRead, options);
    TKuvoObject* root = LoadModelIntoObjCache(*stream);
    remaining_lines_.clear();
    while (!stream->Eof()) remaining_lines_.push_back(stream->ReadLine());
    return root;
  }

  std::string Extract(const std::string& container_file, const std::string& entry) {
    const std::string path = dir_.File("extracted.zrm");
    test::ExtractZipEntry(container_file, entry, path);
    return path;
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
  test::TMessageRecorder messages_;
  std::vector<std::string> remaining_lines_;
};

TEST_F(ZRMExportEngineTest, TheContainerAndThePlainFileCalculateLikeTheOriginal) {
  const std::string original = test::DataPath("engine/product_modlink_scenarios.zrm");
  const TSessionFacts want = SessionFacts(original, NewValues());
  ASSERT_FALSE(want.section.empty());
  ASSERT_FALSE(want.results.empty());

  TKuvoObject* root = LoadIntoCache(original);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetSTypeId(), Ord(TObjectType::Plan));
  const TGUID root_guid = root->GetGuid();
  TZRMExport exporter;
  exporter.Prepare(*root);
  // Objects in folders start as black boxes; the method the results are
  // asked for is opened, the other methods and the flows stay black boxes.
  int opened = 0;
  for (TExportOptionNode* node : exporter.Options().AllNodes())
    if (node->Object != nullptr && node->Object->GetName() == "Climate") {
      ASSERT_EQ(node->State, nsUnchecked);
      exporter.Options().ToggleNode(node);
      EXPECT_EQ(node->State, nsChecked);
      ++opened;
    }
  ASSERT_EQ(opened, 1);
  const std::set<TObjectKey> black_boxes = Keys(exporter.Options().BlackBoxObjects());
  ASSERT_FALSE(black_boxes.empty());
  const std::string option_line = exporter.Options().OptionLine(false);

  exporter.SetTargetFileName(dir_.File("Bicycle_2026_01_31.zrmx"));
  ASSERT_TRUE(exporter.Export());
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "The file \"" + dir_.File("Bicycle_2026_01_31.zrmx") + "\" was created successfully.");
  const std::string plain = dir_.File("plain.zrm");
  exporter.WriteModelFile(plain);

  const std::string entry = Extract(dir_.File("Bicycle_2026_01_31.zrmx"), "ZRM\\Bicycle_2026_01_31.zrm");
  for (const std::string& file : {entry, plain}) {
    SCOPED_TRACE(file);
    ExpectSameFacts(SessionFacts(file, NewValues()), want);
    // The engine flags exactly the unchecked objects.
    {
      TKuvoSFCalculation calc;
      ASSERT_EQ(calc.initKuvoSFEngine(file), 0);
      EXPECT_EQ(BlackBoxesInCache(), black_boxes);
    }
    // Through the object cache: the model, then the options block.
    TKuvoObject* loaded = LoadIntoCache(file, GetModelFilePassword());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGuid(), root_guid);
    EXPECT_EQ(loaded->GetName(), "Bicycle");
    ASSERT_EQ(remaining_lines_.size(), black_boxes.size() + 2);
    EXPECT_EQ(remaining_lines_.front(), option_line);
    std::set<TObjectKey> listed;
    for (size_t i = 1; i + 1 < remaining_lines_.size(); ++i) {
      size_t pos = 0;
      const int32_t type = GetNextIntField(remaining_lines_[i], pos);
      listed.insert({type, GetNextIntField(remaining_lines_[i], pos)});
    }
    EXPECT_EQ(listed, black_boxes);
    EXPECT_EQ(remaining_lines_.back(), "2916,1");
  }
}

TEST_F(ZRMExportEngineTest, TheStreamCarriesTheModelFilePasswordAndTheEngineOpensIt) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  TZRMExport exporter;
  exporter.Prepare(*root);
  EXPECT_EQ(exporter.Options().Password(), GetModelFilePassword());
  const std::string plain = dir_.File("bicycle.zrm");
  exporter.WriteModelFile(plain);
  {
    TKuvoFileStreamOptions options;
    options.Password = SkipPasswordCheckMarker;
    auto stream = TKuvoFileStream::Create(plain, fmOpenRead, options);
    EXPECT_EQ(stream->Password(), GetModelFilePassword());
    EXPECT_TRUE(stream->IsCompressed());
    EXPECT_EQ(stream->Version(), kKuvoStreamVersion);
  }
  // A configured password is the engine's too.
  SetModelFilePassword("configured");
  EXPECT_EQ(GetEngineModelPassword(), "configured");
  TZRMExport second;
  second.Prepare(*LoadIntoCache(test::DataPath("engine/bicycle.zrm")));
  const std::string other = dir_.File("other.zrm");
  second.WriteModelFile(other);
  TKuvoSFCalculation calc;
  EXPECT_EQ(calc.initKuvoSFEngine(other), 0);
  std::string text;
  EXPECT_EQ(calc.getLastError(text), 0) << text;
  SetModelFilePassword("");
  EXPECT_EQ(calc.initKuvoSFEngine(other), 0);
  EXPECT_NE(calc.getLastError(text), 0);
}

// The test window's "optimizeModel" on the shipped example, which brings no
// user, through the export window (the form answers OK with a target) to
// the written container: the preparation deletes the flows it left unused
// (Ore, Freight, Garden bench), and the message log holds nothing but the
// export's success line.
TEST_F(ZRMExportEngineTest, AnExportFromTheTestWindowLeavesNoErrorInTheMessageLog) {
  const test::TModelRoadMessageLog log;
  const std::string target = dir_.File("Garden bench.zrmx");
  const TModelExportForm previous_form = RegisterModelExportForm([&](TZRMExport& exporter) {
    exporter.SetTargetFileName(target);
    return exporter.Start();
  });
  std::string exported;
  const TModelExportHook previous_hook = RegisterModelExportHook([&](TKuvoObject& model) {
    exported = model.GetName();
    ShowModelExportDialog(&model);
  });

  test::TRecordingView view;
  TTestWindowController window(view, "kuvo-engine");
  view.file = std::string(KUVO_SOURCE_DIR) + "/examples/garden-bench.zrm";
  window.OnInitKuvoSFEngine();
  ASSERT_EQ(view.memo, "OK");
  window.OnOptimizeModel();
  RegisterModelExportHook(previous_hook);
  RegisterModelExportForm(previous_form);

  EXPECT_EQ(exported, "Garden bench");
  EXPECT_TRUE(view.messages.empty()) << view.messages.front();
  EXPECT_TRUE(FileExistsLong(target));
  auto& cache = dynamic_cast<TObjectCache&>(*GetObjectCache());
  for (const char* flow : {"Ore", "Freight", "Garden bench"})
    EXPECT_EQ(cache.FindObjectByExactName(flow, kFlowCode), nullptr) << flow;
  for (const char* flow : {"Electricity", "Steel", "Timber", "Global warming", "Acidification"})
    EXPECT_NE(cache.FindObjectByExactName(flow, kFlowCode), nullptr) << flow;
  for (const std::string& title : messages_.titles) EXPECT_NE(title, "Error");
  const std::vector<std::string> lines = SplitTextLines(TrimWhite(log.Text()));
  ASSERT_EQ(lines.size(), 1u) << log.Text();
  EXPECT_NE(lines[0].find("The file \"" + target + "\" was created successfully."), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace zrm_export_engine_test
}  // namespace kuvo
