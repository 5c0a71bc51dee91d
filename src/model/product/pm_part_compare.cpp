// Comparison of two versions of a part into a change report, and the search
// of parts by their texts and references.
#include <algorithm>

#include "foundation/collation.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/search_criteria.h"
#include "model/flows/flow_base.h"
#include "model/plans/plan_base.h"
#include "model/processes/process.h"
#include "model/product/pm_part.h"
#include "model/product/pm_tree.h"

namespace kuvo {

namespace {

// Search numbers of the part's searchable properties.
constexpr int32_t kSearchPartCaption = 9717163;
constexpr int32_t kSearchDismantlingGroups = 9844643;
constexpr int32_t kSearchCategories = 9908383;
constexpr int32_t kSearchNation = 9940253;
constexpr int32_t kSearchSite = 9946627;
constexpr int32_t kSearchMaterialFlow = 10080481;
constexpr int32_t kSearchLubricantFlow = 10093229;
constexpr int32_t kSearchCodeNumber = 10137847;
constexpr int32_t kSearchUsedObject = 3469;
constexpr int32_t kSearchRelatedPlan = 9755407;
constexpr int32_t kSearchRelatedProcess = 9774529;

constexpr int kVisitedTexts = 0;
constexpr int kVisitedReferences = 1;

constexpr const char* kCategoryCaptions[] = {"Nation", "Type", "Enterprise", "User defined"};

int32_t DescriptionKey(const TSearchablePropertyDescription& description) {
  return description.PropertyId == kNoOwnPropertyId ? description.SearchNumber() : description.PropertyId;
}

std::string DisplayNameOrEmpty(const TKuvoObject* object) {
  return object != nullptr ? object->GetDisplayName() : std::string();
}

bool ContainsLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& own) { return SameText(own, line); });
}

// The relations of `kind` that hold the part, in list order.
std::vector<TPMRelation*> RelationsOf(const TPMPart& part, int32_t kind) {
  std::vector<TPMRelation*> relations;
  TPMTree* tree = part.GetTree();
  if (tree == nullptr) return relations;
  for (TPMRelation* r = tree->FindRelation(&part, kind); r != nullptr; r = tree->FindNextRelation(&part, kind, r))
    relations.push_back(r);
  return relations;
}

bool RelationsDiffer(const TPMPart& a, const TPMPart& b) {
  if (RelationsOf(a, kRelationTypePrecedence).size() != RelationsOf(b, kRelationTypePrecedence).size()) return true;
  const std::vector<TPMRelation*> mine = RelationsOf(a, kRelationTypeConnection);
  const std::vector<TPMRelation*> theirs = RelationsOf(b, kRelationTypeConnection);
  if (mine.size() != theirs.size()) return true;
  for (size_t i = 0; i < mine.size(); ++i) {
    auto* x = static_cast<TPMConnection*>(mine[i]);
    auto* y = static_cast<TPMConnection*>(theirs[i]);
    if (x->GetName() != y->GetName() || x->GetComment() != y->GetComment() ||
        CompareValues(x->GetWorkingTime(), y->GetWorkingTime()) != 0)
      return true;
  }
  return false;
}

template <class TItem>
bool ItemsDiffer(const TPMPart& a, const TPMPart& b, int32_t count_a, int32_t count_b, TItem* (TPMPart::*get)(int32_t) const,
                 bool compare_effective_links) {
  if (count_a != count_b) return true;
  for (int32_t i = 0; i < count_a; ++i) {
    const TItem* x = (a.*get)(i);
    const TItem* y = (b.*get)(i);
    if (!IsSameObject(x->GetFlow(), y->GetFlow()) || CompareValues(x->GetAmount(), y->GetAmount()) != 0) return true;
    if (!compare_effective_links) {
      if (!x->GetModuleChain().IsEqual(&y->GetModuleChain())) return true;
      continue;
    }
    const TPMModuleLink* link_x = x->GetEffectiveLink();
    const TPMModuleLink* link_y = y->GetEffectiveLink();
    if ((link_x == nullptr) != (link_y == nullptr)) return true;
    if (link_x != nullptr && !link_x->IsEqual(link_y)) return true;
  }
  return false;
}

bool ChainsDiffer(const TPMModuleChain* a, const TPMModuleChain* b) {
  if ((a == nullptr) != (b == nullptr)) return true;
  return a != nullptr && !a->IsEqual(b);
}

}  // namespace

void TPMPart::CompareTo(const TPMPart* other, TKuvoChangeReport& report) const {
  TKuvoChangeDetailList& details = report.GetDetails();
  if (other == nullptr) {
    report.FCompletelyChanged = true;
    details.AddDetail("Component", "not present", GetCaption());
    return;
  }
  if (GetCaption() != other->GetCaption()) {
    report.FCompletelyChanged = true;
    details.AddDetail("Component", GetCaption(), other->GetCaption());
    return;
  }
  TFlowBase* flow = GetRelatedFlow();
  TFlowBase* other_flow = other->GetRelatedFlow();
  if ((flow == nullptr) != (other_flow == nullptr) || (flow != nullptr && !IsSameRootObject(flow, other_flow))) {
    report.GetChangedReferences().Add(other_flow != nullptr ? other_flow : flow);
    details.AddDetail("Component", DisplayNameOrEmpty(flow), DisplayNameOrEmpty(other_flow));
    return;
  }
  if (FRelatedProcess != nullptr && other->FRelatedProcess != nullptr &&
      !IsSameRootObject(FRelatedProcess, other->FRelatedProcess)) {
    report.GetChangedReferences().Add(other->FRelatedProcess);
    details.AddDetail("Component", FRelatedProcess->GetDisplayName(), other->FRelatedProcess->GetDisplayName());
    return;
  }
  if (FRelatedPlan != nullptr && other->FRelatedPlan != nullptr &&
      !IsSameRootObject(FRelatedPlan, other->FRelatedPlan)) {
    report.GetChangedReferences().Add(other->FRelatedPlan);
    details.AddDetail("Component", FRelatedPlan->GetDisplayName(), other->FRelatedPlan->GetDisplayName());
    return;
  }
  if (CompareValues(FNumber, other->FNumber) != 0) {
    report.FDataChanged = true;
    details.AddDetail(GetNumberCaption("Amount"), FloatToText(FNumber), FloatToText(other->FNumber));
  }
  const std::pair<const char*, std::pair<const std::string*, const std::string*>> texts[] = {
      {"Nation", {&FNation, &other->FNation}},
      {"Site", {&FSite, &other->FSite}},
      {"Code number", {&FCodeNumber, &other->FCodeNumber}},
  };
  for (const auto& [caption, values] : texts) {
    if (*values.first == *values.second) continue;
    report.FDataChanged = true;
    details.AddDetail(caption, *values.first, *values.second);
  }
  for (int level = 1; level <= kGroupingLevels; ++level) {
    if (FCategories.GetGroup(level) == other->FCategories.GetGroup(level)) continue;
    report.FDataChanged = true;
    details.AddDetail(kCategoryCaptions[level - 1], FCategories.GetGroup(level), other->FCategories.GetGroup(level));
  }
  const std::vector<std::string> groups = SplitTextLines(FDismantlingGroups);
  const std::vector<std::string> other_groups = SplitTextLines(other->FDismantlingGroups);
  for (const std::string& line : groups)
    if (!ContainsLine(other_groups, line)) {
      report.FDataChanged = true;
      details.AddDetail("Grouping", line, "");
    }
  for (const std::string& line : other_groups)
    if (!ContainsLine(groups, line)) {
      report.FDataChanged = true;
      details.AddDetail("Grouping", "", line);
    }
  if (ChainsDiffer(FModuleChain.get(), other->FModuleChain.get())) {
    report.FCompletelyChanged = true;
    details.AddDetail("Component", other->GetSortKey(), "Processing ...");
  }
  if (RelationsDiffer(*this, *other)) {
    report.FCompletelyChanged = true;
    details.AddDetail("Component", other->GetSortKey(), "graphic changes");
  }
  if (ItemsDiffer(*this, *other, GetMaterialCount(), other->GetMaterialCount(), &TPMPart::GetMaterial, false)) {
    report.FCompletelyChanged = true;
    details.AddDetail("Material", GetSortKey(), "Changed");
  }
  if (ItemsDiffer(*this, *other, GetLubricantCount(), other->GetLubricantCount(), &TPMPart::GetLubricant, true)) {
    report.FCompletelyChanged = true;
    details.AddDetail("lubricant", GetSortKey(), "Changed");
  }
  const int32_t links = FModuleChain != nullptr ? FModuleChain->GetLinkCount() : 0;
  const int32_t other_links = other->FModuleChain != nullptr ? other->FModuleChain->GetLinkCount() : 0;
  if (links != other_links || (links > 0 && !FModuleChain->IsEqual(other->FModuleChain.get()))) {
    report.FCompletelyChanged = true;
    details.AddDetail("processing / transport", GetSortKey(), "Changed");
  }
  if (FActiveAlternativeIndex != other->FActiveAlternativeIndex) {
    report.FCompletelyChanged = true;
    details.AddDetail("Active Alternative", "", "Changed");
  }

  // Children aligned by caption.
  auto child = [](const TPMPart& part, size_t i) -> TPMPart* {
    return i < part.children_.size() ? dynamic_cast<TPMPart*>(part.children_[i]) : nullptr;
  };
  auto find_from = [&](const TPMPart& part, size_t start, const std::string& caption) -> std::ptrdiff_t {
    for (size_t i = start; i < part.children_.size(); ++i)
      if (TPMPart* p = child(part, i); p != nullptr && p->GetCaption() == caption)
        return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  size_t a = 0;
  size_t b = 0;
  while (a < children_.size() || b < other->children_.size()) {
    TPMPart* mine = child(*this, a);
    TPMPart* theirs = child(*other, b);
    if (a >= children_.size()) {
      report.FCompletelyChanged = true;
      details.AddDetail("Component", "not present", theirs != nullptr ? theirs->GetCaption() : std::string());
      ++b;
    } else if (b >= other->children_.size()) {
      if (mine != nullptr) mine->CompareTo(nullptr, report);
      ++a;
    } else if (mine == nullptr || theirs == nullptr || mine->GetCaption() == theirs->GetCaption()) {
      if (mine != nullptr) mine->CompareTo(theirs, report);
      ++a;
      ++b;
    } else {
      const std::ptrdiff_t k = find_from(*this, a + 1, theirs->GetCaption());
      const std::ptrdiff_t l = find_from(*other, b + 1, mine->GetCaption());
      if (k < 0 && l < 0) {
        mine->CompareTo(theirs, report);
        ++a;
        ++b;
      } else if (k >= 0 && (l < 0 || k - static_cast<std::ptrdiff_t>(a) < l - static_cast<std::ptrdiff_t>(b))) {
        for (; a < static_cast<size_t>(k); ++a) {
          report.FCompletelyChanged = true;
          details.AddDetail("Component", child(*this, a)->GetCaption(), "not present");
        }
      } else {
        for (; b < static_cast<size_t>(l); ++b) {
          report.FCompletelyChanged = true;
          details.AddDetail("Component", child(*other, b)->GetCaption(), "not present");
        }
      }
    }
  }
}

bool TPMPart::MatchesPropertyText(const TSearchCriteria& criteria) const {
  if (criteria.MarkVisited(this, kVisitedTexts)) return false;
  auto words = [&](const std::string& text) { return criteria.MatchesSearchWords(kSearchPropertyTextWords, text); };
  for (const auto& entry : criteria.TextProperties) {
    const TSearchablePropertyDescription& description = *entry;
    bool matches = false;
    switch (DescriptionKey(description)) {
      case kSearchPartCaption: matches = words(GetCaption()); break;
      case kSearchDismantlingGroups: matches = words(FDismantlingGroups); break;
      case kSearchCategories: matches = FCategories.MatchesSearchCriteria(criteria); break;
      case kSearchNation: matches = words(FNation); break;
      case kSearchSite: matches = words(FSite); break;
      case kSearchCodeNumber: matches = words(FCodeNumber); break;
      case kSearchMaterialFlow:
        matches = std::any_of(FMaterials.begin(), FMaterials.end(), [&](const auto& m) { return words(m->GetFlowName()); });
        break;
      case kSearchLubricantFlow:
        matches =
            std::any_of(FLubricants.begin(), FLubricants.end(), [&](const auto& l) { return words(l->GetFlowName()); });
        break;
      default: break;
    }
    if (matches) return true;
    for (TKuvoTreeNode* node : children_)
      if (auto* part = dynamic_cast<TPMPart*>(node); part != nullptr && part->MatchesPropertyText(criteria)) return true;
  }
  return false;
}

bool TPMPart::MatchesReferences(TSearchCriteria& criteria) const {
  if (criteria.MarkVisited(this, kVisitedReferences)) return false;
  auto searched = [&](const TKuvoObject* object) {
    return object != nullptr && std::any_of(criteria.ReferencedObjects.begin(), criteria.ReferencedObjects.end(),
                                            [&](const TGUID& guid) { return SameGuid(guid, object->GetGuid()); });
  };
  for (const auto& entry : criteria.ReferenceProperties) {
    const TSearchablePropertyDescription& description = *entry;
    bool matches = false;
    switch (DescriptionKey(description)) {
      case kSearchUsedObject: {
        for (const TGUID& guid : criteria.ReferencedObjects) {
          TRequiredReferenceList references;
          CollectRequiredReferences(references);
          for (const TRequiredReference& reference : references.Items())
            if (SameGuid(reference.Guid, guid)) matches = true;
        }
        break;
      }
      case kSearchRelatedPlan: matches = searched(FRelatedPlan); break;
      case kSearchRelatedProcess: matches = searched(FRelatedProcess); break;
      default: break;
    }
    if (matches) return true;
    for (TKuvoTreeNode* node : children_)
      if (auto* part = dynamic_cast<TPMPart*>(node); part != nullptr && part->MatchesReferences(criteria)) return true;
  }
  return false;
}

}  // namespace kuvo
