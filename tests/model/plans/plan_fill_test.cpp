// A database written through the object cache fills an empty process-wide
// cache back (support/fill_round_trip.h) with the plan model file
// (tests/data/model/plans/README.md: folders, unit groups, quantities,
// flows, a weighting set, processes with parameters and bound exchanges,
// allocating instances, a sub-plan, comments, routes), in the foreground
// and in the background; the steps that depend on the database's version and
// language.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/guid.h"
#include "foundation/language_files.h"
#include "foundation/service_slot.h"
#include "model/cache/cache_fill.h"
#include "model/cache/flow_io_types.h"
#include "model/cache/main_thread_queue.h"
#include "model/cache/obj_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/sequence.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/idis_attributes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "support/message_capture.h"
#include "support/fill_round_trip.h"
#include "support/temp_dir.h"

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
}  // namespace kuvo
