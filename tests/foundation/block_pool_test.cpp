// The block pool: size classes, reuse of given-back blocks, the fresh start
// of a class whose blocks are all back, and blocks shared between threads.
#include "foundation/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if KUVO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace kuvo {
namespace block_pool_test {
namespace {

bool Aligned(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

TEST(BlockPool, SizesRoundUpToTheirClassAndCountBlocksInUse) {
  struct TCase {
    std::size_t size;
    std::size_t block;  // 0: not pooled
  };
  const TCase cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {368, 384}, {4095, 4096}, {4096, 4096}, {4097, 0},
                         {100000, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    const TBlockPoolClassState before = BlockPoolState(c.size);
    EXPECT_EQ(before.BlockSize, c.block);
    void* first = BlockPoolAllocate(c.size);
    void* second = BlockPoolAllocate(c.size);
    ASSERT_NE(first, second);
    EXPECT_TRUE(Aligned(first, c.block == 0 ? alignof(std::max_align_t) : kBlockPoolGranule));
    // The whole rounded block is the caller's.
    std::memset(first, 0xAB, c.block == 0 ? c.size : c.block);
    std::memset(second, 0xCD, c.block == 0 ? c.size : c.block);
    if (c.block != 0) {
      EXPECT_EQ(BlockPoolState(c.size).InUse, before.InUse + 2);
      EXPECT_GT(BlockPoolState(c.size).SlabBytes, 0u);
    }
    BlockPoolFree(first, c.size);
    BlockPoolFree(second, c.size);
    EXPECT_EQ(BlockPoolState(c.size).InUse, before.InUse);
  }
  BlockPoolFree(nullptr, 64);  // ignored
}

TEST(BlockPool, GivenBackBlockServesTheNextRequestOfItsClass) {
  constexpr std::size_t kSize = 1000;
  void* kept = BlockPoolAllocate(kSize);
  void* freed = BlockPoolAllocate(kSize);
  BlockPoolFree(freed, kSize);
  EXPECT_EQ(BlockPoolAllocate(kSize - 10), freed);  // same class, same block
  BlockPoolFree(freed, kSize);
  BlockPoolFree(kept, kSize);
}

TEST(BlockPool, ClassWithAllBlocksBackStartsAtItsFirstSlabAgain) {
  // A size no other test uses, so that the class is empty at the start.
  constexpr std::size_t kSize = 3000;
  ASSERT_EQ(BlockPoolState(kSize).InUse, 0u);
  // More than one slab's worth.
  std::vector<void*> first(200);
  for (void*& block : first) block = BlockPoolAllocate(kSize);
  const std::size_t slab_bytes = BlockPoolState(kSize).SlabBytes;
  for (size_t i = 0; i < first.size(); i += 2) BlockPoolFree(first[i], kSize);
  for (size_t i = 1; i < first.size(); i += 2) BlockPoolFree(first[i], kSize);
  ASSERT_EQ(BlockPoolState(kSize).InUse, 0u);

  std::vector<void*> again(first.size());
  for (void*& block : again) block = BlockPoolAllocate(kSize);
  EXPECT_EQ(again, first);  // in the order of the first round, no new slab
  EXPECT_EQ(BlockPoolState(kSize).SlabBytes, slab_bytes);
  for (void* block : again) BlockPoolFree(block, kSize);
}

#if KUVO_ADDRESS_SANITIZER
TEST(BlockPool, UnderAddressSanitizerBlocksNotHandedOutArePoisoned) {
  // A size no other test uses; a block kept throughout keeps the class from
  // starting over.
  constexpr std::size_t kSize = 1900;
  const std::size_t block_size = BlockPoolState(kSize).BlockSize;
  void* kept = BlockPoolAllocate(kSize);
  auto* block = static_cast<char*>(BlockPoolAllocate(kSize));
  // Handed out: the whole rounded block; the next one, not carved yet, not.
  EXPECT_EQ(__asan_region_is_poisoned(block, block_size), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(block + block_size));

  BlockPoolFree(block, kSize);
  EXPECT_TRUE(__asan_address_is_poisoned(block));
  EXPECT_TRUE(__asan_address_is_poisoned(block + block_size - 1));
  EXPECT_DEATH(static_cast<volatile char*>(block)[100] = 1, "use-after-poison");

  EXPECT_EQ(BlockPoolAllocate(kSize), block);  // served again, usable again
  EXPECT_EQ(__asan_region_is_poisoned(block, block_size), nullptr);
  std::memset(block, 0x5A, block_size);
  BlockPoolFree(block, kSize);
  BlockPoolFree(kept, kSize);
  // The class started over: every block of its slab is poisoned again.
  EXPECT_TRUE(__asan_address_is_poisoned(kept));
  EXPECT_TRUE(__asan_address_is_poisoned(block));
}
#endif

TEST(BlockPool, ThreadsShareClassesAndFreeEachOthersBlocks) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  const std::size_t sizes[] = {48, 200, 368, 700};
  std::vector<TBlockPoolClassState> before;
  for (std::size_t size : sizes) before.push_back(BlockPoolState(size));

  struct TBlock {
    void* at;
    std::size_t size;
  };
  auto stamped = [](const TBlock& block, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(block.at);
    for (std::size_t i = 0; i < block.size; ++i)
      if (bytes[i] != value) return false;
    return true;
  };
  // Each thread allocates and stamps blocks, freeing some on the way; what
  // is left, half of it goes to the next thread, which checks and frees it.
  std::vector<std::vector<TBlock>> handed(kThreads);
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto value = static_cast<unsigned char>(t + 1);
      int& fault = faults[static_cast<size_t>(t)];
      std::vector<TBlock> live;
      for (int round = 0; round < kRounds; ++round) {
        const TBlock block{BlockPoolAllocate(sizes[round % 4]), sizes[round % 4]};
        std::memset(block.at, value, block.size);
        live.push_back(block);
        if (round % 3 == 2) {
          const TBlock old = live[live.size() - 2];
          if (!stamped(old, value)) ++fault;
          BlockPoolFree(old.at, old.size);
          live.erase(live.end() - 2);
        }
      }
      for (size_t i = 0; i < live.size(); ++i) {
        if (!stamped(live[i], value)) ++fault;
        if (i % 2 == 0)
          BlockPoolFree(live[i].at, live[i].size);
        else
          handed[static_cast<size_t>(t)].push_back(live[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto from = static_cast<size_t>((t + 1) % kThreads);
      for (const TBlock& block : handed[from]) {
        if (!stamped(block, static_cast<unsigned char>(from + 1))) ++faults[static_cast<size_t>(t)];
        BlockPoolFree(block.at, block.size);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int fault : faults) EXPECT_EQ(fault, 0);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(BlockPoolState(sizes[i]).InUse, before[i].InUse);
}

}  // namespace
}  // namespace block_pool_test
}  // namespace kuvo
