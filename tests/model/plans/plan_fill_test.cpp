// A database written through the object cache fills an empty process-wide
// cache back: the plan model file (tests/data/model/plans/README.md: folders,
// unit groups, quantities, flows, a weighting set, processes with parameters
// and bound exchanges, allocating instances, a sub-plan, comments, routes)
// is loaded, every folder and object saved into a real encrypted store, a
// new cache filled from the store, and the filled cache written as a model
// stream must be the saved cache's stream line for line (saving moves the
// change times, so the file itself is not the reference).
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
#include "support/model_file.h"

namespace kuvo {
namespace {

constexpr const char* kModelFile = "model/plans/plan_model.zrm";

class PlanFillTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    store_ = std::make_unique<TSqLiteDatabaseInfo>(kTempStoreUrl);
    store_->CreateDatabase();
    store_->Connect();
    // The model, saved through its cache.
    source_ = std::make_unique<TObjCache>();
    TObjCache& source = *source_;
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &source);
    reader_.Load(source, kModelFile);
    source.AttachDatabase(store_.get());
    TTypeList& folders = *source.GetFolderList();
    for (int32_t i = 0; i < folders.Count(); ++i) source.SaveType(folders[i]);
    const TIteratorInit init = source.IteratorInit();
    for (const TKuvoObjectList* list : init.FLists)
      if (list != nullptr)
        for (int i = 0; i < list->Count(); ++i) source.SaveObject(list->GetItem(i), kSaveWhole, 0);
    saved_ = test::WriteCacheLines(source, nullptr);
  }
  // The filled cache's stream, line by line against the saved one.
  void ExpectSavedModel(TObjCache& filled) {
    const std::vector<std::string> lines = test::WriteCacheLines(filled, nullptr);
    ASSERT_EQ(lines.size(), saved_.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], saved_[i]) << "line " << i + 1;
  }
  void TearDown() override {
    source_.reset();
    store_->Disconnect();
    store_->DeleteDatabase();
    test::ModelFileTest::TearDown();
  }

  std::unique_ptr<TSqLiteDatabaseInfo> store_;
  std::unique_ptr<TObjCache> source_;
  std::vector<std::string> saved_;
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
