// The history cache: master copies kept per transaction, clones handed to
// callers of the Create operations, full objects and stubs kept apart,
// deleted objects rebuilt from their history rows, folders, the master-copy
// order, and nil without historians.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/history_cache.h"
#include "model/cache/obj_cache.h"
#include "model/core/folder.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/owned_object.h"
#include "support/cache_builders.h"

namespace kuvo {
namespace history_cache_test {
namespace {

class THistoric : public TOwnedKuvoObject {
 public:
  THistoric() = default;
  THistoric(int32_t type_id, int32_t id, const std::string& name) {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<THistoric>(); }
};

// Rebuilds an object as "<name>@<transaction>"; knows one deleted object.
class TFakeHistorian : public IHistorian {
 public:
  explicit TFakeHistorian(int* builds) : builds_(builds) {}
  std::unique_ptr<TKuvoObject> CreateInStateAfterTransactionNr(TKuvoObject& object, int32_t transaction_nr,
                                                               bool stub) override {
    ++*builds_;
    std::unique_ptr<TKuvoObject> copy = object.Clone();
    copy->SetName(object.GetName() + "@" + std::to_string(transaction_nr));
    copy->SetStub(stub);
    return copy;
  }
  std::unique_ptr<TKuvoObjectList> CreateNonAggregatedListOfDeleted() override {
    auto list = std::make_unique<TKuvoObjectList>();
    list->SetOwnsObjects(true);
    list->Add(new THistoric(1300000, 99, "Deleted"));
    return list;
  }

 private:
  int* builds_;
};

class TFakeTypeHistorian : public ITypeHistorian {
 public:
  std::unique_ptr<IFolder> CreateInStateAfterTransactionNr(IFolder& folder, int32_t) override {
    return test::NewFolder(folder.GetId(), folder.GetName() + " (old)", nullptr, folder.GetGuid());
  }
  std::vector<std::unique_ptr<IFolder>> CreateNonAggregatedListOfDeleted() override { return {}; }
};

class TFakeFactory : public IHistorianFactory {
 public:
  std::unique_ptr<IHistorian> CreateHistorian(int32_t, IHistoryManagement&, ITypeManagement&, IObjectManagement&,
                                              TDatabaseInfoBase*) override {
    return std::make_unique<TFakeHistorian>(&builds);
  }
  std::unique_ptr<ITypeHistorian> CreateTypeHistorian(ITypeManagement&, TDatabaseInfoBase*) override {
    return std::make_unique<TFakeTypeHistorian>();
  }
  int builds = 0;
};

class HistoryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    citations_ = test::AddFolder(cache_, 1300000, "Citations");
    object_ = test::InsertObject(cache_, std::make_unique<THistoric>(1300000, 7, "Smith"));
  }
  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TFakeFactory factory_;
  TScopedService<IHistorianFactory> historians_{HistorianFactorySlot(), &factory_};
  TKuvoType* citations_ = nullptr;
  THistoric* object_ = nullptr;
};

TEST_F(HistoryCacheTest, MasterCopiesAreKeptAndCallersGetClones) {
  auto& history = dynamic_cast<THistoryCache&>(cache_.GetHistoryManagement());
  TKuvoObject* kept = history.GetHistoricObject(7, 13, 5);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetName(), "Smith@5");
  EXPECT_EQ(history.GetHistoricObject(7, 13, 5), kept);
  EXPECT_EQ(factory_.builds, 1);

  std::unique_ptr<TKuvoObject> created = history.CreateHistoricObject(7, 13, 5);
  ASSERT_NE(created, nullptr);
  EXPECT_NE(created.get(), kept);
  EXPECT_EQ(created->GetName(), "Smith@5");
  EXPECT_EQ(factory_.builds, 1);

  TKuvoObject* stub = history.GetHistoricStubObjectByGUID(object_->GetGuid(), TObjectType::Citation, 5);
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(stub->IsStub());
  EXPECT_EQ(history.FullCopies().size(), 1u);
  EXPECT_EQ(history.StubCopies().size(), 1u);

  // A deleted object comes from its history rows.
  TKuvoObject* deleted = history.GetHistoricObject(99, 13, 6);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->GetName(), "Deleted@6");
  EXPECT_EQ(history.GetHistoricObject(98, 13, 6), nullptr);
  EXPECT_EQ(history.FullCopies().size(), 2u);

  cache_.Clear();  // drops the master copies
  EXPECT_TRUE(history.FullCopies().empty());
  EXPECT_TRUE(history.StubCopies().empty());
}

TEST_F(HistoryCacheTest, FoldersAreRebuiltWithoutMasterCopyAndNeverAsStubs) {
  auto& history = dynamic_cast<THistoryCache&>(cache_.GetHistoryManagement());
  std::unique_ptr<IFolder> folder = history.CreateHistoricFolderByGUID(citations_->GetGuid(), 3);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->GetName(), "Citations (old)");
  EXPECT_TRUE(history.FullCopies().empty());
  try {
    history.CreateHistoricStubObjectByGUID(citations_->GetGuid(), TObjectType::Folder, 3);
    FAIL();
  } catch (const EHistoricFolderStubNotAllowed& error) {
    EXPECT_STREQ(error.what(), "It's not allowed to create historic folders as stub");
  }
}

TEST(MasterCopyOrderTest, TransactionThenClassThenId) {
  const auto copy = [](int32_t transaction, int32_t type_id, int32_t id) {
    return TMasterCopy{transaction, std::make_unique<THistoric>(type_id, id, "x")};
  };
  const TMasterCopy a = copy(5, 200000, 7), b = copy(5, 300000, 1), c = copy(6, 100000, 1);
  const TMasterCopy empty{1, nullptr};
  EXPECT_TRUE(MasterCopyLess(a, b));
  EXPECT_TRUE(MasterCopyLess(b, c));
  EXPECT_FALSE(MasterCopyLess(c, a));
  EXPECT_TRUE(MasterCopyLess(c, empty));
  EXPECT_FALSE(MasterCopyLess(empty, empty));
}

TEST(HistoryWithoutHistoriansTest, AnswersNil) {
  TObjCache cache;
  TScopedService<IHistorianFactory> none(HistorianFactorySlot(), nullptr);
  EXPECT_EQ(cache.GetHistoryManagement().GetHistoricObject(1, 13, 1), nullptr);
}

}  // namespace
}  // namespace history_cache_test
}  // namespace kuvo
