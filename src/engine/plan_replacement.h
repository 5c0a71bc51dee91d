// Plan replacements: a working copy of a plan standing in for the original
// in a set of process instances, switchable both ways; the list of all
// replacements of one model, which also switches the model's basic object;
// and the building of the reduced model the engine computes on after a
// client changed material-specific settings: a copy of the root plan with
// only the touched material groups, whose group plans keep only the touched
// materials, whose material plans are cloned whole.
//
// Names: while a replacement is active the original plan carries " [original]"
// after its name and the replacement the plain name; while inactive the
// replacement carries " [variante]".
//
// Ownership: the replacement plans belong to the temporary-object cache from
// the moment the list takes them; clearing the list with deletion takes them
// back out and frees them. Original plans, instances and the environment are
// not owned.
//
// Threads: the engine's one thread.
#pragma once

#include <memory>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

class TBasicProcessInstance;
class TKuvoObject;
class TPlan2;
class TSearchTreeNode;

// What the replacements need of the model's scenario environment: its basic
// (root) object, and the references of its settings to a plan re-pointed.
class IPlanReplacementEnvironment {
 public:
  virtual TKuvoObject* GetBasicObject() const = 0;
  virtual void SetBasicObject(TKuvoObject* object) = 0;
  virtual void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object) = 0;

 protected:
  virtual ~IPlanReplacementEnvironment() = default;
};

inline constexpr const char* kOriginalPlanMark = " [original]";
inline constexpr const char* kPlanVariantMark = " [variante]";

class TPlan2ReplacementList;

class TPlan2Replacement {
 public:
  // Both plans required ("Original or replacement plan not specified.").
  // The replacement plan is named after the original + " [variante]".
  TPlan2Replacement(TPlan2ReplacementList* owner, TPlan2* original, TPlan2* replacement);
  // Deactivates.
  ~TPlan2Replacement();
  TPlan2Replacement(const TPlan2Replacement&) = delete;
  TPlan2Replacement& operator=(const TPlan2Replacement&) = delete;

  // `plan` must be the replacement plan ("ProcessInstance must be based on
  // the replacement plan.").
  void AddProcessInstance(TBasicProcessInstance* instance, TPlan2* plan);
  void Activate();
  void Deactivate();
  // Deactivates; with deletion the replacement plan leaves the
  // temporary-object cache and is freed; the plans are forgotten either way
  // and the instance list is emptied.
  void Clear(bool delete_replacement);

  bool IsActive() const { return fActive; }
  TPlan2* Original() const { return fOrig; }
  TPlan2* Replacement() const { return fRepl; }
  const std::vector<TBasicProcessInstance*>& Instances() const { return fPIs; }

 private:
  bool fActive = false;
  TPlan2* fOrig;
  TPlan2* fRepl;
  TPlan2ReplacementList* fOwner;
  std::vector<TBasicProcessInstance*> fPIs;
};

class TPlan2ReplacementList {
 public:
  // Remembers the environment (may be nil) and its basic object.
  explicit TPlan2ReplacementList(IPlanReplacementEnvironment* environment);
  // Clears with deletion.
  ~TPlan2ReplacementList();
  TPlan2ReplacementList(const TPlan2ReplacementList&) = delete;
  TPlan2ReplacementList& operator=(const TPlan2ReplacementList&) = delete;

  // The replacement of `original`: the existing one (then `replacement` is
  // dropped unregistered), else a new one whose plan the temporary-object
  // cache takes over. Raises when a plan is missing.
  TPlan2Replacement* Add(TPlan2* original, std::unique_ptr<TPlan2> replacement);
  void Activate();
  // Deactivates every replacement, then gives the environment back its
  // original basic object.
  void Deactivate();
  void Clear(bool delete_replacements);

  bool IsActive() const { return fActive; }
  int Count() const { return static_cast<int>(FList.size()); }
  TPlan2Replacement* Item(int index) const { return FList[static_cast<size_t>(index)].get(); }
  IPlanReplacementEnvironment* Environment() const { return fScenEnv; }

 private:
  bool fActive = false;
  std::vector<std::unique_ptr<TPlan2Replacement>> FList;
  IPlanReplacementEnvironment* fScenEnv;
  TKuvoObject* fScenEnvOrigRoot = nullptr;
};

// A new plan with the plan's basic data only (object data, parameters,
// colour, pixel size, graphic; no instances), named the plan's name +
// " [variante]", with the plan's type id.
std::unique_ptr<TPlan2> CreatePlanVariant(const TPlan2& plan);

// The reduced copy of the root plan: material groups (groupings of
// `material_node`) that `used_tree` names are copied with reduced group
// plans, untouched ones are left out, everything else is copied; the root
// plan's "Transportation" instance receives one new flow from all kept
// groups. Every replaced plan goes into `list`. The copy is owned by the
// temporary-object cache.
TPlan2* ReduceRootPlan(TPlan2ReplacementList& list, TPlan2& root, const TSearchTreeNode& material_node,
                       const TSearchTreeNode& used_tree);
// The reduced copy of a material-group plan: touched materials with cloned
// material plans, untouched materials left out, the rest copied; all touched
// materials feed one flow into what the first of them fed.
std::unique_ptr<TPlan2> ReduceMaterialGroupPlan(TPlan2ReplacementList& list, TPlan2& group_plan,
                                                const TSearchTreeNode& group_node,
                                                const TSearchTreeNode& used_group_node);
// Puts the reduced model in place: nothing (false) when the environment's
// basic object is no plan, or `master_tree` (the scenario settings' tree of
// the first group; may be nil) has no grouping "Material specific settings";
// else the reduced root plan becomes the basic object and the list is
// activated (true).
bool ActivateReducedModel(TPlan2ReplacementList& list, const TSearchTreeNode* master_tree,
                          const TSearchTreeNode& used_tree);

inline constexpr const char* kMaterialSpecificSettings = "Material specific settings";
inline constexpr const char* kTransportationInstance = "Transportation";

}  // namespace kuvo
