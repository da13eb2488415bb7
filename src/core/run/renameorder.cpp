#include "renameorder.h"

#include <cstdint>

namespace tessaloom {

std::vector<TOrderStep> OrderInPlace(const std::vector<std::size_t>& WaitsFor) {
  enum : std::uint8_t { New, OnPath, Placed };
  const std::size_t count = WaitsFor.size();
  std::vector<std::uint8_t> state(count, New);
  std::vector<TOrderStep> order;
  order.reserve(count);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < count; ++start) {
    if (state[start] != New) continue;
    // Follow the entries each one waits for until one that has left, or none, or a cycle.
    path.clear();
    std::size_t next = start;
    while (next != NoEntry && state[next] == New) {
      state[next] = OnPath;
      path.push_back(next);
      next = WaitsFor[next];
    }
    std::size_t cycleStart = path.size();  // no cycle
    if (next != NoEntry && state[next] == OnPath) {
      // The path closes on itself at next: that file steps aside to a temporary name.
      for (cycleStart = 0; path[cycleStart] != next; ++cycleStart) {
      }
      order.push_back({next, TOrderStep::TWay::ToTemp});
    }
    // The last of the path goes first: the name it takes is free.
    for (std::size_t i = path.size(); i-- > 0;) {
      const bool fromTemp = i == cycleStart;
      order.push_back({path[i], fromTemp ? TOrderStep::TWay::FromTemp : TOrderStep::TWay::Direct});
      state[path[i]] = Placed;
    }
  }
  return order;
}

}  // namespace tessaloom
