// The derived disassembly of a product model: numbering parts and
// connections in dismantling order, the disassembly index of each part,
// the parts behind a flow and the connection costs of a range of steps.
// The end-of-life walk of the disassembly plan (disassembly_link.h) drives
// the numbering; everything here runs on the thread that calculates.

#include <algorithm>

#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/plans/disassembly_link.h"
#include "model/plans/plan.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

TFlowBase* ProductFlow() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TFlowBase*>(cache->GetObjectById(kProductFlowId, 4)) : nullptr;
}

// Releases a connection: it takes the running number.
void NumberConnection(TPMConnection& connection, int32_t& n, bool via_precedence) {
  connection.SetDisassemblingStep(n);
  connection.SetPrecedenceIncluded(via_precedence);
  ++n;
}

}  // namespace

bool SameObjectRef(const TKuvoObject* a, const TKuvoObject* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetId() == b->GetId() && a->GetSTypeId() == b->GetSTypeId();
}

// ---------------------------------------------------------------- part

void TPMPart::EnsureDisassembly() const {
  TProductModel* model = GetProductModel();
  if (model != nullptr && !model->IsDisassemblyCurrent()) model->UpdateDisassembly();
}

int32_t TPMPart::GetDisassemblingStep() const {
  EnsureDisassembly();
  return FDisassemblingStep;
}

int32_t TPMPart::GetDisassemblyIndex() const {
  EnsureDisassembly();
  return FDisassemblyIndex;
}

IDisassemblyModel* TPMPart::GetDisassemblyModel() const { return GetProductModel(); }

double TPMPart::GetPartAmount(int32_t step, IDataObject* target, bool& mismatch) {
  // A flow is measured in its reference quantity.
  if (auto* flow = dynamic_cast<TFlow*>(target))
    if (TQuantity* reference = flow->GetReferenceQuantity()) target = reference;
  TUnit* unit = nullptr;
  return GetObjectAmount(step, target, unit, mismatch, true, nullptr, true, false);
}

int32_t TPMPart::NumberDisassembly(const TPMPart* start, const std::vector<std::string>* groups, int32_t next,
                                   const TPMPart* within, bool via_precedence) {
  int32_t n = next;
  const int32_t own_step = GetDisassemblingStep();
  if (this != start && own_step > 0 && own_step < n) return n;
  TPMTree* tree = GetTree();
  TProductModel* model = tree != nullptr ? tree->GetOwner() : nullptr;
  if (this != start && MatchesDismantlingGroups(groups) && model != nullptr) {
    auto in_within = [within](const TPMPart* part) { return within != nullptr && within->Contains(part); };
    if (!model->GetIgnorePrecedences()) {
      for (TPMRelation* relation = tree->FindRelation(this, kRelationTypePrecedence); relation != nullptr;
           relation = tree->FindNextRelation(this, kRelationTypePrecedence, relation)) {
        // The second part waits for the first.
        TPMPart* first = relation->GetPart(0);
        if (relation->GetPart(1) != this || first == nullptr || first == this) continue;
        if (within == nullptr)
          n = first->NumberDisassembly(nullptr, nullptr, n, this, true);
        else if (!in_within(first))
          n = first->NumberDisassembly(nullptr, nullptr, n, within, true);
      }
    }
    for (TKuvoTreeNode* node : children_)
      if (auto* child = dynamic_cast<TPMPart*>(node))
        n = child->NumberDisassembly(nullptr, nullptr, n, within != nullptr ? within : this, via_precedence);
    for (TPMRelation* relation = tree->FindRelation(this, kRelationTypeConnection); relation != nullptr;
         relation = tree->FindNextRelation(this, kRelationTypeConnection, relation)) {
      auto* connection = static_cast<TPMConnection*>(relation);
      const int32_t step = connection->GetDisassemblingStep();
      if (step >= 1 && step <= n - 1) continue;
      bool release = within == nullptr;
      for (int32_t i = 0; !release && i < connection->GetPartCount(); ++i) {
        const TPMPart* part = connection->GetPart(i);
        release = part != this && !in_within(part);
      }
      if (release) NumberConnection(*connection, n, via_precedence);
    }
    if (in_within(this)) return n;
    FDisassemblingStep = n;
    FPrecedenceIncluded = via_precedence;
    return n + 1;
  }
  if (groups == nullptr) return n;
  for (TKuvoTreeNode* node : children_)
    if (auto* child = dynamic_cast<TPMPart*>(node))
      n = child->NumberDisassembly(start, groups, n, within, via_precedence);
  return n;
}

void TPMPart::AssignDisassemblyIndex(bool force, int32_t limit, int32_t& counter) {
  if (counter < 0) counter = limit - 1;
  const int32_t index = GetDisassemblyIndex();
  const int32_t step = GetDisassemblingStep();
  if (!force && index <= 0 && step >= 1 && step <= counter) {
    if (step >= limit) {
      FDisassemblyIndex = step;
    } else {
      ++counter;
      FDisassemblyIndex = counter;
      if (TProductModel* model = GetProductModel()) model->SetLastDisassemblyStep(counter);
    }
  } else if (force || index <= 0) {
    for (TKuvoTreeNode* node : children_)
      if (auto* child = dynamic_cast<TPMPart*>(node)) child->AssignDisassemblyIndex(false, limit, counter);
  }
  if (counter < limit) counter = -1;
}

int32_t TPMConnection::GetDisassemblingStep() const {
  TProductModel* model = GetProductModel();
  if (model != nullptr && !model->IsDisassemblyCurrent()) model->UpdateDisassembly();
  return FDisassemblingStep;
}

// ---------------------------------------------------------------- model

namespace {

// Clears the updating flag on every path out of an update.
class TUpdatingFlag {
 public:
  explicit TUpdatingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TUpdatingFlag() { flag_ = false; }
  TUpdatingFlag(const TUpdatingFlag&) = delete;
  TUpdatingFlag& operator=(const TUpdatingFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TProductModel::UpdateDisassembly() {
  if (FUpdatingDisassembly) return;
  TUpdatingFlag updating(FUpdatingDisassembly);
  FLastDisassemblyStep = 0;
  for (TPMPart* part : FPartTree->AllParts()) {
    part->SetDisassemblingStep(0);
    part->SetDisassemblyIndex(0);
  }
  for (int32_t i = 0; i < FPartTree->GetRelationCount(); ++i)
    if (auto* connection = dynamic_cast<TPMConnection*>(FPartTree->GetRelation(i))) connection->SetDisassemblingStep(0);
  auto* plan = dynamic_cast<TPlan2*>(FDisassemblyPlan);
  if (plan != nullptr && FPartTree->GetRootPartCount() > 0) {
    TDisassemblingAssistant assistant(plan);
    TCurrentAssistantScope current(&assistant);
    LinkProductModel(*plan, GetDisassemblyRoot());
    RunEndOfLifeWalk(*plan, 1);
  }
  SetDisassemblyState(2);
}

int32_t TProductModel::NumberPartsFrom(TPMPart* part, const std::string& groups, int32_t start) {
  if (part == nullptr) part = FPartTree->GetRootPart(0);
  if (part == nullptr) return -1;
  const std::vector<std::string> lines = SplitTextLines(groups);
  const int32_t next = part->NumberDisassembly(part, &lines, start, nullptr, false);
  if (next == start) return -1;
  FLastDisassemblyStep = next - 1;
  return FLastDisassemblyStep;
}

std::vector<TPMPart*> TProductModel::FindPartsByStep(TFlowBase* flow, int32_t from, int32_t to) {
  std::vector<TPMPart*> parts;
  if (flow != nullptr && flow == ProductFlow()) {
    if (TPMPart* root = GetDisassemblyRoot()) parts.push_back(root);
    return parts;
  }
  for (TPMPart* part : FPartTree->AllParts()) {
    TFlowBase* related = part->GetRelatedFlow();
    if (related == nullptr || !IsSameObject(related, flow)) continue;
    const int32_t step = part->GetDisassemblingStep();
    if (step >= from && step <= to) parts.push_back(part);
  }
  return parts;
}

std::vector<TPMPart*> TProductModel::FindPartsByFlow(TFlowBase* flow, int32_t from, int32_t to) {
  std::vector<TPMPart*> parts;
  if (flow != nullptr && flow == ProductFlow()) {
    if (TPMPart* root = GetDisassemblyRoot()) parts.push_back(root);
    return parts;
  }
  if (to < from) return parts;
  for (TPMPart* part : FPartTree->AllParts()) {
    if (flow == nullptr || part->GetRelatedFlow() != flow) continue;
    const int32_t index = part->GetDisassemblyIndex();
    if (index >= from && index <= to) parts.push_back(part);
  }
  return parts;
}

std::vector<IDisassemblyPart*> TProductModel::FindDisassemblyPartsByFlow(TFlowBase* flow, int32_t from, int32_t to) {
  std::vector<TPMPart*> parts = FindPartsByFlow(flow, from, to);
  return {parts.begin(), parts.end()};
}

void TProductModel::AssignReleaseSteps(TFlowBase* flow, int32_t step, int32_t& last) {
  const std::vector<TPMPart*> found = FindPartsByStep(flow, step, last);
  if (!found.empty()) {
    for (TPMPart* part : found) part->SetDisassemblyIndex(part->GetDisassemblingStep());
    return;
  }
  for (TPMPart* part : FPartTree->AllParts()) {
    TFlowBase* related = part->GetRelatedFlow();
    if (related == nullptr || !IsSameObject(related, flow)) continue;
    const int32_t part_step = part->GetDisassemblingStep();
    if (part_step <= 0 || part_step > step || part->GetDisassemblyIndex() > 0) continue;
    ++last;
    part->SetDisassemblyIndex(last);
    FLastDisassemblyStep = last;
  }
}

std::vector<TFlowBase*> TProductModel::GetFlowsInIndexRange(int32_t from, int32_t to) {
  std::vector<TFlowBase*> flows;
  if (from <= 0 || to <= 0) return flows;
  for (TPMPart* part : FPartTree->AllParts()) {
    TFlowBase* flow = part->GetRelatedFlow();
    const int32_t index = part->GetDisassemblyIndex();
    if (flow == nullptr || index < from || index > to) continue;
    if (std::find(flows.begin(), flows.end(), flow) == flows.end()) flows.push_back(flow);
  }
  return flows;
}

double TProductModel::GetDisassemblyCosts(int32_t from, int32_t to) {
  if (to < from) return 0.0;
  if (!IsDisassemblyCurrent()) UpdateDisassembly();
  double costs = 0.0;
  for (int32_t i = 0; i < FPartTree->GetRelationCount(); ++i) {
    auto* connection = dynamic_cast<TPMConnection*>(FPartTree->GetRelation(i));
    if (connection == nullptr) continue;
    const int32_t step = connection->GetDisassemblingStep();
    if (step >= from && step <= to) costs += connection->GetCost();
  }
  return costs;
}

}  // namespace kuvo
