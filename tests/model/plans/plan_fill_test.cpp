// A database written through the object cache fills an empty process-wide
// cache back (support/fill_round_trip.h) with the plan model file
// (tests/data/model/plans/README.md: folders, unit groups, quantities,
// flows, a weighting set, processes with parameters and bound exchanges,
// allocating instances, a sub-plan, comments, routes), in the foreground
// and in the background, plan by plan (comparison, JSON, deletion; an
// instance parameter with a formula of its own); the steps that depend on
// the database's version and language.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/json_adapter.h"
#include "foundation/guid.h"
#include "foundation/language_files.h"
#include "foundation/service_slot.h"
#include "model/cache/cache_fill.h"
#include "model/cache/flow_io_types.h"
#include "model/cache/main_thread_queue.h"
#include "model/cache/obj_cache.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/sequence.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/idis_attributes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/formula_token.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/fill_round_trip.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace plan_fill_test {
namespace {

constexpr const char* kModelFile = "model/plans/plan_model.zrm";

class PlanFillTest : public test::FillRoundTripTest {
 protected:
  void SetUp() override {
    test::FillRoundTripTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    Save(kModelFile);
  }
  static TObjectParameter* Yield(TObjCache& cache) {
    auto* plan = dynamic_cast<TPlan2*>(cache.GetObjectById(2, Ord(TObjectType::Plan)));
    for (int i = 0; plan != nullptr && i < plan->GetProcessInstanceCount(); ++i)
      if (TObjectParameter* yield = plan->GetProcessInstance(i)->FindParameterByName("yield")) return yield;
    return nullptr;
  }
  // The road works' yield gets a formula of the instance's own (the process
  // has none), which the rows must carry back.
  void BeforeSave(TObjCache& source) override {
    TObjectParameter* yield = Yield(source);
    ASSERT_NE(yield, nullptr);
    yield->SetFormula(std::make_unique<TKuvoTokenObject>(nullptr, source.GetObjectById(3, Ord(TObjectType::Flow))));
  }

  test::TScopedMessageLog log_;
};

// Expects the keys to appear in `json` in this order (each searched after the
// one before, so nested objects may repeat a key further on).
void ExpectKeysInOrder(const std::string& json, const std::vector<std::string>& keys, const std::string& what) {
  size_t at = 0;
  for (const std::string& key : keys) {
    const size_t found = json.find('"' + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << what << ": " << key << " missing or out of order in " << json;
    at = found;
  }
}

int32_t PlanRows(TSqLiteDatabaseInfo& store, int32_t plan_id) {
  const std::string id = std::to_string(plan_id);
  int32_t rows = store.GetConnection().ExecuteScalarInt("select count(*) from xPlaene where xID = " + id);
  for (const char* table : {"xPlanParm", "xProzInst", "xInstParm", "xPsInstFl", "xFlusInst", "xFlInstSt", "xFlInstPt",
                            "xPlCmnt", "xP2PHistory"})
    rows += store.GetConnection().ExecuteScalarInt(std::string("select count(*) from ") + table +
                                                   " where xPl_ID = " + id);
  return rows;
}

TEST_F(PlanFillTest, AFilledCacheWritesBackTheSavedModel) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  EXPECT_EQ(filled.GetFillStage(), 0);
  auto* chain = dynamic_cast<TPlan2*>(filled.GetObjectById(1, Ord(TObjectType::Plan)));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->GetProcessInstanceCount(), 2);
  ExpectSavedModel(filled);
  // Sequences above the stored ids; new flows never below 50001.
  EXPECT_EQ(GetSequence(TModelFactory::GetModelClass(Ord(TObjectType::Plan)))->Current(), 4);
  EXPECT_EQ(GetSequence(TModelFactory::GetModelClass(Ord(TObjectType::Flow)))->Current(), kFlowSequenceFloor);
}

// Each plan of the file, from the rows back into a fresh cache: its own
// comparison finds no change (also when the plan alone is loaded again from
// its rows), its JSON is the saved plan's with the keys in their order, and
// deleting it takes every row of the plan and nothing else.
TEST_F(PlanFillTest, EachPlanComesBackEqualAndIsDeletedWithAllItsRows) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  ExpectSavedModel(filled);
  struct TCase {
    int32_t id;
    const char* name;
  };
  // The user of the sub-plan goes before the sub-plan itself.
  const TCase cases[] = {{4, "Loop"}, {3, "Sub-plan user"}, {2, "Allocation"}, {1, "Chain"}};
  const std::vector<std::string> plan_keys = {
      "visibleQuantity-ref", "visibleQuantityUnitSymbol", "dataQualityIndicator-ref", "processInstances",
      "flowInstances",       "commentInstances",          "planToProcessHistory"};
  const std::vector<std::string> instance_keys = {"instanceId",
                                                  "name",
                                                  "process-ref",
                                                  "endOfLifeType",
                                                  "color",
                                                  "scale",
                                                  "left",
                                                  "top",
                                                  "width",
                                                  "height",
                                                  "fixed",
                                                  "plan",
                                                  "allocationType",
                                                  "allocationQuantity",
                                                  "localRepresentativness-ref",
                                                  "timeRepresentativness-ref",
                                                  "technicalRepresentativness-ref",
                                                  "categoryNation",
                                                  "categoryType",
                                                  "categoryEnterprise",
                                                  "categoryUserDefined",
                                                  "extendedAllocation",
                                                  "graphicUri",
                                                  "disassemblingGroups",
                                                  "processInstanceFlows",
                                                  "processInstanceParameters"};
  int32_t all_rows = 0;
  for (const TCase& c : cases) all_rows += PlanRows(*store_, c.id);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* saved = dynamic_cast<TPlan2*>(source_->GetObjectById(c.id, Ord(TObjectType::Plan)));
    auto* plan = dynamic_cast<TPlan2*>(filled.GetObjectById(c.id, Ord(TObjectType::Plan)));
    ASSERT_TRUE(saved != nullptr && plan != nullptr);
    EXPECT_EQ(plan->GetName(), c.name);
    if (c.id == 2) {
      ASSERT_NE(Yield(filled), nullptr);
      EXPECT_NE(Yield(filled)->GetFormula(), nullptr);
    }
    TKuvoChangeReport report;
    plan->CompareTo(*saved, report);
    EXPECT_FALSE(report.HasChanges());
    // Loaded again on its own from the rows, as a reload does.
    {
      auto read = std::make_unique<TPlan2>();
      IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtPlan, CreateEqualsConstraint(fid::xPlaene_xID, c.id));
      row->Open();
      read->ReadFromDataSet(*row);
      row->Close();
      store_->ReleaseDataSet(row);
      read->LoadDetailsFromDB(*store_);
      TKuvoChangeReport reread;
      read->CompareTo(*plan, reread);
      EXPECT_FALSE(reread.HasChanges());
      EXPECT_EQ(test::LinesOf(test::WriteStream(*read)), test::LinesOf(test::WriteStream(*plan)));
    }

    std::unique_ptr<TJSONObjectSOAdapter> json = plan->ToJSONObject();
    EXPECT_EQ(json->AsJSON(), saved->ToJSONObject()->AsJSON());
    ExpectKeysInOrder(json->AsJSON(), plan_keys, "plan");
    EXPECT_EQ(json->AsJSON().find("\"scenarioEnvironment\""), std::string::npos);
    TJSONArraySOAdapter* instances = json->GetArray("processInstances");
    ASSERT_EQ(instances->Count(), plan->GetProcessInstanceCount());
    for (int32_t i = 0; i < instances->Count(); ++i) {
      TJSONObjectSOAdapter* instance = instances->GetItem(i);
      const TBasicProcessInstance* held = plan->GetProcessInstance(i);
      ExpectKeysInOrder(instance->AsJSON(), instance_keys, held->GetDisplayName());
      EXPECT_EQ(instance->GetBoolean("plan", false), held->GetSubPlan() != nullptr);
      EXPECT_EQ(instance->GetGuid("process-ref", TGUID{}), held->GetReferencedObject()->GetGuid());
      EXPECT_EQ(instance->GetArray("processInstanceFlows")->Count(), held->GetFlowReplacementCount());
      EXPECT_EQ(instance->GetArray("processInstanceParameters")->Count(),
                held->GetParameters().Count());
    }
    EXPECT_EQ(json->GetArray("flowInstances")->Count(), plan->GetFlowInstanceCount());
    EXPECT_EQ(json->GetArray("commentInstances")->Count(), plan->GetCommentCount());

    const int32_t rows = PlanRows(*store_, c.id);
    EXPECT_GT(rows, 1);
    EXPECT_TRUE(plan->DeleteFromDB(*store_));
    EXPECT_FALSE(store_->InTransaction());
    EXPECT_EQ(PlanRows(*store_, c.id), 0);
    all_rows -= rows;
    int32_t left = 0;
    for (const TCase& other : cases) left += PlanRows(*store_, other.id);
    EXPECT_EQ(left, all_rows);
  }
}

TEST_F(PlanFillTest, ABackgroundFillTellsItsOwnerOnceOnTheCallersThread) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  int told = 0;
  filled.FillInBackground([&told] { ++told; });
  filled.WaitForFill();
  EXPECT_EQ(filled.GetLastFillError(), "");
  EXPECT_EQ(told, 0);  // not before the caller's loop pumps its messages
  ProcessMainThreadMessages();
  ProcessMainThreadMessages();
  EXPECT_EQ(told, 1);
  ExpectSavedModel(filled);
}

// The flow kinds are worked out (from the flow IO-type list, here naming one
// flow an emission) only for a database that was at 4122 or 4123 when the
// fill began; the dismantling information follows the database's language.
TEST_F(PlanFillTest, FlowKindsOfOlderDatabasesAndTheDismantlingLanguage) {
  const TKuvoObject* named = source_->GetObjectList(Ord(TObjectType::Flow) * kTypeIdFactor)->GetItem(0);
  const int32_t named_id = named->GetId();
  test::TempDir program;
  ASSERT_TRUE(ForceDirectoriesLong(program.File("SysData")));
  test::WriteFileBytes(program.File("SysData/FIOTypes.txt"), "1\r\n" + GuidToStr(named->GetGuid()) + ",2\r\n");
  SetSystemFilesProgramFolder(program.Path());
  struct TCase {
    int32_t version;
    const char* language;
    uint8_t kind;
    const char* dismantling_language;
  };
  for (const TCase& c : {TCase{4121, "Deutsch", 0, "GERMAN"}, TCase{4124, "English", 0, "ENGLISH"},
                         TCase{4122, "deutsch", kElementaryFlowEmission, "GERMAN"},
                         TCase{4123, "Dansk", kElementaryFlowEmission, "ENGLISH"}}) {
    SCOPED_TRACE(c.version);
    store_->GetConnection().ExecuteSQL("update xFluesse set xFTyp = 0");
    TObjCache filled;
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
    filled.AttachDatabase(store_.get());
    filled.GetDatabaseInfo()->SetVersion(c.version);
    filled.GetDatabaseInfo()->SetLanguage(c.language);
    filled.Fill(nullptr, false);
    auto* flow = dynamic_cast<TFlow*>(filled.GetObjectById(named_id, Ord(TObjectType::Flow) * kTypeIdFactor));
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetFlowType(), c.kind);
    EXPECT_EQ(store_->GetConnection().ExecuteScalarInt("select xFTyp from xFluesse where xID = " +
                                                       std::to_string(named_id)),
              c.kind);
    EXPECT_EQ(GetIDISLanguage(), c.dismantling_language);
  }
  SetSystemFilesProgramFolder("");
}

}  // namespace
}  // namespace plan_fill_test
}  // namespace kuvo
