// The database fill's driver against a real encrypted store: nothing without
// a database; a pending transaction of the caller is refused, not rolled
// back; a database newer than the program is not loaded; a failing step
// gives back the cache lock and the message silent mode, and a failing
// background fill tells nobody; the stages the registered loaders see.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/service_slot.h"
#include "model/cache/cache_fill.h"
#include "model/cache/main_thread_queue.h"
#include "model/cache/obj_cache.h"
#include "model/core/model_factory.h"
#include "model/core/register_core_classes.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/register_params_classes.h"
#include "storage/storage_errors.h"
#include "support/message_capture.h"
#include "support/fill_round_trip.h"
#include "support/temp_store.h"

namespace kuvo {
namespace cache_fill_test {
namespace {

// A store whose opening of one table fails; its clones (what a cache
// attaches) fail the same way.
class TFailingOpenStore : public TSqLiteDatabaseInfo {
 public:
  using TSqLiteDatabaseInfo::TSqLiteDatabaseInfo;
  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override {
    if (table == fail_table) throw EDatabaseException("opening failed");
    return TSqLiteDatabaseInfo::OpenOrderedTable(table, std::move(constraint), std::move(order));
  }
  std::unique_ptr<TDatabaseInfoBase> Clone() override {
    auto clone = std::make_unique<TFailingOpenStore>(GetOptions().GetText());
    clone->ShareDatabaseHandle(*this);
    clone->fail_table = fail_table;
    return clone;
  }
  TKuvoDBTables fail_table = TKuvoDBTables::zdbtUnknown;
};

class CacheFillTest : public test::TempStoreSuite<::testing::Test, TFailingOpenStore> {
 protected:
  void SetUp() override {
    snapshot_ = TModelFactory::Snapshot();
    RegisterCoreClasses();
    RegisterParamsClasses();
    store_->fail_table = TKuvoDBTables::zdbtUnknown;
  }
  void TearDown() override {
    RegisterFillLoader(TFillLoader::UnitConversions, nullptr);
    RegisterFillLoader(TFillLoader::Allocations, nullptr);
    SetSilentMode(false);
    TModelFactory::Restore(snapshot_);
  }

  // Whether another thread can take the cache lock within a second.
  static bool LockIsFree(TObjCache& cache) {
    auto taken = std::async(std::launch::async, [&cache] { const auto lock = cache.LockCache(); });
    return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }

  TModelFactory::TSnapshot snapshot_;
  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  test::TScopedMessageLog log_;
};

TEST_F(CacheFillTest, WithoutADatabaseNothingHappens) {
  cache_.Fill(nullptr, true);
  cache_.WaitForFill();
  EXPECT_EQ(cache_.GetFillStage(), 0);
  EXPECT_TRUE(cache_.IsEmpty());
}

TEST_F(CacheFillTest, AnOpenTransactionIsRefusedAndKept) {
  cache_.AttachDatabase(store_);
  TDatabaseInfoBase* attached = cache_.GetDatabaseInfo();
  attached->StartTransaction("caller's work");
  try {
    cache_.Fill(nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const EFillInTransaction& error) {
    EXPECT_STREQ(error.what(), kFillInTransactionMessage);
  }
  EXPECT_TRUE(attached->InTransaction());
  EXPECT_TRUE(cache_.IsEmpty());
  attached->RollbackTransaction();
}

TEST_F(CacheFillTest, ADatabaseOfANewerVersionIsNotLoaded) {
  test::TMessageRecorder messages;
  cache_.AttachDatabase(store_);
  cache_.GetDatabaseInfo()->SetVersion(kHighestFillableVersion + 1);
  cache_.Fill(nullptr, false);
  EXPECT_FALSE(cache_.HasDatabase());
  EXPECT_TRUE(cache_.IsEmpty());
  EXPECT_EQ(cache_.GetFillStage(), 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Unable to open database: \"", 0), 0u) << messages.texts[0];
  EXPECT_NE(messages.texts[0].find("\" was created with a newer version. "), std::string::npos);
}

TEST_F(CacheFillTest, AFailureGivesBackTheLockAndTheSilentMode) {
  // Users are read while the fill holds the lock.
  store_->fail_table = TKuvoDBTables::zdbtUser;
  cache_.AttachDatabase(store_);
  EXPECT_THROW(cache_.Fill(nullptr, false), EDatabaseException);
  EXPECT_FALSE(SilentMode());
  EXPECT_TRUE(LockIsFree(cache_));
  // In the background the owner is not told, and the error is kept.
  TMainThreadQueue owner([](uint32_t, uintptr_t, intptr_t) { ADD_FAILURE() << "owner told after a failure"; });
  cache_.Fill(&owner, true);
  cache_.WaitForFill();
  EXPECT_EQ(cache_.GetLastFillError(), "opening failed");
  EXPECT_EQ(owner.ProcessPendingMessages(), 0u);
  EXPECT_FALSE(SilentMode());
  EXPECT_TRUE(LockIsFree(cache_));
}

TEST_F(CacheFillTest, LoadersRunInTheirStagesWithTheLockGivenBack) {
  std::vector<int32_t> stages;
  bool lock_free = false;
  RegisterFillLoader(TFillLoader::UnitConversions, [&](const TFillContext& context) {
    stages.push_back(context.Cache.GetFillStage());
    lock_free = LockIsFree(context.Cache);
    EXPECT_TRUE(SilentMode());
  });
  RegisterFillLoader(TFillLoader::Allocations,
                     [&](const TFillContext& context) { stages.push_back(context.Cache.GetFillStage()); });
  cache_.AttachDatabase(store_);
  cache_.Fill(nullptr, false);
  EXPECT_EQ(stages, (std::vector<int32_t>{kFillStageFoldersLoaded, 2999}));
  EXPECT_TRUE(lock_free);
  EXPECT_EQ(cache_.GetFillStage(), 0);
  EXPECT_FALSE(SilentMode());
  EXPECT_FALSE(cache_.IsEmpty());
}

}  // namespace
}  // namespace cache_fill_test
}  // namespace kuvo

namespace kuvo {
namespace cache_fill_test {
namespace {

// Users, citations (a stub and a sub-folder among them), a global parameter
// set with a formula, object references and a balance
// (tests/data/model/cache/README.md, model_load.zrm) filled back from the
// store they were saved into.
class CacheFillRoundTripTest : public test::FillRoundTripTest {
 protected:
  void SetUp() override {
    test::FillRoundTripTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    test::RegisterTestBalanceClass();
    Save("model/cache/model_load.zrm");
  }
  // The global parameters' table has no formula column: only values are
  // stored.
  void BeforeSave(TObjCache& source) override {
    auto* set = dynamic_cast<TGlobalParam*>(source.GetObjectById(6, Ord(TObjectType::GlobalParameter)));
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < set->GetParameters().Count(); ++i) set->GetParameters()[i]->SetFormula(nullptr);
  }

  test::TScopedMessageLog log_;
};

TEST_F(CacheFillRoundTripTest, AFilledCacheWritesBackTheSavedModel) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  EXPECT_NE(filled.GetObjectById(6, Ord(TObjectType::GlobalParameter)), nullptr);
  ExpectSavedModel(filled);
}

}  // namespace
}  // namespace cache_fill_test
}  // namespace kuvo
