#include "model/flows/flow_name_proposals.h"

#include <algorithm>
#include <variant>

#include "foundation/collation.h"
#include "foundation/program_settings.h"
#include "foundation/utf.h"
#include "model/core/folder.h"
#include "model/core/folder_walker.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"

namespace kuvo {
namespace {

std::unique_ptr<TT9ProposalTFlow>& ProposalsHolder() {
  static std::unique_ptr<TT9ProposalTFlow> instance;
  return instance;
}

TKuvoObject* ModelObjectOf(const TObservedObject& observed) {
  const auto* object = std::get_if<TKuvoObject*>(&observed);
  return object != nullptr ? *object : nullptr;
}

// The text after the first `count` code points.
std::string_view AfterCodePoints(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < count && pos < text.size(); ++i) NextCodePoint(text, pos);
  return text.substr(pos);
}

}  // namespace

TT9ProposalTFlow& TT9ProposalTFlow::Instance() {
  std::unique_ptr<TT9ProposalTFlow>& holder = ProposalsHolder();
  if (!holder) holder = std::make_unique<TT9ProposalTFlow>(TKuvoSettings::Instance().owProcessT9ProposalsTFlow);
  return *holder;
}

TT9ProposalTFlow* TT9ProposalTFlow::InstanceIfExists() { return ProposalsHolder().get(); }

void TT9ProposalTFlow::FreeInstance() {
  if (FlowProposalsSlot().Get() == ProposalsHolder().get()) FlowProposalsSlot().Register(nullptr);
  ProposalsHolder().reset();
}

bool TT9ProposalTFlow::Find(std::string_view name, size_t& index) const {
  size_t low = 0;
  size_t high = FList.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (CompareText(FList[mid].Data.Name, name) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  index = low;
  return low < FList.size() && CompareText(FList[low].Data.Name, name) == 0;
}

void TT9ProposalTFlow::AddEntry(const std::string& name, const TGUID& flow) {
  size_t index = 0;
  if (Find(name, index)) {
    std::vector<TGUID>& flows = FList[index].Flows;
    if (std::find(flows.begin(), flows.end(), flow) == flows.end()) flows.push_back(flow);
    return;
  }
  FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(index), TEntry{{name, flow}, {flow}});
}

void TT9ProposalTFlow::DropFlowAt(size_t index, const TGUID& flow) {
  TEntry& entry = FList[index];
  entry.Flows.erase(std::remove(entry.Flows.begin(), entry.Flows.end(), flow), entry.Flows.end());
  if (entry.Flows.empty())
    FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(index));
  else if (entry.Data.Guid == flow)
    entry.Data.Guid = entry.Flows.front();
}

void TT9ProposalTFlow::Rebuild() {
  FList.clear();
  auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache());
  if (types == nullptr) return;
  TKuvoTypeTreeIterator walker(false);
  walker.SetOnObject([this](TKuvoObject* object, int32_t) {
    if (object != nullptr && object->GetObjectClass() == TObjectType::Flow) AddFlow(object);
  });
  walker.Iterate(types->GetTypeById(Ord(TObjectType::Flow) * kTypeIdFactor));
}

void TT9ProposalTFlow::AddFlow(TKuvoObject* object) {
  auto* flow = dynamic_cast<TFlowBase*>(object);
  if (flow == nullptr) return;
  AddEntry(flow->GetName(), flow->GetGuid());
  AddEntry(flow->GetDisplayNameWithType(), flow->GetGuid());
}

void TT9ProposalTFlow::RemoveFlow(TKuvoObject* object) {
  auto* flow = dynamic_cast<TFlowBase*>(object);
  if (flow == nullptr) return;
  for (const std::string& name : {flow->GetName(), flow->GetDisplayNameWithType()}) {
    size_t index = 0;
    if (!Find(name, index)) continue;
    TEntry& entry = FList[index];
    // A name that only other flows bring stays; so does one this list never
    // learnt from the flow (those other flows brought it).
    if (std::find(entry.Flows.begin(), entry.Flows.end(), flow->GetGuid()) != entry.Flows.end())
      DropFlowAt(index, flow->GetGuid());
  }
}

void TT9ProposalTFlow::UpdateFlow(TKuvoObject* object) {
  auto* flow = dynamic_cast<TFlowBase*>(object);
  if (flow == nullptr) return;
  size_t index = 0;
  if (Find(flow->GetDisplayNameWithType(), index)) return;
  // The flow's old names are no longer known: drop the flow from every entry.
  for (size_t i = FList.size(); i-- > 0;) {
    const std::vector<TGUID>& flows = FList[i].Flows;
    if (std::find(flows.begin(), flows.end(), flow->GetGuid()) != flows.end()) DropFlowAt(i, flow->GetGuid());
  }
  AddFlow(flow);
}

std::string TT9ProposalTFlow::GetProposal(std::string_view typed) {
  if (!FEnabled) return {};
  size_t index = 0;
  if (Find(typed, index)) return {};
  if (index >= FList.size()) return {};
  const std::string& name = FList[index].Data.Name;
  if (!UpperCaseStr(name).starts_with(UpperCaseStr(typed))) return {};
  return std::string(AfterCodePoints(name, CodePointCount(typed)));
}

void TT9ProposalTFlow::ObjectAdded(const TObservedObject& object) { AddFlow(ModelObjectOf(object)); }

void TT9ProposalTFlow::ObjectChanged(const TObservedObject& object) { UpdateFlow(ModelObjectOf(object)); }

void TT9ProposalTFlow::ObjectDeleted(const TObservedObject& object) { RemoveFlow(ModelObjectOf(object)); }

void RegisterFlowNameProposals() { FlowProposalsSlot().Register(&TT9ProposalTFlow::Instance()); }

}  // namespace kuvo
