// The folder cache: lookups by id (all id forms), GUID and name, the tree
// (children, siblings, paths, base folders, linking by parent id), new folder
// ids above those in use (never in a gap), the in-use rules, removal of
// empty sub-trees, and storage in a real encrypted SQLite database with the
// observer notices of saving and deleting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/folder.h"
#include "model/core/owned_object.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "support/cache_builders.h"
#include "support/controller_cache.h"
#include "support/temp_store.h"

namespace kuvo {
namespace type_cache_test {
namespace {

using test::AddFolder;
using test::NewFolder;

// A plain model object for the in-use tests.
class TPlainObject : public TOwnedKuvoObject {
 public:
  explicit TPlainObject(int32_t type_id = 300000) { SetTypeId(type_id); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TPlainObject>(); }
};

// A cache registered as the process-wide one for the test's lifetime.
class TypeCacheTest : public ::testing::Test {
 protected:
  TKuvoType* Add(int32_t id, const std::string& name, TKuvoType* parent = nullptr, TGUID guid = NewGuid()) {
    return AddFolder(cache_, id, name, parent, guid);
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (TKuvoType* folder : *cache_.GetFolderList()) ids.push_back(folder->GetId());
    return ids;
  }

  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(TypeCacheTest, FoldersAreFoundByEveryFormOfTheirIdByGuidAndByName) {
  TKuvoType* indicators = Add(1200000, "Product models");
  TKuvoType* processes = Add(300000, "Processes");
  TKuvoType* energy = Add(300005, "Energy", processes);
  TKuvoType* flows = Add(400000, "Flows");
  TKuvoType* emissions = Add(400003, "Emissions", flows);

  EXPECT_EQ(cache_.GetTypeById(12), indicators);       // the kind alone
  EXPECT_EQ(cache_.GetTypeById(3005), energy);         // the old long form
  EXPECT_EQ(cache_.GetTypeById(300005), energy);
  EXPECT_EQ(cache_.GetRootType(TObjectType::Flow), flows);
  EXPECT_EQ(cache_.GetTypeById(300006), nullptr);
  EXPECT_EQ(cache_.GetTypeByGuid(emissions->GetGuid()), emissions);
  EXPECT_EQ(cache_.GetTypeByGuid(TGUID{}), nullptr);
  EXPECT_EQ(cache_.GetTypeName(300005), "Energy");
  EXPECT_EQ(cache_.GetTypeName(300009), "");

  // Name prefixes without regard to case, within the kind; exact names whole.
  EXPECT_EQ(cache_.FindTypeByName("eM", TObjectType::Flow, false), emissions);
  EXPECT_EQ(cache_.FindTypeByName("eM", TObjectType::Flow, true), nullptr);
  EXPECT_EQ(cache_.FindTypeByName("EMISSIONS", TObjectType::Flow, true), emissions);
  EXPECT_EQ(cache_.FindTypeByName("Em", TObjectType::Process, false), nullptr);
  EXPECT_EQ(cache_.FindTypeByName("Ene", TObjectType::Unknown, false), energy);  // any kind
  EXPECT_EQ(cache_.FindTypeByName("", TObjectType::Flow, false), nullptr);

  // The list is kept in id order whatever the insertion order.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{300000, 300005, 400000, 400003, 1200000}));
}

TEST_F(TypeCacheTest, TheTreeIsWalkedByChildrenAndSiblingsAndNamedByPaths) {
  TKuvoType* root = Add(300000, "Processes");
  TKuvoType* energy = Add(300001, "Energy", root);
  TKuvoType* transport = Add(300002, "Transport", root);
  TKuvoType* power = Add(300003, "Power", energy);
  TKuvoType* flows = Add(400000, "Flows");

  EXPECT_EQ(cache_.GetFirstChildType(300000), energy);
  EXPECT_EQ(cache_.GetNextSiblingType(energy), transport);
  EXPECT_EQ(cache_.GetNextSiblingType(transport), nullptr);
  EXPECT_EQ(cache_.GetFirstChildType(300001), power);
  EXPECT_EQ(cache_.GetFirstChildType(300003), nullptr);
  // Top level: the folders without parent.
  EXPECT_EQ(cache_.GetFirstChildType(0), root);
  EXPECT_EQ(cache_.GetNextSiblingType(root), flows);

  EXPECT_EQ(cache_.GetTypePath(300003), "Processes\\Energy\\Power");
  EXPECT_EQ(cache_.GetTypePath(300000), "Processes");
  EXPECT_EQ(cache_.GetTypePath(300099), "");

  // The base folder is the top of the tree ...
  EXPECT_EQ(cache_.GetBaseFolder(power), root);
  EXPECT_EQ(cache_.GetBaseFolder(nullptr), nullptr);
  // ... or a built-in top folder on the way.
  TKuvoType* built_in = Add(300010, "Built-in", root, kBuiltInFolders[2].Guid);
  TKuvoType* below = Add(300011, "Below", built_in);
  EXPECT_EQ(cache_.GetBaseFolder(below), built_in);

  std::unique_ptr<ITypeIterator> iterator = cache_.GetTypeIterator();
  std::vector<IFolder*> seen;
  while (IFolder* folder = iterator->Next()) seen.push_back(folder);
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(iterator->Next(), nullptr);
  iterator->Reset();
  EXPECT_EQ(iterator->Next(), root);
}

TEST_F(TypeCacheTest, BuildTypeTreeLinksFoldersByTheirParentIds) {
  TKuvoType* root = Add(300000, "Processes");
  TKuvoType* child = Add(300001, "Child", root);
  // Freeing the parent clears the link but keeps the parent id.
  cache_.RemoveType(root);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetParentId(), 300000);

  TKuvoType* new_root = Add(300000, "Processes again");
  cache_.BuildTypeTree();
  EXPECT_EQ(child->GetParent(), new_root);
  EXPECT_EQ(new_root->GetParent(), nullptr);
}

TEST_F(TypeCacheTest, NewFolderIdsTakeTheFirstUnusedIdOfTheKind) {
  // No process folder yet: the root id.
  EXPECT_EQ(cache_.NextFreeTypeId(3), 300000);
  TKuvoType* root = Add(300000, "Processes");
  Add(300001, "A", root);
  Add(300002, "B", root);
  Add(300005, "C", root);
  EXPECT_EQ(cache_.NextFreeTypeId(3), 300003);
  EXPECT_EQ(cache_.NextFreeTypeId(300001), 300003);
  EXPECT_EQ(cache_.NextFreeTypeId(4), 400000);

  // The sequence of the kind starts above the ids in use and keeps above
  // folders inserted later; what it handed out is not handed out again.
  EXPECT_EQ(cache_.NextTypeId(TObjectType::Process), 300006);
  Add(300003, "D", root);
  Add(300004, "E", root);
  EXPECT_EQ(cache_.NextFreeTypeId(3), 300007);
  Add(300020, "F", root);
  EXPECT_EQ(cache_.NextTypeId(TObjectType::Process), 300021);
  EXPECT_EQ(cache_.NextTypeId(TObjectType::Flow), 400000);
  EXPECT_THROW(cache_.NextTypeId(TObjectType::Folder), ESequenceInvalid);

  // The last number of a kind is never passed into the next kind.
  Add(399999, "Last", root);
  EXPECT_EQ(cache_.NextFreeTypeId(3), 300007);  // 300006 was handed out
  EXPECT_THROW(cache_.NextTypeId(TObjectType::Process), ESequenceExeeded);

  // A new sub-folder takes its id from the cache.
  TKuvoType* flows = Add(400000, "Flows");
  IFolder* created = nullptr;
  {
    // FindOrCreateSubType stores the folder: without a database the store
    // object writes nothing, and the list takes the folder over.
    created = cache_.FindOrCreateSubType(400000, "Air");
  }
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetId(), 400001);
  EXPECT_EQ(created->GetParentFolder(), flows);
  EXPECT_EQ(cache_.FindOrCreateSubType(400000, "AIR"), created);
  EXPECT_EQ(cache_.FindOrCreateSubType(400099, "Air"), nullptr);
}

TEST_F(TypeCacheTest, RootsBuiltInFoldersAndFoldersWithObjectsAreInUse) {
  TKuvoType* root = Add(300000, "Processes");
  TKuvoType* empty = Add(300001, "Empty", root);
  TKuvoType* parent = Add(300002, "Parent", root);
  TKuvoType* filled = Add(300003, "Filled", parent);
  TKuvoType* built_in = Add(300004, "Built-in", root, kBuiltInFolders[0].Guid);
  TKuvoType* weighting_root = Add(1000000, "Interpretations");
  TKuvoType* weightings = Add(1000001, "Weightings", weighting_root);
  TKuvoType* indicator_root = Add(900000, "Indicators");
  TKuvoType* indicators = Add(900003, "Pedigree", indicator_root);
  TKuvoType* last_built_in = Add(900005, "Last built-in", indicator_root, kBuiltInFolders[1].Guid);
  TKuvoType* own_indicators = Add(900006, "Own", indicator_root);
  auto object = std::make_unique<TPlainObject>(300003);
  cache_.InsertObject(std::move(object));

  EXPECT_FALSE(cache_.IsTypeInUse(nullptr));
  EXPECT_TRUE(cache_.IsTypeInUse(root));
  EXPECT_FALSE(cache_.IsTypeInUse(empty));
  EXPECT_TRUE(cache_.IsTypeInUse(filled));
  EXPECT_TRUE(cache_.IsTypeInUse(parent));  // through its sub-folder
  EXPECT_TRUE(cache_.IsTypeInUse(built_in));
  EXPECT_TRUE(cache_.IsTypeInUse(weightings));
  EXPECT_TRUE(cache_.IsTypeInUse(indicators));
  EXPECT_TRUE(cache_.IsTypeInUse(last_built_in));
  EXPECT_FALSE(cache_.IsTypeInUse(own_indicators));
  // A folder of a kind without object list.
  TKuvoType* odd_root = Add(1500000, "Odd");
  TKuvoType* odd = Add(1500001, "Odd child", odd_root);
  EXPECT_TRUE(cache_.IsTypeInUse(odd));
}

TEST_F(TypeCacheTest, DeleteTypeTreeKeepsFoldersThatHoldAVisibleObject) {
  TKuvoType* root = Add(300000, "Processes");
  TKuvoType* kept = Add(300001, "Kept", root);
  Add(300002, "Empty child", kept);
  TKuvoType* hidden_only = Add(300003, "Hidden only", kept);
  cache_.InsertObject(std::make_unique<TPlainObject>(300001));
  auto hidden = std::make_unique<TPlainObject>(300003);
  hidden->SetVisible(false);
  cache_.InsertObject(std::move(hidden));

  cache_.DeleteTypeTree(kept);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{300000, 300001}));
  EXPECT_EQ(cache_.GetTypeById(300003), nullptr);
  (void)hidden_only;

  // Extract hands a folder back without freeing it.
  std::unique_ptr<TKuvoType> extracted = cache_.ExtractType(kept);
  EXPECT_EQ(extracted.get(), kept);
  EXPECT_EQ(cache_.GetTypeById(300001), nullptr);
}

TEST_F(TypeCacheTest, OnlyFoldersCanBeInserted) {
  class TOtherFolder : public IFolder {
   public:
    int32_t GetId() const override { return 300001; }
    TGUID GetGuid() const override { return TGUID{}; }
    std::string GetName() const override { return "other"; }
    void Save() override {}
    TObjectType GetContentObjectClass() override { return TObjectType::Process; }
    int32_t GetImageIndex() const override { return 0; }
    IFolder* GetParentFolder() const override { return nullptr; }
    void AddRequiredReferences(TRequiredReferenceList& list) override {}
  };
  EXPECT_THROW(cache_.InsertType(std::make_unique<TOtherFolder>()), EInvalidArgumentException);
  EXPECT_EQ(cache_.GetFolderList()->Count(), 0);
}

// ---------------------------------------------------------------- the store and the observers

struct TNotice {
  std::string Kind;
  IFolder* Folder;
};

class TFolderObserver : public I_KuvoObserver {
 public:
  void ObjectAdded(const TObservedObject& object) override { Record("added", object); }
  void ObjectChanged(const TObservedObject& object) override { Record("changed", object); }
  void ObjectDeleted(const TObservedObject& object) override { Record("deleted", object); }
  std::vector<TNotice> notices;

 private:
  void Record(const char* kind, const TObservedObject& object) {
    const auto* folder = std::get_if<IFolder*>(&object);
    notices.push_back({kind, folder != nullptr ? *folder : nullptr});
  }
};

// One encrypted database for the suite; each test starts with an empty
// folder table and a fresh controller whose cache has the store attached.
class TypeCacheStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xKuvoRpst;");
    cache_ = controller_.Start(&observer_);
    ASSERT_NE(cache_, nullptr);
    cache_->AttachDatabase(store_);
  }
  void TearDown() override {
    controller_.Stop();
    EXPECT_FALSE(store_->InTransaction());
  }

  static int32_t Rows() { return Scalar("SELECT COUNT(*) FROM xKuvoRpst"); }

  test::TTestController<> controller_;
  TFolderObserver observer_;
  TObjectCache* cache_ = nullptr;
};

TEST_F(TypeCacheStoreTest, SavedFoldersAreAnnouncedAndLoadBackAsATree) {
  TKuvoType* root = NewFolder(300000, "Processes").release();
  cache_->SaveType(root);  // the cache takes the new folder over
  TKuvoType* child = NewFolder(300001, "Energy", root).release();
  cache_->SaveType(child);
  child->SetName("Energy supply");
  cache_->SaveType(child);  // known: changed, not added again

  ASSERT_EQ(observer_.notices.size(), 3u);
  EXPECT_EQ(observer_.notices[0].Kind, "added");
  EXPECT_EQ(observer_.notices[0].Folder, root);
  EXPECT_EQ(observer_.notices[2].Kind, "changed");
  EXPECT_EQ(observer_.notices[2].Folder, child);
  EXPECT_EQ(Rows(), 2);
  const TGUID child_guid = child->GetGuid();

  cache_->Clear();
  EXPECT_EQ(cache_->GetFolderList()->Count(), 0);
  cache_->LoadTypes();
  cache_->BuildTypeTree();
  IFolder* loaded = cache_->GetTypeByGuid(child_guid);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetName(), "Energy supply");
  ASSERT_NE(loaded->GetParentFolder(), nullptr);
  EXPECT_EQ(loaded->GetParentFolder()->GetId(), 300000);
  EXPECT_EQ(cache_->GetTypePath(300001), "Processes\\Energy supply");
}

TEST_F(TypeCacheStoreTest, DeletingAFolderDeletesItsSubFoldersFirstWithOneNoticeEach) {
  TKuvoType* root = NewFolder(300000, "Processes").release();
  cache_->SaveType(root);
  TKuvoType* parent = NewFolder(300001, "Parent", root).release();
  cache_->SaveType(parent);
  TKuvoType* first = NewFolder(300002, "First", parent).release();
  cache_->SaveType(first);
  TKuvoType* second = NewFolder(300003, "Second", parent).release();
  cache_->SaveType(second);
  observer_.notices.clear();

  cache_->DeleteType(parent);
  ASSERT_EQ(observer_.notices.size(), 3u);
  EXPECT_EQ(observer_.notices[0].Folder, first);
  EXPECT_EQ(observer_.notices[1].Folder, second);
  EXPECT_EQ(observer_.notices[2].Folder, parent);
  for (const TNotice& notice : observer_.notices) EXPECT_EQ(notice.Kind, "deleted");
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(cache_->GetFolderList()->Count(), 1);
  EXPECT_EQ(cache_->GetFirstChildType(300000), nullptr);

  // The direct deletion by GUID tells nobody and leaves sub-folders alone.
  observer_.notices.clear();
  const TGUID root_guid = root->GetGuid();
  cache_->DeleteTypeByGuidDirect(root_guid);
  EXPECT_TRUE(observer_.notices.empty());
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(cache_->GetTypeByGuid(root_guid), nullptr);
}

}  // namespace
}  // namespace type_cache_test
}  // namespace kuvo
