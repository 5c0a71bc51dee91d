#include "model/core/flat_pointer_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace kuvo {
namespace flat_pointer_map_test {
namespace {

// Random entries and erasures against the standard map: erasing from the
// middle of a probe run (also one that wraps round the array's end) must keep
// every later entry findable.
TEST(FlatPointerMap, AgreesWithTheStandardMapUnderRandomEntriesAndErasures) {
  std::vector<int> objects(600);
  std::mt19937 random(7);
  TFlatPointerMap<int, int> map;
  std::unordered_map<const int*, int> reference;
  for (int step = 0; step < 40000; ++step) {
    const int* key = &objects[random() % objects.size()];
    switch (random() % 3) {
      case 0:
      case 1: {
        const int value = static_cast<int>(random());
        map[key] = value;
        reference[key] = value;
        break;
      }
      default:
        ASSERT_EQ(map.Erase(key), reference.erase(key) == 1);
    }
    ASSERT_EQ(map.Size(), reference.size());
  }
  for (const int& object : objects) {
    const auto it = reference.find(&object);
    int* value = map.Find(&object);
    ASSERT_EQ(value != nullptr, it != reference.end());
    if (value != nullptr) {
      EXPECT_EQ(*value, it->second);
    }
  }
  map.Clear();
  EXPECT_TRUE(map.Empty());
  EXPECT_EQ(map.Find(&objects[0]), nullptr);
  EXPECT_FALSE(map.Erase(&objects[0]));
}

}  // namespace
}  // namespace flat_pointer_map_test
}  // namespace kuvo
