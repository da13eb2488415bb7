#pragma once

// The order of a run that renames files in place: a file's new name may be the name of
// another listed file (renumbering shifts names along a chain, a swap or rotation turns
// them in a cycle). No file may be written before the file at that name has left, so
// every entry waits for the one whose source is its target, and a cycle is broken by
// moving one of its files to a temporary name first.

#include <cstddef>
#include <limits>
#include <vector>

namespace tessaloom {

inline constexpr std::size_t NoEntry = std::numeric_limits<std::size_t>::max();

struct TOrderStep {
  enum class TWay {
    Direct,    // source to target
    ToTemp,    // source to a temporary name beside it, breaking a cycle
    FromTemp,  // that temporary name to the target
  };
  std::size_t Entry = 0;
  TWay Way = TWay::Direct;
};

// WaitsFor[i]: the entry whose source is entry i's target, or NoEntry. No two entries may
// wait for the same one (two entries with one target are refused before this). Every
// entry appears once as Direct, or once as ToTemp and later once as FromTemp; an entry
// comes after the entry it waits for has left its source. Linear in the entries.
std::vector<TOrderStep> OrderInPlace(const std::vector<std::size_t>& WaitsFor);

}  // namespace tessaloom
