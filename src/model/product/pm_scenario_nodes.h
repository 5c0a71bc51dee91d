// How the scenarios see the nodes of a product model's part tree: parts,
// materials and lubricants, module chains and module links each carry one
// of these small faces (IScenarioPMNode, model/scenarios) for their whole
// life, so the node a path holds is the same object on every walk.
//
// A face answers from its owner and writes back into it: a part's amount is
// its number of pieces; a material's or lubricant's its amount per piece; a
// link adds a local copy of a free module parameter when a scenario asks for
// one. OwnerOf gives the product-model object behind a node (nil when the
// node is not one of these faces).
//
// Ownership: a face is a member of its owner and never owned elsewhere.
// Threads: the model's thread.
#pragma once

#include "model/scenarios/scenario_structure.h"

namespace kuvo {

class TPMMatLub;
class TPMModuleChain;
class TPMModuleLink;
class TPMPart;

class TPMPartNode final : public IScenarioPMNode {
 public:
  explicit TPMPartNode(TPMPart* owner) : FOwner(owner) {}
  TPMPartNode(const TPMPartNode&) = delete;
  TPMPartNode& operator=(const TPMPartNode&) = delete;
  ~TPMPartNode() override = default;
  static TPMPart* OwnerOf(const IScenarioPMNode* node);

  TPMNodeKind GetNodeKind() const override { return TPMNodeKind::Part; }
  std::string GetPartName() const override;
  int32_t GetChildPartCount() const override;
  IScenarioPMNode* GetChildPart(int32_t index) const override;
  int32_t GetMaterialCount() const override;
  IScenarioPMNode* GetMaterial(int32_t index) const override;
  int32_t GetLubricantCount() const override;
  IScenarioPMNode* GetLubricant(int32_t index) const override;
  IScenarioPMNode* GetModuleChain() const override;
  double GetAmount() const override;
  // Marks the model's disassembly outdated when the number changes.
  void SetAmount(double value) override;

 private:
  TPMPart* FOwner;
};

class TPMItemNode final : public IScenarioPMNode {
 public:
  explicit TPMItemNode(TPMMatLub* owner) : FOwner(owner) {}
  TPMItemNode(const TPMItemNode&) = delete;
  TPMItemNode& operator=(const TPMItemNode&) = delete;
  ~TPMItemNode() override = default;
  static TPMMatLub* OwnerOf(const IScenarioPMNode* node);

  TPMNodeKind GetNodeKind() const override;
  IScenarioPMNode* GetModuleChain() const override;
  TKuvoObject* GetFlow() const override;
  // The module the chain has resolved (nothing is resolved here).
  TKuvoObject* GetModule() const override;
  // A lubricant's own last link, else its product model's mapping link.
  IScenarioPMNode* GetModuleLink() const override;
  double GetAmount() const override;
  // A different amount resets the chain's cached amount.
  void SetAmount(double value) override;

 private:
  TPMMatLub* FOwner;
};

class TPMChainNode final : public IScenarioPMNode {
 public:
  explicit TPMChainNode(TPMModuleChain* owner) : FOwner(owner) {}
  TPMChainNode(const TPMChainNode&) = delete;
  TPMChainNode& operator=(const TPMChainNode&) = delete;
  ~TPMChainNode() override = default;
  static TPMModuleChain* OwnerOf(const IScenarioPMNode* node);

  TPMNodeKind GetNodeKind() const override { return TPMNodeKind::ModuleChain; }
  TKuvoObject* GetModule() const override;
  int32_t GetLinkCount() const override;
  IScenarioPMNode* GetLink(int32_t index) const override;

 private:
  TPMModuleChain* FOwner;
};

class TPMLinkNode final : public IScenarioPMNode {
 public:
  explicit TPMLinkNode(TPMModuleLink* owner) : FOwner(owner) {}
  TPMLinkNode(const TPMLinkNode&) = delete;
  TPMLinkNode& operator=(const TPMLinkNode&) = delete;
  ~TPMLinkNode() override = default;
  static TPMModuleLink* OwnerOf(const IScenarioPMNode* node);

  TPMNodeKind GetNodeKind() const override { return TPMNodeKind::ModuleLink; }
  TKuvoObject* GetModule() const override;
  TObjectParameter* GetOrAddParameter(std::string_view name) override;
  // A process or a plan other than the current module (TPMModuleLink::SetModule).
  void SetModule(TKuvoObject* module) override;

 private:
  TPMModuleLink* FOwner;
};

}  // namespace kuvo
