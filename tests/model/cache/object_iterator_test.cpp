// The object iterator (every object of the thirteen lists, list after list)
// and the language texts of LookupTextByKey.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/cache/object_cache.h"
#include "model/cache/object_iterator.h"
#include "model/core/owned_object.h"

namespace kuvo {
namespace object_iterator_test {
namespace {

class TIteratedObject : public TOwnedKuvoObject {
 public:
  TIteratedObject(int32_t type_id, int32_t id, const std::string& name) {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override {
    return std::make_unique<TIteratedObject>(GetTypeId(), -1, "");
  }
};

std::vector<std::string> Walk(IObjectIterator& iterator) {
  std::vector<std::string> names;
  for (IChangeTrackedObj* object = iterator.First(); object != nullptr; object = iterator.Next())
    names.push_back(object->GetName());
  return names;
}

TEST(ObjectIterator, ListsAreWalkedInKindOrderEachInIdOrderHiddenObjectsIncluded) {
  TObjectCache cache;
  cache.InsertObject(std::make_unique<TIteratedObject>(1300000, 1, "citation"));
  cache.InsertObject(std::make_unique<TIteratedObject>(200000, 7, "plan 7"));
  auto hidden = std::make_unique<TIteratedObject>(200000, 3, "plan 3");
  hidden->SetVisible(false);
  cache.InsertObject(std::move(hidden));
  cache.InsertObject(std::make_unique<TIteratedObject>(400001, 2, "flow"));

  std::unique_ptr<IObjectIterator> iterator = cache.GetObjectIterator();
  EXPECT_EQ(Walk(*iterator), (std::vector<std::string>{"plan 3", "plan 7", "flow", "citation"}));
  // At the end it stays there.
  EXPECT_EQ(iterator->Next(), nullptr);
  EXPECT_EQ(iterator->Next(), nullptr);
  // First starts over.
  ASSERT_NE(iterator->First(), nullptr);
  EXPECT_EQ(iterator->First()->GetName(), "plan 3");
}

TEST(ObjectIterator, EmptyListsAreSkippedAndAnEmptyCacheGivesNothing) {
  TObjectCache cache;
  std::unique_ptr<IObjectIterator> iterator = cache.GetObjectIterator();
  EXPECT_EQ(iterator->First(), nullptr);
  EXPECT_EQ(iterator->Next(), nullptr);

  // Only the last list holds an object.
  cache.InsertObject(std::make_unique<TIteratedObject>(1300000, 1, "citation"));
  EXPECT_EQ(Walk(*iterator), (std::vector<std::string>{"citation"}));

  // Two flows and nothing else.
  TObjectCache flows;
  flows.InsertObject(std::make_unique<TIteratedObject>(400000, 1, "a"));
  flows.InsertObject(std::make_unique<TIteratedObject>(400000, 2, "b"));
  EXPECT_EQ(Walk(*flows.GetObjectIterator()), (std::vector<std::string>{"a", "b"}));
}

TEST(ObjectIterator, TheIteratorReadsTheListsAsTheyAreAtEachCall) {
  TObjectCache cache;
  cache.InsertObject(std::make_unique<TIteratedObject>(300000, 1, "p1"));
  cache.InsertObject(std::make_unique<TIteratedObject>(300000, 5, "p5"));
  std::unique_ptr<IObjectIterator> iterator = cache.GetObjectIterator();
  ASSERT_EQ(iterator->First()->GetName(), "p1");
  cache.InsertObject(std::make_unique<TIteratedObject>(300000, 3, "p3"));
  EXPECT_EQ(iterator->Next()->GetName(), "p3");
  EXPECT_EQ(iterator->Next()->GetName(), "p5");
  EXPECT_EQ(iterator->Next(), nullptr);
}

TEST(LookupTextByKey, TextsByKeyAndLanguage) {
  struct TCase {
    int32_t Key;
    const char* Language;
    const char* Text;
  };
  const TCase cases[] = {
      {2352, "EN", "(Copy)"},
      {2352, "DE", "(Kopie)"},
      {2352, "JP", "(Kopie)"},  // no entry: the last of the key
      {2352, "en", "(Kopie)"},  // the language is compared with case
      {611, "EN", "Product model"},
      {2329, "DE", "Neu"},
      {2517, "EN", "Documentation English"},
      {3026, "DE", "Kontakte"},
      {3026, "", "Kontakte"},
      {1234, "EN", "?????"},
      {0, "DE", "?????"},
  };
  for (const TCase& c : cases) EXPECT_EQ(LookupTextByKey(c.Key, c.Language), c.Text) << c.Key << " " << c.Language;
}

}  // namespace
}  // namespace object_iterator_test
}  // namespace kuvo
