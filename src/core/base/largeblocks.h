#pragma once

// Memory for the arrays of a million entries: whole pages from the system, huge ones where
// the system allows. Each page is a fault when first touched, and on a virtual machine a
// fault costs about 10 µs: a list's arrays touched 4 KiB at a time cost more than making
// them. The platform layer gives the blocks.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tessaloom {

// Throws std::bad_alloc. Free with the same size.
void* AllocateLargeBlock(std::size_t Bytes);
void FreeLargeBlock(void* Block, std::size_t Bytes) noexcept;

// Blocks of 4 MiB and more from the above, smaller ones from the heap, which keeps them for
// the next list: a window that searches a few thousand files again and again would touch
// fresh pages each time.
template <class T>
struct TLargeAllocator {
  using value_type = T;
  static constexpr std::size_t LargeBytes = std::size_t{4} << 20;

  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t Count) {
    if (Count * sizeof(T) < LargeBytes) return std::allocator<T>().allocate(Count);
    return static_cast<T*>(AllocateLargeBlock(Count * sizeof(T)));
  }
  void deallocate(T* Block, std::size_t Count) noexcept {
    if (Count * sizeof(T) < LargeBytes) return std::allocator<T>().deallocate(Block, Count);
    FreeLargeBlock(Block, Count * sizeof(T));
  }
  template <class U>
  bool operator==(const TLargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TLargeVector = std::vector<T, TLargeAllocator<T>>;
using TLargeText = std::basic_string<char, std::char_traits<char>, TLargeAllocator<char>>;

}  // namespace tessaloom
