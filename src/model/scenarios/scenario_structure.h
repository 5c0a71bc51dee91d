// What the scenarios see of a model's structure: the objects an object path
// can step through (plans and their process instances, type folders, and the
// product model's part tree), and the narrow faces through which the
// scenarios reach the product model, which lives in a library above them.
//
// The product model's classes implement IScenarioProductModel (the model
// itself) and IScenarioPMNode (parts, materials, lubricants, module chains,
// module links); the scenarios find them by dynamic_cast and treat an object
// that implements neither as no product model. Tests use small fakes.
//
// Nothing here owns anything: nodes belong to their product model, instances
// to their plan, folders to the object cache. Threads: the thread that owns
// the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

class IFolder;
class TBasicProcessInstance;
class TKuvoObject;
class TKuvoRootObject;
class TObjectParameter;

enum class TPMNodeKind : uint8_t { Part, Material, Lubricant, ModuleChain, ModuleLink };

// A node of a product model's part tree as the scenarios see it. Answers that
// do not fit the node's kind are the empty ones (0, nil, empty text).
class IScenarioPMNode {
 public:
  virtual TPMNodeKind GetNodeKind() const = 0;

  // ---- Parts ----
  virtual std::string GetPartName() const { return {}; }
  virtual int32_t GetChildPartCount() const { return 0; }
  virtual IScenarioPMNode* GetChildPart(int32_t index) const { return nullptr; }
  virtual int32_t GetMaterialCount() const { return 0; }
  virtual IScenarioPMNode* GetMaterial(int32_t index) const { return nullptr; }
  virtual int32_t GetLubricantCount() const { return 0; }
  virtual IScenarioPMNode* GetLubricant(int32_t index) const { return nullptr; }
  // The module chain of a part or of a material or lubricant; nil when none.
  virtual IScenarioPMNode* GetModuleChain() const { return nullptr; }

  // ---- Materials and lubricants ----
  virtual TKuvoObject* GetFlow() const { return nullptr; }
  // The process or plan the node's module chain resolved (a material or
  // lubricant), or the linked module (a module link); nil when none.
  virtual TKuvoObject* GetModule() const { return nullptr; }
  // A lubricant's module link; nil when none.
  virtual IScenarioPMNode* GetModuleLink() const { return nullptr; }

  // ---- Amounts ----
  // The amount of a material, a lubricant or a (child) part. Setting it
  // marks what depends on it outdated.
  virtual double GetAmount() const { return 0.0; }
  virtual void SetAmount(double value) {}

  // ---- Module chains and links ----
  virtual int32_t GetLinkCount() const { return 0; }
  virtual IScenarioPMNode* GetLink(int32_t index) const { return nullptr; }
  // A link's local parameter of that name (added as a copy of the module's
  // free parameter when missing); nil when the module has none.
  virtual TObjectParameter* GetOrAddParameter(std::string_view name) { return nullptr; }
  // A link takes another module (a private copy of its plan); the link's
  // parameters that the new module offers stay. Nothing for other nodes.
  virtual void SetModule(TKuvoObject* module) {}

 protected:
  virtual ~IScenarioPMNode() = default;
};

// The product model object (a TKuvoObject) as the scenarios see it.
class IScenarioProductModel {
 public:
  virtual int32_t GetRootPartCount() const = 0;
  virtual IScenarioPMNode* GetRootPart(int32_t index) const = 0;
  virtual TKuvoObject* GetUsePhasePlan() const = 0;
  virtual TKuvoObject* GetDisassemblyPlan() const = 0;

 protected:
  virtual ~IScenarioProductModel() = default;
};

// One object a path reaches: a model object or process instance, a type
// folder, or a node of a product model's part tree; at most one is set.
struct TPathNode {
  TKuvoRootObject* Root = nullptr;
  IFolder* Folder = nullptr;
  IScenarioPMNode* Node = nullptr;

  TPathNode() = default;
  TPathNode(TKuvoRootObject* root) : Root(root) {}  // NOLINT: a node is a root object
  TPathNode(IFolder* folder) : Folder(folder) {}    // NOLINT
  TPathNode(IScenarioPMNode* node) : Node(node) {}  // NOLINT

  bool IsNull() const { return Root == nullptr && Folder == nullptr && Node == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  bool operator==(const TPathNode&) const = default;

  TKuvoObject* Object() const;
  TBasicProcessInstance* Instance() const;
  IScenarioProductModel* ProductModel() const;
  bool IsNodeOf(TPMNodeKind kind) const;
};

// The structure below a node, as the scenario walks see it: a plan gives its
// process instances; a process instance its referenced object's children; a
// product model its root parts, then its use-phase plan, then its
// disassembly plan; a part its child parts, materials, lubricants and module
// chain; a material or lubricant its module chain; a chain its links; a
// link its module.
int32_t GetStructureChildCount(const TPathNode& node);
TPathNode GetStructureChild(const TPathNode& node, int32_t index);

// The occurrence number of an instance in its plan: 1 + the earlier
// instances that refer to the same object (same id and kind); for an
// instance that refers to nothing, 1 + the earlier instances with the same
// end-of-life kind.
int32_t InstanceOccurrenceNumber(const TBasicProcessInstance& instance);
// The occurrence numbers of all instances of the plan a node is or stands
// for, in instance order, counted in one pass; empty for other nodes.
std::vector<int32_t> InstanceOccurrenceNumbers(const TPathNode& node);

// Whether the text is one plain identifier: a letter or "_", then letters,
// digits or "_".
bool IsValidIdent(std::string_view text);

}  // namespace kuvo
