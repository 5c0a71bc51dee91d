#include "model/core/model_utils.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/errors.h"
#include "foundation/translation.h"

namespace kuvo {

namespace {

const TResStringRec SProcessInstanceKindProduct = {"Product"};
const TResStringRec SProcessInstanceKindRest = {"Rest"};
const TResStringRec SProcessInstanceKindDisassembling = {"Disassembling"};
const TResStringRec SQAStatusDraft = {"Draft"};
const TResStringRec SQAStatusReadyForQA = {"Ready for QA"};
const TResStringRec SQAStatusNeedsRevision = {"Needs Revision"};
const TResStringRec SQAStatusQualityAssured = {"Quality Assured"};
const TResStringRec SUndefinedEntry = {"undefined"};

// The integer part of x; x must be a finite number in the 64-bit range.
double CheckedTrunc(double x) {
  const double t = std::trunc(x);
  if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18) throw Exception("Invalid floating point operation");
  return t;
}

}  // namespace

// ---- Required references ----

int ByGuidByRequiredState(const TRequiredReference& a, const TRequiredReference& b) {
  const int c = CompareGuidValues(a.Guid, b.Guid);
  if (c != 0) return c;
  return static_cast<int>(b.RequiredState) - static_cast<int>(a.RequiredState);
}

void TRequiredReferenceList::Sort() {
  std::sort(items_.begin(), items_.end(),
            [](const TRequiredReference& a, const TRequiredReference& b) { return ByGuidByRequiredState(a, b) < 0; });
}

bool TRequiredReferenceList::ContainsGuid(const TGUID& guid) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), guid, [](const TRequiredReference& item, const TGUID& g) {
    return CompareGuidValues(item.Guid, g) < 0;
  });
  return it != items_.end() && it->Guid == guid;
}

void TRequiredReferenceList::Normalize() {
  Sort();
  for (size_t i = items_.size(); i-- > 1;)
    if (items_[i].Guid == items_[i - 1].Guid) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [](const TRequiredReference& item) { return IsNullGuid(item.Guid); }),
               items_.end());
}

// ---- Numbers ----

int CompareValues(double a, double b) {
  if (a == b) return 0;  // also two equal infinities
  // An infinity is never within a relative tolerance of a finite value.
  if (std::isinf(a) || std::isinf(b)) return a < b ? -1 : 1;
  const double difference = std::fabs(a - b);
  const double larger = std::max(std::fabs(a), std::fabs(b));
  if (difference <= kCompareTolerance * larger) return 0;
  return a < b ? -1 : 1;
}

bool SameValues(double a, double b) { return CompareValues(a, b) == 0; }

int64_t CeilWithTolerance(double x) {
  const double whole = CheckedTrunc(x);
  auto result = static_cast<int64_t>(whole);
  if (x - whole > kCompareTolerance) ++result;
  return result;
}

int64_t FloorWithTolerance(double x) {
  const double whole = CheckedTrunc(x);
  auto result = static_cast<int64_t>(whole);
  if (x - whole < -kCompareTolerance) --result;
  return result;
}

uint32_t CombinePackedBytes(uint32_t a, uint32_t b) {
  std::array<uint32_t, 4> sums{};
  bool overflow = false;
  for (int i = 0; i < 4; ++i) {
    sums[static_cast<size_t>(i)] = ((a >> (8 * i)) & 0xFF) + ((b >> (8 * i)) & 0xFF);
    if (sums[static_cast<size_t>(i)] >= 256) overflow = true;
  }
  if (!overflow) return a + b;
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) result |= (sums[static_cast<size_t>(i)] >> 1) << (8 * i);
  return result;
}

// ---- Captions ----

std::string ProcessInstanceKindCaption(int32_t kind) {
  switch (kind) {
    case 1:
      return LoadResText(SProcessInstanceKindProduct);
    case 2:
      return LoadResText(SProcessInstanceKindRest);
    case 3:
      return LoadResText(SProcessInstanceKindDisassembling);
    default:
      return {};
  }
}

std::string QAStatusCaption(int32_t status) {
  static const std::array<const TResStringRec*, 4> kCaptions = {
      &SQAStatusDraft, &SQAStatusReadyForQA, &SQAStatusNeedsRevision, &SQAStatusQualityAssured};
  if (status < 0 || status >= static_cast<int32_t>(kCaptions.size())) return {};
  return LoadResText(*kCaptions[static_cast<size_t>(status)]);
}

std::string UndefinedEntryText() { return LoadResText(SUndefinedEntry); }

// ---- Message dialog ----

int ModalResultOfButton(TMsgDlgBtn button) {
  static constexpr std::array<int, 12> kResults = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, -1, 8};
  return kResults[static_cast<size_t>(button)];
}

int QuietMessageDlg(const std::string& text, TMsgDlgType dialog_type, uint32_t buttons) {
  return ModalResultOfButton(TMsgDlgBtn::mbYes);
}

}  // namespace kuvo
