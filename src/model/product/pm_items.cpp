#include "model/product/pm_items.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/parametrized_object.h"
#include "model/product/pm_lookup.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

// The search number of lubricant flow names (the "lubricant" list).
constexpr int32_t kLubricantFlowSearchNumber = 10093229;

TFlowBase* CachedFlow(int32_t id) { return LookUpCached<TFlowBase>(id, kFlowTypeCode); }

void AddOnce(std::vector<TKuvoObject*>& list, TKuvoObject* object) {
  if (object != nullptr && std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

}  // namespace

// ---------------------------------------------------------------- TPMMatLub

TPMMatLub::TPMMatLub(TPMPart* part, TFlowBase* flow, double amount)
    : FPart(part), FAmount(amount), FFlow(flow) {
  FModuleChain.SetOwner(nullptr, this);
}

TPMMatLub::~TPMMatLub() = default;

TProductModel* TPMMatLub::GetProductModel() const { return FPart != nullptr ? FPart->GetProductModel() : nullptr; }

void TPMMatLub::SetFlowById(int32_t id) { SetFlow(CachedFlow(id)); }

double TPMMatLub::SetAmount(double value) {
  const double old = FAmount;
  if (value != FAmount) {
    FAmount = value;
    FModuleChain.ResetAmount();
    FModuleChain.NoteChanged();
  }
  return old;
}

void TPMMatLub::SetMarked(bool value) {
  FFlags = value ? (FFlags | kItemFlagMarked) : (FFlags & ~kItemFlagMarked);
}

std::string TPMMatLub::GetFlowName() const { return FFlow != nullptr ? FFlow->GetDisplayName() : std::string(); }

void TPMMatLub::Reset() {
  FFlags = 0;
  SetAmount(0);
  SetFlow(nullptr);
  FModuleChain.Clear();
}

void TPMMatLub::Assign(const TPMMatLub& source) {
  if (&source == this) return;
  Reset();
  FFlags = source.FFlags;
  SetFlow(source.FFlow);
  SetAmount(source.FAmount);
  FModuleChain.Assign(source.FModuleChain);
}

TParametrizedKuvoObject* TPMMatLub::GetModule() { return FModuleChain.GetModule(FPart, this); }

int32_t TPMMatLub::GetImageIndex() {
  if (HasModule())
    if (TParametrizedKuvoObject* module = GetModule()) return module->GetImageIndex();
  return FFlow != nullptr ? FFlow->GetImageIndex() : -1;
}

TPMModuleLink* TPMMatLub::GetEffectiveLink() const {
  if (TPMModuleLink* own = GetLastLink()) return own;
  TProductModel* model = GetProductModel();
  if (model == nullptr) return nullptr;
  return model->GetLubricantMappings().FindLink(FFlow, FPart->GetNation(), FPart->GetSite());
}

void TPMMatLub::SetSingleLink(std::unique_ptr<TPMModuleLink> link) {
  FModuleChain.Clear();
  if (link != nullptr) FModuleChain.AddLink(std::move(link));
}

void TPMMatLub::DefaultLastLinkOutput() {
  TPMModuleLink* last = GetLastLink();
  if (last == nullptr || FFlow == nullptr || last->GetFlow(kLinkOutput) != nullptr) return;
  auto* flow = dynamic_cast<TFlow*>(FFlow);
  last->ChooseDefaultFlow(kLinkOutput, flow != nullptr ? flow->GetReferenceQuantity() : nullptr);
}

namespace {

// Q is the measure, or lies in the measure's folder or below it.
bool CountsFor(const TQuantity* quantity, const IDataObject* measure) {
  if (quantity == nullptr) return false;
  if (quantity == measure) return true;
  const auto* folder = dynamic_cast<const IFolder*>(measure);
  return folder != nullptr && quantity->IsOfType(folder->GetId());
}

// The unit group the flow gives for the measure: a quantity's own; for a
// folder the one shared by the flow's quantities that lie in it (nil when
// they differ or none does).
TUnit* MeasureUnitGroup(TFlow& flow, IDataObject* measure) {
  if (auto* quantity = dynamic_cast<TQuantity*>(measure)) return quantity->GetReferenceUnit();
  if (dynamic_cast<IFolder*>(measure) == nullptr) return nullptr;
  TUnit* common = nullptr;
  const auto take = [&](const TQuantity* quantity) {
    if (!CountsFor(quantity, measure)) return true;
    TUnit* unit = quantity->GetReferenceUnit();
    if (common != nullptr && common != unit) return false;
    common = unit;
    return true;
  };
  if (!take(flow.GetReferenceQuantity())) return nullptr;
  for (int32_t i = 0; i < flow.GetConversionCount(); ++i)
    if (!take(flow.GetConversion(i)->GetQuantity())) return nullptr;
  return common;
}

}  // namespace

double TPMMatLub::GetObjectAmount(IDataObject* measure, TUnit*& unit, bool& mismatch,
                                  const IQuantityWeighting* weighting, bool sign_free) {
  auto* flow = dynamic_cast<TFlow*>(FFlow);
  if (flow == nullptr || mismatch || FAmount == 0) return 0.0;
  double result = 0.0;
  TParametrizedKuvoObject* module = GetModule();
  if (module == nullptr) {
    result = FAmount * flow->GetConversionFactor(measure, unit, mismatch, nullptr, sign_free ? 0 : 2, weighting);
  } else {
    auto* reference_flow = dynamic_cast<TFlow*>(FModuleChain.GetOutputFlow());
    if (reference_flow == nullptr) reference_flow = flow;
    std::vector<TQuantity*> quantities;
    if (auto* quantity = dynamic_cast<TQuantity*>(measure)) {
      quantities.push_back(quantity);
    } else {
      quantities.push_back(flow->GetReferenceQuantity());
      for (int32_t i = 0; i < flow->GetConversionCount(); ++i) quantities.push_back(flow->GetConversion(i)->GetQuantity());
    }
    for (TQuantity* quantity : quantities) {
      if (mismatch) break;
      if (!CountsFor(quantity, measure)) continue;
      if (unit == nullptr)
        unit = quantity->GetReferenceUnit();
      else if (unit != quantity->GetReferenceUnit())
        mismatch = true;
      if (mismatch) {
        result = 0.0;
        break;
      }
      if (flow->IsConversionDynamicFor(quantity)) {
        result += FAmount * reference_flow->GetConversionFactor(quantity, nullptr, mismatch, module,
                                                                sign_free ? 1 : 2, weighting);
      } else {
        result += FAmount * flow->GetConversionFactor(quantity, unit, mismatch, nullptr, sign_free ? 0 : 2, weighting);
      }
    }
  }
  if (unit == nullptr) unit = MeasureUnitGroup(*flow, measure);
  return result;
}

void TPMMatLub::CollectMaterialQuantities(std::vector<TKuvoObject*>& list) const {
  auto* flow = dynamic_cast<TFlow*>(FFlow);
  if (flow == nullptr) return;
  TQuantity* reference = flow->GetReferenceQuantity();
  if (reference != nullptr && reference->GetContinuous()) AddOnce(list, reference);
  for (int32_t i = 0; i < flow->GetConversionCount(); ++i) {
    TQuantity* quantity = flow->GetConversion(i)->GetQuantity();
    if (quantity != nullptr && quantity->GetContinuous()) AddOnce(list, quantity);
  }
}

std::string TPMMatLub::WriteToText() const {
  return (FFlow != nullptr ? IntToText(FFlow->GetId()) : std::string("0")) + "," + IntToText(FFlags) + "," +
         QuoteField(FloatToText(FAmount)) + "," + FModuleChain.WriteToText();
}

void TPMMatLub::ReadFromText(std::string_view line) {
  size_t pos = 0;
  SetFlowById(GetNextIntField(line, pos));
  FFlags = static_cast<uint8_t>(GetNextIntField(line, pos) & 0xFF);
  SetAmount(GetNextFloatField(line, pos));
  FModuleChain.ReadFromText(pos < line.size() ? line.substr(pos) : std::string_view());
  FModuleChain.NoteChanged();
  DefaultLastLinkOutput();
}

bool TPMMatLub::UsesObject(const TKuvoObject* object) const {
  return object != nullptr && (object == FFlow || FModuleChain.UsesObject(object));
}

void TPMMatLub::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  if (old_object != nullptr && old_object == FFlow) SetFlow(dynamic_cast<TFlowBase*>(new_object));
  FModuleChain.ReplaceReference(old_object, new_object);
}

void TPMMatLub::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                    bool skip_process_links) const {
  if (FFlow != nullptr) FFlow->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  FModuleChain.AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

// ---------------------------------------------------------------- materials and lubricants

TPMMaterial::TPMMaterial(TPMPart* part, TFlowBase* flow, double amount) : TPMMatLub(part, flow, amount) {}

TPMMaterial* TPMMaterial::CloneFor(TPMPart* part) const {
  auto* copy = new TPMMaterial(part, FFlow, FAmount);
  copy->Assign(*this);
  return copy;
}

void TPMMaterial::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  FFlow = ResolveReference<TFlowBase>(requester, resolver, FFlow);
  FModuleChain.ResolveReferences(requester, resolver);
}

void TPMMaterial::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateFolder, TObjectType::Flow);
  FModuleChain.CollectRequiredReferences(list);
}

void TPMMaterial::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("flow-ref", GuidOrEmpty(FFlow));
  adapter.SetDouble("amount", FAmount);
  FModuleChain.WriteLinksToJSON(*adapter.AddArray("moduleChain"));
}

TPMLubricant::TPMLubricant(TPMPart* part, TFlowBase* flow, double amount) : TPMMatLub(part, flow, amount) {}

TPMLubricant* TPMLubricant::CloneFor(TPMPart* part) const {
  auto* copy = new TPMLubricant(part, FFlow, FAmount);
  copy->Assign(*this);
  return copy;
}

void TPMLubricant::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  FFlow = ResolveReference<TFlowBase>(requester, resolver, FFlow);
  if (TPMModuleLink* link = GetEffectiveLink()) link->ResolveReferences(requester, resolver);
}

void TPMLubricant::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateFolder, TObjectType::Flow);
  if (const TPMModuleLink* link = GetEffectiveLink()) link->CollectRequiredReferences(list);
}

void TPMLubricant::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("flow-ref", GuidOrEmpty(FFlow));
  adapter.SetDouble("amount", FAmount);
  TJSONArraySOAdapter* links = adapter.AddArray("moduleLinks");
  if (const TPMModuleLink* own = GetLastLink()) own->WriteToJSON(*links->AddObject());
}

// ---------------------------------------------------------------- TPMLubricantMapping

TPMLubricantMapping::TPMLubricantMapping(TFlowBase* flow, std::string location, std::unique_ptr<TPMModuleLink> link)
    : FFlow(flow), FLocation(std::move(location)), FModuleLink(std::move(link)) {}

std::unique_ptr<TPMLubricantMapping> TPMLubricantMapping::Clone() const {
  return std::make_unique<TPMLubricantMapping>(FFlow, FLocation, FModuleLink != nullptr ? FModuleLink->Clone() : nullptr);
}

void TPMLubricantMapping::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("location", FLocation);
  adapter.SetString("flow-ref", GuidOrEmpty(FFlow));
  TJSONArraySOAdapter* links = adapter.AddArray("moduleLinks");
  if (FModuleLink != nullptr) FModuleLink->WriteToJSON(*links->AddObject());
}

void TPMLubricantMapping::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  FFlow = ResolveReference<TFlowBase>(requester, resolver, FFlow);
  if (FModuleLink != nullptr) FModuleLink->ResolveReferences(requester, resolver);
}

void TPMLubricantMapping::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateFolder, TObjectType::Unknown);
  if (FModuleLink != nullptr) FModuleLink->CollectRequiredReferences(list);
}

bool TPMLubricantMapping::UsesObject(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  if (FModuleLink != nullptr && FModuleLink->UsesObject(object)) return true;
  return object == FFlow || (FFlow != nullptr && FFlow->UsesObject(object, 1));
}

void TPMLubricantMapping::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  if (FModuleLink != nullptr) FModuleLink->ReplaceReference(old_object, new_object);
  if (old_object != nullptr && old_object == FFlow)
    if (auto* flow = dynamic_cast<TFlowBase*>(new_object)) FFlow = flow;
}

// ---------------------------------------------------------------- TPMLubricantMappings

TPMLubricantMapping* TPMLubricantMappings::GetMapping(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TPMLubricantMappings::SetMapping(TFlowBase* flow, const std::string& location,
                                      std::unique_ptr<TPMModuleLink> link) {
  if (flow == nullptr) return;
  NoteTreeShapeChanged();  // items of that flow resolve through it
  const int32_t index = IndexOf(flow, location);
  if (index >= 0)
    FItems[static_cast<size_t>(index)]->SetModuleLink(std::move(link));
  else
    FItems.push_back(std::make_unique<TPMLubricantMapping>(flow, location, std::move(link)));
}

int32_t TPMLubricantMappings::IndexOf(const TFlowBase* flow, std::string_view location) const {
  return flow != nullptr ? IndexOfFlowId(flow->GetId(), location) : -1;
}

int32_t TPMLubricantMappings::IndexOfFlowId(int32_t flow_id, std::string_view location) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    const TPMLubricantMapping& mapping = *FItems[static_cast<size_t>(i)];
    if (mapping.GetFlow() != nullptr && mapping.GetFlow()->GetId() == flow_id &&
        SameText(mapping.GetLocation(), location))
      return i;
  }
  return -1;
}

TPMModuleLink* TPMLubricantMappings::FindLink(const TFlowBase* flow, std::string_view nation,
                                              std::string_view site) const {
  if (flow == nullptr) return nullptr;
  for (std::string_view location : {site, nation}) {
    if (location.empty()) continue;
    const int32_t index = IndexOf(flow, location);
    if (index >= 0 && FItems[static_cast<size_t>(index)]->GetModuleLink() != nullptr)
      return FItems[static_cast<size_t>(index)]->GetModuleLink();
  }
  const int32_t index = IndexOf(flow, "");
  return index >= 0 ? FItems[static_cast<size_t>(index)]->GetModuleLink() : nullptr;
}

void TPMLubricantMappings::Assign(const TPMLubricantMappings& source) {
  if (&source == this) return;
  Clear();
  for (const auto& mapping : source.FItems) FItems.push_back(mapping->Clone());
}

void TPMLubricantMappings::CompareTo(const TPMLubricantMappings& other, TKuvoChangeReport& report) const {
  bool differ = GetCount() != other.GetCount();
  for (int32_t i = 0; !differ && i < GetCount(); ++i) {
    const TPMLubricantMapping& a = *FItems[static_cast<size_t>(i)];
    const TPMLubricantMapping& b = *other.FItems[static_cast<size_t>(i)];
    const bool a_link = a.GetModuleLink() != nullptr;
    const bool b_link = b.GetModuleLink() != nullptr;
    differ = !IsSameRootObject(a.GetFlow(), b.GetFlow()) || !SameText(a.GetLocation(), b.GetLocation()) ||
             a_link != b_link || (a_link && !a.GetModuleLink()->IsEqual(b.GetModuleLink()));
  }
  if (!differ) return;
  report.FDataChanged = true;
  report.GetDetails().AddChangedDetail("lubricant");
}

bool TPMLubricantMappings::MatchesPropertyText(const TSearchCriteria& criteria) const {
  for (const auto& description : criteria.TextProperties) {
    if (description->SearchNumber() != kLubricantFlowSearchNumber) continue;
    for (const auto& mapping : FItems) {
      if (mapping->GetFlow() != nullptr &&
          criteria.MatchesSearchWords(kSearchPropertyTextWords, mapping->GetFlow()->GetName()))
        return true;
      if (mapping->GetModuleLink() != nullptr && mapping->GetModuleLink()->GetCategories().MatchesSearchCriteria(criteria))
        return true;
    }
  }
  return false;
}

void TPMLubricantMappings::WriteToJSON(TJSONArraySOAdapter& array) const {
  for (const auto& mapping : FItems) mapping->WriteToJSON(*array.AddObject());
}

void TPMLubricantMappings::WriteToStream(IKuvoFileStream& stream) const {
  stream.WriteLine(IntToText(GetCount()));
  for (const auto& mapping : FItems) {
    std::string line = QuoteField(mapping->GetLocation()) + "," +
                       (mapping->GetFlow() != nullptr ? IntToText(mapping->GetFlow()->GetId()) : std::string("0"));
    if (mapping->GetModuleLink() != nullptr) line += "," + mapping->GetModuleLink()->WriteToText();
    stream.WriteLine(line);
  }
}

void TPMLubricantMappings::ReadFromStream(IKuvoFileStream& stream) {
  Clear();
  std::string line = stream.ReadLine();
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "lubricant mapping");
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "lubricant mappings");
    line = stream.ReadLine();
    pos = 0;
    std::string location = GetNextField(line, pos);
    const int32_t flow_id = GetNextIntField(line, pos);
    std::unique_ptr<TPMModuleLink> link;
    if (pos < line.size()) {
      link = std::make_unique<TPMModuleLink>();
      link->ReadFromText(line, pos);
    }
    TFlowBase* flow = CachedFlow(flow_id);
    if (flow == nullptr) {
      AppendToMessageLog("Lubricant mapping \"" + location + "\" is dropped: flow " + IntToText(flow_id) +
                         " is unknown");
      continue;
    }
    SetMapping(flow, location, std::move(link));
  }
}

void TPMLubricantMappings::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  for (const auto& mapping : FItems) mapping->ResolveReferences(requester, resolver);
}

void TPMLubricantMappings::CollectRequiredReferences(TRequiredReferenceList& list) const {
  for (const auto& mapping : FItems) mapping->CollectRequiredReferences(list);
}

bool TPMLubricantMappings::UsesObject(const TKuvoObject* object) const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->UsesObject(object)) return true;
  return false;
}

void TPMLubricantMappings::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  for (const auto& mapping : FItems) mapping->ReplaceReference(old_object, new_object);
}

void TPMLubricantMappings::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                               bool with_references, bool skip_process_links) const {
  for (const auto& mapping : FItems) {
    if (mapping->GetFlow() != nullptr)
      mapping->GetFlow()->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
    if (mapping->GetModuleLink() != nullptr && mapping->GetModuleLink()->GetModule() != nullptr)
      mapping->GetModuleLink()->GetModule()->AddToDependencyList(list, sorted_count, with_references,
                                                                  skip_process_links);
  }
}

}  // namespace kuvo
