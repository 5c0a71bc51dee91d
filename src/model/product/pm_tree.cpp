#include "model/product/pm_tree.h"

#include <algorithm>

#include "foundation/json_adapter.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "model/plans/plan.h"
#include "model/product/product_model.h"

namespace kuvo {

TPMTree::~TPMTree() { TPMTree::Clear(); }

TKuvoTreeNode* TPMTree::NewChildNode(TKuvoRootObject* data) { return new TPMPart(NextSubpartId(), this, data); }

void TPMTree::Clear() {
  // First to last, each out of the list before it is freed.
  std::vector<std::unique_ptr<TPMRelation>> relations = std::move(FRelations);
  FRelations.clear();
  for (auto& relation : relations) {
    relation->FListed = false;
    relation.reset();
  }
  if (!relations.empty()) MarkDisassemblyOutdated();
  TKuvoTree::Clear();
}

void TPMTree::Assign(const TKuvoTreeObject& source) {
  TKuvoTree::Assign(source);
  auto* tree = dynamic_cast<const TPMTree*>(&source);
  if (tree == nullptr) return;
  TIndexScope index(*this);
  for (const auto& relation : tree->FRelations) {
    TPMRelation* copy = AdoptRelation(relation->NewFor(relation->GetRelationID(), this));
    copy->Assign(*relation);
  }
}

std::unique_ptr<TPMTree> TPMTree::CloneFor(TProductModel* owner) const {
  auto copy = std::make_unique<TPMTree>(owner);
  copy->Assign(*this);
  return copy;
}

// ---------------------------------------------------------------- relations

TPMRelation* TPMTree::GetRelation(int32_t index) const {
  if (index < 0 || index >= GetRelationCount()) return nullptr;
  return FRelations[static_cast<size_t>(index)].get();
}

int32_t TPMTree::IndexOfRelation(const TPMRelation* relation) const {
  for (size_t i = 0; i < FRelations.size(); ++i)
    if (FRelations[i].get() == relation) return static_cast<int32_t>(i);
  return -1;
}

TPMRelation* TPMTree::AdoptRelation(std::unique_ptr<TPMRelation> relation) {
  if (relation == nullptr) return nullptr;
  TPMRelation* raw = relation.get();
  if (!raw->FListed) {
    raw->FListed = true;
    FRelations.push_back(std::move(relation));
  }
  return raw;
}

TPMConnection* TPMTree::NewConnection(int32_t id) {
  return static_cast<TPMConnection*>(AdoptRelation(std::make_unique<TPMConnection>(id, this)));
}

TPMprecedence* TPMTree::NewPrecedence(int32_t id) {
  return static_cast<TPMprecedence*>(AdoptRelation(std::make_unique<TPMprecedence>(id, this)));
}

std::unique_ptr<TPMRelation> TPMTree::RemoveRelation(TPMRelation* relation) {
  std::unique_ptr<TPMRelation> taken;
  const int32_t index = IndexOfRelation(relation);
  if (index >= 0) {
    taken = std::move(FRelations[static_cast<size_t>(index)]);
    FRelations.erase(FRelations.begin() + index);
    taken->FListed = false;
  }
  MarkDisassemblyOutdated();
  return taken;
}

void TPMTree::FreeRelation(TPMRelation* relation) { RemoveRelation(relation).reset(); }

bool TPMTree::RemovePartFromRelation(TPMRelation* relation, const TPMPart* part) {
  if (relation == nullptr || !relation->RemovePart(part)) return false;
  FreeRelation(relation);
  return true;
}

void TPMTree::RemovePartFromRelations(const TPMPart* part) {
  if (part == nullptr) return;
  for (int32_t i = GetRelationCount() - 1; i >= 0; --i) {
    TPMRelation* relation = GetRelation(i);
    if (relation != nullptr && relation->HasPart(part)) RemovePartFromRelation(relation, part);
  }
  MarkDisassemblyOutdated();
}

TPMRelation* TPMTree::FindNextRelation(const TPMPart* part, int32_t kind, const TPMRelation* after) const {
  if (part == nullptr) return nullptr;
  const int32_t start = after != nullptr ? IndexOfRelation(after) + 1 : 0;
  for (int32_t i = start; i < GetRelationCount(); ++i) {
    TPMRelation* relation = GetRelation(i);
    if (!relation->HasPart(part)) continue;
    if (kind == kRelationTypeConnection && relation->GetRelationType() != kRelationTypeConnection) continue;
    if (kind == kRelationTypePrecedence && relation->GetRelationType() != kRelationTypePrecedence) continue;
    return relation;
  }
  return nullptr;
}

void TPMTree::SortRelations() {
  TIndexScope index(*this);
  std::stable_sort(FRelations.begin(), FRelations.end(),
                   [](const auto& a, const auto& b) { return CompareRelations(a.get(), b.get()) < 0; });
}

void TPMTree::MarkDisassemblyOutdated() const {
  if (FOwner != nullptr) FOwner->SetDisassemblyState(1);
}

// ---------------------------------------------------------------- parts

namespace {

void CollectParts(const TKuvoTreeObject& parent, std::vector<TPMPart*>& parts) {
  for (TKuvoTreeNode* node : parent.Children()) {
    if (TPMPart* part = AsPart(node)) parts.push_back(part);
    CollectParts(*node, parts);
  }
}

}  // namespace

TPMPart* TPMTree::FindPartById(int32_t id) const {
  if (FIds != nullptr) {
    auto found = FIds->find(id);
    return found != FIds->end() ? found->second : nullptr;
  }
  for (TPMPart* part : AllParts())
    if (part->GetPartID() == id) return part;
  return nullptr;
}

std::vector<TPMPart*> TPMTree::AllParts() const {
  std::vector<TPMPart*> parts;
  CollectParts(*this, parts);
  return parts;
}

int32_t TPMTree::PartPosition(const TPMPart* part) const {
  if (FPositions != nullptr) {
    auto found = FPositions->find(part);
    return found != FPositions->end() ? found->second : -1;
  }
  return GetNodeIndex(part);
}

TPMTree::TIndexScope::TIndexScope(const TPMTree& tree) : tree_(tree), owner_(tree.FPositions == nullptr) {
  if (!owner_) return;
  const std::vector<TPMPart*> parts = tree.AllParts();
  positions_.reserve(parts.size());
  ids_.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    positions_.emplace(parts[i], static_cast<int32_t>(i));
    ids_.emplace(parts[i]->GetPartID(), parts[i]);  // the first of an id wins, as in a walk
  }
  tree.FPositions = &positions_;
  tree.FIds = &ids_;
}

TPMTree::TIndexScope::~TIndexScope() {
  if (!owner_) return;
  tree_.FPositions = nullptr;
  tree_.FIds = nullptr;
}

void TPMTree::RemovePartsFromRelations(const std::unordered_set<const TPMPart*>& parts) {
  if (parts.empty()) return;
  // One pass: relations left incomplete are taken out, then freed.
  std::vector<std::unique_ptr<TPMRelation>> kept;
  std::vector<std::unique_ptr<TPMRelation>> freed;
  kept.reserve(FRelations.size());
  for (auto& relation : FRelations) {
    bool touched = false;
    for (int32_t p = relation->GetPartCount() - 1; p >= 0; --p) {
      if (parts.count(relation->GetPart(p)) == 0) continue;
      relation->RemovePart(relation->GetPart(p));
      touched = true;
    }
    if (touched && !relation->IsComplete()) {
      relation->FListed = false;
      freed.push_back(std::move(relation));
    } else {
      kept.push_back(std::move(relation));
    }
  }
  FRelations = std::move(kept);
  freed.clear();
  MarkDisassemblyOutdated();
}

TPMPart* TPMTree::GetRootPart(int32_t index) const { return AsPart(GetChild(index)); }

// A part keeps no cached data: handing the call down the tree would only walk
// it, once per scenario apply and group filter. Parts that come to cache
// something walk here again.
void TPMTree::ClearPartCaches() {}

// (A part's own ClearCaches(false) clears nothing: it keeps no cached data.)
void TPMTree::InvalidateModulePlans() {
  for (TPMPart* part : AllParts()) {
    if (const TPMModuleChain* chain = part->GetModuleChain()) chain->MarkPlanOutdated();
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i) part->GetMaterial(i)->GetModuleChain().MarkPlanOutdated();
    for (int32_t i = 0; i < part->GetLubricantCount(); ++i) part->GetLubricant(i)->GetModuleChain().MarkPlanOutdated();
  }
}

int32_t TPMTree::NextSubpartId() { return FOwner != nullptr ? FOwner->NextPartId() : ++FOwnIds; }

TPMPart* TPMTree::NewRootPart(const std::string& name) {
  return TPMPart::CreateNamed(NextSubpartId(), this, name);
}

// ---------------------------------------------------------------- JSON

void TPMTree::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  TJSONArraySOAdapter* parts = adapter.AddArray("parts");
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i)) part->WriteToJSON(*parts->AddObject());
  TJSONArraySOAdapter* connections = adapter.AddArray("connections");
  for (const auto& relation : FRelations)
    if (relation->GetRelationType() == kRelationTypeConnection) relation->WriteToJSON(*connections->AddObject());
  TJSONArraySOAdapter* precedences = adapter.AddArray("precedences");
  for (const auto& relation : FRelations)
    if (relation->GetRelationType() == kRelationTypePrecedence) relation->WriteToJSON(*precedences->AddObject());
}

void TPMTree::ReadRelationsFromJSON(TJSONObjectSOAdapter& adapter) {
  TIndexScope index(*this);
  if (TJSONArraySOAdapter* connections = adapter.GetArray("connections"))
    for (int32_t i = 0; i < connections->Count(); ++i)
      if (TJSONObjectSOAdapter* element = connections->GetItem(i)) NewConnection(NextSubpartId())->ReadFromJSON(*element);
  TJSONArraySOAdapter* precedences = adapter.GetArray("precedences");
  if (precedences == nullptr) return;
  for (int32_t i = 0; i < precedences->Count(); ++i) {
    TJSONObjectSOAdapter* element = precedences->GetItem(i);
    if (element == nullptr) continue;
    auto precedence = std::make_unique<TPMprecedence>(NextSubpartId(), this);
    try {
      precedence->ReadFromJSON(*element);
    } catch (const EConvertError& error) {
      // One broken element must not cost the others.
      AppendToMessageLog("Product model: precedence " + IntToText(i + 1) + " is skipped: " + error.what());
      continue;
    }
    AdoptRelation(std::move(precedence));
  }
}

// ---------------------------------------------------------------- passed on to the root parts

void TPMTree::ResolveReferences(const TReferenceResolver& resolver) {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i)) part->ResolveReferences(resolver);
}

void TPMTree::CollectRequiredReferences(TRequiredReferenceList& list) const {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i)) part->CollectRequiredReferences(list);
}

bool TPMTree::UsesObject(const TKuvoObject* object) const {
  for (int32_t i = GetRootPartCount() - 1; i >= 0; --i)
    if (TPMPart* part = GetRootPart(i); part != nullptr && part->UsesObject(object)) return true;
  return false;
}

void TPMTree::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i)) part->ReplaceReference(old_object, new_object);
}

void TPMTree::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                  bool skip_process_links) const {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i))
      part->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

bool TPMTree::MatchesPropertyText(const TSearchCriteria& criteria) const {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i); part != nullptr && part->MatchesPropertyText(criteria)) return true;
  return false;
}

bool TPMTree::MatchesReferences(TSearchCriteria& criteria) const {
  for (int32_t i = 0; i < GetRootPartCount(); ++i)
    if (TPMPart* part = GetRootPart(i); part != nullptr && part->MatchesReferences(criteria)) return true;
  return false;
}

std::string TPMTree::CompareTo(const TPMTree& other, TKuvoChangeReport& report) const {
  for (int32_t i = 0; i < GetRootPartCount() && i < other.GetRootPartCount(); ++i)
    GetRootPart(i)->CompareTo(other.GetRootPart(i), report);
  return {};
}

}  // namespace kuvo
