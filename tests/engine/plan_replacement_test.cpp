// Plan replacements and the reduced model on the hand-written model
// tests/data/engine/materials.zrm (README there): the root plan "Frame" with
// the material groups "Metals" (materials "Steel sheet", "Aluminium" and an
// assembly fed by the steel sheet) and "Plastics", a "Transportation"
// instance and an assembly. The client touched Metals / Steel sheet.
#include <gtest/gtest.h>

#include <string>

#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "engine/plan_replacement.h"
#include "engine/search_tree.h"
#include "model/core/object_cache_interface.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace plan_replacement_test {
namespace {

class PlanReplacementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }
  void SetUp() override {
    session_.LoadModel(test::DataPath("engine/materials.zrm"), "");
    // The settings' tree: the material-specific branch with both groups.
    TSearchTreeNode* materials = master_.AddGrouping(kMaterialSpecificSettings);
    TSearchTreeNode* metals = materials->AddGrouping("Metals");
    metals->AddGrouping("Steel sheet");
    metals->AddGrouping("aluminium");
    materials->AddGrouping("Plastics")->AddGrouping("Aluminium");
    used_.AddGrouping("METALS")->AddGrouping("Steel sheet");
  }

  TPlan2* Plan(int32_t id) {
    return dynamic_cast<TPlan2*>(GetObjectCache()->GetObjectById(id, Ord(TObjectType::Plan)));
  }
  static std::string Names(const TPlan2& plan) {
    std::string names;
    for (int i = 0; i < plan.GetProcessInstanceCount(); ++i)
      names += (i ? "|" : "") + plan.GetProcessInstance(i)->GetDisplayName();
    return names;
  }

  test::ScopedTimeZone utc_{"UTC"};
  TKuvoSFModelSession session_;
  TSearchTreeNode master_, used_;
};

TEST_F(PlanReplacementTest, TheReducedModelKeepsTheTouchedGroupsAndMaterials) {
  TPlan2* frame = Plan(7);
  TPlan2* metals = Plan(5);
  TPlan2* steel_sheet = Plan(3);
  const int temp_plans = TempPlanCount();
  ASSERT_EQ(session_.BasicObject(), frame);
  ASSERT_TRUE(session_.ActivateReducedModel(&master_, used_));

  auto* reduced = dynamic_cast<TPlan2*>(session_.BasicObject());
  ASSERT_NE(reduced, nullptr);
  ASSERT_NE(reduced, frame);
  EXPECT_EQ(reduced->GetName(), "Frame");
  EXPECT_EQ(frame->GetName(), "Frame [original]");
  EXPECT_EQ(Names(*reduced), "Metals|Transportation|Assembly <u-so>");  // Plastics was not touched

  // All kept groups feed one new flow into the transport instance.
  ASSERT_EQ(reduced->GetFlowInstanceCount(), 1);
  const TFlowInstance* feed = reduced->GetFlowInstance(0);
  EXPECT_TRUE(feed->IsConnected(reduced->GetProcessInstance(0), false));
  EXPECT_TRUE(feed->IsConnected(reduced->GetProcessInstance(1), true));

  // The group instance refers to the reduced group plan, which keeps the
  // touched material (a clone of its plan) and the assembly it feeds.
  TPlan2* reduced_metals = reduced->GetProcessInstance(0)->GetSubPlan();
  ASSERT_NE(reduced_metals, nullptr);
  ASSERT_NE(reduced_metals, metals);
  EXPECT_EQ(metals->GetName(), "Metals [original]");
  EXPECT_EQ(Names(*reduced_metals), "Steel sheet|Assembly <u-so>");
  TPlan2* clone = reduced_metals->GetProcessInstance(0)->GetSubPlan();
  ASSERT_NE(clone, steel_sheet);
  EXPECT_EQ(clone->GetProcessInstanceCount(), 1);
  EXPECT_EQ(steel_sheet->GetName(), "Steel sheet [original]");
  ASSERT_EQ(reduced_metals->GetFlowInstanceCount(), 1);
  EXPECT_TRUE(reduced_metals->GetFlowInstance(0)->IsConnected(reduced_metals->GetProcessInstance(0), false));
  EXPECT_TRUE(reduced_metals->GetFlowInstance(0)->IsConnected(reduced_metals->GetProcessInstance(1), true));
  // The originals are untouched.
  EXPECT_EQ(Names(*metals), "Steel sheet [original]|Aluminium|Assembly <u-so>");
  EXPECT_EQ(frame->GetProcessInstanceCount(), 4);

  TPlan2ReplacementList& list = *session_.Replacements();
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(IsTempObject(list.Item(i)->Replacement()));

  EXPECT_EQ(TempPlanCount(), temp_plans + 3);

  // Back to the model's own plans; the replacements leave the cache.
  session_.ResetWorkState();
  EXPECT_EQ(session_.BasicObject(), frame);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(frame->GetName(), "Frame");
  EXPECT_EQ(metals->GetName(), "Metals");
  EXPECT_EQ(steel_sheet->GetName(), "Steel sheet");
  EXPECT_EQ(TempPlanCount(), temp_plans);
}

TEST_F(PlanReplacementTest, NoMaterialBranchNoReducedModel) {
  TSearchTreeNode other;
  other.AddGrouping("General");
  EXPECT_FALSE(session_.ActivateReducedModel(&other, used_));
  EXPECT_FALSE(session_.ActivateReducedModel(nullptr, used_));
  EXPECT_EQ(session_.BasicObject(), Plan(7));
}

TEST_F(PlanReplacementTest, ReplacementsSwitchOnceAndRefuseWhatIsNotTheirs) {
  TPlan2* metals = Plan(5);
  const int temp_plans = TempPlanCount();
  TPlan2ReplacementList list(nullptr);
  std::unique_ptr<TPlan2> variant = CreatePlanVariant(*metals);
  EXPECT_EQ(variant->GetProcessInstanceCount(), 0);
  EXPECT_EQ(variant->GetName(), "Metals [variante]");
  TPlan2* first_plan = variant.get();
  TPlan2Replacement* first = list.Add(metals, std::move(variant));
  // A second replacement of the same plan is not taken (nor registered).
  auto second_plan = CreatePlanVariant(*metals);
  EXPECT_EQ(list.Add(metals, std::move(second_plan)), first);
  EXPECT_EQ(list.Count(), 1);

  TBasicProcessInstance* user = Plan(7)->GetProcessInstance(0);
  EXPECT_THROW(
      {
        try {
          first->AddProcessInstance(user, metals);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "ProcessInstance must be based on the replacement plan.");
          throw;
        }
      },
      Exception);
  first->AddProcessInstance(user, first_plan);
  first->Activate();
  first->Activate();
  EXPECT_EQ(metals->GetName(), "Metals [original]");
  EXPECT_EQ(first_plan->GetName(), "Metals");
  EXPECT_EQ(user->GetSubPlan(), first_plan);
  first->Deactivate();
  first->Deactivate();
  EXPECT_EQ(metals->GetName(), "Metals");
  EXPECT_EQ(first_plan->GetName(), "Metals [variante]");
  EXPECT_EQ(user->GetSubPlan(), metals);

  try {
    TPlan2Replacement missing(&list, metals, nullptr);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Original or replacement plan not specified.");
  }
  EXPECT_EQ(TempPlanCount(), temp_plans + 1);
  list.Clear(true);
  EXPECT_EQ(TempPlanCount(), temp_plans);
}

// The reduced root plan is a copy of the frame: the formula of its
// "Transportation" instance (distance = the frame's parameter trips) reads
// the copy, so a value set on the reduced model reaches it; the frame keeps
// its own.
TEST_F(PlanReplacementTest, TheReducedRootPlansInstancesReadTheCopysParameters) {
  session_.LoadModel(test::DataPath("engine/materials_trips.zrm"), "");
  TPlan2* frame = Plan(7);
  ASSERT_NE(frame, nullptr);
  TObjectParameter* distance = frame->GetProcessInstance(2)->FindParameterByName("distance");
  ASSERT_NE(distance, nullptr);
  auto* trips = dynamic_cast<const TKuvoTokenVar*>(distance->GetFormula());
  ASSERT_NE(trips, nullptr);
  EXPECT_EQ(trips->GetName(), "trips");
  EXPECT_EQ(trips->GetOwner(), frame);
  ASSERT_TRUE(session_.ActivateReducedModel(&master_, used_));
  auto* reduced = dynamic_cast<TPlan2*>(session_.BasicObject());
  ASSERT_NE(reduced, nullptr);
  ASSERT_NE(reduced, frame);
  TBasicProcessInstance* transport = reduced->GetProcessInstance(1);
  ASSERT_EQ(transport->GetDisplayName(), "Transportation");
  reduced->SetParameterValue("trips", 4);
  reduced->UpdateParameterStates();
  reduced->EvaluateParameters();
  EXPECT_DOUBLE_EQ(transport->EvaluateParameter("distance"), 4);
  frame->UpdateParameterStates();
  frame->EvaluateParameters();
  EXPECT_DOUBLE_EQ(frame->GetProcessInstance(2)->EvaluateParameter("distance"), 1);
  session_.ResetWorkState();
}

}  // namespace
}  // namespace plan_replacement_test
}  // namespace kuvo
