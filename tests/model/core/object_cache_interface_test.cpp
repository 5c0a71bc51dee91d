// The object cache accessor and registration point, the cast helper of the
// object management, the headless choice among several objects of one name,
// and the copy list of copy and paste.
#include "model/core/object_cache_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/messages.h"
#include "model/core/kuvo_object.h"
#include "model_test_objects.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"

namespace kuvo {
namespace object_cache_interface_test {
namespace {

using test::TFakeObjectCache;
using test::TTestComment;
using test::TTestObject;

TEST(ObjectCacheInterfaceTest, RegistrationPoint) {
  ASSERT_FALSE(IsObjectCacheAssigned());
  EXPECT_EQ(GetObjectCache(), nullptr);
  {
    TFakeObjectCache cache;
    EXPECT_TRUE(IsObjectCacheAssigned());
    EXPECT_EQ(GetObjectCache(), &cache);
    // The sibling interfaces are reached from the one cache.
    EXPECT_EQ(dynamic_cast<ITypeManagement*>(GetObjectCache()), static_cast<ITypeManagement*>(&cache));
    SetObjectCache(nullptr);
    EXPECT_FALSE(IsObjectCacheAssigned());
    SetObjectCache(&cache);
  }
  EXPECT_FALSE(IsObjectCacheAssigned());
}

// Stands for an object of another implementation handed in as interface.
class TForeignObject : public IChangeTrackedObj {
 public:
  int32_t GetId() const override { return 1; }
  TGUID GetGuid() const override { return {}; }
  std::string GetName() const override { return {}; }
  void Save() override {}
  std::string GetKindCaption() const override { return {}; }
  int32_t GetImageIndex() const override { return -1; }
  std::string GetDisplayName() const override { return {}; }
  TDateTime GetLastChangeDateTime() const override { return 0; }
  TObjectState GetState() const override { return TObjectState::os_Normal; }
  int32_t GetStorageRank() const override { return 0; }
  void SetState(TObjectState) override {}
  TObjectType GetObjectClass() const override { return TObjectType::Unknown; }
  void SetObjectClass(TObjectType) override {}
  TGUID GetGroupGuid() const override { return {}; }
  void SetGroupGuid(const TGUID&) override {}
  void SetGuid(const TGUID&) override {}
  void WriteToJSON(TJSONObjectSOAdapter&) override {}
  void ReadFromJSON(TJSONObjectSOAdapter&) override {}
  void DeleteDetailsFromDB() override {}
  std::string GetOwnerName() const override { return {}; }
  int32_t GetSTypeId() const override { return 0; }
  void ResolveReferencesFromCache(const TReferenceResolver&) override {}
  void SetId(int32_t) override {}
  bool DefaultTrueQuery1() const override { return true; }
  bool DefaultTrueQuery2() const override { return true; }
  bool DefaultTrueQuery3() const override { return true; }
  bool IsStub() const override { return false; }
  void CollectRequiredReferences(TRequiredReferenceList&) override {}
  int32_t GetVersion() const override { return 0; }
};

TEST(ObjectCacheInterfaceTest, OnlyModelObjectsCanBeSavedByInterface) {
  TTestObject object(TObjectType::Flow, "Steel");
  EXPECT_EQ(&RequireKuvoObject(&object), &object);
  TForeignObject foreign;
  for (IChangeTrackedObj* candidate : {static_cast<IChangeTrackedObj*>(&foreign), static_cast<IChangeTrackedObj*>(nullptr)}) {
    try {
      RequireKuvoObject(candidate);
      ADD_FAILURE();
    } catch (const EInvalidArgumentException& e) {
      EXPECT_STREQ(e.what(), "SaveObject: Only TKuvoObject derives allowed");
    }
  }
}

class NameChoiceTest : public testing::Test {
 protected:
  std::string Log() const { return log_.Text(); }
  test::TScopedMessageLog log_;
};

// Regression: several objects of one name made the engine wait for a person to
// choose; it now takes the lowest id and says so in the message log.
TEST_F(NameChoiceTest, SeveralMatchesTakeTheLowestIdAndAreLogged) {
  TFakeObjectCache cache;
  TTestObject a(TObjectType::Flow, "Steel", 40);
  TTestObject b(TObjectType::Flow, "steel", 12);
  TTestObject c(TObjectType::Flow, "STEEL", 25);
  TTestObject quantity(TObjectType::Quantity, "Steel", 1);
  for (TTestObject* o : {&a, &b, &c, &quantity}) cache.AddObject(o);
  EXPECT_EQ(cache.ResolveObjectByName("Steel", TObjectType::Flow), &b);
  EXPECT_NE(Log().find("Name \"Steel\" matches 3 objects; the one with the lowest id (12) was taken."),
            std::string::npos)
      << Log();
}

TEST_F(NameChoiceTest, OneOrNoMatchIsTakenSilently) {
  TTestObject only(TObjectType::Flow, "Water", 3);
  std::vector<TKuvoObject*> one = {&only};
  EXPECT_EQ(ChooseAmongNameMatches(one, "Water"), &only);
  EXPECT_EQ(ChooseAmongNameMatches({}, "Water"), nullptr);
  EXPECT_EQ(Log(), "");
}

TEST_F(NameChoiceTest, EqualIdsTakeTheFirstGiven) {
  TTestObject first(TObjectType::Flow, "Air", 5);
  TTestObject second(TObjectType::Flow, "Air", 5);
  std::vector<TKuvoObject*> both = {&first, nullptr, &second};
  EXPECT_EQ(ChooseAmongNameMatches(both, "Air"), &first);
}

TEST(CopyObjListTest, RemovingATemporaryCommentCopyFreesIt) {
  std::vector<TTestComment*> freed;
  TCopyObjList list;
  auto* temporary = new TTestComment(&freed);
  temporary->SetTemporaryCopy(true);
  TTestComment kept(&freed);
  TTestObject object(TObjectType::Plan, "Plan");
  list.Add(temporary);
  list.Add(&kept);
  list.Add(&object);
  EXPECT_EQ(list.Remove(temporary), 0);
  EXPECT_EQ(freed, (std::vector<TTestComment*>{temporary}));
  EXPECT_EQ(list.Remove(&kept), 0);
  EXPECT_EQ(list.Remove(&object), 0);
  EXPECT_EQ(freed.size(), 1u);  // only the temporary copy
  EXPECT_EQ(list.Remove(&object), -1);
  EXPECT_THROW(list.Delete(0), EArgumentOutOfRangeException);
}

TEST(CopyObjListTest, ClearFreesEachTemporaryCopyOnce) {
  std::vector<TTestComment*> freed;
  TTestComment kept(&freed);  // not temporary: stays alive
  {
    TCopyObjList list;
    auto* temporary = new TTestComment(&freed);
    temporary->SetTemporaryCopy(true);
    list.Add(temporary);
    list.Add(temporary);
    list.Delete(0);  // still listed once: not freed yet
    EXPECT_TRUE(freed.empty());
    list.Add(temporary);
    list.Add(&kept);
    list.Clear();
    EXPECT_EQ(freed, (std::vector<TTestComment*>{temporary}));
    list.Add(&kept);
  }  // destruction clears the list the same way
  EXPECT_EQ(freed.size(), 1u);
}

TEST(CopyObjListTest, ProcessWideListIsOneObject) { EXPECT_EQ(&GetCopyObjList(), &GetCopyObjList()); }

}  // namespace
}  // namespace object_cache_interface_test
}  // namespace kuvo
