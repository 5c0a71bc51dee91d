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

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/service_slot.h"
#include "model/cache/cache_base.h"
#include "model/cache/cache_stream.h"
#include "model/cache/object_cache.h"
#include "model/cache/observer_center.h"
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
#include "storage/file_manager.h"
#include "storage/sqlite_store.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScopedTimeZone;
using test::TempDir;

constexpr const char* kModelFile = "model_load.zrm";

// Balances have no model class of their own yet: one that carries only the
// common fields.
class TTestBalance : public TOwnedKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestBalance>(); }
};

void RegisterModelClasses() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  TModelFactory::RegisterModelClass(Ord(TObjectType::Balance), ModelClassOf<TTestBalance>());
}

// Balance files by key, as a database keeps them (for the write-back).
class TFakeFileManager : public IFileManager {
 public:
  IStoredFilePtr GetFile(std::string_view name) override {
    auto file = std::make_shared<TStoredFile>(name);
    const std::string& bytes = files.at(StoredFileKey(name));
    file->GetContent().Write(bytes.data(), bytes.size());
    file->GetContent().SetPosition(0);
    return file;
  }
  void SaveFile(IStoredFile& file) override {}
  void DeleteFile(std::string_view name) override { files.erase(StoredFileKey(name)); }
  bool FileExists(std::string_view name) override { return files.count(StoredFileKey(name)) > 0; }
  IStoredFilePtr CreateFile(std::string_view name) override { return std::make_shared<TStoredFile>(name); }
  IStoredFilePtr ImportFile(const std::string& path) override { return nullptr; }
  std::string ExportFile(std::string_view name, const std::string& folder) override { return {}; }
  std::vector<std::string> GetFileNames() override { return {}; }
  std::map<std::string, std::string> files;
};

class TWriteBackCache : public TObjectCache {
 public:
  std::shared_ptr<IFileManager> GetFileManager() override { return files; }
  std::shared_ptr<TFakeFileManager> files = std::make_shared<TFakeFileManager>();
};

std::vector<std::string> LinesOf(const std::string& bytes) {
  TMemoryStream memory;
  memory.Bytes() = bytes;
  memory.SetPosition(0);
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "lines.zrm");
  std::vector<std::string> lines;
  while (!stream->Eof()) lines.push_back(stream->ReadLine());
  return lines;
}

// Loads the model file into `cache`; answers the main object.
TKuvoObject* LoadModel(TObjectCache& cache) {
  TMemoryStream bytes;
  bytes.Bytes() = ReadFileBytes(DataPath(std::string("model/cache/") + kModelFile));
  bytes.SetPosition(0);
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, kModelFile);
  TKuvoObject* main_object = nullptr;
  cache.LoadFromStream(0, *stream, main_object);
  return main_object;
}

// ---------------------------------------------------------------- the loaded model

class ModelLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModelClasses();
    SetBalanceFileFolder(temp_.Path());
    main_object_ = LoadModel(cache_);
  }
  void TearDown() override { SetBalanceFileFolder(""); }

  TKuvoObject* Citation(int32_t id) { return cache_.GetObjectById(id, Ord(TObjectType::Citation)); }

  ScopedTimeZone utc_{"UTC"};
  TempDir temp_;
  TModelFactoryRegistryGuard registry_;
  TWriteBackCache cache_;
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
  TMemoryStream bytes;
  TKuvoFileStreamOptions options;
  options.Language = "English";
  std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "out.zrm", options);
  cache_.WriteStreamHeader(*out);
  TKuvoTypeRefList folders;
  for (TKuvoType* folder : *cache_.GetFolderList()) folders.push_back(folder);
  cache_.WriteTypes(*out, folders);
  std::vector<TKuvoObject*> objects;
  for (int32_t rank = 1; rank <= kLastStorageRank; ++rank)
    if (TKuvoObjectList* list = cache_.GetObjectList(ObjectListTypeId(rank)))
      for (TKuvoObject* object : *list) objects.push_back(object);
  cache_.WriteObjects(*out, objects, nullptr);
  out->Close();

  const std::vector<std::string> expected = LinesOf(ReadFileBytes(DataPath(std::string("model/cache/") + kModelFile)));
  const std::vector<std::string> written = LinesOf(bytes.Bytes());
  for (size_t i = 0; i < std::min(expected.size(), written.size()); ++i)
    EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(written.size(), expected.size());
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

// ---------------------------------------------------------------- against the store

class TNoticeCounter : public I_KuvoObserver {
 public:
  void ObjectAdded(const TObservedObject& object) override { ++added; }
  void ObjectChanged(const TObservedObject& object) override { ++changed; }
  void ObjectDeleted(const TObservedObject& object) override { ++deleted; }
  int Total() const { return added + changed + deleted; }
  int added = 0;
  int changed = 0;
  int deleted = 0;
};

class TMessageRecorder : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle, const std::string& text, const std::string&, uint32_t) override {
    texts.push_back(text);
    return IDOK;
  }
  void AddLogWindowLine(const std::string& line) override { texts.push_back(line); }
  TWindowHandle GetMessageOwnerWindow() override { return 0; }
  std::vector<std::string> texts;
};

// The controller's cache is the object cache itself, nothing overridden.
class TPlainCacheFactory : public ICacheFactory {
 public:
  std::unique_ptr<TComponent> CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                   std::span<I_KuvoObserver* const> observers) override {
    return CreateKuvoObserverCenter(controller, host, observers);
  }
  std::unique_ptr<TComponent> CreateObjectCache() override { return std::make_unique<TObjectCache>(); }
  std::unique_ptr<TComponent> CreateTempObjectCache(IObjectCache& cache) override {
    return std::make_unique<TComponent>();
  }
};

// One encrypted database for the suite. Each test loads the model file into
// the controller's cache, attaches the store (tables emptied, language
// English), and logs in as the administrator Ben.
class ModelStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new TSqLiteDatabaseInfo(kTempStoreUrl);
    store_->CreateDatabase();
    store_->Connect();
  }
  static void TearDownTestSuite() {
    store_->Disconnect();
    store_->DeleteDatabase();
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    store_->GetConnection().ExecScript(
        "DELETE FROM xLiteratur; DELETE FROM xBenutzer; DELETE FROM xObjRefs; DELETE FROM xDoku; "
        "DELETE FROM xGlobal; DELETE FROM xGlobalPS;");
    RegisterModelClasses();
    SetBalanceFileFolder(temp_.Path());
    previous_factory_ = RegisterCacheFactory(&factory_);
    TKuvoController::Instance().Initialize(&observer_);
    cache_ = dynamic_cast<TObjectCache*>(GetObjectCache());
    ASSERT_NE(cache_, nullptr);
    LoadModel(*cache_);
    cache_->AttachDatabase(store_);
    SetDatabaseLanguage(*cache_->GetDatabaseInfo(), "EN");
    cache_->RegisterIdSequences();
    ben_ = dynamic_cast<TUser*>(cache_->GetObjectById(2, 7));
    ASSERT_NE(ben_, nullptr);
    ben_->SetUserRights(TKuvoUserRights::gurAdmin);
    TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
    login.SetGuid(ben_->GetGuid());
    login.SetUserRights(TKuvoUserRights::gurAdmin);
  }
  void TearDown() override {
    RegisterCacheFactory(previous_factory_);
    TKuvoController::Instance().GetAuthentication().SetGuid(TGUID{});
    TKuvoController::Instance().Initialize();
    SetBalanceFileFolder("");
    EXPECT_FALSE(store_->InTransaction());
  }

  TKuvoObject* Citation(int32_t id) { return cache_->GetObjectById(id, Ord(TObjectType::Citation)); }
  static int32_t Scalar(const std::string& sql) { return store_->GetConnection().ExecuteScalarInt(sql); }

  static TSqLiteDatabaseInfo* store_;
  ScopedTimeZone utc_{"UTC"};
  TempDir temp_;
  TModelFactoryRegistryGuard registry_;
  TPlainCacheFactory factory_;
  ICacheFactory* previous_factory_ = nullptr;
  TNoticeCounter observer_;
  TMessageRecorder messages_;
  TScopedService<IKuvoMessageUI> message_ui_{MessageUISlot(), &messages_};
  TObjectCache* cache_ = nullptr;
  TUser* ben_ = nullptr;
};

TSqLiteDatabaseInfo* ModelStoreTest::store_ = nullptr;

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
}  // namespace kuvo
