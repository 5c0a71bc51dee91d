// Model loading end to end: a hand-written model file (folders, two users,
// citations with a sub-folder and a "Belongs to" reference, a stub, a global
// parameter set, a balance with its balance section) loads into the object
// cache with the registered model classes. Every lookup finds its object,
// where-used and in-use answer from the references read, the iterator walks
// every object, the parameter set evaluates, and the sections are written
// back line for line. Then, with the real SQLite store attached and no
// cache operation overridden: an edited object is saved (documentation links
// loaded from the store), a used object's deletion is refused with the
// system's text, an unused one is deleted, objects are cloned with copy
// names, and the observers hear of each change at most once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/cache_base.h"
#include "model/cache/cache_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/citation.h"
#include "model/core/documentation_links.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "model/core/register_core_classes.h"
#include "model/core/user.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/register_params_classes.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "support/controller_cache.h"
#include "support/message_capture.h"
#include "support/model_file.h"
#include "support/temp_store.h"

namespace kuvo {
namespace model_load_test {
namespace {

using test::ExpectWrittenBackAs;
using test::LogInAsAdministrator;
using test::ReadFileBytes;
using test::RegisterTestBalanceClass;
using test::TFileKeepingCache;
using test::TMessageRecorder;
using test::TNoticeCounter;

constexpr const char* kModelFile = "model/cache/model_load.zrm";

void RegisterModelClasses() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterTestBalanceClass();
}


// ---------------------------------------------------------------- the loaded model

class ModelLoadTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    RegisterModelClasses();
    ModelFileTest::SetUp();
    main_object_ = reader_.Load(cache_, kModelFile);
  }

  TKuvoObject* Citation(int32_t id) { return cache_.GetObjectById(id, Ord(TObjectType::Citation)); }

  TFileKeepingCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TKuvoObject* main_object_ = nullptr;
};

TEST_F(ModelLoadTest, EveryLookupFindsTheObjectsOfTheFile) {
  EXPECT_EQ(cache_.GetFolderList()->Count(), 5);
  EXPECT_EQ(cache_.GetObjectCount(7), 2);
  EXPECT_EQ(cache_.GetObjectCount(1300000), 4);  // a folder id names its kind
  EXPECT_EQ(cache_.GetObjectCount(11), 1);
  EXPECT_EQ(cache_.GetObjectCount(1), 1);
  EXPECT_EQ(main_object_, cache_.GetObjectById(5, 1));

  // By id, with the kind in any form.
  TKuvoObject* jones = Citation(4);
  ASSERT_NE(jones, nullptr);
  EXPECT_EQ(jones->GetName(), "Jones 2019");
  EXPECT_EQ(jones->GetTypeId(), 1300001);
  EXPECT_EQ(cache_.GetObjectById(4, 1300001), jones);
  EXPECT_EQ(cache_.GetObjectById(4, 7), nullptr);
  EXPECT_EQ(cache_.GetObjectById(99, 13), nullptr);
  EXPECT_TRUE(dynamic_cast<TCitation*>(jones) != nullptr);
  EXPECT_TRUE(dynamic_cast<TGlobalParam*>(cache_.GetObjectById(6, 1100000)) != nullptr);
  EXPECT_TRUE(dynamic_cast<TUser*>(cache_.GetObjectById(2, 700000)) != nullptr);

  // The owner is looked up by its id while reading.
  EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(jones)->GetOwner(), cache_.GetObjectById(2, 7));
  EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(Citation(2))->GetOwner(), cache_.GetObjectById(1, 7));

  // Users whose owner id resolves to none share the default: here the first
  // user of the root user folder.
  for (const int32_t user : {1, 2})
    EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(cache_.GetObjectById(user, 7))->GetOwner(), cache_.GetObjectById(1, 7))
        << user;

  // By GUID: in every list, or in the kind's list only.
  TGUID guid;
  ASSERT_TRUE(TryStrToGuid("{B0000000-0000-4000-8000-000000000005}", guid));
  EXPECT_EQ(cache_.GetObjectByGuid(guid, 0), jones);
  EXPECT_EQ(cache_.GetObjectByGuid(guid, 13), jones);
  EXPECT_EQ(cache_.GetObjectByGuid(guid, 7), nullptr);
  EXPECT_EQ(cache_.FindObjectByName("{B0000000-0000-4000-8000-000000000005}", 13), jones);

  // By name prefix (visible objects only: the stub "Old source" is hidden),
  // exact name and display name, without regard to case.
  TKuvoObject* smith = cache_.FindObjectByName("smith", 13);
  ASSERT_NE(smith, nullptr);
  EXPECT_EQ(smith->GetId(), 2);
  TKuvoObject* next = cache_.FindNextObjectByName("smith", smith);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetId(), 7);
  EXPECT_EQ(cache_.FindNextObjectByName("smith", next), nullptr);
  EXPECT_EQ(cache_.FindObjectByName("old", 13), nullptr);
  EXPECT_EQ(cache_.FindObjectByExactName("SMITH 2021", 13), next);
  EXPECT_EQ(cache_.FindObjectByExactName("Smith", 13), nullptr);
  EXPECT_EQ(cache_.FindObjectByDisplayName("jones 2019 [handbooks]", 13), jones);
  EXPECT_EQ(cache_.FindObjectByDisplayName("Jones 2019 [Citations]", 13), nullptr);
  EXPECT_EQ(cache_.FindObjectByName("Ener", 11)->GetId(), 6);

  // By folder: visible and hidden objects lying directly in it.
  EXPECT_EQ(cache_.GetFirstObjectInFolder(1300001), jones);
  EXPECT_EQ(cache_.GetNextObjectInFolder(jones), next);
  EXPECT_EQ(cache_.GetNextObjectInFolder(next), nullptr);
  EXPECT_EQ(cache_.GetFirstObjectInFolder(1300000), smith);
  EXPECT_EQ(cache_.GetNextObjectInFolder(smith), nullptr);
  TKuvoObject* stub = cache_.GetFirstHiddenObjectInFolder(1300000);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(stub->GetId(), 3);
  EXPECT_TRUE(stub->IsStub());

  // Newest first below the root folder, cut to the count.
  TKuvoObjectList recent;
  cache_.FindRecentObjects(1300000, 2, recent);
  ASSERT_EQ(recent.Count(), 2);
  EXPECT_EQ(recent[0], jones);  // 05.02.2024
  EXPECT_EQ(recent[1], next);   // 04.02.2024
}

TEST_F(ModelLoadTest, WhereUsedInUseAndTheIteratorFollowTheFile) {
  TKuvoObject* anna = cache_.GetObjectById(1, 7);
  TKuvoObject* ben = cache_.GetObjectById(2, 7);
  TKuvoObject* jones = Citation(4);
  TKuvoObject* unused = Citation(7);
  // Ben owns only Jones 2019, which belongs to Anna ("Belongs to").
  EXPECT_EQ(cache_.FindFirstReferencingObject(ben, 0), jones);
  EXPECT_EQ(cache_.FindNextReferencingObject(ben, jones, 0), nullptr);
  EXPECT_TRUE(jones->UsesObject(anna, 1));
  // Anna owns the rest and is Ben's default owner: users first, then the
  // kinds in storage-rank order, each in id order.
  std::vector<std::pair<int32_t, int32_t>> users_of_anna;
  for (TKuvoObject* user = cache_.FindFirstReferencingObject(anna, 0); user != nullptr;
       user = cache_.FindNextReferencingObject(anna, user, 0))
    users_of_anna.emplace_back(user->GetSTypeId(), user->GetId());
  const std::vector<std::pair<int32_t, int32_t>> expected_users = {{7, 2},  {13, 2}, {13, 3}, {13, 4},
                                                                   {13, 7}, {11, 6}, {1, 5}};
  EXPECT_EQ(users_of_anna, expected_users);
  EXPECT_EQ(cache_.FindFirstReferencingObject(unused, kWhereUsedDeep), nullptr);
  EXPECT_TRUE(cache_.IsObjectInUse(anna, false, false));
  EXPECT_TRUE(cache_.IsObjectInUse(ben, false, false));
  EXPECT_FALSE(cache_.IsObjectInUse(unused, false, false));
  EXPECT_FALSE(cache_.IsObjectInUse(nullptr, false, false));
  EXPECT_TRUE(cache_.IsTypeInUse(cache_.GetTypeById(1300001)));

  // Kind order 1 .. 13, each list in id order, hidden objects included.
  std::vector<std::pair<int32_t, int32_t>> walked;
  std::unique_ptr<IObjectIterator> iterator = cache_.GetObjectIterator();
  for (IChangeTrackedObj* entry = iterator->First(); entry != nullptr; entry = iterator->Next()) {
    auto* object = dynamic_cast<TKuvoObject*>(entry);
    ASSERT_NE(object, nullptr);
    walked.emplace_back(object->GetSTypeId(), object->GetId());
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 5},  {7, 1},  {7, 2},  {11, 6},
                                                             {13, 2}, {13, 3}, {13, 4}, {13, 7}};
  EXPECT_EQ(walked, expected);
}

TEST_F(ModelLoadTest, TheGlobalParameterSetOfTheFileEvaluates) {
  auto* set = dynamic_cast<TGlobalParam*>(cache_.GetObjectById(6, 11));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetShortName(), "EN");
  EXPECT_EQ(set->GetParameterCount(), 2u);
  // Loaded as stored: b still holds its stored 0.
  EXPECT_EQ(set->GetParameterValue("b"), 0);
  set->SetParameterStates(kParamStateChanged);
  set->EvaluateParameters();
  EXPECT_EQ(set->GetParameterValue("a"), 3);
  EXPECT_EQ(set->GetParameterValue("b"), 9);
}

TEST_F(ModelLoadTest, TheSectionsAreWrittenBackLineForLine) {
  cache_.files->files["result a.zrc"] = ReadFileBytes(BalanceTempFilePath("Result A"));
  ExpectWrittenBackAs(cache_, kModelFile);
}

TEST_F(ModelLoadTest, WithoutAStoreDocumentationLinksStayUnloaded) {
  // The model's own database (the file stream) keeps no link rows.
  TCitation fresh;
  fresh.SetId(4);
  cache_.LoadDocumentationLinksOfObject(&fresh);
  EXPECT_FALSE(fresh.GetDocumentationLinks().IsLoaded());
  cache_.LoadDocumentationLinks(nullptr);
  cache_.LoadDocumentationLinksOfList(nullptr);
  // Clearing marks the links of every cached object not loaded.
  EXPECT_TRUE(Citation(4)->GetDocumentationLinks().IsLoaded());  // read from the file
  cache_.ClearDocumentationLinks(nullptr);
  EXPECT_FALSE(Citation(4)->GetDocumentationLinks().IsLoaded());
}

// Two users without a resolvable owner id, the second read with the default
// owner GUID: that user, not the first of the folder, is both users' owner.
class DefaultOwnerLoadTest : public test::ModelFileTest {};

TEST_F(DefaultOwnerLoadTest, AUserReadWithTheDefaultOwnerGuidOwnsTheUsers) {
  RegisterModelClasses();
  TFileKeepingCache cache;
  const TScopedService<IObjectCache> registered{ObjectCacheSlot(), &cache};
  reader_.Load(cache, "model/cache/default_owner.zrm");
  TKuvoObject* ben = cache.GetObjectById(2, 7);
  ASSERT_NE(ben, nullptr);
  ASSERT_EQ(ben->GetGuid(), kDefaultOwnerGuid);
  for (const int32_t user : {1, 2})
    EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(cache.GetObjectById(user, 7))->GetOwner(), ben) << user;
}

// ---------------------------------------------------------------- against the store

// One encrypted database for the suite. Each test loads the model file into
// the controller's cache, attaches the store (tables emptied, language
// English), and logs in as the administrator Ben.
class ModelStoreTest : public test::TempStoreSuite<test::ModelFileTest> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xLiteratur; DELETE FROM xBenutzer; DELETE FROM xObjRefs; DELETE FROM xDoku; "
         "DELETE FROM xGlobal; DELETE FROM xGlobalPS;");
    RegisterModelClasses();
    ModelFileTest::SetUp();
    cache_ = controller_.Start(&observer_);
    ASSERT_NE(cache_, nullptr);
    reader_.Load(*cache_, kModelFile);
    cache_->AttachDatabase(store_);
    SetDatabaseLanguage(*cache_->GetDatabaseInfo(), "EN");
    cache_->RegisterIdSequences();
    ben_ = dynamic_cast<TUser*>(cache_->GetObjectById(2, 7));
    ASSERT_NE(ben_, nullptr);
    ben_->SetUserRights(TKuvoUserRights::gurAdmin);
    LogInAsAdministrator(ben_->GetGuid());
  }
  void TearDown() override {
    controller_.Stop();
    ModelFileTest::TearDown();
    EXPECT_FALSE(store_->InTransaction());
  }

  TKuvoObject* Citation(int32_t id) { return cache_->GetObjectById(id, Ord(TObjectType::Citation)); }

  test::TTestController<> controller_;
  TNoticeCounter observer_;
  TMessageRecorder messages_;
  TObjectCache* cache_ = nullptr;
  TUser* ben_ = nullptr;
};

TEST_F(ModelStoreTest, AnEditedObjectIsSavedAndItsDocumentationLinksComeFromTheStore) {
  TKuvoObject* smith = Citation(2);
  std::unique_ptr<TKuvoObject> copy = smith->Clone();
  copy->SetStringProperty(0, "Handbook of steel, 2nd edition");
  cache_->SaveObject(copy.get(), kSaveCompare, 0);
  EXPECT_EQ(Citation(2), smith);
  EXPECT_EQ(smith->GetStringProperty(0), "Handbook of steel, 2nd edition");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 2 AND xCitation = 'Handbook of steel, 2nd edition'"),
            1);
  // A save is no notice: whoever edits tells the observers.
  EXPECT_EQ(observer_.Total(), 0);

  // A new object has never loaded its links: the save asks the cache, which
  // finds no row and leaves them unloaded.
  TCitation fresh;
  fresh.SetName("Brown 2022");
  fresh.SetTypeId(1300001);
  cache_->SaveObject(&fresh, kSaveCompare, 0);
  EXPECT_EQ(fresh.GetId(), 8);  // above the highest id of the file
  TKuvoObject* brown = Citation(8);
  ASSERT_NE(brown, nullptr);
  EXPECT_FALSE(brown->GetDocumentationLinks().IsLoaded());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 8"), 1);

  // Stored rows are loaded (with the documentation macro put right), and a
  // save with one more link writes both.
  store_->GetConnection().ExecScript(
      "INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (13, 8, '  <Docs>\\steel.pdf '); "
      "INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (13, 2, 'other object');");
  brown->LoadDocumentationLinks();
  ASSERT_EQ(brown->GetDocumentationLinks().GetCount(), 1);
  EXPECT_EQ(brown->GetDocumentationLinks().GetLink(0), "<Kuvo4 documentation directory>\\steel.pdf");
  EXPECT_FALSE(brown->GetDocumentationLinks().IsModified());
  std::unique_ptr<TKuvoObject> edited = brown->Clone();
  edited->GetDocumentationLinks().Add("<Kuvo-directory>\\rolling.pdf");
  cache_->SaveObject(edited.get(), kSaveWhole, 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xTyp = 13 AND xID = 8"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xTyp = 13 AND xID = 2"), 1);

  // The list variants load every object's rows at once.
  brown->GetDocumentationLinks().Reset();
  cache_->LoadDocumentationLinksOfList(cache_->GetObjectList(13));
  EXPECT_EQ(brown->GetDocumentationLinks().GetCount(), 2);
  EXPECT_EQ(smith->GetDocumentationLinks().GetCount(), 1);
  EXPECT_EQ(Citation(7)->GetDocumentationLinks().GetLoadState(), TDocumentationLinks::kNotLoaded);
  EXPECT_EQ(observer_.Total(), 0);
}

TEST_F(ModelStoreTest, AUsedObjectIsNotDeletedAnUnusedOneIsAndTheObserversHearOnce) {
  TKuvoObject* anna = cache_->GetObjectById(1, 7);
  EXPECT_FALSE(cache_->DeleteCachedObject(anna));
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Anna: Object is used. Deletion not possible!");
  EXPECT_EQ(cache_->GetObjectById(1, 7), anna);
  EXPECT_EQ(observer_.Total(), 0);

  TKuvoObject* unused = Citation(7);
  cache_->SaveObject(unused, kSaveWhole, 0);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 7"), 1);
  EXPECT_TRUE(cache_->DeleteCachedObject(unused));
  EXPECT_EQ(Citation(7), nullptr);
  EXPECT_EQ(cache_->FindObjectByExactName("Smith 2021", 13), nullptr);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 7"), 0);
  EXPECT_EQ(observer_.deleted, 1);
  EXPECT_EQ(observer_.Total(), 1);
  EXPECT_EQ(messages_.texts.size(), 1u);

  // A QA status change is announced once.
  bool refused = true;
  EXPECT_TRUE(cache_->SetQAStatusOfObjects({Citation(4)}, TQAStatus::ReadyForQA, refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(observer_.changed, 1);
  EXPECT_EQ(Scalar("SELECT xQAStatus FROM xLiteratur WHERE xID = 4"), Ord(TQAStatus::ReadyForQA));
}

TEST_F(ModelStoreTest, ClonesTakeTheCopyNameInTheirFolderAndANewId) {
  TKuvoObject* jones = Citation(4);
  TKuvoObject* clone = cache_->CloneObject(jones, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetName(), "Jones 2019 (Copy)");
  EXPECT_EQ(clone->GetTypeId(), 1300001);
  EXPECT_EQ(clone->GetId(), 8);
  EXPECT_NE(clone->GetGuid(), jones->GetGuid());
  EXPECT_EQ(dynamic_cast<TOwnedKuvoObject*>(clone)->GetOwner(), ben_);
  // The copy keeps the reference of its original.
  EXPECT_EQ(clone->GetPropertyObject(0, 0), cache_->GetObjectById(1, 7));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 8 AND xName = 'Jones 2019 (Copy)'"), 1);

  TKuvoObject* moved = cache_->CloneObject(Citation(2), cache_->GetTypeById(1300001));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetName(), "Smith 2020");
  EXPECT_EQ(moved->GetTypeId(), 1300001);
  EXPECT_EQ(moved->GetId(), 9);
  EXPECT_EQ(cache_->GetObjectCount(13), 6);
  EXPECT_EQ(observer_.Total(), 0);
}

TEST_F(ModelStoreTest, ASavedParameterSetHandsTheRenameMapToItsReportAndTheMapEndsWithTheSave) {
  auto* set = dynamic_cast<TGlobalParam*>(cache_->GetObjectById(6, 11));
  ASSERT_NE(set, nullptr);
  std::unique_ptr<TKuvoObject> copy = set->Clone();
  auto* edited = dynamic_cast<TGlobalParam*>(copy.get());
  edited->FindParameter("a")->SetValue(4);

  auto renames = std::make_unique<TParameterRenames>();
  renames->Add("a", "alpha");
  TParameterRenames* map = renames.get();
  cache_->SetParameterRenames(std::move(renames));
  EXPECT_EQ(cache_->GetParameterRenames(), map);
  // The reports stay after the save while updates are held back.
  cache_->SetUpdatesSuppressed(true);
  cache_->SaveObject(copy.get(), kSaveCompare, 0);
  cache_->SetUpdatesSuppressed(false);

  EXPECT_EQ(cache_->GetParameterRenames(), nullptr);
  const int32_t index = cache_->IndexOfChangeReport(set);
  ASSERT_GE(index, 0);
  EXPECT_EQ(cache_->GetChangeReports().GetReport(index)->FParameterRenames, map);
  EXPECT_EQ(set->GetParameterValue("a"), 4);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGlobalPS"), 2);
  cache_->ClearChangeReports();
  EXPECT_EQ(cache_->GetChangeReportCount(), 0);

  // A save without a map hands none on.
  std::unique_ptr<TKuvoObject> again = set->Clone();
  dynamic_cast<TGlobalParam*>(again.get())->FindParameter("a")->SetValue(5);
  cache_->SetUpdatesSuppressed(true);
  cache_->SaveObject(again.get(), kSaveCompare, 0);
  cache_->SetUpdatesSuppressed(false);
  ASSERT_GE(cache_->IndexOfChangeReport(set), 0);
  EXPECT_EQ(cache_->GetChangeReports().GetReport(cache_->IndexOfChangeReport(set))->FParameterRenames, nullptr);
  cache_->ClearChangeReports();
}

}  // namespace
}  // namespace model_load_test
}  // namespace kuvo
