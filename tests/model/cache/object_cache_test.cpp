// The object cache: lookups by id (every type-id form, pseudo flows), GUID,
// name prefix, exact and display name, folder; the newest objects below a
// folder; the where-used search and the in-use decision; inserting and
// removing (stubs taken over); id sequences above the ids in use; time
// units; clearing; and the operations that are not yet available.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "model/core/sequence.h"
#include "support/cache_builders.h"

namespace kuvo {
namespace object_cache_test {
namespace {

class TCacheObject : public TOwnedKuvoObject {
 public:
  TCacheObject() = default;
  TCacheObject(int32_t type_id, int32_t id, const std::string& name) {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCacheObject>(); }
  // Counts destructions, to see that the cache frees what it owns.
  ~TCacheObject() override {
    if (freed != nullptr) ++*freed;
  }
  int* freed = nullptr;
};

class TTestQuantity : public TCacheObject, public IReferenceFlowHolder {
 public:
  using TCacheObject::TCacheObject;
  bool IsReferenceFlow(const TKuvoObject* flow) const override {
    return std::find(reference_flows.begin(), reference_flows.end(), flow) != reference_flows.end();
  }
  std::vector<const TKuvoObject*> reference_flows;
};

class TTestUnitGroup : public TCacheObject, public IUnitSymbolSource {
 public:
  using TCacheObject::TCacheObject;
  std::string GetReferenceSymbol() const override { return "hr"; }
  std::vector<std::pair<std::string, double>> GetUnitSymbols() const override {
    return {{"d", 1.0 / 24}, {"day", 1.0 / 24}, {"wk", 1.0 / 168}, {"a", 1.0 / 8760}, {"yr", 1.0 / 8766}};
  }
};

class TTestFlow : public TCacheObject {
 public:
  TTestFlow() { SetTypeId(400000); }
};

// A cache registered as the process-wide one (display names ask it for
// folder names), with a few folders.
class ObjectCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processes_ = AddFolder(300000, "Processes", nullptr);
    energy_ = AddFolder(300001, "Energy", processes_);
    power_ = AddFolder(300002, "Power", energy_);
    flows_ = AddFolder(400000, "Flows", nullptr);
    AddFolder(500000, "Quantities", nullptr);
    AddFolder(800000, "Projects", nullptr);
  }
  TKuvoType* AddFolder(int32_t id, const std::string& name, TKuvoType* parent) {
    return test::AddFolder(cache_, id, name, parent);
  }
  template <class T = TCacheObject>
  T* Add(int32_t type_id, int32_t id, const std::string& name, bool visible = true) {
    auto object = std::make_unique<T>(type_id, id, name);
    object->SetVisible(visible);
    T* raw = object.get();
    cache_.InsertObject(std::move(object));
    return raw;
  }

  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TKuvoType* processes_ = nullptr;
  TKuvoType* energy_ = nullptr;
  TKuvoType* power_ = nullptr;
  TKuvoType* flows_ = nullptr;
};

TEST_F(ObjectCacheTest, ObjectsAreFoundByIdInEveryTypeIdFormAndByGuid) {
  TCacheObject* process = Add(300001, 12, "Steam");
  TCacheObject* hidden = Add(300000, 13, "Hidden", false);
  TCacheObject* flow = Add(400000, 12, "Air");

  EXPECT_EQ(cache_.GetObjectById(12, 3), process);
  EXPECT_EQ(cache_.GetObjectById(12, 3001), process);
  EXPECT_EQ(cache_.GetObjectById(12, 300002), process);  // any folder of the kind
  EXPECT_EQ(cache_.GetObjectById(12, 4), flow);
  EXPECT_EQ(cache_.GetObjectById(13, 300000), hidden);   // hidden objects too
  EXPECT_EQ(cache_.GetObjectById(14, 3), nullptr);
  EXPECT_EQ(cache_.GetObjectById(12, 27), nullptr);      // a kind without list

  EXPECT_EQ(cache_.GetObjectByGuid(process->GetGuid(), 3), process);
  EXPECT_EQ(cache_.GetObjectByGuid(process->GetGuid(), 4), nullptr);
  EXPECT_EQ(cache_.GetObjectByGuid(process->GetGuid(), 0), process);
  EXPECT_EQ(cache_.GetObjectByGuid(flow->GetGuid(), 0), flow);
  EXPECT_EQ(cache_.GetObjectByGuid(TGUID{}, 0), nullptr);
  EXPECT_TRUE(cache_.ContainsObject(process));
  EXPECT_EQ(cache_.GetObjectCount(3), 2);
  EXPECT_EQ(cache_.GetDataObjectById(12, 4), flow);
  EXPECT_EQ(cache_.GetDataObjectByGuid(flow->GetGuid()), flow);
}

TEST_F(ObjectCacheTest, ThePseudoFlowsExistOnlyInAFilledCache) {
  TModelFactoryRegistryGuard registry;
  TModelFactory::RegisterModelClass(4, ModelClassOf<TTestFlow>());
  TObjectCache empty;
  EXPECT_EQ(empty.GetObjectById(kProductFlowId, 4), nullptr);

  Add(400000, 1, "Air");
  TKuvoObject* product = cache_.GetObjectById(kProductFlowId, 4);
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(cache_.GetObjectById(kProductFlowId, 400000), product);
  EXPECT_EQ(product->GetName(), "Product");
  EXPECT_EQ(product->GetTypeId(), 400000);
  EXPECT_EQ(product->GetGuid(), kProductFlowGuid);
  TKuvoObject* disassembled = cache_.GetObjectById(kDisassembledFlowId, 4);
  ASSERT_NE(disassembled, nullptr);
  EXPECT_EQ(disassembled->GetName(), "Disassembled part");
  EXPECT_EQ(cache_.GetObjectByGuid(kDisassembledFlowGuid, 0), disassembled);
  EXPECT_EQ(cache_.GetObjectByGuid(kProductFlowGuid, 4), product);
  // They lie in no list.
  EXPECT_EQ(cache_.GetObjectCount(4), 1);
  // Another kind does not know the ids.
  EXPECT_EQ(cache_.GetObjectById(kProductFlowId, 3), nullptr);
}

TEST_F(ObjectCacheTest, NameLookupsMatchPrefixesWithoutRegardToCaseAndSkipHiddenObjects) {
  Add(400000, 1, "HIDDEN AIR", false);
  TCacheObject* air = Add(400000, 2, "Air emissions");
  TCacheObject* airport = Add(400000, 3, "airport");
  TCacheObject* water = Add(400000, 4, "Water");
  TCacheObject* steam = Add(300001, 5, "Steam");

  EXPECT_EQ(cache_.FindObjectByName("aI", 4), air);
  EXPECT_EQ(cache_.FindNextObjectByName("aI", air), airport);
  EXPECT_EQ(cache_.FindNextObjectByName("aI", airport), nullptr);
  EXPECT_EQ(cache_.FindObjectByName("hidden", 4), nullptr);
  EXPECT_EQ(cache_.FindObjectByName("Wa", 400000), water);
  EXPECT_EQ(cache_.FindObjectByName("Air", 3), nullptr);

  // A GUID text: the object itself in its own list, nothing in another.
  EXPECT_EQ(cache_.FindObjectByName(GuidToStr(steam->GetGuid()), 3), steam);
  EXPECT_EQ(cache_.FindObjectByName(GuidToStr(steam->GetGuid()), 4), nullptr);
  // A GUID nobody has is a name like any other.
  EXPECT_EQ(cache_.FindObjectByName(GuidToStr(NewGuid()), 4), nullptr);

  // An empty text enumerates the visible objects of a list.
  std::vector<TKuvoObject*> all;
  for (TKuvoObject* o = cache_.FindObjectByName("", 4); o != nullptr; o = cache_.FindNextObjectByName("", o))
    all.push_back(o);
  EXPECT_EQ(all, (std::vector<TKuvoObject*>{air, airport, water}));

  // Exact names.
  EXPECT_EQ(cache_.FindObjectByExactName("AIRPORT", 4), airport);
  EXPECT_EQ(cache_.FindObjectByExactName("Air", 4), nullptr);
  TCacheObject* second_water = Add(400000, 9, "water");
  EXPECT_EQ(cache_.FindNextObjectByExactName("WATER", water), second_water);
}

TEST_F(ObjectCacheTest, DisplayNamesCarryTheFolderName) {
  TCacheObject* steam = Add(300001, 5, "Steam");
  TCacheObject* steam_power = Add(300002, 6, "Steam");
  Add(300002, 7, "Hidden", false);

  EXPECT_EQ(cache_.FindObjectByDisplayName("steam [energy]", 3), steam);
  EXPECT_EQ(cache_.FindObjectByDisplayName("Steam [Power]", 3), steam_power);
  EXPECT_EQ(cache_.FindObjectByDisplayName("Hidden [Power]", 3), nullptr);
  EXPECT_EQ(cache_.FindObjectByDisplayName("Steam", 3), nullptr);
  EXPECT_EQ(cache_.FindObjectByDisplayName(GuidToStr(steam_power->GetGuid()), 3), steam_power);
  EXPECT_EQ(cache_.FindObjectByDisplayNameInTypes("Steam [Power]", TTypeIdList(4, 3)), steam_power);
  EXPECT_EQ(cache_.FindObjectByDisplayNameInTypes("Steam [Power]", TTypeIdList(TTypeId(4))), nullptr);
}

TEST_F(ObjectCacheTest, FoldersAreEnumeratedForVisibleAndHiddenObjectsApart) {
  TCacheObject* a = Add(300001, 1, "a");
  TCacheObject* hidden = Add(300001, 2, "hidden", false);
  Add(300002, 3, "elsewhere");
  TCacheObject* b = Add(300001, 4, "b");

  EXPECT_EQ(cache_.GetFirstObjectInFolder(300001), a);
  EXPECT_EQ(cache_.GetNextObjectInFolder(a), b);
  EXPECT_EQ(cache_.GetNextObjectInFolder(b), nullptr);
  EXPECT_EQ(cache_.GetFirstHiddenObjectInFolder(300001), hidden);
  EXPECT_EQ(cache_.GetNextHiddenObjectInFolder(hidden), nullptr);
  EXPECT_EQ(cache_.GetFirstObjectInFolder(300003), nullptr);
  EXPECT_EQ(cache_.GetFirstObjectInFolder(1500000), nullptr);
}

TEST_F(ObjectCacheTest, RecentObjectsComeFromTheFolderTreeNewestFirst) {
  TCacheObject* old_root = Add(300000, 1, "old root");
  TCacheObject* newest = Add(300002, 2, "newest");
  TCacheObject* middle = Add(300001, 3, "middle");
  Add(300001, 4, "hidden", false);
  old_root->SetLastChangeDateTime(100.0);
  newest->SetLastChangeDateTime(300.0);
  middle->SetLastChangeDateTime(200.0);

  TKuvoObjectList below_energy;
  cache_.FindRecentObjects(300001, 10, below_energy);
  ASSERT_EQ(below_energy.Count(), 2);
  EXPECT_EQ(below_energy[0], newest);
  EXPECT_EQ(below_energy[1], middle);

  TKuvoObjectList top_two;
  cache_.FindRecentObjects(300000, 2, top_two);
  ASSERT_EQ(top_two.Count(), 2);
  EXPECT_EQ(top_two[0], newest);
  EXPECT_EQ(top_two[1], middle);

  TKuvoObjectList none;
  cache_.FindRecentObjects(300099, 5, none);
  EXPECT_EQ(none.Count(), 0);
}

TEST(ObjectCacheMayReference, TheQuickFilterFollowsTheKindsThatCanReference) {
  struct TCase {
    int32_t ListType;
    int32_t Rank;
    bool Deep;
    bool Expected;
  };
  const TCase cases[] = {
      {100000, 1, false, true},     {100000, 6, true, false},  {200000, 12, false, true},
      {200000, 2, false, false},    {300000, 7, false, true},  {300000, 11, false, false},
      {300000, 11, true, true},     {400000, 6, false, true},  {400000, 2, true, true},
      {400000, 7, false, false},    {500000, 3, false, true},  {500000, 2, false, false},
      {800000, 12, false, false},   {800000, 12, true, true},  {800000, 14, true, false},
      {1200000, 11, false, true},   {-110, 7, false, true},    {-100, 8, false, true},
      {-100, 9, true, false},       {1500000, 1, true, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MayReference(c.ListType, c.Rank, c.Deep), c.Expected) << c.ListType << " " << c.Rank << " " << c.Deep;
}

TEST_F(ObjectCacheTest, TheWhereUsedSearchGoesByRankAndHonoursItsOptions) {
  TCacheObject* flow = Add(400000, 1, "Air");
  TCacheObject* hidden_process = Add(300001, 1, "hidden user", false);
  TCacheObject* process = Add(300001, 2, "user");
  TCacheObject* plan = Add(200000, 1, "plan");
  TCacheObject* project = Add(800000, 1, "project");
  for (TCacheObject* user : {hidden_process, process, plan}) user->AddPropertyObject(0, flow);
  project->AddPropertyObject(0, process);

  // Processes (rank 11) come before plans (rank 12).
  EXPECT_EQ(cache_.FindFirstReferencingObject(flow, 0), hidden_process);
  EXPECT_EQ(cache_.FindNextReferencingObject(flow, hidden_process, 0), process);
  EXPECT_EQ(cache_.FindNextReferencingObject(flow, process, 0), plan);
  EXPECT_EQ(cache_.FindNextReferencingObject(flow, plan, 0), nullptr);
  EXPECT_EQ(cache_.FindFirstReferencingObject(flow, kWhereUsedVisibleOnly), process);
  EXPECT_EQ(cache_.FindFirstReferencingObject(nullptr, 0), nullptr);
  // Projects refer to processes only in the deep search.
  EXPECT_EQ(cache_.FindFirstReferencingObject(process, 0), nullptr);
  EXPECT_EQ(cache_.FindFirstReferencingObject(process, kWhereUsedDeep), project);
  // While the cache is being cleared nothing is found.
  cache_.SetClearing(true);
  EXPECT_EQ(cache_.FindFirstReferencingObject(flow, 0), nullptr);
  cache_.SetClearing(false);
  // Locked objects only: with nobody logged in, the controller lets nobody
  // edit, so every user counts.
  TKuvoController::Instance();
  EXPECT_EQ(cache_.FindFirstReferencingObject(flow, kWhereUsedLockedOnly | kWhereUsedVisibleOnly), process);
}

TEST_F(ObjectCacheTest, ObjectsInUseMayNotBeDeleted) {
  TCacheObject* flow = Add(400000, 1, "Air");
  TCacheObject* unused = Add(300001, 9, "unused");
  TCacheObject* process = Add(300001, 2, "user");
  process->AddPropertyObject(0, flow);
  EXPECT_TRUE(cache_.IsObjectInUse(flow));
  EXPECT_FALSE(cache_.IsObjectInUse(unused));
  EXPECT_FALSE(cache_.IsObjectInUse(nullptr));

  // A project alone keeps nothing in use.
  TCacheObject* project = Add(800000, 1, "project");
  project->AddPropertyObject(0, unused);
  EXPECT_FALSE(cache_.IsObjectInUse(unused, true, false));

  // A quantity: a flow counts only as one of its reference flows.
  auto* quantity = Add<TTestQuantity>(500000, 1, "Mass");
  TCacheObject* converted = Add(400000, 2, "converted");
  converted->AddPropertyObject(0, quantity);
  EXPECT_FALSE(cache_.IsObjectInUse(quantity));
  quantity->reference_flows.push_back(converted);
  EXPECT_TRUE(cache_.IsObjectInUse(quantity));
  // A quantity that refers to a flow does not keep it.
  TCacheObject* lone_flow = Add(400000, 3, "lone");
  quantity->AddPropertyObject(1, lone_flow);
  EXPECT_FALSE(cache_.IsObjectInUse(lone_flow));

  // Built-in objects.
  TCacheObject* indicator3 = Add(900001, 3, "built-in indicator");
  TCacheObject* indicator5 = Add(900001, 5, "own indicator");
  EXPECT_TRUE(cache_.IsObjectInUse(indicator3));
  EXPECT_FALSE(cache_.IsObjectInUse(indicator5));
  TCacheObject* built_in_quantity = Add(500000, 2, "built-in");
  built_in_quantity->SetGuid(kBuiltInObjects[4].Guid);
  EXPECT_TRUE(cache_.IsObjectInUse(built_in_quantity));
}

TEST_F(ObjectCacheTest, InsertingTakesTheObjectAndRemovingHandsItBack) {
  int freed = 0;
  auto object = std::make_unique<TCacheObject>(300001, 5, "owner of stubs");
  object->SetGuid(TGUID{});
  object->freed = &freed;
  TCacheObject* raw = object.get();
  EXPECT_TRUE(cache_.IsEmpty());
  cache_.InsertObject(std::move(object));
  EXPECT_FALSE(cache_.IsEmpty());
  EXPECT_FALSE(IsNullGuid(raw->GetGuid()));
  EXPECT_EQ(cache_.GetObjectById(5, 3), raw);

  EXPECT_THROW(cache_.InsertObject(std::make_unique<TCacheObject>(2700000, 1, "no list")), EInvalidArgumentException);

  cache_.RemoveObject(raw);
  EXPECT_EQ(cache_.GetObjectById(5, 3), nullptr);
  std::unique_ptr<TCacheObject> back(raw);  // the caller owns it again
  EXPECT_EQ(freed, 0);
  back.reset();
  EXPECT_EQ(freed, 1);

  // GUID-keyed removal: removed and freed.
  TCacheObject* doomed = Add(300001, 6, "doomed");
  doomed->freed = &freed;
  cache_.RemoveAndFreeObjectOrTypeByGuid(doomed->GetGuid());
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(cache_.GetObjectById(6, 3), nullptr);
  // Without an object, a folder with that GUID leaves the list.
  cache_.RemoveAndFreeObjectOrTypeByGuid(power_->GetGuid());
  EXPECT_EQ(cache_.GetTypeById(300002), nullptr);
}

TEST_F(ObjectCacheTest, ClearingFreesEveryObjectAndFolder) {
  int freed = 0;
  for (int32_t id = 1; id <= 3; ++id) Add(300001, id, "p")->freed = &freed;
  Add(800000, 1, "project")->freed = &freed;
  TCacheObject project_ref(800000, 9, "not cached");
  cache_.SetCurrentProject(nullptr);
  cache_.Clear();
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(cache_.GetObjectCount(3), 0);
  EXPECT_EQ(cache_.GetFolderList()->Count(), 0);
  EXPECT_TRUE(cache_.IsEmpty());
  EXPECT_FALSE(cache_.IsClearing());
  // Without a current project a null project answers.
  EXPECT_FALSE(cache_.HasCurrentProject());
  ASSERT_NE(cache_.GetCurrentProject(), nullptr);
  EXPECT_FALSE(cache_.GetCurrentProject()->AddObject(&project_ref));
}

TEST_F(ObjectCacheTest, IdSequencesStartAboveTheHighestIdInUseNeverInAGap) {
  TModelFactoryRegistryGuard registry;
  TModelFactory::RegisterModelClass(3, ModelClassOf<TCacheObject>());
  Add(300001, -1, "not stored");
  Add(300001, 1, "one");
  Add(300001, 2, "two");
  Add(300001, 4, "four");
  cache_.RegisterIdSequences();
  // Number 3 is free, but may still be named elsewhere (history rows).
  EXPECT_EQ(cache_.NextObjectId(3), 5);
  EXPECT_EQ(cache_.NextObjectId(300001), 6);

  TCacheObject fresh(300001, -1, "fresh");
  fresh.SetGuid(TGUID{});
  cache_.AssignNextId(&fresh);
  EXPECT_EQ(fresh.GetId(), 7);
  EXPECT_FALSE(IsNullGuid(fresh.GetGuid()));
  RegisterSequence(&ModelClassOf<TCacheObject>(), nullptr);
}

TEST_F(ObjectCacheTest, TimeUnitsComeFromTheTimeUnitGroupOrDefault) {
  cache_.ResolveTimeUnits();
  EXPECT_EQ(cache_.GetHourSymbol(), "h");
  EXPECT_EQ(cache_.GetDaySymbol(), "days");
  EXPECT_EQ(cache_.GetYearSymbol(), "years");
  EXPECT_EQ(cache_.GetTimeUnitGroup(), nullptr);

  AddFolder(600000, "Units", nullptr);
  auto* time = Add<TTestUnitGroup>(600000, 2, "Time");
  time->SetGuid(kBuiltInObjects[1].Guid);
  cache_.ResolveTimeUnits();
  EXPECT_EQ(cache_.GetTimeUnitGroup(), time);
  EXPECT_EQ(cache_.GetHourSymbol(), "hr");
  EXPECT_EQ(cache_.GetDaySymbol(), "day");  // the longer of "d" and "day"
  EXPECT_EQ(cache_.GetYearSymbol(), "yr");  // 1/8766 lies in the window, 1/8760 too: the longer
  EXPECT_EQ(cache_.GetCostQuantity(), nullptr);
}

TEST_F(ObjectCacheTest, OperationsOfTheLayersAboveAreNotYetAvailable) {
  TCacheObject* process = Add(300001, 1, "p");
  EXPECT_THROW(cache_.GetXmlDocumentation(process), ENotSupportedException);
  EXPECT_THROW(cache_.FillInBackground(nullptr), ENotSupportedException);
  EXPECT_EQ(cache_.ResolveObjectByName("p", TObjectType::Process), process);
  EXPECT_EQ(cache_.SelectObjectInSearchWindow(TTypeIdList(TTypeId(3))), nullptr);
  // Saving through the interface: anything but a model object or folder is refused.
  EXPECT_THROW(cache_.SaveDataObject(nullptr, 1, 0), EInvalidArgumentException);
  try {
    cache_.InsertDataObject(nullptr, 1, 0);
    FAIL();
  } catch (const EInvalidArgumentException& error) {
    EXPECT_STREQ(error.what(),
                 "InsertObject: Only TKuvoObject derives allowed so far... please add implementation in "
                 "Vx.Model.ObjectCache :D");
  }
}

}  // namespace
}  // namespace object_cache_test
}  // namespace kuvo
