#include <sys/mman.h>

#include <new>

#include "largeblocks.h"

namespace tessaloom {

void* AllocateLargeBlock(std::size_t Bytes) {
  void* block = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Advice only: where transparent huge pages are off, the block keeps small pages.
  ::madvise(block, Bytes, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargeBlock(void* Block, std::size_t Bytes) noexcept {
  ::munmap(Block, Bytes);
}

}  // namespace tessaloom
