#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaloom {

// Items[Order[0]], Items[Order[1]], ... in place. Each cycle of the permutation moves its
// items once: no second list is made, whose pages would cost more than the sort.
template <class TItems>
void Permute(TItems& Items, std::vector<std::size_t> Order) {
  for (std::size_t start = 0; start < Order.size(); ++start) {
    if (Order[start] == start) continue;
    typename TItems::value_type first = std::move(Items[start]);
    std::size_t at = start;
    while (Order[at] != start) {
      const std::size_t from = Order[at];
      Items[at] = std::move(Items[from]);
      Order[at] = at;  // in place now
      at = from;
    }
    Items[at] = std::move(first);
    Order[at] = at;
  }
}

}  // namespace tessaloom
