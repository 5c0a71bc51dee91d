// Saving, deleting and cloning through the object cache, against a real
// encrypted SQLite database shared by the suite: new ids above the ids in
// use, the edited copy kept apart from the cached instance, the change report
// deciding what is copied and which dependants are updated, refused and
// stub-making deletions, copy names, balance files, the QA status of lists
// with the observers told once, the update list's order and the plan
// propagation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/cache/object_cache_save.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/file_manager.h"
#include "storage/sqlite_store.h"
#include "support/cache_builders.h"
#include "support/controller_cache.h"
#include "support/message_capture.h"
#include "support/temp_store.h"

namespace kuvo {
namespace object_cache_save_test {
namespace {

using test::InsertObject;
using test::LogInAsAdministrator;
using test::TMessageRecorder;
using test::TNoticeCounter;

#define KUVO_COMMON_FIELDS(T)                                                                         \
  {                                                                                                  \
    fid::T##_xID, fid::T##_xTyp, fid::T##_xBenutzer_ID, fid::T##_xDatum_Zeit, fid::T##_xName,         \
        fid::T##_xGUID, fid::T##_xFlags, fid::T##_xVersionNo, fid::T##_xObjectState,                  \
        fid::T##_xObjectClass, fid::T##_xQAStatus, fid::T##_xGroup                                    \
  }
constexpr std::array<int32_t, 12> kCitationFields = KUVO_COMMON_FIELDS(xLiteratur);
constexpr std::array<int32_t, 12> kQuantityFields = KUVO_COMMON_FIELDS(xGroessen);
constexpr std::array<int32_t, 12> kProcessFields = KUVO_COMMON_FIELDS(xProzesse);
constexpr std::array<int32_t, 12> kPlanFields = KUVO_COMMON_FIELDS(xPlaene);
constexpr std::array<int32_t, 12> kUserFields = KUVO_COMMON_FIELDS(xBenutzer);
constexpr std::array<int32_t, 12> kBalanceFields = KUVO_COMMON_FIELDS(xBilanzen);
#undef KUVO_COMMON_FIELDS

// A stored object of one kind with one text property; it can be told to be
// affected by every report about an object it references, counts its
// updates (and sees the reports kept meanwhile), and can fail its save.
template <TObjectType Kind, const std::array<int32_t, 12>& Fields>
class TSaveObject : public TOwnedKuvoObject, public ISaveParticipant {
 public:
  TSaveObject() { SetTypeId(Ord(Kind) * kTypeIdFactor); }
  std::span<const int32_t> GetFieldIds() const override { return Fields; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TSaveObject>(); }
  int32_t GetStringPropertyCount() const override { return 1; }
  std::string GetStringProperty(int32_t index) const override {
    return index == 0 ? text : TOwnedKuvoObject::GetStringProperty(index);
  }
  void SetStringProperty(int32_t index, const std::string& value) override {
    if (index != 0) TOwnedKuvoObject::SetStringProperty(index, value);
    text = value;
  }
  int32_t GetObjectPropertyCount() const override { return 1; }
  bool IsAffectedBy(const TKuvoChangeReport& report) const override {
    return affected && UsesObject(report.FChangedObject, 1);
  }
  void UpdateFromChanges() override {
    ++updates;
    if (auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache())) reports_seen = cache->GetChangeReportCount();
  }
  void PrepareSave() override {
    if (fail_save) throw Exception("disk full");
  }
  void AfterAssign(const TKuvoChangeReport& report) override {}
  void ReconcileAfterSave(bool is_cost_quantity) override {}

  std::string text;
  bool affected = false;
  bool fail_save = false;
  int updates = 0;
  int reports_seen = -1;
};
using TCitation = TSaveObject<TObjectType::Citation, kCitationFields>;
using TQuantity = TSaveObject<TObjectType::Quantity, kQuantityFields>;
using TProcess = TSaveObject<TObjectType::Process, kProcessFields>;
using TBalance = TSaveObject<TObjectType::Balance, kBalanceFields>;

// A user whose permission to delete the test decides.
class TTestUser : public TSaveObject<TObjectType::User, kUserFields>, public IUser {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestUser>(); }
  int32_t GetId() const override { return TKuvoObject::GetId(); }
  TGUID GetGuid() const override { return TKuvoObject::GetGuid(); }
  std::string GetName() const override { return TKuvoObject::GetName(); }
  void Save() override { TKuvoObject::Save(); }
  std::string GetPassword() const override { return {}; }
  bool IsActionAllowed(int32_t action) const override { return may_delete; }
  bool IsActionAllowedOn(int32_t action, TKuvoObject* object) const override { return action == 3 && may_delete; }
  bool may_delete = true;
};

// A plan that uses what its references hold; its instances are current
// until marked.
class TTestPlan : public TSaveObject<TObjectType::Plan, kPlanFields>, public IPlanPropagation {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestPlan>(); }
  bool HasCurrentInstances() const override { return !outdated; }
  void MarkInstancesOutdated() override {
    outdated = true;
    ++marked;
  }
  bool UsesPlan(const TKuvoObject* plan) const override {
    if (plan == this) return true;
    for (TKuvoObject* entry : PropertyReferences().count(0) ? PropertyReferences().at(0) : TPropertyObjectList{})
      if (auto* sub = dynamic_cast<const TTestPlan*>(entry); sub != nullptr && sub->UsesPlan(plan)) return true;
    return false;
  }
  bool outdated = false;
  int marked = 0;
};

// The documentation links are not this file's concern: the cache leaves
// them unloaded, so saving keeps their rows as they are.
class TSaveTestCache : public TObjectCache {
 public:
  void LoadDocumentationLinksOfObject(TKuvoObject* object) override {}
};

// One encrypted database for the suite; each test starts with empty tables
// and a fresh controller whose cache (the process-wide one) has the store
// attached, the folders of the kinds used, an administrator logged in, and
// id sequences above the ids in use.
class ObjectCacheSaveTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xLiteratur; DELETE FROM xGroessen; DELETE FROM xBenutzer; DELETE FROM xObjRefs; "
         "DELETE FROM xBilanzen; DELETE FROM xFiles;");
    TModelFactory::RegisterModelClass(Ord(TObjectType::Citation), ModelClassOf<TCitation>());
    TModelFactory::RegisterModelClass(Ord(TObjectType::Quantity), ModelClassOf<TQuantity>());
    TModelFactory::RegisterModelClass(Ord(TObjectType::Balance), ModelClassOf<TBalance>());
    TModelFactory::RegisterModelClass(Ord(TObjectType::User), ModelClassOf<TTestUser>());
    cache_ = controller_.Start(&observer_);
    ASSERT_NE(cache_, nullptr);
    cache_->AttachDatabase(store_);
    for (int32_t kind : {1, 2, 3, 5, 7, 13}) AddFolder(kind * kTypeIdFactor, "Kind " + IntToText(kind));
    user_ = Add<TTestUser>(1, "Admin");
    LogInAsAdministrator(user_->GetGuid());
  }
  void TearDown() override {
    controller_.Stop();
    EXPECT_FALSE(store_->InTransaction());
  }

  TKuvoType* AddFolder(int32_t id, const std::string& name) { return test::AddFolder(*cache_, id, name); }
  // Into the cache as if loaded; the id sequences are set up again.
  template <class T>
  T* Add(int32_t id, const std::string& name, int32_t type_id = 0) {
    auto object = std::make_unique<T>();
    object->SetId(id);
    object->SetName(name);
    if (type_id != 0) object->SetTypeId(type_id);
    T* raw = InsertObject(*cache_, std::move(object));
    cache_->RegisterIdSequences();
    return raw;
  }

  TModelFactoryRegistryGuard registry_;
  test::TTestController<TSaveTestCache> controller_;
  TNoticeCounter observer_;
  TMessageRecorder messages_;
  TObjectCache* cache_ = nullptr;
  TTestUser* user_ = nullptr;
};

// ---------------------------------------------------------------- saving

TEST_F(ObjectCacheSaveTest, ANewObjectGetsTheNextIdAboveTheIdsInUseAndACachedCloneIsStored) {
  Add<TCitation>(1, "A");
  Add<TCitation>(7, "B");  // 2 .. 6 are a gap that stays unused
  TCitation edited;
  edited.SetName("Steel");
  edited.text = "handbook";
  edited.SetGuid(TGUID{});

  cache_->SaveObject(&edited, kSaveCompare, 0);
  EXPECT_EQ(edited.GetId(), 8);
  EXPECT_FALSE(IsNullGuid(edited.GetGuid()));
  auto* cached = dynamic_cast<TCitation*>(cache_->GetObjectById(8, 13));
  ASSERT_NE(cached, nullptr);
  EXPECT_NE(cached, &edited);
  EXPECT_EQ(cached->GetGuid(), edited.GetGuid());
  EXPECT_EQ(cached->text, "handbook");
  EXPECT_EQ(cached->GetLastChangeDateTime(), edited.GetLastChangeDateTime());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 8 AND xName = 'Steel'"), 1);

  // Editing the copy afterwards does not reach the cache.
  edited.text = "changed later";
  EXPECT_EQ(cached->text, "handbook");

  TCitation second;
  cache_->SaveObject(&second, kSaveCompare, 0);
  EXPECT_EQ(second.GetId(), 9);
  EXPECT_EQ(cache_->GetChangeReportCount(), 0);
  EXPECT_TRUE(cache_->GetUpdateList().empty());
}

TEST_F(ObjectCacheSaveTest, AnEditedCopyReachesTheCachedInstanceAndOnlyAffectedDependantsAreUpdated) {
  TQuantity* mass = Add<TQuantity>(3, "Mass");
  TProcess* affected = Add<TProcess>(1, "Rolling");
  affected->AddPropertyObject(0, mass);
  affected->affected = true;
  TProcess* unaffected = Add<TProcess>(2, "Casting");
  unaffected->AddPropertyObject(0, mass);
  TProcess* hidden = Add<TProcess>(4, "Hidden");
  hidden->AddPropertyObject(0, mass);
  hidden->affected = true;
  hidden->SetVisible(false);

  std::unique_ptr<TKuvoObject> copy = mass->Clone();
  copy->SetStringProperty(0, "kg");
  cache_->SaveObject(copy.get(), kSaveCompare, 0);

  EXPECT_EQ(mass->text, "kg");
  EXPECT_EQ(cache_->GetObjectById(3, 5), mass);
  EXPECT_EQ(affected->updates, 1);
  EXPECT_EQ(affected->reports_seen, 1);  // the report was kept for the pass
  EXPECT_EQ(unaffected->updates, 0);
  EXPECT_EQ(hidden->updates, 0);
  EXPECT_EQ(cache_->GetChangeReportCount(), 0);  // cleared after the pass
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroessen WHERE xID = 3"), 1);
  EXPECT_EQ(observer_.changed + observer_.added + observer_.deleted, 0);
}

TEST_F(ObjectCacheSaveTest, SavingAnUnchangedCopyCopiesNothingButStillRunsTheUpdatePass) {
  TCitation* cached = Add<TCitation>(5, "Same");
  const TDateTime stamp = cached->GetLastChangeDateTime();
  std::unique_ptr<TKuvoObject> copy = cached->Clone();
  TProcess* queued = Add<TProcess>(1, "Queued");
  cache_->AddToUpdateList(queued);

  cache_->SaveObject(copy.get(), kSaveCompare, 0);
  EXPECT_EQ(cached->GetLastChangeDateTime(), stamp);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 0);  // nothing was written
  EXPECT_EQ(queued->updates, 1);

  // The whole-object mode takes the same copy as changed and stores it.
  cache_->SaveObject(copy.get(), kSaveWhole, 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 5"), 1);
}

TEST_F(ObjectCacheSaveTest, AFailingSaveChangesNothing) {
  TCitation* cached = Add<TCitation>(5, "Cited");
  TCitation copy;
  copy.Assign(cached);
  copy.text = "new";
  copy.fail_save = true;
  EXPECT_THROW(cache_->SaveObject(&copy, kSaveCompare, 0), Exception);
  EXPECT_EQ(cached->text, "");
  EXPECT_EQ(cache_->GetChangeReportCount(), 0);
  EXPECT_THROW(cache_->SaveObject(nullptr, kSaveCompare, 0), EInvalidArgumentException);
}

// ---------------------------------------------------------------- deleting

TEST_F(ObjectCacheSaveTest, DeletingIsRefusedWithoutTheRightOrWhileTheObjectIsUsed) {
  TQuantity* mass = Add<TQuantity>(3, "Mass");
  Add<TProcess>(1, "Rolling")->AddPropertyObject(0, mass);

  EXPECT_FALSE(cache_->DeleteCachedObject(mass));
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Mass: Object is used. Deletion not possible!");

  user_->may_delete = false;
  TCitation* free = Add<TCitation>(2, "Free");
  EXPECT_FALSE(cache_->DeleteCachedObject(free));
  ASSERT_EQ(messages_.texts.size(), 2u);
  EXPECT_EQ(messages_.texts[1], "Free [Kind 13]: Authorization denied. Deletion not possible!");
  EXPECT_EQ(cache_->GetObjectById(3, 5), mass);
  EXPECT_EQ(cache_->GetObjectById(2, 13), free);
  EXPECT_EQ(observer_.deleted, 0);
}

TEST_F(ObjectCacheSaveTest, AnObjectReachedOnlyIndirectlyBecomesAStoredStubInTheRootFolder) {
  AddFolder(1300001, "Sub");
  TCitation* source = Add<TCitation>(4, "Source", 1300001);
  source->text = "content";
  Add<TProcess>(1, "Rolling")->AddPropertyObject(0, source);  // a deep use only

  EXPECT_TRUE(cache_->DeleteCachedObject(source));
  EXPECT_EQ(cache_->GetObjectById(4, 13), source);
  EXPECT_TRUE(source->IsStub());
  EXPECT_FALSE(source->GetVisible());
  EXPECT_EQ(source->GetTypeId(), 1300000);
  EXPECT_EQ(observer_.deleted, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 4 AND (xFlags & 1024) <> 0"), 1);
}

TEST_F(ObjectCacheSaveTest, AnUnusedObjectLeavesWithItsRowsAndTheStubsOnlyItUsed) {
  TCitation* doomed = Add<TCitation>(4, "Doomed");
  cache_->SaveObject(doomed, kSaveWhole, 0);
  TCitation* stub = Add<TCitation>(5, "Stub");
  stub->SetStub(true);
  TQuantity* shared_stub = Add<TQuantity>(6, "Shared stub");
  shared_stub->SetStub(true);
  doomed->AddPropertyObject(0, stub);
  doomed->AddPropertyObject(0, shared_stub);
  Add<TProcess>(1, "Keeps the shared stub")->AddPropertyObject(0, shared_stub);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 4"), 1);

  cache_->DeleteDataObjectByGuid(doomed->GetGuid());
  EXPECT_EQ(cache_->GetObjectById(4, 13), nullptr);
  EXPECT_EQ(cache_->GetObjectById(5, 13), nullptr);
  EXPECT_EQ(cache_->GetObjectById(6, 5), shared_stub);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 4"), 0);
  EXPECT_EQ(observer_.deleted, 2);  // the object and its stub, each once
  EXPECT_TRUE(messages_.texts.empty());
}

// The program's own clean-up of a model (preparing it for an export) asks
// for no user's right and tells nobody: an unused object goes with its rows,
// one in use stays, and a user's deletion is still refused.
TEST_F(ObjectCacheSaveTest, TheProgramsCleanUpDeletesUnusedObjectsWithoutAUsersRight) {
  user_->may_delete = false;
  TQuantity* mass = Add<TQuantity>(3, "Mass");
  Add<TProcess>(1, "Rolling")->AddPropertyObject(0, mass);
  TCitation* refused = Add<TCitation>(2, "Refused");
  TCitation* unused = Add<TCitation>(4, "Unused");
  cache_->SaveObject(unused, kSaveWhole, 0);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 4"), 1);

  EXPECT_FALSE(cache_->DeleteUnusedObject(mass));
  EXPECT_EQ(cache_->GetObjectById(3, 5), mass);
  EXPECT_TRUE(cache_->DeleteUnusedObject(unused));
  EXPECT_EQ(cache_->GetObjectById(4, 13), nullptr);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 4"), 0);
  EXPECT_EQ(observer_.deleted, 1);
  EXPECT_FALSE(cache_->DeleteUnusedObject(nullptr));
  EXPECT_TRUE(messages_.texts.empty());

  EXPECT_FALSE(cache_->DeleteCachedObject(refused));
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Refused [Kind 13]: Authorization denied. Deletion not possible!");
  EXPECT_EQ(cache_->GetObjectById(2, 13), refused);
}

// ---------------------------------------------------------------- cloning

TEST_F(ObjectCacheSaveTest, ClonesTakeTheCopyLabelOfTheDatabaseLanguageInTheirOwnFolder) {
  ASSERT_EQ(cache_->GetDatabaseLanguageCode(), "DE");  // a new database is "Deutsch"
  IFolder* own = cache_->GetTypeById(1300000);
  IFolder* other = AddFolder(1300002, "Other");
  struct TCase {
    std::string Name;
    IFolder* Folder;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"Steel", own, "Steel (Kopie)"},
      {"Steel (hot)", own, "Steel (hot, Kopie)"},
      {"Steel", nullptr, "Steel (Kopie)"},
      {"Steel", other, "Steel"},
  };
  int32_t id = 10;
  for (const TCase& c : cases) {
    TCitation* original = Add<TCitation>(id++, c.Name);
    original->text = "body";
    original->SetDataProvider(3);
    TKuvoObject* clone = cache_->CloneObject(original, c.Folder);
    ASSERT_NE(clone, nullptr) << c.Name;
    EXPECT_EQ(clone->GetName(), c.Expected);
    EXPECT_EQ(clone->GetTypeId(), c.Folder == other ? 1300002 : 1300000);
    EXPECT_NE(clone->GetId(), original->GetId());
    EXPECT_NE(clone->GetGuid(), original->GetGuid());
    EXPECT_EQ(clone->GetDataProvider(), 0);
    EXPECT_EQ(clone->GetStringProperty(0), "body");
    EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(clone)->GetOwner(), user_);
    EXPECT_EQ(cache_->GetObjectById(clone->GetId(), 13), clone);
    id = clone->GetId() + 1;
  }
}

TEST_F(ObjectCacheSaveTest, ABalanceClonesOnlyWithItsBalanceFileWhichItCopiesUnderAFreeName) {
  TBalance* balance = Add<TBalance>(2, "Plant-A");
  const int32_t count = cache_->GetObjectCount(1);
  EXPECT_EQ(cache_->CloneObject(balance, nullptr), nullptr);
  EXPECT_EQ(cache_->GetObjectCount(1), count);

  IFileManagerPtr files = cache_->GetFileManager();
  IStoredFilePtr file = files->CreateFile("Plant-A.zrc");
  file->GetContent().Write("BAL", 3);
  files->SaveFile(*file);
  files->SaveFile(*files->CreateFile("Plant_A _Kopie_.zrc"));  // the first choice is taken

  TKuvoObject* clone = cache_->CloneObject(balance, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetName(), "Plant_A _Kopie__1");
  IStoredFilePtr copied = files->GetFile("Plant_A _Kopie__1.zrc");
  EXPECT_EQ(copied->GetContent().Size(), 3);
}

// ---------------------------------------------------------------- QA status

TEST_F(ObjectCacheSaveTest, QAStatusIsSetWhereTheUserMayAndEachChangeIsAnnouncedOnce) {
  TKuvoController::Instance().GetAuthentication().SetUserRights(TKuvoUserRights::gurClerk);
  TCitation* mine = Add<TCitation>(2, "Mine");
  mine->SetOwner(user_);
  TCitation* theirs = Add<TCitation>(3, "Theirs");
  TCitation* done = Add<TCitation>(4, "Done");
  done->SetOwner(user_);
  done->SetQAStatus(TQAStatus::ReadyForQA);

  bool refused = false;
  EXPECT_TRUE(cache_->SetQAStatusOfObjects({mine, theirs, done}, TQAStatus::ReadyForQA, refused));
  EXPECT_TRUE(refused);
  EXPECT_EQ(mine->GetQAStatus(), TQAStatus::ReadyForQA);
  EXPECT_EQ(theirs->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(observer_.changed, 1);
  EXPECT_FALSE(cache_->IsQAStatusBatch());
  EXPECT_EQ(Scalar("SELECT xQAStatus FROM xLiteratur WHERE xID = 2"), Ord(TQAStatus::ReadyForQA));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID <> 2"), 0);
  EXPECT_EQ(cache_->SetQAStatusOfObject(mine, TQAStatus::Draft), 0);
  EXPECT_EQ(cache_->SetQAStatusOfObject(theirs, TQAStatus::Draft), 0);  // has it already
}

TEST_F(ObjectCacheSaveTest, AFailingQAStatusChangePutsEveryStatusBack) {
  TCitation* first = Add<TCitation>(2, "First");
  TCitation* failing = Add<TCitation>(3, "Failing");
  failing->fail_save = true;
  bool refused = false;
  try {
    cache_->SetQAStatusOfObjects({first, failing}, TQAStatus::QualityAssured, refused);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Error setting QA status for objects:disk full");
  }
  EXPECT_EQ(first->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(failing->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 0);
  EXPECT_FALSE(cache_->IsQAStatusBatch());
}

// ---------------------------------------------------------------- update list, propagation, instances

TEST_F(ObjectCacheSaveTest, TheUpdateListKeepsRankOrderPutsPlansAfterThePlansTheyUseAndHoldsEachObjectOnce) {
  TTestPlan* outer = Add<TTestPlan>(1, "Outer");
  TTestPlan* inner = Add<TTestPlan>(2, "Inner");
  outer->AddPropertyObject(0, inner);
  TProcess* process = Add<TProcess>(3, "Process");
  TQuantity* quantity = Add<TQuantity>(4, "Quantity");

  cache_->AddToUpdateList(outer);
  cache_->AddToUpdateList(process);
  cache_->AddToUpdateList(inner);  // outer uses it, so it goes before outer
  cache_->AddToUpdateList(quantity);
  cache_->AddToUpdateList(process);
  EXPECT_EQ(cache_->GetUpdateList(), (std::vector<TKuvoObject*>{quantity, process, inner, outer}));
  cache_->ClearChangeReports();
  EXPECT_TRUE(cache_->GetUpdateList().empty());
}

TEST_F(ObjectCacheSaveTest, AChangeOutdatesEveryPlanThatUsesTheObjectDirectlyOrThroughOtherPlans) {
  TProcess* process = Add<TProcess>(1, "Process");
  TTestPlan* direct = Add<TTestPlan>(1, "A");
  direct->AddPropertyObject(0, process);
  TTestPlan* through = Add<TTestPlan>(2, "B");
  through->AddPropertyObject(0, direct);
  TTestPlan* unrelated = Add<TTestPlan>(3, "C");
  TTestPlan* already = Add<TTestPlan>(4, "D");
  already->AddPropertyObject(0, process);
  already->outdated = true;

  cache_->PropagateObjectChange(process);
  EXPECT_EQ(direct->marked, 1);
  EXPECT_EQ(through->marked, 1);
  EXPECT_EQ(unrelated->marked, 0);
  EXPECT_EQ(already->marked, 0);
  cache_->PropagateObjectChange(nullptr);
}

TEST_F(ObjectCacheSaveTest, TheCachedInstanceOfACopyIsFoundByOriginalIdGuidOrNameInTheFolder) {
  TCitation* cached = Add<TCitation>(5, "Steel");
  TCitation copy;
  copy.SetName("steel");
  copy.SetId(99);
  copy.SetOriginalId(-1);
  EXPECT_EQ(cache_->GetCachedInstance(&copy), nullptr);  // its own id 99 is not cached
  copy.SetId(5);
  EXPECT_EQ(cache_->GetCachedInstance(&copy), cached);
  copy.SetId(99);
  copy.SetOriginalId(5);
  EXPECT_EQ(cache_->GetCachedInstance(&copy), cached);
  copy.SetOriginalId(0);
  EXPECT_EQ(cache_->GetCachedInstance(&copy), cached);  // by name in the folder
  copy.SetName("Iron");
  EXPECT_EQ(cache_->GetCachedInstance(&copy), nullptr);
  copy.SetGuid(cached->GetGuid());
  EXPECT_EQ(cache_->GetCachedInstance(&copy), cached);
  EXPECT_EQ(cache_->GetCachedInstance(nullptr), nullptr);
}

}  // namespace
}  // namespace object_cache_save_test
}  // namespace kuvo
