// The base model object: defaults, the flags word, data providers, indexed
// property errors, property-reference lists, Assign and copies, identity and
// order, dependency lists, unique names, folder lookups through the object
// cache, and the fallbacks without a cache.
#include "model/core/kuvo_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/block_pool.h"
#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/json_adapter.h"
#include "model/core/model_services.h"
#include "model/core/object_cache_interface.h"
#include "model_test_objects.h"
#include "support/fake_object_cache.h"

namespace kuvo {
namespace kuvo_object_test {
namespace {

using test::TFakeFolder;
using test::TFakeObjectCache;
using test::TTestObject;
using test::TTestProcess;

// A model class that has no indexed properties of its own.
class TBareObject : public TKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TBareObject>();
    copy->Assign(this);
    return copy;
  }
};

// A model class much larger than the base, so its objects take blocks of
// another size.
class TWideObject : public TBareObject {
  char payload_[512] = {};
};

constexpr double kOneSecond = 1.0 / 86400.0;

TGUID GroupA() { return TGUID{0xA, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}}; }
TGUID GroupB() { return TGUID{0xB, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// Installs a current-group provider for the lifetime of the guard.
class ScopedGroup {
 public:
  explicit ScopedGroup(TCurrentGroupProvider provider) : previous_(CurrentGroupProvider()) {
    SetCurrentGroupProvider(provider);
  }
  ~ScopedGroup() { SetCurrentGroupProvider(previous_); }

 private:
  TCurrentGroupProvider previous_;
};

TEST(KuvoObjectTest, NewObjectDefaults) {
  const TDateTime before = Now();
  TBareObject object;
  EXPECT_EQ(object.GetId(), -1);
  EXPECT_EQ(object.GetName(), "New");
  EXPECT_TRUE(object.GetVisible());
  EXPECT_FALSE(object.IsStub());
  EXPECT_EQ(object.GetState(), TObjectState::os_Normal);
  EXPECT_EQ(object.GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(object.GetLoadedQAStatus(), TQAStatus::Draft);
  EXPECT_FALSE(IsNullGuid(object.GetGuid()));
  EXPECT_NEAR(object.GetLastChangeDateTime(), before, kOneSecond);
  EXPECT_EQ(object.GetGroupGuid(), kPublicGroupGuid);
  EXPECT_EQ(object.GetObjectClass(), TObjectType::Unknown);
  EXPECT_EQ(object.GetFlags(), 0);
  EXPECT_EQ(object.GetOriginalId(), -1);
  EXPECT_EQ(object.GetTypeId(), 0);
  EXPECT_EQ(object.GetKindCaption(), "Stub");
  EXPECT_EQ(object.ClassName(), "TBareObject");
  EXPECT_TRUE(object.HasContent());
  EXPECT_TRUE(object.DefaultTrueQuery1() && object.DefaultTrueQuery2() && object.DefaultTrueQuery3());

  ScopedGroup group([] { return GroupA(); });
  EXPECT_EQ(TBareObject().GetGroupGuid(), GroupA());
}

TEST(KuvoObjectTest, ObjectMemoryGoesBackToTheSizeOfItsOwnClass) {
  const std::size_t before = BlockPoolState(sizeof(TWideObject)).InUse;
  std::unique_ptr<TKuvoObject> object = std::make_unique<TWideObject>();
  EXPECT_EQ(BlockPoolState(sizeof(TWideObject)).InUse, before + (KUVO_POOLED_OBJECTS ? 1 : 0));
  object.reset();  // deleted through the base class
  EXPECT_EQ(BlockPoolState(sizeof(TWideObject)).InUse, before);
}

TEST(KuvoObjectTest, UnderAddressSanitizerAUseOfADeletedObjectIsReported) {
  if (!KUVO_ADDRESS_SANITIZER) GTEST_SKIP() << "a build without AddressSanitizer";
  // Each object has an allocation of its own (the pool would hand the same
  // block out again and hide a use after free).
  auto first = std::make_unique<TWideObject>();
  auto second = std::make_unique<TWideObject>();
  EXPECT_EQ(KUVO_POOLED_OBJECTS, 0);
  TKuvoObject* freed = first.get();
  first.reset();
  EXPECT_DEATH(
      {
        // The name as a deleted object's reader would ask for it.
        const std::string name = freed->GetName();
        std::fprintf(stderr, "%s\n", name.c_str());
      },
      "heap-use-after-free");
  auto third = std::make_unique<TWideObject>();
  EXPECT_NE(third.get(), freed);  // the freed memory is held back, not handed out again
}

TEST(KuvoObjectTest, FlagsWordPacking) {
  TBareObject object;
  object.SetFlags(256 + 512 + 1024 + 5);
  EXPECT_EQ(object.GetDataProvider(), 5);
  EXPECT_TRUE(object.IsInDevelopment());
  EXPECT_TRUE(object.GetBlackBox());
  EXPECT_TRUE(object.IsStub());
  EXPECT_FALSE(object.GetVisible());
  EXPECT_EQ(object.GetFlags(), 256 + 512 + 1024 + 5);

  object.SetFlags(0);  // a stub stops being one and becomes visible
  EXPECT_FALSE(object.IsStub());
  EXPECT_TRUE(object.GetVisible());

  object.SetFlags(1024);  // a stub is always hidden
  EXPECT_EQ(object.GetFlags(), 1024 + 512);
  for (uint16_t word : {0, 7, 255, 256, 512, 256 + 512 + 17}) {
    object.SetFlags(word);
    EXPECT_EQ(object.GetFlags(), word) << word;
  }
  object.SetFlags(0);
  object.SetStub(true);
  EXPECT_FALSE(object.GetVisible());
}

TEST(KuvoObjectTest, DataProviderTextsAndImages) {
  const std::pair<const char*, int> read[] = {
      {"qv custom", 4},  {"Vx custom", 4},   {"Reserved 12", 12}, {"reserved 200", 200}, {"Internal", 0},
      {"Internal 9", 9}, {"modelling 2", 7}, {"Modelling", 6},    {"QV-KUVO", 1},        {"Vx-Kuvo", 1},
      {"Ecoinvent", 2},  {"EDIP", 3},        {"Reserved x", 0},   {"Reserved 300", 0},   {"Modelling 3", 0},
      {"", 0},           {"Object in development", 5},
  };
  TBareObject object;
  for (const auto& [text, code] : read) {
    object.SetDataProviderText(text);
    EXPECT_EQ(object.GetDataProvider(), code) << text;
  }
  object.SetDataProviderText("qv custom");
  EXPECT_EQ(object.GetDataProviderText(), "Vx custom");
  const std::pair<int, const char*> written[] = {{0, ""},           {1, "qv-Kuvo"},     {4, "Vx custom"},
                                                 {7, "Modelling 2"}, {8, "Internal 8"}, {10, "Internal 10"},
                                                 {11, "Reserved 11"}, {255, "Reserved 255"}};
  for (const auto& [code, text] : written) EXPECT_EQ(DataProviderText(static_cast<uint8_t>(code)), text) << code;

  const std::pair<int, int> images[] = {{0, -1}, {1, 0}, {2, 123}, {3, 124}, {4, 132}, {5, 109},
                                        {6, 137}, {15, 146}, {16, -1}};
  for (const auto& [code, image] : images) EXPECT_EQ(DataProviderImageIndex(code), image) << code;
  EXPECT_EQ(QAStatusImageIndex(0), 133);
  EXPECT_EQ(QAStatusImageIndex(3), 136);
  EXPECT_EQ(QAStatusImageIndex(4), -1);
  object.SetQAStatus(TQAStatus::NeedsRevision);
  EXPECT_EQ(object.GetQAStatusImageIndex(), 135);
}

TEST(KuvoObjectTest, IndexedPropertiesOfAClassWithoutThem) {
  TBareObject object;
  EXPECT_EQ(object.GetStringPropertyCount(), 0);
  const std::pair<std::function<void()>, std::string> calls[] = {
      {[&] { object.GetIntProperty(3); }, "No such property 3 in class TBareObject"},
      {[&] { object.GetStringProperty(0); }, "No such property 0 in class TBareObject"},
      {[&] { object.SetIntProperty(3, 1); }, "No Such property 3 in class TBareObject"},
      {[&] { object.SetStringProperty(7, "x"); }, "No Such property 7 in class TBareObject"},
  };
  for (const auto& [call, text] : calls) {
    try {
      call();
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
}

TEST(KuvoObjectTest, PositionalAndListKeysOfPropertyReferences) {
  TBareObject owner;
  TBareObject x;
  TBareObject y;
  owner.SetPropertyObject(3, 1005, &x);  // positional key beyond the end fills with nil
  EXPECT_EQ(owner.GetPropertyObjectCount(5), 4);
  EXPECT_EQ(owner.GetPropertyObject(0, 5), nullptr);
  EXPECT_EQ(owner.GetPropertyObject(3, 5), &x);
  owner.SetPropertyObject(1, 1005, nullptr);  // positional nil keeps the entry
  EXPECT_EQ(owner.GetPropertyObjectCount(1005), 4);
  owner.SetPropertyObject(1, 5, nullptr);  // list nil removes it
  EXPECT_EQ(owner.GetPropertyObjectCount(5), 3);
  EXPECT_EQ(owner.GetPropertyObject(2, 5), &x);
  owner.SetPropertyObject(9, 5, &y);  // a list key beyond the end appends
  EXPECT_EQ(owner.GetPropertyObjectCount(5), 4);
  EXPECT_EQ(owner.IndexOfPropertyObject(5, &y), 3);
  owner.SetPropertyObject(-1, 5, &y);  // a negative index appends too
  EXPECT_EQ(owner.GetPropertyObjectCount(5), 5);

  EXPECT_EQ(owner.GetPropertyObject(0, 6), nullptr);  // no list
  EXPECT_EQ(owner.GetPropertyObject(99, 5), nullptr);
  EXPECT_EQ(owner.GetPropertyObjectCount(6), 0);
}

TEST(KuvoObjectTest, FindRemoveMoveAndClearReferences) {
  TBareObject owner;
  TBareObject a;
  TBareObject b;
  TBareObject absent;
  owner.AddPropertyObject(0, &a);
  owner.AddPropertyObject(0, &b);
  EXPECT_EQ(owner.IndexOfPropertyObject(0, &a), 0);  // the first position counts
  EXPECT_EQ(owner.IndexOfPropertyObject(0, &absent), -1);
  owner.RemovePropertyObject(0, &absent);
  EXPECT_EQ(owner.GetPropertyObjectCount(0), 2);

  owner.MovePropertyObject(0, &a, true);
  EXPECT_EQ(owner.GetPropertyObject(0, 0), &b);
  owner.MovePropertyObject(0, &a, true);  // no successor: unchanged
  EXPECT_EQ(owner.GetPropertyObject(1, 0), &a);
  owner.MovePropertyObject(0, &a, false);
  EXPECT_EQ(owner.GetPropertyObject(0, 0), &a);

  owner.SetPropertyObject(0, 1001, &a);
  owner.SetPropertyObject(2, 1001, &b);  // key 1 holds a, nil, b
  owner.MovePropertyObject(1, &a, true);  // the successor is nil: unchanged
  EXPECT_EQ(owner.GetPropertyObject(0, 1), &a);
  owner.RemovePropertyObject(1001, &b);  // positional: nil in place
  EXPECT_EQ(owner.GetPropertyObjectCount(1), 3);

  EXPECT_TRUE(owner.UsesObject(&a, 1));
  EXPECT_FALSE(owner.UsesObject(&a, 0));
  EXPECT_FALSE(owner.UsesObject(&absent, 1));
  EXPECT_FALSE(owner.UsesObject(&owner, 1));
  owner.ReplaceReference(&a, &absent, 0);
  EXPECT_EQ(owner.GetPropertyObject(0, 0), &absent);
  EXPECT_EQ(owner.GetPropertyObject(0, 1), &absent);

  owner.ClearPropertyObjects(1001);
  EXPECT_EQ(owner.GetPropertyObjectCount(1), 0);
  EXPECT_EQ(owner.GetPropertyObjectCount(0), 2);
}

void FillSource(TTestObject& source, TKuvoObject* referenced) {
  source.SetTypeId(400000);
  source.SetName("Steel");
  source.SetId(17);
  source.SetFlags(256 + 3);
  source.SetState(TObjectState::os_Modified);
  source.SetOwnerId(4);
  source.SetVersion(9);
  source.SetQAStatus(TQAStatus::QualityAssured);
  source.SetGroupGuid(GroupA());
  source.SetLastChangeDateTime(40000.5);
  source.texts = {"alpha", "beta"};
  source.number = 12;
  source.AddPropertyObject(0, referenced);
}

TEST(KuvoObjectTest, AssignCopiesContent) {
  TBareObject referenced;
  TTestObject source;
  FillSource(source, &referenced);
  TTestObject target;
  target.SetMarked(true);
  target.SetOriginalId(99);
  target.Assign(&source);
  EXPECT_EQ(target.GetId(), 17);
  EXPECT_EQ(target.GetGuid(), source.GetGuid());
  EXPECT_EQ(target.GetName(), "Steel");
  EXPECT_EQ(target.GetFlags(), 256 + 3);
  EXPECT_EQ(target.GetTypeId(), 400000);
  EXPECT_EQ(target.GetLastChangeDateTime(), 40000.5);
  EXPECT_EQ(target.GetState(), TObjectState::os_Modified);
  EXPECT_EQ(target.GetOwnerId(), 4);
  EXPECT_EQ(target.GetVersion(), 9);
  EXPECT_EQ(target.GetObjectClass(), TObjectType::Flow);
  EXPECT_EQ(target.GetQAStatus(), TQAStatus::QualityAssured);
  EXPECT_EQ(target.GetLoadedQAStatus(), TQAStatus::QualityAssured);
  EXPECT_EQ(target.GetGroupGuid(), GroupA());
  EXPECT_EQ(target.texts[1], "beta");
  EXPECT_EQ(target.number, 12);
  EXPECT_EQ(target.GetPropertyObject(0, 0), &referenced);
  EXPECT_TRUE(target.GetMarked());           // not content
  EXPECT_EQ(target.GetOriginalId(), 99);     // not content
  // The references are a copy: changing the source's list leaves the target's.
  source.ClearPropertyObjects(0);
  EXPECT_EQ(target.GetPropertyObjectCount(0), 1);
  target.Assign(&target);  // self: nothing
  target.Assign(nullptr);
  EXPECT_EQ(target.GetId(), 17);
}

TEST(KuvoObjectTest, AssignOntoAStubKeepsItAStub) {
  TBareObject referenced;
  TTestObject source;
  FillSource(source, &referenced);
  TTestObject stub;
  stub.SetStub(true);
  stub.AddPropertyObject(0, &referenced);
  stub.Assign(&source);
  EXPECT_TRUE(stub.IsStub());
  EXPECT_FALSE(stub.GetVisible());
  EXPECT_EQ(stub.GetName(), source.GetDisplayName());
  EXPECT_EQ(stub.GetDataProvider(), 3);
  EXPECT_EQ(stub.GetPropertyObjectCount(0), 0);  // no content
  EXPECT_EQ(stub.texts[0], "");
}

TEST(KuvoObjectTest, AssignWithoutReferencesChangesNoReference) {
  TBareObject r1;
  TBareObject r2;
  TTestObject source;
  FillSource(source, &r1);
  TTestObject target;
  target.AddPropertyObject(2, &r2);
  EXPECT_EQ(target.AssignWithoutReferences(&source), &source);
  EXPECT_EQ(target.GetName(), "Steel");
  EXPECT_EQ(target.GetPropertyObjectCount(0), 0);
  EXPECT_EQ(target.GetPropertyObject(0, 2), &r2);
  EXPECT_EQ(source.GetPropertyObject(0, 0), &r1);
}

TEST(KuvoObjectTest, CreateDuplicateIsANewObject) {
  TBareObject referenced;
  TTestObject source;
  FillSource(source, &referenced);
  std::unique_ptr<TKuvoObject> copy = source.CreateDuplicate();
  EXPECT_NE(dynamic_cast<TTestObject*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetId(), -1);
  EXPECT_NE(copy->GetGuid(), source.GetGuid());
  EXPECT_EQ(copy->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(copy->GetLoadedQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(copy->GetGroupGuid(), GroupA());  // no controller: the source's group
  EXPECT_EQ(copy->GetName(), "Steel");
  ScopedGroup group([] { return GroupB(); });
  EXPECT_EQ(source.CreateDuplicate()->GetGroupGuid(), GroupB());
}

TEST(KuvoObjectTest, SameObject) {
  TTestObject a;
  TTestObject b;
  EXPECT_TRUE(IsSameObject(&a, &b));  // both new (id -1), same rank
  EXPECT_TRUE(IsSameObject(&a, &a));
  EXPECT_FALSE(IsSameObject(&a, nullptr));
  EXPECT_FALSE(IsSameObject(nullptr, &a));
  EXPECT_TRUE(IsSameObject(nullptr, nullptr));
  TTestObject flow(TObjectType::Flow, "f", 5);
  TTestObject quantity(TObjectType::Quantity, "q", 5);
  EXPECT_FALSE(IsSameObject(&flow, &quantity));  // same id, other rank

  TTestObject cached(TObjectType::Flow, "f", 8);
  TTestObject copy(TObjectType::Flow, "f", 30);
  copy.SetOriginalId(8);
  EXPECT_FALSE(IsSameObject(&cached, &copy));
  SetCrossIdMatching(true);
  EXPECT_TRUE(IsSameObject(&cached, &copy));
  EXPECT_TRUE(IsSameObject(&copy, &cached));
  TTestObject unmapped(TObjectType::Quantity, "q", -1);  // original id -1 matches nothing
  TTestObject other_new(TObjectType::Flow, "f", -1);
  EXPECT_FALSE(IsSameObject(&unmapped, &other_new));
  SetCrossIdMatching(false);
}

TEST(KuvoObjectTest, SameRootObject) {
  TTestObject a(TObjectType::Flow, "a", 5);
  TTestObject b(TObjectType::Flow, "b", 5);
  TTestObject c(TObjectType::Flow, "c", 6);
  TTestObject q(TObjectType::Quantity, "q", 5);
  EXPECT_TRUE(IsSameRootObject(&a, &b));
  EXPECT_FALSE(IsSameRootObject(&a, &c));
  EXPECT_FALSE(IsSameRootObject(&a, &q));
  EXPECT_TRUE(IsSameRootObject(static_cast<TKuvoRootObject*>(nullptr), nullptr));
  EXPECT_FALSE(IsSameRootObject(&a, nullptr));
  test::TTestComment comment;
  EXPECT_FALSE(IsSameRootObject(&a, &comment));

  TFakeObjectCache cache;
  c.SetGuid(a.GetGuid());
  EXPECT_FALSE(IsSameRootObject(&a, &c));
  cache.compare_by_guid = true;
  EXPECT_TRUE(IsSameRootObject(&a, &c));
  cache.compare_by_guid = false;

  TTestObject copy(TObjectType::Flow, "copy", 77);
  cache.cached_instances[&copy] = &c;
  EXPECT_FALSE(IsSameRootObject(&copy, &c));
  SetCrossIdMatching(true);
  EXPECT_TRUE(IsSameRootObject(&copy, &c));  // the copy stands for c
  SetCrossIdMatching(false);

  TFakeFolder f1(400001, "one");
  TFakeFolder f1_again(400001, "one again");
  TFakeFolder f2(400002, "two");
  EXPECT_TRUE(IsSameRootObject(&f1, &f1_again));
  EXPECT_FALSE(IsSameRootObject(&f1, &f2));
  EXPECT_FALSE(IsSameRootObject(&f1, static_cast<IFolder*>(nullptr)));
}

TEST(KuvoObjectTest, DependencyListPutsReferencedKindsFirst) {
  TTestObject quantity(TObjectType::Quantity, "Mass", 1);
  TTestObject flow(TObjectType::Flow, "Steel", 2);
  flow.AddPropertyObject(0, &quantity);
  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  EXPECT_TRUE(flow.AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(list, (std::vector<TKuvoObject*>{&quantity, &flow}));
  EXPECT_EQ(sorted, 2);
  EXPECT_FALSE(flow.AddToDependencyList(list, sorted, true, false));
  // A copy of a listed object (same folder and id) is not listed again.
  TTestObject flow_copy(TObjectType::Flow, "Steel", 2);
  EXPECT_FALSE(flow_copy.AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(list.size(), 2u);
  for (TKuvoObject* o : list) o->SetInDependencyList(false);
}

TEST(KuvoObjectTest, DependencyListOwnersAndProcessLinks) {
  TTestObject user(TObjectType::User, "admin", 1);
  TTestObject owned_user(TObjectType::User, "clerk", 2);
  owned_user.owner = &user;
  TTestObject linked(TObjectType::Process, "linked", 3);
  TTestObject needed(TObjectType::Flow, "needed", 4);
  TTestProcess process(TObjectType::Process, "p", 5);
  process.owner = &owned_user;
  process.SetPropertyObject(0, 1005, &linked);
  process.AddPropertyObject(1, &needed);

  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  EXPECT_TRUE(process.AddToDependencyList(list, sorted, true, true));
  // The owner and its owner come first (users before everything); key 5 is skipped.
  EXPECT_EQ(list, (std::vector<TKuvoObject*>{&user, &owned_user, &needed, &process}));
  for (TKuvoObject* o : list) o->SetInDependencyList(false);

  list.clear();
  sorted = 0;
  EXPECT_TRUE(process.AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(list.size(), 5u);  // the linked process too
  EXPECT_EQ(list[4], &linked);
  for (TKuvoObject* o : list) o->SetInDependencyList(false);
}

TEST(KuvoObjectTest, UniqueNames) {
  {
    TTestObject alone(TObjectType::Flow, "Steel sheet", 1);
    EXPECT_EQ(alone.GetUniqueName(), "'Steel sheet'");  // no cache: the quoted name
    TTestObject plain(TObjectType::Flow, "Steel", 1);
    EXPECT_EQ(plain.GetUniqueName(), "Steel");
  }
  TFakeObjectCache cache;
  cache.AddFolder(400001, "Materials");
  cache.AddFolder(400002, "Other");
  auto make = [](const char* name, int32_t id, int32_t folder) {
    auto object = std::make_unique<TTestObject>(TObjectType::Flow, name, id);
    object->SetTypeId(folder);
    return object;
  };
  auto only = make("Water", 1, 400001);
  auto a = make("Steel", 2, 400001);
  auto b = make("steel", 3, 400001);
  auto apostrophe = make("Bob's", 4, 400002);
  auto c = make("Copper", 5, 400001);
  auto c_other = make("Copper", 6, 400002);
  for (auto* o : {only.get(), a.get(), b.get(), apostrophe.get(), c.get(), c_other.get()}) cache.AddObject(o);

  EXPECT_EQ(only->GetUniqueName(), "Water");
  EXPECT_EQ(a->GetUniqueName(), "'Steel [Materials]'.1");
  EXPECT_EQ(b->GetUniqueName(), "steel.2");
  EXPECT_EQ(c->GetUniqueName(), "'Copper [Materials]'");
  EXPECT_EQ(c_other->GetUniqueName(), "'Copper [Other]'");
  auto outside = make("Iron", 9, 400001);  // not in the cache
  EXPECT_EQ(outside->GetUniqueName(), "'Iron [Materials]'");
  EXPECT_EQ(apostrophe->GetUniqueName(), "Bob's");  // apostrophes belong to identifiers

  EXPECT_EQ(a->FindObjectByName("'Steel [Materials]'.1", {}), a.get());
  EXPECT_EQ(only->FindObjectByName("'water'", {}), only.get());
  EXPECT_EQ(only->FindObjectByName("Steel", {}), nullptr);  // asks the cache, which knows no qualified names
}

TEST(KuvoObjectTest, FolderLookupsThroughTheCache) {
  TTestObject object(TObjectType::Flow, "Steel", 1);
  object.SetTypeId(400003);
  object.SetObjectClass(TObjectType::Unknown);
  // Without a cache nothing is looked up.
  EXPECT_EQ(object.GetImageIndex(), -1);
  EXPECT_TRUE(IsNullGuid(object.GetFolderGuid()));
  EXPECT_EQ(object.GetObjectClass(), TObjectType::Unknown);
  EXPECT_EQ(object.GetDisplayNameWithType(), "Steel");
  EXPECT_FALSE(object.IsOfType(400000));

  TFakeObjectCache cache;
  TFakeFolder* root = cache.AddFolder(400000, "Flows", TObjectType::Flow);
  TFakeFolder* folder = cache.AddFolder(400003, "Metals", TObjectType::MachineFlow);
  folder->SetParent(root);
  folder->SetImageIndex(10);
  root->SetImageIndex(2);
  SetBaseImageCount(50);

  EXPECT_EQ(object.GetObjectClass(), TObjectType::MachineFlow);  // the kind the folder holds, kept
  EXPECT_EQ(object.GetImageIndex(), 11);
  object.SetState(TObjectState::os_Modified);
  EXPECT_EQ(object.GetImageIndex(), 10 + 1 + 50 * 6);
  object.SetStub(true);
  EXPECT_EQ(object.GetImageIndex(), 10 + 1 + 50 * 3);  // a modified stub shows state 3
  EXPECT_EQ(object.GetFolderGuid(), root->GetGuid());   // a stub: the root folder
  object.SetStub(false);
  EXPECT_EQ(object.GetFolderGuid(), folder->GetGuid());
  EXPECT_EQ(object.GetDisplayNameWithType(), "Steel [Metals]");
  EXPECT_EQ(GetObjectDisplayName(&object, true), "Steel [Metals]");
  EXPECT_EQ(GetObjectDisplayName(&object, false), "Steel");
  EXPECT_EQ(GetObjectDisplayName(static_cast<IFolder*>(folder), true), "Metals");
  EXPECT_EQ(GetObjectDisplayName(static_cast<TKuvoRootObject*>(nullptr), true), "");

  EXPECT_TRUE(object.IsOfType(400003));
  EXPECT_TRUE(object.IsOfType(400000));
  EXPECT_TRUE(object.IsOfType(4));  // the kind alone means its root folder
  EXPECT_FALSE(object.IsOfType(500000));
  EXPECT_TRUE(object.IsOfTypeByGuid(root->GetGuid()));
  EXPECT_FALSE(object.IsOfTypeByGuid(NewGuid()));
  EXPECT_TRUE(object.IsOfAnyType(TTypeIdList(TTypeId(500000), TTypeId(400000))));
  EXPECT_FALSE(object.IsOfAnyType(TTypeIdList()));

  TTestObject elsewhere(TObjectType::Flow, "Lost", 2);
  elsewhere.SetTypeId(400099);  // folder unknown: the root folder answers
  EXPECT_EQ(elsewhere.GetImageIndex(), 3);
  EXPECT_EQ(elsewhere.GetFolderGuid(), root->GetGuid());
  SetBaseImageCount(0);
}

TEST(KuvoObjectTest, RequiredReferencesAndFolderChain) {
  TFakeObjectCache cache;
  TFakeFolder* root = cache.AddFolder(400000, "Flows");
  TFakeFolder* folder = cache.AddFolder(400003, "Metals");
  folder->SetParent(root);
  TTestObject quantity(TObjectType::Quantity, "Mass", 1);
  TTestObject flow(TObjectType::Flow, "Steel", 2);
  flow.SetTypeId(400003);
  flow.AddPropertyObject(0, &quantity);
  flow.AddPropertyObject(1, &quantity);
  flow.AddPropertyObject(2, nullptr);

  TRequiredReferenceList required;
  flow.CollectRequiredReferences(required);
  ASSERT_EQ(required.Count(), 2u);  // the quantity once, and the folder
  EXPECT_TRUE(required.ContainsGuid(quantity.GetGuid()));
  EXPECT_TRUE(required.ContainsGuid(folder->GetGuid()));
  for (const TRequiredReference& r : required.Items()) {
    if (r.Guid == quantity.GetGuid()) {
      EXPECT_EQ(r.RequiredState, 1);
      EXPECT_EQ(r.ObjectType, TObjectType::Quantity);
    } else {
      EXPECT_EQ(r.RequiredState, 2);
      EXPECT_EQ(r.ObjectType, TObjectType::Folder);
    }
  }

  TRequiredReferenceList types;
  flow.CollectTypeReference(types);
  ASSERT_EQ(types.Count(), 2u);  // the folder and its parent
  EXPECT_EQ(types[0].Guid, folder->GetGuid());
  EXPECT_EQ(types[1].Guid, root->GetGuid());
  flow.CollectTypeReference(types);  // already there: nothing added
  EXPECT_EQ(types.Count(), 2u);
}

TEST(KuvoObjectTest, TextMatching) {
  TTestObject process(TObjectType::Process, "Steel Rolling", 1);
  process.texts = {"Alpha notes", "Beta notes"};
  EXPECT_TRUE(process.MatchesText("rolling", 2));
  EXPECT_TRUE(process.MatchesText("ALPHA", 0));
  // Only process text properties 1, 2, 3, 9, 10 and 11 are searchable.
  EXPECT_FALSE(process.MatchesText("alpha", 1));
  EXPECT_TRUE(process.MatchesText("beta", 1));
  EXPECT_FALSE(process.MatchesText("beta", 2));
  EXPECT_TRUE(process.MatchesText(LowerCaseStr(GuidToStr(process.GetGuid())), 2));
  EXPECT_FALSE(process.MatchesText("{00000000-0000-0000-0000-000000000000}", 0));
}

TEST(KuvoObjectTest, IdsAndChangeTimes) {
  TTestObject object(TObjectType::Flow, "Steel");
  object.AssignNewId();
  EXPECT_EQ(object.GetId(), 0);  // no cache
  TFakeObjectCache cache;
  cache.next_id = 500;
  TTestObject fresh(TObjectType::Flow, "Fresh");
  fresh.AssignNewId();
  EXPECT_EQ(fresh.GetId(), 500);
  fresh.AssignNewId();  // only id -1 gets a new id
  EXPECT_EQ(fresh.GetId(), 500);

  const TDateTime stored = 40000.25;
  fresh.SetLastChangeDateTime(stored);
  cache.import_mode = true;
  fresh.TouchLastChange();
  EXPECT_EQ(fresh.GetLastChangeDateTime(), stored);  // importing keeps stored times
  for (TDateTime unusable : {0.0, 0.5, -0.25}) {      // 0 and times in 1899 become now
    fresh.SetLastChangeDateTime(unusable);
    fresh.TouchLastChange();
    EXPECT_NEAR(fresh.GetLastChangeDateTime(), Now(), kOneSecond) << unusable;
  }
  cache.import_mode = false;
  fresh.SetLastChangeDateTime(stored);
  fresh.TouchLastChange();
  EXPECT_NEAR(fresh.GetLastChangeDateTime(), Now(), kOneSecond);
}

TEST(KuvoObjectTest, SavingGoesThroughTheCache) {
  TTestObject object(TObjectType::Flow, "Steel");
  try {
    object.Save();
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Invalid Operation in this context. (Save: no object cache)");
  }
  TFakeObjectCache cache;
  static_cast<IDataObject&>(object).Save();
  ASSERT_EQ(cache.saves.size(), 1u);
  EXPECT_EQ(cache.saves[0].Object, &object);
  EXPECT_EQ(cache.saves[0].Mode, 1);
  EXPECT_EQ(cache.saves[0].Flags, 0);

  cache.xml_documentation[&object] = "<doc/>";
  EXPECT_EQ(object.GetXmlDocumentationText(), "<doc/>");
  object.LoadDocumentationLinks();
  EXPECT_EQ(cache.documentation_loads, (std::vector<TKuvoObject*>{&object}));
  EXPECT_EQ(object.GetFileManager(), nullptr);
}

TEST(KuvoObjectTest, OrphanedStubsAreDeletedOnce) {
  TFakeObjectCache cache;
  auto orphan = std::make_unique<TTestObject>(TObjectType::Quantity, "orphan", 1);
  orphan->SetStub(true);
  TTestObject used_stub(TObjectType::Quantity, "used", 2);
  used_stub.SetStub(true);
  TTestObject full(TObjectType::Quantity, "full", 3);
  cache.InsertObject(std::move(orphan));
  TKuvoObject* orphan_ptr = cache.GetObjectById(1, 5);
  cache.in_use.insert(&used_stub);

  TTestObject deleted(TObjectType::Flow, "deleted", 9);
  deleted.AddPropertyObject(0, orphan_ptr);
  deleted.AddPropertyObject(1, orphan_ptr);  // referenced twice
  deleted.AddPropertyObject(1, &used_stub);
  deleted.AddPropertyObject(2, &full);
  deleted.DeleteOrphanedStubReferences();
  EXPECT_EQ(cache.deleted, (std::vector<TKuvoObject*>{orphan_ptr}));  // freed by the cache
  EXPECT_EQ(deleted.IndexOfPropertyObject(0, orphan_ptr), -1);       // no pointer to it is left
  EXPECT_EQ(deleted.IndexOfPropertyObject(1, orphan_ptr), -1);
  EXPECT_EQ(deleted.GetPropertyObject(0, 1), &used_stub);
  EXPECT_EQ(deleted.GetPropertyObject(0, 2), &full);
}

TEST(KuvoObjectTest, ResolvingReferences) {
  TTestObject stub(TObjectType::Quantity, "stub", 1);
  stub.SetStub(true);
  TTestObject real(TObjectType::Quantity, "real", 1);
  real.SetGuid(stub.GetGuid());
  TTestObject gone(TObjectType::Quantity, "gone", 2);
  TTestObject unknown(TObjectType::Quantity, "unknown", 3);
  TTestObject object(TObjectType::Flow, "Steel", 4);
  object.AddPropertyObject(0, &stub);
  object.AddPropertyObject(0, &gone);
  object.AddPropertyObject(0, &unknown);

  IChangeTrackedObj* expected_requester = &object;
  auto resolver = [&](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
    EXPECT_EQ(requester, expected_requester);
    if (guid == real.GetGuid()) return &real;
    if (guid == gone.GetGuid()) {
      gone.SetState(TObjectState::os_Deleted);
      return &gone;
    }
    return nullptr;
  };
  object.ResolveReferencesFromCache(resolver);
  EXPECT_EQ(object.GetPropertyObjectCount(0), 2);
  EXPECT_EQ(object.GetPropertyObject(0, 0), &real);
  EXPECT_EQ(object.GetPropertyObject(1, 0), &unknown);  // kept as it was

  TTestObject lazy(TObjectType::Flow, "Lazy", 5);
  expected_requester = &lazy;
  lazy.ResolveLazyReferences({{2, {real.GetGuid(), gone.GetGuid(), NullGuid()}}}, resolver);
  EXPECT_EQ(lazy.GetPropertyObjectCount(2), 3);
  EXPECT_EQ(lazy.GetPropertyObject(0, 2), &real);
  EXPECT_EQ(lazy.GetPropertyObject(1, 2), nullptr);
  EXPECT_EQ(lazy.GetPropertyObject(2, 2), nullptr);
}

class RecordingVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj* element) override { visited.push_back(element); }
  std::string GetResultAsString() const override { return {}; }
  std::vector<IChangeTrackedObj*> visited;
};

TEST(KuvoObjectTest, InterfacesNeverOwnAndShareOneIdentity) {
  auto object = std::make_unique<TTestProcess>(TObjectType::Process, "p", 1);
  auto* tracked = dynamic_cast<IChangeTrackedObj*>(object.get());
  auto* data = dynamic_cast<IDataObject*>(object.get());
  auto* process = dynamic_cast<IProcess*>(object.get());
  ASSERT_NE(tracked, nullptr);
  EXPECT_EQ(static_cast<IDataObject*>(tracked), data);
  EXPECT_EQ(static_cast<IDataObject*>(process), data);
  EXPECT_EQ(data->GetName(), "p");
  EXPECT_NE(dynamic_cast<IMarkable*>(data), nullptr);
  EXPECT_NE(dynamic_cast<IDataReadWriter*>(data), nullptr);

  RecordingVisitor visitor;
  object->Accept(&visitor);
  EXPECT_EQ(visitor.visited, (std::vector<IChangeTrackedObj*>{tracked}));
  try {
    object->Accept(nullptr);
    ADD_FAILURE();
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "Argument aVisitor (nil) may not be nil");
  }
  auto json = object->ToJSONObject();
  ASSERT_NE(json, nullptr);
}

class FakeAliasList : public IObjectAliasList {
 public:
  std::optional<std::string> FindObjectAlias(const TKuvoObject& object) override {
    auto it = aliases.find(&object);
    if (it == aliases.end()) return std::nullopt;
    return it->second;
  }
  void RemoveObject(const TKuvoObject& object) override {
    aliases.erase(&object);
    removed.push_back(&object);
  }
  std::map<const TKuvoObject*, std::string> aliases;
  std::vector<const TKuvoObject*> removed;
};

TEST(KuvoObjectTest, AliasListAndGroupName) {
  FakeAliasList aliases;
  TScopedService<IObjectAliasList> scoped(ObjectAliasListSlot(), &aliases);
  const TKuvoObject* address = nullptr;
  {
    TTestObject object(TObjectType::Flow, "Steel");
    address = &object;
    aliases.aliases[&object] = "S-235";
    EXPECT_EQ(object.GetName(), "S-235");
    EXPECT_EQ(object.GetDisplayName(), "S-235");
    EXPECT_EQ(object.GetGroupName(), "Common");  // the public group
    object.SetGroupGuid(GroupA());
    EXPECT_EQ(object.GetGroupName(), "");
    TFakeObjectCache cache;
    cache.group_names[GuidToStr(GroupA())] = "Team A";
    EXPECT_EQ(object.GetGroupName(), "Team A");
  }
  EXPECT_EQ(aliases.removed, (std::vector<const TKuvoObject*>{address}));  // a dying object leaves the list
}

TEST(KuvoObjectTest, OrderByName) {
  TTestObject flow_b(TObjectType::Flow, "beta", 1);
  TTestObject flow_a(TObjectType::Flow, "Alpha", 2);
  TTestObject user(TObjectType::User, "zed", 3);
  EXPECT_LT(CompareObjectsByName(nullptr, &user), 0);
  EXPECT_EQ(CompareObjectsByName(nullptr, nullptr), 0);
  EXPECT_GT(CompareObjectsByName(&user, nullptr), 0);
  EXPECT_LT(CompareObjectsByName(&user, &flow_a), 0);  // rank 1 before rank 7
  EXPECT_LT(CompareObjectsByName(&flow_a, &flow_b), 0);
  EXPECT_GT(CompareObjectsByName(&flow_b, &flow_a), 0);
}

TEST(KuvoObjectTest, NullDataObject) {
  TNullDataObject none;
  EXPECT_EQ(none.GetId(), -1);
  EXPECT_TRUE(IsNullGuid(none.GetGuid()));
  EXPECT_EQ(none.GetName(), "");
  none.Save();
}

}  // namespace
}  // namespace kuvo_object_test
}  // namespace kuvo
