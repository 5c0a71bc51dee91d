#include "foundation/block_pool.h"

#include <cassert>
#include <mutex>
#include <new>
#include <vector>

#if KUVO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace kuvo {

namespace {

constexpr std::size_t kClassCount = kBlockPoolMaxSize / kBlockPoolGranule;
// Large enough that a model of a million lines needs a few hundred slabs,
// small enough that a class used for a handful of objects maps little.
constexpr std::size_t kSlabBytes = 256 * 1024;
constexpr std::align_val_t kSlabAlignment{kBlockPoolGranule};

// Marks memory the pool holds but has not handed out; a use of it is
// reported by AddressSanitizer. Nothing without the sanitizer.
void Poison(void* at, std::size_t bytes) {
#if KUVO_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(at, bytes);
#else
  (void)at;
  (void)bytes;
#endif
}

void Unpoison(void* at, std::size_t bytes) {
#if KUVO_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
  (void)at;
  (void)bytes;
#endif
}

struct TFreeBlock {
  TFreeBlock* next;
};

struct TSizeClass {
  std::mutex lock;
  TFreeBlock* free = nullptr;  // blocks given back, last one first
  std::vector<char*> slabs;    // in the order they were made
  std::size_t slab = 0;        // the slab being carved (valid while `next` is set)
  char* next = nullptr;        // the next uncarved block of that slab
  char* end = nullptr;         // the end of that slab's usable part
  std::size_t in_use = 0;
};

// Never destroyed: objects freed while static objects are torn down at
// program end still find their class.
TSizeClass* Classes() {
  static TSizeClass* const classes = new TSizeClass[kClassCount];
  return classes;
}

std::size_t ClassIndex(std::size_t size) { return size == 0 ? 0 : (size - 1) / kBlockPoolGranule; }

std::size_t BlockSizeOf(std::size_t index) { return (index + 1) * kBlockPoolGranule; }

std::size_t UsableSlabBytes(std::size_t block) { return kSlabBytes / block * block; }

// Moves carving on to the next slab, making one when all are used. Called
// with the class locked.
void NextSlab(TSizeClass& size_class, std::size_t block) {
  const std::size_t index = size_class.next == nullptr ? 0 : size_class.slab + 1;
  if (index == size_class.slabs.size()) {
    auto* slab = static_cast<char*>(::operator new(kSlabBytes, kSlabAlignment));
    try {
      size_class.slabs.push_back(slab);
    } catch (...) {
      ::operator delete(slab, kSlabAlignment);
      throw;
    }
    Poison(slab, kSlabBytes);
  }
  size_class.slab = index;
  size_class.next = size_class.slabs[index];
  size_class.end = size_class.next + UsableSlabBytes(block);
}

}  // namespace

void* BlockPoolAllocate(std::size_t size) {
  if (size > kBlockPoolMaxSize) return ::operator new(size);
  const std::size_t index = ClassIndex(size);
  const std::size_t block = BlockSizeOf(index);
  TSizeClass& size_class = Classes()[index];
  const std::lock_guard<std::mutex> guard(size_class.lock);
  void* result;
  if (size_class.free != nullptr) {
    result = size_class.free;
    Unpoison(result, block);
    size_class.free = size_class.free->next;
  } else {
    if (size_class.next == nullptr || size_class.next == size_class.end) NextSlab(size_class, block);
    result = size_class.next;
    size_class.next += block;
    Unpoison(result, block);
  }
  ++size_class.in_use;
  return result;
}

void BlockPoolFree(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kBlockPoolMaxSize) {
    // Unsized: the sized global form is not declared by every compiler's
    // defaults (clang before 19 leaves sized deallocation off).
    ::operator delete(block);
    return;
  }
  const std::size_t index = ClassIndex(size);
  TSizeClass& size_class = Classes()[index];
  const std::lock_guard<std::mutex> guard(size_class.lock);
  assert(size_class.in_use > 0 && "a block given back to a size class that has none handed out");
  if (--size_class.in_use == 0) {
    // Everything is back: carve from the first slab again instead of
    // handing out the freed blocks in reverse order.
    size_class.free = nullptr;
    size_class.next = nullptr;
    size_class.end = nullptr;
    Poison(block, BlockSizeOf(index));
    return;
  }
  auto* freed = static_cast<TFreeBlock*>(block);
  freed->next = size_class.free;
  size_class.free = freed;
  Poison(block, BlockSizeOf(index));
}

TBlockPoolClassState BlockPoolState(std::size_t size) {
  if (size > kBlockPoolMaxSize) return {};
  const std::size_t index = ClassIndex(size);
  TSizeClass& size_class = Classes()[index];
  const std::lock_guard<std::mutex> guard(size_class.lock);
  return {BlockSizeOf(index), size_class.in_use, size_class.slabs.size() * kSlabBytes};
}

}  // namespace kuvo
