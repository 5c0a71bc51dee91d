#include "model/core/change_detail.h"

#include <algorithm>

#include "foundation/errors.h"

namespace kuvo {

void TKuvoChangeDetailList::BeginSection(std::string caption) {
  FSectionCaptions.push_back(std::move(caption));
  ++FPendingSections;
}

void TKuvoChangeDetailList::EndSection() {
  if (!FSectionCaptions.empty()) FSectionCaptions.pop_back();
  if (FPendingSections >= 1)
    --FPendingSections;
  else if (FDepth >= 1)
    --FDepth;
}

void TKuvoChangeDetailList::AddDetail(std::string item_name, std::string old_value, std::string new_value) {
  if (FPendingSections > 0) {
    const int32_t count = static_cast<int32_t>(FSectionCaptions.size());
    // The stack cannot hold fewer captions than are pending, but a caller that
    // unbalanced its sections must not make us read outside it.
    const int32_t pending = std::min(FPendingSections, count);
    FPendingSections = 0;
    for (int32_t i = count - pending; i < count; ++i) {
      FItems.emplace_back(FSectionCaptions[static_cast<size_t>(i)], std::string(), std::string(), FDepth);
      ++FDepth;
    }
  }
  FItems.emplace_back(std::move(item_name), std::move(old_value), std::move(new_value), FDepth);
}

void TKuvoChangeDetailList::AddChangedDetail(std::string item_name) {
  AddDetail(std::move(item_name), std::string(kChangedText), std::string(kChangedText));
}

const TKuvoChangeDetail& TKuvoChangeDetailList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
  return FItems[static_cast<size_t>(index)];
}

}  // namespace kuvo
