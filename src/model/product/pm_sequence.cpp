#include "model/product/pm_sequence.h"

namespace kuvo {

int32_t TPMSequence::Next() {
  if (FCurrent >= kMaxSequenceValue) throw EPMSequenceExhausted(kPMSequenceExhaustedText);
  return static_cast<int32_t>(++FCurrent);
}

}  // namespace kuvo
