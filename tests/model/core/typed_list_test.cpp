// The typed list: the halving search and its insertion points, identity
// searches, ordering flags, bulk updates, ownership, range errors, and the
// key dictionary never pointing at an item the list no longer holds.
#include "model/core/typed_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kuvo {
namespace typed_list_test {
namespace {

// An item that reports its destruction into a log.
struct Item {
  Item(int32_t k, std::vector<int32_t>* log = nullptr) : key(k), freed(log) {}
  ~Item() {
    if (freed != nullptr) freed->push_back(key);
  }
  int32_t key;
  std::vector<int32_t>* freed;
};

// Keyed and ordered by `key`, with a key dictionary (as the model object list).
class KeyedList : public TTypedList<Item> {
 public:
  int CompareItems(Item* left, Item* right) const override {
    return left->key < right->key ? -1 : (left->key > right->key ? 1 : 0);
  }
  int32_t GetItemKey(Item* item) const override { return item->key; }
};

// The same without a dictionary.
class KeyedListWithoutDictionary : public KeyedList {
 public:
  bool UsesKeyDictionary() const override { return false; }
};

// Owns a set of items for tests of lists that do not own them.
struct Pool {
  Item* Make(int32_t key) {
    items.push_back(std::make_unique<Item>(key));
    return items.back().get();
  }
  std::vector<std::unique_ptr<Item>> items;
};

std::vector<int32_t> Keys(const TTypedList<Item>& list) {
  std::vector<int32_t> keys;
  for (Item* item : list) keys.push_back(item->key);
  return keys;
}

TEST(TypedListTest, FindKeyPositionOfSortedKeys) {
  Pool pool;
  KeyedList list;
  for (int32_t k : {1, 3, 5, 7}) list.Add(pool.Make(k));
  struct Case {
    int32_t key;
    int position;
  };
  for (const Case& c : {Case{4, 2}, Case{0, 0}, Case{9, 4}, Case{5, 2}, Case{1, 0}, Case{7, 3}, Case{2, 1}, Case{6, 3}})
    EXPECT_EQ(list.FindKeyPosition(c.key), c.position) << "key " << c.key;
}

TEST(TypedListTest, EmptySortedList) {
  Pool pool;
  KeyedList list;
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.FindKeyPosition(42), 0);
  EXPECT_EQ(list.IndexOfKey(42), -1);
  EXPECT_EQ(list.FindByKey(42), nullptr);
  Item* item = pool.Make(42);
  list.Add(item);
  EXPECT_EQ(list.GetItem(0), item);
}

TEST(TypedListTest, RunOfEqualKeysInsertsInsideTheRun) {
  Pool pool;
  KeyedList list;
  for (int i = 0; i < 5; ++i) list.Add(pool.Make(2));
  EXPECT_EQ(list.FindKeyPosition(2), 2);
  Item* extra = pool.Make(2);
  list.Add(extra);
  EXPECT_EQ(list.GetItem(2), extra);
}

TEST(TypedListTest, ListWithoutKeysAddsInTheMiddle) {
  // The base list answers key 0 for everything: Add inserts at (Count - 1) div 2.
  Pool pool;
  TTypedList<Item> list;
  std::vector<Item*> added;
  for (int i = 0; i < 6; ++i) {
    const int expected = list.Count() == 0 ? 0 : (list.Count() - 1) / 2;
    Item* item = pool.Make(i);
    list.Add(item);
    EXPECT_EQ(list.GetItem(expected), item) << "count before " << i;
  }
}

TEST(TypedListTest, AddKeepsKeyOrderAndIndexOfFindsIdentity) {
  Pool pool;
  KeyedList list;
  Item* a = pool.Make(5);
  Item* b = pool.Make(5);
  Item* c = pool.Make(5);
  list.Add(pool.Make(9));
  list.Add(a);
  list.Add(pool.Make(1));
  list.Add(b);
  list.Add(c);
  list.Add(pool.Make(3));
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 3, 5, 5, 5, 9}));
  // Every reference of the run of equal keys is found by identity.
  for (Item* item : {a, b, c}) {
    const int p = list.IndexOf(item);
    ASSERT_GE(p, 0);
    EXPECT_EQ(list.GetItem(p), item);
  }
  EXPECT_EQ(list.IndexOf(pool.Make(5)), -1);  // same key, other reference
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_TRUE(list.Contains(b));
}

TEST(TypedListTest, UnsortedListSearchesFromTheFront) {
  Pool pool;
  KeyedList list;
  list.SetSorted(false);
  Item* first7 = pool.Make(7);
  list.Add(pool.Make(3));
  list.Add(first7);
  list.Add(pool.Make(7));
  list.Add(pool.Make(1));
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{3, 7, 7, 1}));  // appended
  EXPECT_EQ(list.IndexOfKey(7), 1);
  EXPECT_EQ(list.IndexOfKey(8), -1);
  EXPECT_EQ(list.FindKeyPosition(8), 4);
  EXPECT_EQ(list.IndexOf(first7), 1);
  Item* absent = pool.Make(3);
  EXPECT_EQ(list.Remove(absent), -1);
  EXPECT_EQ(list.Count(), 4);
}

TEST(TypedListTest, InsertOutOfOrderClearsSortedThenAddAppends) {
  Pool pool;
  KeyedList list;
  list.Add(pool.Make(2));
  list.Add(pool.Make(4));
  list.Insert(1, pool.Make(3));  // in order
  EXPECT_TRUE(list.Sorted());
  list.Insert(0, pool.Make(10));  // above the first item
  EXPECT_FALSE(list.Sorted());
  list.Add(pool.Make(0));
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{10, 2, 3, 4, 0}));
  list.Sort();
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{0, 2, 3, 4, 10}));
}

TEST(TypedListTest, SortByClearsSortedAndSetSortedSortsAgain) {
  Pool pool;
  KeyedList list;
  for (int32_t k : {1, 2, 3}) list.Add(pool.Make(k));
  list.SortBy([](Item* a, Item* b) { return b->key - a->key; });
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_FALSE(list.Sorted());
  list.SetSorted(true);
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(list.Sorted());
  list.Exchange(0, 2);
  EXPECT_TRUE(list.Sorted());  // Exchange leaves the flag alone
}

TEST(TypedListTest, BulkUpdateSortsOnceAtTheEnd) {
  Pool pool;
  KeyedList list;
  list.BeginUpdate();
  EXPECT_TRUE(list.Updating());
  for (int32_t k : {5, 1, 4}) list.Add(pool.Make(k));
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{5, 1, 4}));
  list.EndUpdate();
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_TRUE(list.Sorted());
}

TEST(TypedListTest, NestedBeginUpdateDoesNotSort) {
  Pool pool;
  KeyedList list;
  list.BeginUpdate();
  list.BeginUpdate();  // remembers the list as unsorted
  for (int32_t k : {5, 1}) list.Add(pool.Make(k));
  list.EndUpdate();
  EXPECT_EQ(Keys(list), (std::vector<int32_t>{5, 1}));
  EXPECT_FALSE(list.Sorted());
}

TEST(TypedListTest, IndexesOutsideTheListRaiseAndChangeNothing) {
  Pool pool;
  KeyedList list;
  EXPECT_THROW(list.First(), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Last(), EArgumentOutOfRangeException);
  list.Add(pool.Make(1));
  list.Add(pool.Make(2));
  Item* spare = pool.Make(3);
  const std::vector<std::function<void()>> calls = {
      [&] { list.GetItem(-1); },     [&] { list.GetItem(2); },          [&] { list.SetItem(2, spare); },
      [&] { list.Delete(-1); },      [&] { list.Delete(2); },           [&] { list.Insert(3, spare); },
      [&] { list.Insert(-1, spare); }, [&] { list.Exchange(0, 2); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    try {
      calls[i]();
      ADD_FAILURE() << "call " << i << " did not raise";
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Argument out of range") << "call " << i;
    }
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 2})) << "call " << i;
  }
  list.Insert(2, spare);  // Count itself is a valid insertion index
  EXPECT_EQ(list.Last(), spare);
}

TEST(TypedListTest, OwningListFreesWhatLeavesIt) {
  std::vector<int32_t> freed;
  {
    KeyedList list;
    list.SetOwnsObjects(true);
    for (int32_t k : {1, 2, 3, 4, 5}) list.Add(new Item(k, &freed));
    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<int32_t>{1}));
    Item* three = list.GetItem(1);
    EXPECT_EQ(list.Remove(three), 1);
    EXPECT_EQ(freed, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(list.FindByKey(3), nullptr);
    list.Add(new Item(6, &freed));
  }
  // Destruction frees the rest in list order.
  EXPECT_EQ(freed, (std::vector<int32_t>{1, 3, 2, 4, 5, 6}));
}

TEST(TypedListTest, OwningListClearFreesFirstToLast) {
  std::vector<int32_t> freed;
  KeyedList list;
  list.SetOwnsObjects(true);
  for (int32_t k : {3, 1, 2}) list.Add(new Item(k, &freed));
  list.Clear();
  EXPECT_EQ(freed, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindByKey(1), nullptr);
}

TEST(TypedListTest, ListWithoutOwnershipFreesOnlyOnRequest) {
  std::vector<int32_t> freed;
  auto kept = std::make_unique<Item>(1, &freed);
  {
    KeyedList list;
    list.Add(kept.get());
    list.Add(new Item(2, &freed));
    EXPECT_EQ(list.Remove(kept.get()), 0);  // never freed by Remove
    EXPECT_TRUE(freed.empty());
    list.Delete(0, true);  // freed on request
    EXPECT_EQ(freed, (std::vector<int32_t>{2}));
    list.Add(kept.get());
  }
  EXPECT_EQ(freed, (std::vector<int32_t>{2}));  // destruction frees nothing
}

TEST(TypedListTest, ReferenceHeldTwiceIsFreedOnceWhenItsLastEntryLeaves) {
  std::vector<int32_t> freed;
  {
    KeyedList list;
    list.SetOwnsObjects(true);
    auto* twice = new Item(7, &freed);
    list.Add(twice);
    list.Add(twice);
    list.Add(new Item(8, &freed));
    list.Delete(list.IndexOf(twice));
    EXPECT_TRUE(freed.empty());  // still held once
    EXPECT_EQ(list.FindByKey(7), twice);
    list.Add(twice);
  }
  EXPECT_EQ(freed, (std::vector<int32_t>{7, 8}));
}

TEST(TypedListTest, DictionaryAnswersTheItemAddedLast) {
  Pool pool;
  KeyedList list;
  Item* first = pool.Make(4);
  Item* second = pool.Make(4);
  list.Add(first);
  list.Add(second);
  EXPECT_EQ(list.FindByKey(4), second);
  list.SetItem(list.IndexOf(first), first);  // setting enters the key again
  EXPECT_EQ(list.FindByKey(4), first);
}

// Regression: the dictionary kept pointing at an item after it was deleted or
// removed while another item with the same key stayed in the list.
TEST(TypedListTest, DictionaryNeverKeepsARemovedItem) {
  std::vector<int32_t> freed;
  KeyedList list;
  list.SetOwnsObjects(true);
  auto* first = new Item(4, &freed);
  auto* second = new Item(4, &freed);
  list.Add(first);
  list.Add(second);
  list.Remove(second);  // freed; the dictionary pointed at it
  EXPECT_EQ(list.FindByKey(4), first);
  list.Delete(list.IndexOf(first));
  EXPECT_EQ(list.FindByKey(4), nullptr);
  EXPECT_EQ(freed.size(), 2u);
}

// Regression: SetItem left the replaced item in the dictionary under its key.
TEST(TypedListTest, SetItemForgetsTheReplacedItem) {
  KeyedList list;
  auto replaced = std::make_unique<Item>(1);
  auto other = std::make_unique<Item>(2);
  list.Add(replaced.get());
  list.SetItem(0, other.get());
  replaced.reset();  // the caller frees what it got back
  EXPECT_EQ(list.FindByKey(1), nullptr);
  EXPECT_EQ(list.FindByKey(2), other.get());
  EXPECT_EQ(list.Count(), 1);
}

// Regression: an item whose key changed after it was entered stayed in the
// dictionary under the old key after it left the list.
TEST(TypedListTest, ItemWhoseKeyChangedIsForgottenUnderItsOldKey) {
  KeyedList list;
  list.SetSorted(false);
  auto item = std::make_unique<Item>(-1);  // e.g. an object before it got its id
  list.Add(item.get());
  item->key = 17;
  list.Add(std::make_unique<Item>(0).release());
  EXPECT_EQ(list.Remove(item.get()), 0);
  item.reset();
  EXPECT_EQ(list.FindByKey(-1), nullptr);
  EXPECT_EQ(list.FindByKey(17), nullptr);
  list.Delete(0, true);
}

// The keys an item is entered under are only recorded once an item first
// leaves the list: entries made before and after that point must all be
// forgotten when the item goes, and a key taken over by another item stays.
TEST(TypedListTest, ItemEnteredUnderSeveralKeysIsForgottenUnderAll) {
  Pool pool;
  KeyedList list;
  list.SetSorted(false);
  Item* a = pool.Make(1);
  Item* b = pool.Make(2);
  list.Add(a);
  list.Add(b);
  a->key = 5;
  list.SetItem(0, a);  // entered under 1 and 5
  EXPECT_EQ(list.Remove(b), 1);
  a->key = 9;
  list.SetItem(0, a);  // and under 9
  Item* c = pool.Make(5);
  list.Add(c);  // takes key 5 over
  EXPECT_EQ(list.Remove(a), 0);
  EXPECT_EQ(list.FindByKey(1), nullptr);
  EXPECT_EQ(list.FindByKey(2), nullptr);
  EXPECT_EQ(list.FindByKey(9), nullptr);
  EXPECT_EQ(list.FindByKey(5), c);
  list.Clear();
  list.Add(a);  // a cleared list records afresh
  list.Remove(a);
  EXPECT_EQ(list.FindByKey(9), nullptr);
}

TEST(TypedListTest, ListWithoutDictionaryFindsByKeySearch) {
  Pool pool;
  KeyedListWithoutDictionary list;
  Item* a = pool.Make(3);
  list.Add(pool.Make(1));
  list.Add(a);
  EXPECT_EQ(list.FindByKey(3), a);
  EXPECT_EQ(list.FindByKey(2), nullptr);
  list.Remove(a);
  EXPECT_EQ(list.FindByKey(3), nullptr);
}

// The load's find-or-add: an item goes in only when FindByKey has nothing
// for its key, with and without a dictionary, before and after items left
// the list (when the keys each item is entered under are recorded).
TEST(TypedListTest, AddUnlessKeyHeldAddsOnlyUnheldKeys) {
  for (const bool dictionary : {true, false}) {
    for (const bool after_removal : {false, true}) {
      SCOPED_TRACE(testing::Message() << "dictionary " << dictionary << ", after a removal " << after_removal);
      Pool pool;
      std::unique_ptr<KeyedList> list =
          dictionary ? std::make_unique<KeyedList>() : std::make_unique<KeyedListWithoutDictionary>();
      Item* one = pool.Make(1);
      Item* five = pool.Make(5);
      list->Add(one);
      list->Add(five);
      if (after_removal) {
        Item* gone = pool.Make(7);
        list->Add(gone);
        list->Remove(gone);
      }
      Item* three = pool.Make(3);
      EXPECT_EQ(list->AddUnlessKeyHeld(three), nullptr);
      EXPECT_EQ(list->AddUnlessKeyHeld(pool.Make(9)), nullptr);
      EXPECT_EQ(list->AddUnlessKeyHeld(pool.Make(5)), five);  // the first with the key stays
      EXPECT_EQ(list->AddUnlessKeyHeld(three), three);
      EXPECT_EQ(Keys(*list), (std::vector<int32_t>{1, 3, 5, 9}));
      EXPECT_EQ(list->FindByKey(3), three);
      EXPECT_EQ(list->FindByKey(5), five);
      // What was added that way leaves the dictionary with the item.
      list->Remove(three);
      EXPECT_EQ(list->FindByKey(3), nullptr);
      EXPECT_EQ(list->AddUnlessKeyHeld(three), nullptr);
      EXPECT_EQ(list->FindByKey(3), three);
    }
  }
}

}  // namespace
}  // namespace typed_list_test
}  // namespace kuvo
