// The model object list: id order and key lookup, the three lookups of its
// own, the IDataObject enumerator, ownership, and the split between the
// typed list's "Argument out of range" and the nil answers of the model
// classes' own getters.
#include "model/core/kuvo_object_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_test_objects.h"
#include "support/error_text.h"

namespace kuvo {
namespace kuvo_object_list_test {
namespace {

using test::TTestObject;

using test::ErrorText;

// Counts its own destruction, to see who frees what.
class TCountedObject : public TTestObject {
 public:
  TCountedObject(int32_t id, int* deaths) : TTestObject(TObjectType::Flow, "counted", id), deaths_(deaths) {}
  ~TCountedObject() override { ++*deaths_; }

 private:
  int* deaths_;
};

std::vector<int32_t> Ids(const TKuvoObjectList& list) {
  std::vector<int32_t> ids;
  for (TKuvoObject* object : list) ids.push_back(object->GetId());
  return ids;
}

TEST(KuvoObjectListTest, KeepsAscendingIdOrderAndFindsByKey) {
  TTestObject a(TObjectType::Flow, "a", 5), b(TObjectType::Flow, "b", -1), c(TObjectType::Flow, "c", 3),
      d(TObjectType::Flow, "d", 10), e(TObjectType::Flow, "e", -5);
  TKuvoObjectList list;
  EXPECT_TRUE(list.Sorted());
  EXPECT_FALSE(list.OwnsObjects());
  for (TTestObject* object : {&a, &b, &c, &d, &e}) list.Add(object);

  // Signed comparison: unstored objects (-1) come before every stored one.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{-5, -1, 3, 5, 10}));
  EXPECT_EQ(list.FindByKey(5), &a);
  EXPECT_EQ(list.FindByKey(-1), &b);
  EXPECT_EQ(list.FindByKey(7), nullptr);
  EXPECT_EQ(list.IndexOfKey(10), 4);
  EXPECT_EQ(list.IndexOfKey(4), -1);
  EXPECT_EQ(list.IndexOf(&c), 2);

  list.Remove(&a);
  EXPECT_EQ(list.FindByKey(5), nullptr);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{-5, -1, 3, 10}));
}

TEST(KuvoObjectListTest, CompareItemsIsSignedAndThreeValued) {
  TTestObject low(TObjectType::Flow, "low", -2147483647 - 1), high(TObjectType::Flow, "high", 2147483647);
  TKuvoObjectList list;
  EXPECT_EQ(list.CompareItems(&low, &high), -1);
  EXPECT_EQ(list.CompareItems(&high, &low), 1);
  EXPECT_EQ(list.CompareItems(&high, &high), 0);
}

TEST(KuvoObjectListTest, FindByGuidTakesTheOneNearestTheEnd) {
  TTestObject first(TObjectType::Flow, "first", 1), second(TObjectType::Flow, "second", 2),
      other(TObjectType::Flow, "other", 3);
  second.SetGuid(first.GetGuid());
  TKuvoObjectList list;
  list.Add(&first);
  list.Add(&second);
  list.Add(&other);
  EXPECT_EQ(list.FindByGuid(first.GetGuid()), &second);
  EXPECT_EQ(list.FindByGuid(other.GetGuid()), &other);
  EXPECT_EQ(list.FindByGuid(NewGuid()), nullptr);
  EXPECT_EQ(TKuvoObjectList().FindByGuid(first.GetGuid()), nullptr);
}

// FindByGuid answers from an index in longer lists; after every kind of
// change of the list and of its members' GUIDs it answers what the scan from
// the last object to the first answers, also for GUIDs several references
// share.
TEST(KuvoObjectListTest, FindByGuidAnswersAsTheScanAfterEveryChange) {
  std::vector<std::unique_ptr<TTestObject>> objects;
  // Ids 0 to 34, then 5 to 9 again.
  for (int32_t i = 0; i < 40; ++i)
    objects.push_back(std::make_unique<TTestObject>(TObjectType::Flow, "o", i < 35 ? i : i - 30));
  const auto at = [&](size_t i) { return objects[i].get(); };
  at(5)->SetGuid(at(4)->GetGuid());  // three objects share one GUID
  at(20)->SetGuid(at(4)->GetGuid());
  std::vector<TGUID> asked = {NewGuid(), NullGuid()};
  for (const auto& object : objects) asked.push_back(object->GetGuid());

  TKuvoObjectList list;
  const auto scan = [&](const TGUID& guid) -> TKuvoObject* {
    for (int i = list.Count() - 1; i >= 0; --i)
      if (list[i] != nullptr && list[i]->GetGuid() == guid) return list[i];
    return nullptr;
  };
  struct TStep {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<TStep> steps = {
      {"add 30", [&] { for (size_t i = 0; i < 30; ++i) list.Add(at(i)); }},
      {"add one held already", [&] { list.Add(at(7)); }},
      {"add nil", [&] { list.Add(nullptr); }},
      {"insert", [&] { list.Insert(3, at(30)); }},
      {"add unless the key is held", [&] {
         list.AddUnlessKeyHeld(at(31));
         list.AddUnlessKeyHeld(at(37));  // id 7 is held: not added
       }},
      {"delete one of a shared GUID", [&] { list.Delete(list.IndexOf(at(4))); }},
      {"remove one reference of two", [&] { list.Remove(at(7)); }},
      {"set an item", [&] { list.SetItem(2, at(32)); }},
      {"set an item to one with a shared GUID", [&] { list.SetItem(6, at(4)); }},
      {"exchange", [&] { list.Exchange(0, list.Count() - 1); }},
      {"sort by a caller's order", [&] {
         list.SortBy([](TKuvoObject* a, TKuvoObject* b) {
           const int32_t x = a != nullptr ? a->GetId() : -1, y = b != nullptr ? b->GetId() : -1;
           return y - x;
         });
       }},
      {"sort", [&] { list.Sort(); }},
      {"bulk load", [&] {
         list.BeginUpdate();
         list.Add(at(33));
         list.Add(at(34));
         list.EndUpdate();
       }},
      {"a member's GUID set to another's", [&] { at(10)->SetGuid(at(11)->GetGuid()); }},
      {"a member's GUID renewed", [&] { at(11)->NewGuid(); }},
      {"a member takes another object's values and GUID", [&] { at(6)->Assign(at(36)); }},
      {"a member's GUID back to a shared one", [&] { at(10)->SetGuid(at(4)->GetGuid()); }},
      {"delete the rest of a shared GUID", [&] {
         list.Remove(at(5));
         list.Remove(at(20));
       }},
      {"clear", [&] { list.Clear(); }},
      {"fill again", [&] { for (size_t i = 10; i < 40; ++i) list.Add(at(i)); }},
      {"shrink below the index's length", [&] { while (list.Count() > 5) list.Delete(0); }},
  };
  for (const TStep& step : steps) {
    step.change();
    SCOPED_TRACE(step.name);
    for (const auto& object : objects) asked.push_back(object->GetGuid());
    for (const TGUID& guid : asked) EXPECT_EQ(list.FindByGuid(guid), scan(guid)) << GuidToStr(guid);
  }
}

TEST(KuvoObjectListTest, FindByTypeAndIdTakesTheFirstMatch) {
  TTestObject flow(TObjectType::Flow, "flow", 7), flow_again(TObjectType::Flow, "flow again", 7),
      process(TObjectType::Process, "process", 7);
  TKuvoObjectList list;
  list.SetSorted(false);  // keep the order of adding
  list.Add(&process);
  list.Add(&flow);
  list.Add(&flow_again);
  EXPECT_EQ(list.FindByTypeAndId(Ord(TObjectType::Flow), 7), &flow);
  EXPECT_EQ(list.FindByTypeAndId(Ord(TObjectType::Process), 7), &process);
  EXPECT_EQ(list.FindByTypeAndId(Ord(TObjectType::Flow), 8), nullptr);
  EXPECT_EQ(list.FindByTypeAndId(Ord(TObjectType::Plan), 7), nullptr);
}

TEST(KuvoObjectListTest, IndexOfNameFromMatchesPrefixesOnly) {
  TTestObject abc(TObjectType::Flow, "Abc", 1), xab(TObjectType::Flow, "xab", 2), abd(TObjectType::Flow, "ABD", 3),
      umlaut(TObjectType::Flow, "Ärger", 4);
  TKuvoObjectList list;
  for (TTestObject* object : {&abc, &xab, &abd, &umlaut}) list.Add(object);
  struct Case {
    int start;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {0, "ab", 0},   {1, "ab", 2},  // xab merely contains "ab"
      {3, "ab", 4},                  // none from 3 on: Count
      {4, "ab", 4},   {9, "ab", 9},  // beyond Count: the start
      {5, "", 5},     {0, "", 0},   {0, "AB", 0}, {0, "abd", 2},
      {0, "äR", 3},                  // locale-aware lower case
      {0, "zz", 4},   {0, "abcd", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.IndexOfNameFrom(c.start, c.text), c.expected) << c.start << " '" << c.text << "'";
  EXPECT_EQ(ErrorText([&] { list.IndexOfNameFrom(-1, "ab"); }), "Argument out of range");
}

TEST(KuvoObjectListTest, EnumeratorHandsOutDataObjectsInOrder) {
  TKuvoObjectList empty;
  auto none = empty.GetEnumerator();
  EXPECT_EQ(none->GetCurrent(), nullptr);
  EXPECT_FALSE(none->MoveNext());
  EXPECT_EQ(none->GetCurrent(), nullptr);

  TTestObject a(TObjectType::Flow, "a", 2), b(TObjectType::Flow, "b", 1);
  TKuvoObjectList list;
  list.Add(&a);
  list.Add(&b);
  IDataObjectList& as_interface = list;
  auto it = as_interface.GetEnumerator();
  EXPECT_EQ(it->GetCurrent(), nullptr);
  std::vector<int32_t> seen;
  while (it->MoveNext()) seen.push_back(it->GetCurrent()->GetId());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
  // At the end it stays on the last object.
  EXPECT_FALSE(it->MoveNext());
  EXPECT_EQ(it->GetCurrent(), static_cast<IDataObject*>(&a));
  // A list that shrank below the position gives nil.
  list.Clear();
  EXPECT_EQ(it->GetCurrent(), nullptr);
}

TEST(KuvoObjectListTest, OwnsNothingUnlessToldTo) {
  int deaths = 0;
  auto one = std::make_unique<TCountedObject>(1, &deaths);
  auto two = std::make_unique<TCountedObject>(2, &deaths);
  {
    TKuvoObjectList list;
    list.Add(one.get());
    list.Add(two.get());
    list.Delete(0);
    list.Clear();
  }
  EXPECT_EQ(deaths, 0) << "a list built over borrowed objects never frees them";

  {
    TKuvoObjectList list;
    list.Add(one.get());
    list.Delete(0, true);  // the caller asks explicitly
    (void)one.release();
  }
  EXPECT_EQ(deaths, 1);

  {
    TKuvoObjectList list;
    list.SetOwnsObjects(true);
    list.Add(two.release());
    list.Add(new TCountedObject(3, &deaths));
  }
  EXPECT_EQ(deaths, 3) << "an owning list frees each object once";
}

TEST(KuvoObjectListTest, TypedListRaisesWhereModelGettersAnswerNil) {
  TTestObject target(TObjectType::Flow, "target", 1);
  TTestObject holder(TObjectType::Process, "holder", 2);
  holder.AddPropertyObject(0, &target);
  TKuvoObjectList list;
  list.Add(&target);

  for (int index : {-1, 1, 5})
    EXPECT_EQ(ErrorText([&] { list.GetItem(index); }), "Argument out of range") << index;
  EXPECT_EQ(ErrorText([&] { (void)list[3]; }), "Argument out of range");
  EXPECT_EQ(ErrorText([] { TKuvoObjectList().First(); }), "Argument out of range");
  EXPECT_EQ(list.Count(), 1) << "a refused access leaves the list as it was";

  // The model classes' own indexed getters report absence with nil.
  EXPECT_EQ(holder.GetPropertyObject(0, 0), &target);
  EXPECT_EQ(holder.GetPropertyObject(1, 0), nullptr);
  EXPECT_EQ(holder.GetPropertyObject(-1, 0), nullptr);
  EXPECT_EQ(holder.GetPropertyObject(0, 9), nullptr);
  EXPECT_EQ(holder.GetInstance(0), nullptr);
}

TEST(KuvoObjectListTest, NilEntriesAreKeptButNeverFound) {
  TTestObject a(TObjectType::Flow, "a", 1);
  TKuvoObjectList list;
  list.Add(nullptr);
  list.Add(&a);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(list.FindByKey(1), &a);
  EXPECT_EQ(list.FindByGuid(a.GetGuid()), &a);
  EXPECT_EQ(list.FindByTypeAndId(Ord(TObjectType::Flow), 1), &a);
  EXPECT_EQ(list.IndexOfNameFrom(0, "a"), 1);
}

}  // namespace
}  // namespace kuvo_object_list_test
}  // namespace kuvo
