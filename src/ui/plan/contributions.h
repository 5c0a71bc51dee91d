// TProcessInstanceContributions: the shares of the plan's total that the
// process boxes contribute for one chosen object (usually an impact
// quantity), shown as labels in the boxes' lower right corners while the
// plan control's LCIAPreviewActive is on.
//
// Each entry holds two absolute sums of its box: what counts towards the
// total (positive) and against it (negative). ComputePercentages turns them
// into percents of the net total, scaled so that the boxes that add to the
// total share 100 %; boxes that take away keep their sign.
//
// Ownership: the list owns its entries; an entry only names its box (the
// plan control clears the list before its boxes go). Threads: the plan
// control's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

class TProzessInstanz;

struct TProcessInstanceContribution {
  const TProzessInstanz* Box = nullptr;
  TGUID Guid{};
  double PositiveTotal = 0.0;
  double NegativeTotal = 0.0;
  double Percent = 0.0;
  // "%.1f %" of the percent; empty when the percent is 0 (no label).
  std::string FormatPercent() const;
};

class TProcessInstanceContributions {
 public:
  void Clear() { FEntries.clear(); }
  // Drops the entries of a box that goes.
  void Remove(const TProzessInstanz* box);
  void Add(const TProzessInstanz* box, const TGUID& guid, double positive_total, double negative_total);
  // Percent of every entry from the totals (see the top of the file).
  void ComputePercentages();
  // The first entry of the box; nil when it has none.
  const TProcessInstanceContribution* Find(const TProzessInstanz* box) const;
  // The label of the box: its entry's FormatPercent, empty without entry.
  std::string GetText(const TProzessInstanz* box) const;
  int Count() const { return static_cast<int>(FEntries.size()); }

 private:
  std::vector<std::unique_ptr<TProcessInstanceContribution>> FEntries;
};

}  // namespace kuvo
