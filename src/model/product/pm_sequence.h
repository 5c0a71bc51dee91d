// The id sequence of one product model: part ids and relation ids are values
// of it, unique within the model and never reused while the model lives.
//
// A new model starts it at 1; a model read from its row at the stored
// xNextSubpartID; a copy at the other sequence's Current + 1; the row stores
// Current + 1.
//
// Past the largest 32-bit value the sequence refuses (EPMSequenceExhausted)
// instead of wrapping into negative ids that would collide with "none" (-1).
#pragma once

#include <cstdint>
#include <memory>

#include "model/core/sequence.h"

namespace kuvo {

// "The product model has used up its part and relation ids": Next at the
// largest 32-bit value; the counter stays unchanged.
KUVO_DECLARE_EXCEPTION(EPMSequenceExhausted, ESequenceException);
inline constexpr const char* kPMSequenceExhaustedText = "The product model has used up its part and relation ids";

class TPMSequence final : public ISequence {
 public:
  // The first Next returns next_id.
  explicit TPMSequence(int32_t next_id) : FCurrent(static_cast<int64_t>(next_id) - 1) {}
  int32_t Next() override;
  // The value handed out last (next_id - 1 before the first Next).
  int32_t Current() const override { return static_cast<int32_t>(FCurrent); }

 private:
  // 64 bits, so that a start at the lowest 32-bit value does not wrap.
  int64_t FCurrent;
};

inline ISequencePtr NewPMSequence(int32_t next_id) { return std::make_shared<TPMSequence>(next_id); }

}  // namespace kuvo
