// The scenarios' fixture: the plans' real cache with a small nested model
// (root plan "Root" holding two instances of process "Pump", one of plan
// "Sub", which holds an instance of process "Pump"; the pump's parameters
// speed 3, load 200 with deviation 10 %, heat 1, noise 2), and fake
// product-model nodes for the part settings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/plans/plan_base.h"
#include "model/scenarios/scenario_structure.h"
#include "plan_fixture.h"

namespace kuvo::test {

// A product-model node with the fields a test sets directly.
class FakePMNode : public IScenarioPMNode {
 public:
  explicit FakePMNode(TPMNodeKind kind, std::string name = {}) : kind(kind), name(std::move(name)) {}
  // A link lets go of its module as a real one does.
  ~FakePMNode() override { SetModule(nullptr); }
  FakePMNode(const FakePMNode&) = delete;
  FakePMNode& operator=(const FakePMNode&) = delete;
  TPMNodeKind GetNodeKind() const override { return kind; }
  std::string GetPartName() const override { return name; }
  int32_t GetChildPartCount() const override { return static_cast<int32_t>(parts.size()); }
  IScenarioPMNode* GetChildPart(int32_t i) const override { return At(parts, i); }
  int32_t GetMaterialCount() const override { return static_cast<int32_t>(materials.size()); }
  IScenarioPMNode* GetMaterial(int32_t i) const override { return At(materials, i); }
  int32_t GetLubricantCount() const override { return static_cast<int32_t>(lubricants.size()); }
  IScenarioPMNode* GetLubricant(int32_t i) const override { return At(lubricants, i); }
  TKuvoObject* GetFlow() const override { return flow; }
  double GetAmount() const override { return amount; }
  void SetAmount(double value) override { amount = value; }
  IScenarioPMNode* GetModuleChain() const override { return chain.get(); }
  int32_t GetLinkCount() const override { return static_cast<int32_t>(links.size()); }
  IScenarioPMNode* GetLink(int32_t i) const override { return At(links, i); }
  TKuvoObject* GetModule() const override { return module; }
  // Counts the uses of a plan module as a real link does.
  void SetModule(TKuvoObject* new_module) override;

  FakePMNode* AddPart(const std::string& part_name, double part_amount = 0.0);
  FakePMNode* AddMaterial(TKuvoObject* material_flow, double material_amount, bool lubricant = false);
  // A link over `link_module` at the end of the node's module chain (made
  // on first use).
  FakePMNode* AddLink(TKuvoObject* link_module);

  TPMNodeKind kind;
  std::string name;
  TKuvoObject* flow = nullptr;
  double amount = 0.0;
  std::vector<std::unique_ptr<FakePMNode>> parts, materials, lubricants;
  std::unique_ptr<FakePMNode> chain;
  std::vector<std::unique_ptr<FakePMNode>> links;
  TKuvoObject* module = nullptr;

 private:
  static IScenarioPMNode* At(const std::vector<std::unique_ptr<FakePMNode>>& list, int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
  }
};

// The lines `write` puts into a stream of `version` (-1: the current one).
std::vector<std::string> WrittenLines(const std::function<void(TKuvoFileStream&)>& write, int32_t version = -1);
// Hands `read` a stream of `version` holding `lines`.
void ReadLines(const std::vector<std::string>& lines, const std::function<void(TKuvoFileStream&)>& read,
               int32_t version = -1);

// A product model for the paths: a model object (a plain plan base, so that
// nothing takes it for a plan with instances) with root parts.
class FakeProductModel : public TBasicPlan, public IScenarioProductModel {
 public:
  int32_t GetRootPartCount() const override { return static_cast<int32_t>(parts.size()); }
  IScenarioPMNode* GetRootPart(int32_t i) const override {
    return i >= 0 && i < GetRootPartCount() ? parts[static_cast<size_t>(i)].get() : nullptr;
  }
  TKuvoObject* GetUsePhasePlan() const override { return nullptr; }
  TKuvoObject* GetDisassemblyPlan() const override { return nullptr; }
  FakePMNode* AddPart(const std::string& name) {
    parts.push_back(std::make_unique<FakePMNode>(TPMNodeKind::Part, name));
    return parts.back().get();
  }

  std::vector<std::unique_ptr<FakePMNode>> parts;
};

class ScenarioTest : public PlanCacheTest {
 protected:
  ScenarioTest();

  TProcess* pump_ = nullptr;
  TPlan2* sub_ = nullptr;
  TPlan2* root_ = nullptr;
  TBasicProcessInstance* first_pump_ = nullptr;
  TBasicProcessInstance* second_pump_ = nullptr;
  TBasicProcessInstance* sub_instance_ = nullptr;
  TBasicProcessInstance* inner_pump_ = nullptr;
};

}  // namespace kuvo::test
