#include "ui/plan/contributions.h"

#include <cmath>

#include "foundation/number_text.h"
#include "model/core/model_utils.h"
#include "model/params/evaluation_context.h"

namespace kuvo {

std::string TProcessInstanceContribution::FormatPercent() const {
  if (CompareValues(Percent, 0.0) == 0) return {};
  return FloatToFixed(Percent, 1) + " %";
}

void TProcessInstanceContributions::Add(const TProzessInstanz* box, const TGUID& guid, double positive_total,
                                        double negative_total) {
  auto entry = std::make_unique<TProcessInstanceContribution>();
  entry->Box = box;
  entry->Guid = guid;
  entry->PositiveTotal = positive_total;
  entry->NegativeTotal = negative_total;
  FEntries.push_back(std::move(entry));
}

void TProcessInstanceContributions::Remove(const TProzessInstanz* box) {
  std::erase_if(FEntries, [box](const auto& entry) { return entry->Box == box; });
}

void TProcessInstanceContributions::ComputePercentages() {
  double net = 0.0;
  for (const auto& entry : FEntries) net = AddWithCancellation(net, entry->PositiveTotal) - entry->NegativeTotal;
  const bool has_net = CompareValues(net, 0.0) != 0;
  for (const auto& entry : FEntries)
    entry->Percent = has_net ? (entry->PositiveTotal - entry->NegativeTotal) / std::fabs(net) * 100.0 : 0.0;
  double sum = 0.0;
  for (const auto& entry : FEntries)
    if (entry->PositiveTotal > entry->NegativeTotal) sum += entry->Percent;
  if (CompareValues(sum, 0.0) == 0) return;
  for (const auto& entry : FEntries) entry->Percent = 100.0 / sum * entry->Percent;
}

const TProcessInstanceContribution* TProcessInstanceContributions::Find(const TProzessInstanz* box) const {
  for (const auto& entry : FEntries)
    if (entry->Box == box) return entry.get();
  return nullptr;
}

std::string TProcessInstanceContributions::GetText(const TProzessInstanz* box) const {
  const TProcessInstanceContribution* entry = Find(box);
  return entry != nullptr ? entry->FormatPercent() : std::string();
}

}  // namespace kuvo
