// The IO type of an exchange and its rank. Allocation keys (flows layer) and
// exchanges (processes layer) both classify exchanges by it.
//
// IO types rank 0 -> 0, 2 -> 1, 1 -> 2; an exchange has an IO type "at least
// t" when its rank is at least that of t. Types 3 to 7 only arrive with
// stored data and rank -1, so they are never "at least" any type.
#pragma once

#include <cstdint>

namespace kuvo {

// The IO type of an exchange (bits 0-2 of its classification). Values 3 to 7
// are representable because stored bytes are read back whole.
enum class TIOType : uint8_t {
  iotPlain = 0,
  iotValuable = 1,   // shown as "X"
  iotSecondary = 2,  // shown as "*"
};

// 0 ranks 0, 2 ranks 1, 1 ranks 2; any other value -1.
constexpr int32_t IOTypeRank(TIOType io_type) {
  switch (io_type) {
    case TIOType::iotPlain:
      return 0;
    case TIOType::iotSecondary:
      return 1;
    case TIOType::iotValuable:
      return 2;
  }
  return -1;
}

}  // namespace kuvo
