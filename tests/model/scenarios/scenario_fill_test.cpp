// A database written through the object cache, with the scenario environment
// of tests/data/model/scenarios/environment.zrm stored beside the plans,
// fills an empty process-wide cache back: the environment comes back on its
// plan with its groups, scenarios and setting values, and new scenarios and
// groups take ids above the stored ones. (The stored form of an environment holds less than its stream form,
// so it is compared by content, not by the written stream.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/core/register_core_classes.h"
#include "model/core/sequence.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_cache.h"
#include "storage/connection.h"
#include "support/fill_round_trip.h"
#include "support/message_capture.h"

namespace kuvo {
namespace scenario_fill_test {
namespace {

class ScenarioFillTest : public test::FillRoundTripTest {
 protected:
  void SetUp() override {
    test::FillRoundTripTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    RegisterScenarioClasses();
    Save("model/scenarios/environment.zrm");
    // The environments are stored apart from their objects.
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), source_.get());
    auto* scenarios = dynamic_cast<TScenarioCache*>(source_->GetScenarioSection());
    ASSERT_NE(scenarios, nullptr);
    ASSERT_EQ(scenarios->Environments().size(), 1u);
    for (const auto& environment : scenarios->Environments()) environment->SaveToDB(*store_);
  }

  static int32_t StoredMax(TSqLiteDatabaseInfo& store, const std::string& table) {
    return store.GetConnection().ExecuteScalarInt("SELECT max(xID) FROM " + table);
  }

  test::TScopedMessageLog log_;
};

TEST_F(ScenarioFillTest, TheEnvironmentIsFilledBackWithItsPlan) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  // Sequences left over from the saving cache must not survive the fill.
  RegisterSequence(ScenarioClass(), NewSequenceFrom(1));
  RegisterSequence(ScenarioGroupClass(), NewSequenceFrom(1));
  filled.Fill(nullptr, false);

  auto* root = dynamic_cast<TPlan2*>(filled.GetObjectById(21, Ord(TObjectType::Plan)));
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  ASSERT_EQ(environment->GetGroupCount(), 1);
  const TScenarioGroup& group = *environment->GetGroup(0);
  EXPECT_EQ(group.Name, "Variants");
  ASSERT_EQ(group.GetScenarioCount(), 2);
  EXPECT_EQ(group.Scenarios()[0]->Name, "Low");
  EXPECT_EQ(group.Scenarios()[1]->Name, "High");
  // Low: the grouping row, Root's second pump 150, Sub's pump 120, the sub-setting.
  ASSERT_EQ(group.Scenarios()[0]->GetSettingCount(), 4);
  EXPECT_EQ(group.Scenarios()[0]->GetSetting(1)->GetValue(), 150.0);
  EXPECT_EQ(group.Scenarios()[0]->GetSetting(2)->GetValue(), 120.0);
  EXPECT_EQ(group.Scenarios()[1]->GetSetting(1)->GetValue(), 250.0);
  ASSERT_EQ(environment->GetSubSettingsGroupCount(), 1);
  EXPECT_EQ(environment->GetSubSettingsGroup(0)->Name, "Motors");
  EXPECT_EQ(environment->GetSubSettingsGroup(0)->GetScenarioCount(), 2);
  ASSERT_NE(environment->GetSpecialScenario(kMaxSlot), nullptr);
  EXPECT_EQ(environment->GetSpecialScenario(kMaxSlot)->GetSetting(0)->GetValue(), 400.0);

  EXPECT_EQ(GetSequence(ScenarioClass())->Current(), StoredMax(*store_, "xScenario"));
  EXPECT_EQ(GetSequence(ScenarioGroupClass())->Current(), StoredMax(*store_, "xScenarioGroups"));
}

// Through the process-wide cache: a clone of the plan gets a stored
// environment of its own; a deletion the cache refuses keeps it; removing the
// clone by its GUID takes its environment and its rows along, the source's
// stay.
TEST_F(ScenarioFillTest, AClonedPlanGetsItsOwnEnvironmentAndItsDeletionTakesItAlong) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  auto* root = dynamic_cast<TPlan2*>(filled.GetObjectById(21, Ord(TObjectType::Plan)));
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  const auto count = [this](const std::string& sql) { return store_->GetConnection().ExecuteScalarInt(sql); };
  const int32_t groups = count("SELECT COUNT(*) FROM xScenarioGroups");

  TKuvoObject* clone = filled.CloneObject(root, nullptr);
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone, root);
  TScenarioEnvironment* copied = GetScenarioEnvironment(clone);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, environment);
  EXPECT_EQ(GetScenarioEnvironment(root), environment);
  ASSERT_EQ(copied->GetGroupCount(), 1);
  EXPECT_NE(copied->GetGroup(0)->Id, environment->GetGroup(0)->Id);
  EXPECT_EQ(copied->GetGroup(0)->Scenarios()[0]->GetSetting(1)->GetValue(), 150.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM xScenarioGroups"), 2 * groups);
  EXPECT_EQ(count("SELECT COUNT(*) FROM xScenarioGroups WHERE xParentID = " + std::to_string(clone->GetId())), groups);

  // Without a controller nobody may delete: the clone keeps everything.
  EXPECT_FALSE(filled.DeleteCachedObject(clone));
  EXPECT_EQ(GetScenarioEnvironment(clone), copied);
  EXPECT_EQ(count("SELECT COUNT(*) FROM xScenarioGroups"), 2 * groups);

  const int32_t clone_id = clone->GetId();
  filled.RemoveAndFreeByGuid(clone->GetGuid());
  EXPECT_EQ(filled.GetObjectById(clone_id, Ord(TObjectType::Plan)), nullptr);
  EXPECT_EQ(GetScenarioEnvironment(root), environment);
  EXPECT_EQ(count("SELECT COUNT(*) FROM xScenarioGroups"), groups);
  EXPECT_EQ(count("SELECT COUNT(*) FROM xScenarioGroups WHERE xParentID = 21"), groups);
}

}  // namespace
}  // namespace scenario_fill_test
}  // namespace kuvo
