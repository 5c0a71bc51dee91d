// Flow-name proposals: where the user types a flow name, the rest of the first
// known flow name that begins with what was typed is proposed (type-ahead).
// TT9ProposalTFlow keeps the sorted list of known flow names and stays current
// by observing model changes (I_KuvoObserver); the application controller
// reaches it through IFlowProposals (registered by RegisterFlowNameProposals)
// and rebuilds it when a fill of the object cache has finished.
//
// Every flow contributes two entries: its name and its name with its folder
// ("Water [Resources]"). Names are distinct under the case-insensitive
// locale order; an entry keeps the GUID of the first flow that brought it and
// stays as long as any flow it knows still brings that name: deleting one of
// two flows named "Water" keeps the "Water" entry.
//
// Threads: main thread only (observer notices arrive there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "model/core/application_controller.h"
#include "model/core/model_interfaces.h"

namespace kuvo {

class TKuvoObject;
class TFlowBase;

// The completion interface that name-typing grids use.
class IT9Proposal {
 public:
  // Empties the list and fills it from the flows' folder tree (visible flows).
  virtual void Rebuild() = 0;
  // A flow's two entries; anything else is ignored.
  virtual void AddFlow(TKuvoObject* object) = 0;
  // The flow no longer brings its two names; an entry goes when no flow it
  // knows brings its name any more.
  virtual void RemoveFlow(TKuvoObject* object) = 0;
  // The rest of the first name that begins with `typed` (ignoring case);
  // empty when disabled, when `typed` is a complete name, or when none fits.
  virtual std::string GetProposal(std::string_view typed) = 0;
  virtual void SetEnabled(bool enabled) = 0;

 protected:
  virtual ~IT9Proposal() = default;
};

// One entry: the name and the GUID of the flow that brought it first.
struct TFlowData {
  std::string Name;
  TGUID Guid;
};

class TT9ProposalTFlow final : public IT9Proposal, public I_KuvoObserver, public IFlowProposals {
 public:
  // `enabled` is the initial Enabled state.
  explicit TT9ProposalTFlow(bool enabled = true) : FEnabled(enabled) {}

  // The process-wide list, created empty on first use with Enabled from the
  // program setting owProcessT9ProposalsTFlow; lives until FreeInstance.
  static TT9ProposalTFlow& Instance();
  // The instance when it exists; nil otherwise.
  static TT9ProposalTFlow* InstanceIfExists();
  static void FreeInstance();

  // IT9Proposal / IFlowProposals
  void Rebuild() override;
  void AddFlow(TKuvoObject* object) override;
  void RemoveFlow(TKuvoObject* object) override;
  std::string GetProposal(std::string_view typed) override;
  void SetEnabled(bool enabled) override { FEnabled = enabled; }
  I_KuvoObserver* GetObserver() override { return this; }

  // When the flow's name with its folder is not in the list (its name or its
  // folder changed): the flow's entries are dropped, then AddFlow.
  void UpdateFlow(TKuvoObject* object);

  // I_KuvoObserver: added → AddFlow, changed → UpdateFlow, deleted → RemoveFlow.
  void ObjectAdded(const TObservedObject& object) override;
  void ObjectChanged(const TObservedObject& object) override;
  void ObjectDeleted(const TObservedObject& object) override;

  bool GetEnabled() const { return FEnabled; }
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  const TFlowData& Get(int32_t index) const { return FList.at(static_cast<size_t>(index)).Data; }

 private:
  struct TEntry {
    TFlowData Data;
    // Every flow that brings the name, the first one first.
    std::vector<TGUID> Flows;
  };
  // The lowest position of an equal name (found) or the insertion position.
  bool Find(std::string_view name, size_t& index) const;
  void AddEntry(const std::string& name, const TGUID& flow);
  // Drops the flow from the entry at `index`; the entry goes with its last flow.
  void DropFlowAt(size_t index, const TGUID& flow);

  std::vector<TEntry> FList;
  bool FEnabled;
};

// Registers the process-wide list as the controller's flow proposals
// (FlowProposalsSlot). Start-up calls it once.
void RegisterFlowNameProposals();

}  // namespace kuvo
