// The step the open-addressed maps of the model core share (TFlatKeyMap,
// TFlatPointerMap, TGuidIndex): deletion by shifting back in an array of a
// power-of-two size searched by linear probing, which leaves no marks behind
// that later searches would have to step over.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kuvo {

// Empties the slot `hole` (one in use) of `table`: moves back every later
// entry of its run that may stand in the hole (its home lies cyclically
// outside (hole, j]), so that no search stops early, and resets the slot
// the last move left behind. `in_use(slot)` tells a used slot from a free
// one, `home_of(slot)` gives the index where the slot's key is searched
// first.
template <class TSlot, class InUse, class HomeOf>
void EraseShiftingBack(std::vector<TSlot>& table, size_t hole, InUse&& in_use, HomeOf&& home_of) {
  const size_t mask = table.size() - 1;
  for (size_t j = (hole + 1) & mask; in_use(table[j]); j = (j + 1) & mask) {
    const size_t home = home_of(table[j]);
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    table[hole] = std::move(table[j]);
    hole = j;
  }
  table[hole] = TSlot{};
}

}  // namespace kuvo
