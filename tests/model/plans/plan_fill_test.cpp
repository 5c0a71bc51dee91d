// A database written through the object cache fills an empty process-wide
// cache back (support/fill_round_trip.h) with the plan model file
// (tests/data/model/plans/README.md: folders, unit groups, quantities,
// flows, a weighting set, processes with parameters and bound exchanges,
// allocating instances, a sub-plan, comments, routes), in the foreground
// and in the background.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/cache_fill.h"
#include "model/cache/main_thread_queue.h"
#include "model/cache/obj_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/sequence.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "storage/sqlite_store.h"
#include "support/message_capture.h"
#include "support/fill_round_trip.h"

namespace kuvo {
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

  test::TScopedMessageLog log_;
};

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

}  // namespace
}  // namespace kuvo
