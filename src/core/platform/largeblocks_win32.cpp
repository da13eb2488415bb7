#include <windows.h>

#include <new>

#include "largeblocks.h"

namespace tessaloom {

// Large pages on Windows need a privilege that users lack: whole pages, committed at once.
void* AllocateLargeBlock(std::size_t Bytes) {
  void* block = ::VirtualAlloc(nullptr, Bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeLargeBlock(void* Block, std::size_t) noexcept {
  ::VirtualFree(Block, 0, MEM_RELEASE);
}

}  // namespace tessaloom
