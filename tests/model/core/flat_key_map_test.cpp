#include "model/core/flat_key_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace kuvo {
namespace flat_key_map_test {
namespace {

// Random entries and erasures against the standard map, over key sets that
// stress the block layout: ascending runs, strides of the block size and
// above, negative keys and the extremes of the key range. Erasing from the
// middle of a probe run (also one that wraps round the array's end) must
// keep every later entry findable.
TEST(FlatKeyMap, AgreesWithTheStandardMapUnderRandomEntriesAndErasures) {
  const std::vector<std::vector<int32_t>> key_sets = [] {
    std::vector<std::vector<int32_t>> sets(4);
    for (int32_t i = 0; i < 700; ++i) {
      sets[0].push_back(i + 1);
      sets[1].push_back(i * 16);
      sets[2].push_back(i * 4096 - 1000000);
    }
    std::mt19937 random(3);
    for (int32_t i = 0; i < 700; ++i) sets[3].push_back(static_cast<int32_t>(random()));
    sets[3].push_back(INT32_MIN);
    sets[3].push_back(INT32_MAX);
    sets[3].push_back(0);
    return sets;
  }();
  int values[4] = {};
  for (const std::vector<int32_t>& keys : key_sets) {
    std::mt19937 random(7);
    TFlatKeyMap<int> map;
    std::unordered_map<int32_t, int*> reference;
    for (int step = 0; step < 30000; ++step) {
      const int32_t key = keys[random() % keys.size()];
      switch (random() % 3) {
        case 0:
        case 1: {
          int* value = &values[random() % 4];
          const auto it = reference.find(key);
          ASSERT_EQ(map.Put(key, value), it == reference.end() ? nullptr : it->second);
          reference[key] = value;
          break;
        }
        default:
          ASSERT_EQ(map.Erase(key), reference.erase(key) == 1);
      }
      ASSERT_EQ(map.Size(), reference.size());
    }
    for (const int32_t key : keys) {
      const auto it = reference.find(key);
      ASSERT_EQ(map.Find(key), it == reference.end() ? nullptr : it->second) << key;
    }
    size_t visited = 0;
    map.ForEach([&](int32_t key, int* value) {
      ++visited;
      EXPECT_EQ(reference.at(key), value);
    });
    EXPECT_EQ(visited, reference.size());
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Find(keys[0]), nullptr);
    EXPECT_FALSE(map.Erase(keys[0]));
  }
}

}  // namespace
}  // namespace flat_key_map_test
}  // namespace kuvo
