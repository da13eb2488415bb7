#pragma once

// A hash table for the large, short-lived tables of names a plan or a preview builds: its
// elements lie in one array, found through a second array of small slots, so a table of
// 100,000 names makes two allocations instead of one per name and probes without touching
// the elements of other keys.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "largeblocks.h"

namespace tessaloom {

template <class Key, class Value, class KeyHash>
class TFlatMap {
 public:
  // Room for Expected keys before the table grows.
  explicit TFlatMap(std::size_t Expected = 0) { Reserve(Expected); }

  void Reserve(std::size_t Expected) {
    elements.reserve(Expected);
    if (slots.empty() || slots.size() < 2 * Expected) Rehash(std::bit_ceil(2 * Expected));
  }

  // The value of Key, inserted default-made when missing. Values stay where they are while
  // the table holds no more keys than it was made or reserved for.
  Value& operator[](const Key& Wanted) { return elements[IndexOf(Wanted)].Found; }

  // Where the value of Key lies (inserted default-made when missing), for At: a key's place
  // never changes.
  std::uint32_t IndexOf(const Key& Wanted) {
    const std::size_t hash = KeyHash{}(Wanted);
    std::size_t at = Probe(Wanted, hash);
    if (slots[at].Index != 0) return slots[at].Index - 1;
    if (2 * (elements.size() + 1) > slots.size()) {
      Rehash(2 * slots.size());
      at = Probe(Wanted, hash);
    }
    elements.push_back({Wanted, Value{}});
    slots[at] = {Tag(hash), static_cast<std::uint32_t>(elements.size())};
    return static_cast<std::uint32_t>(elements.size() - 1);
  }
  Value& At(std::uint32_t Index) { return elements[Index].Found; }

  // The value of Key, or nullptr.
  Value* Find(const Key& Wanted) {
    const Slot& slot = slots[Probe(Wanted, KeyHash{}(Wanted))];
    return slot.Index != 0 ? &elements[slot.Index - 1].Found : nullptr;
  }

 private:
  // No hash is kept beside the key: a table reserved for its keys never rehashes, and a
  // million keys would carry eight bytes each for nothing.
  struct Element {
    Key Name;
    Value Found;
  };
  // Index is the element's position + 1, 0 for a free slot; Tag holds bits of the hash that
  // the slot's position does not, so most other keys are passed over without a look at them.
  struct Slot {
    std::uint32_t Tag = 0, Index = 0;
  };

  static std::uint32_t Tag(std::size_t Hashed) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Hashed) >> 32);
  }

  // The slot of Key, or the free slot where it belongs. Linear probing: the table is at
  // most half full, so a probe ends soon.
  std::size_t Probe(const Key& Wanted, std::size_t Hashed) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = Hashed & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.Index == 0 || (slot.Tag == Tag(Hashed) && elements[slot.Index - 1].Name == Wanted))
        return at;
    }
  }

  void Rehash(std::size_t Slots) {
    slots.assign(std::max<std::size_t>(Slots, 16), Slot{});
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const std::size_t hash = KeyHash{}(elements[i].Name);
      std::size_t at = hash & mask;
      while (slots[at].Index != 0) at = (at + 1) & mask;
      slots[at] = {Tag(hash), static_cast<std::uint32_t>(i + 1)};
    }
  }

  TLargeVector<Element> elements;
  TLargeVector<Slot> slots;
};

}  // namespace tessaloom
