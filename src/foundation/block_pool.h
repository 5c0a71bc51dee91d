// A process-wide pool of fixed-size memory blocks for objects that are made
// and freed by the hundred thousand (the model objects of a model file).
//
// Sizes are rounded up to a multiple of kBlockPoolGranule; each such size
// class hands out blocks carved from large slabs and keeps freed blocks for
// the next request of the same class. Slabs are never given back to the
// system: a model loaded after the previous one was cleared reuses memory
// that is already mapped. When every block of a class has been given back,
// the class starts carving from its first slab again, so the next load lays
// its objects out in order, as on a fresh heap.
//
// Requests above kBlockPoolMaxSize go to the global operator new; the size
// passed to BlockPoolFree decides, so it must be the size that was asked for.
//
// Under AddressSanitizer every byte of a slab that is not handed out (blocks
// not carved yet, blocks given back) is poisoned, so a read or write through
// a pointer to a freed block is reported where it happens.
//
// Threads: any thread may allocate and free, also a block allocated on
// another thread; each size class takes its own lock.
#pragma once

#include <cstddef>

#include "foundation/sanitizers.h"

// Whether classes route their objects through the pool. Not under
// AddressSanitizer: it must see each object's own allocation to find a use
// after free (and the pool poisons the blocks it keeps besides, for callers
// that use it directly).
#if KUVO_ADDRESS_SANITIZER
#define KUVO_POOLED_OBJECTS 0
#else
#define KUVO_POOLED_OBJECTS 1
#endif

namespace kuvo {

inline constexpr std::size_t kBlockPoolGranule = 64;
inline constexpr std::size_t kBlockPoolMaxSize = 4096;

// A block of at least `size` bytes, aligned to kBlockPoolGranule for pooled
// sizes (to the default new alignment otherwise). Raises std::bad_alloc when
// no memory is left. Size 0 is served as one granule.
void* BlockPoolAllocate(std::size_t size);
// Gives back a block from BlockPoolAllocate with the same `size`; nil is
// ignored.
void BlockPoolFree(void* block, std::size_t size) noexcept;

// The pool's state for one request size, for tests and benchmarks.
struct TBlockPoolClassState {
  std::size_t BlockSize = 0;   // the rounded size; 0 for sizes the pool does not serve
  std::size_t InUse = 0;       // blocks handed out and not given back
  std::size_t SlabBytes = 0;   // memory held by the class's slabs
};
TBlockPoolClassState BlockPoolState(std::size_t size);

}  // namespace kuvo
