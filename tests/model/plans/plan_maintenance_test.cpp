// How a plan follows changes of what it uses: a flow instance whose output
// is gone is removed with the warning (in silent mode a message-log line,
// and the instances' other rows survive the next save), a newer object of
// the same flow keeps it working, and a flow replacement that makes two
// flow instances carry one flow merges them.
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/flows/flow_mapping.h"
#include "model/plans/disassembly_link.h"
#include "storage/database_info.h"
#include "plan_fixture.h"
#include "support/message_capture.h"
#include "support/temp_store.h"

namespace kuvo {
namespace plan_maintenance_test {
namespace {

// Mill gives 2 Steel and 1 Slag, User (fixed at 1) takes as much; two flow
// instances.
class PlanMaintenanceTest : public test::TempStoreSuite<test::PlanCacheTest> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xProzInst; DELETE FROM xInstParm; DELETE FROM xPsInstFl; DELETE FROM xFlusInst; "
         "DELETE FROM xFlInstPt; DELETE FROM xFlInstSt; DELETE FROM xPlaene; DELETE FROM xPlanParm;");
    steel_ = AddFlow(1, "Steel", mass_);
    slag_ = AddFlow(2, "Slag", mass_);
    mill_ = AddProcess(1, "Mill");
    AddParameter(*mill_, "rate", 2.0);
    AddExchange(*mill_, false, *steel_, 2.0);
    AddExchange(*mill_, false, *slag_, 1.0);
    user_ = AddProcess(2, "User");
    AddExchange(*user_, true, *steel_, 2.0);
    AddExchange(*user_, true, *slag_, 1.0);
    plan_ = AddPlan(7, "Works");
    mill_instance_ = AddInstance(*plan_, mill_);
    user_instance_ = AddInstance(*plan_, user_, 1.0, true);
    plan_->NewFlowInstance(steel_, mill_instance_, user_instance_);
    plan_->NewFlowInstance(slag_, mill_instance_, user_instance_);
    plan_->Calculate();
  }
  void DropOutput(TFlow* flow) {
    TIOList& outputs = mill_->GetIOs().GetList(false);
    outputs.Delete(outputs.IndexOfFlow(flow, TIOType::iotPlain), true);
    plan_->ClearInstanceIOCaches(false);
  }

  TFlow* steel_ = nullptr;
  TFlow* slag_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* user_ = nullptr;
  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* mill_instance_ = nullptr;
  TBasicProcessInstance* user_instance_ = nullptr;
};

TEST_F(PlanMaintenanceTest, AFlowInstanceWhoseOutputIsGoneIsRemovedWithTheWarning) {
  test::TMessageRecorder messages;
  DropOutput(slag_);
  plan_->RepairFlowInstances(mill_instance_);
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetFlow(), steel_);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Input or output missing!\r\nPlan: Works\r\nFlow \"Slag\" is removed.");
}

TEST_F(PlanMaintenanceTest, InSilentModeTheRemovalIsLoggedAndTheInstancesKeepTheirRows) {
  plan_->SaveToDB(*store_);
  const int32_t rows = Scalar("SELECT COUNT(*) FROM xProzInst") + Scalar("SELECT COUNT(*) FROM xInstParm") +
                       Scalar("SELECT COUNT(*) FROM xPsInstFl");
  ASSERT_GT(Scalar("SELECT COUNT(*) FROM xInstParm"), 0);
  test::TScopedMessageLog log;
  test::TMessageRecorder messages;
  const bool silent = SilentMode();
  SetSilentMode(true);
  DropOutput(slag_);
  plan_->RepairFlowInstances(mill_instance_);
  SetSilentMode(silent);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_NE(log.Text().find("Plan \"Works\": the flow instance of flow \"Slag\" could no longer be connected"),
            std::string::npos)
      << log.Text();
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFlusInst"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzInst") + Scalar("SELECT COUNT(*) FROM xInstParm") +
                Scalar("SELECT COUNT(*) FROM xPsInstFl"),
            rows);
}

TEST_F(PlanMaintenanceTest, ANewerObjectOfTheSameFlowKeepsTheFlowInstanceWorking) {
  test::TMessageRecorder messages;
  TFlow* newer = AddFlow(3, "Steel", mass_, steel_->GetGuid());
  // The processes now hold the newer object (their lists stay sorted by flow id).
  for (TProcess* process : {mill_, user_}) {
    const bool input = process == user_;
    TIOList& list = process->GetIOs().GetList(input);
    list.Delete(list.IndexOfFlow(steel_, TIOType::iotPlain), true);
    AddExchange(*process, input, *newer, 2.0);
  }
  plan_->ClearInstanceIOCaches(false);
  plan_->RepairFlowInstances(mill_instance_);
  plan_->RepairFlowInstances(user_instance_);
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 2) << (messages.texts.empty() ? "" : messages.texts[0]);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetFlow(), newer);
  plan_->Calculate();
  EXPECT_FALSE(plan_->GetFlowInstance(0)->IsBroken());
  EXPECT_NEAR(mill_instance_->GetScale(), 1.0, 1e-12);
}

// The user took cooling water in place of its water input; the water flow
// is then replaced by its successor of a later service pack, which the
// built-in mapping knows: the replacement moves over to the successor and
// the flow instance stays.
TEST_F(PlanMaintenanceTest, AReplacementFollowsTheMappedSuccessorOfTheFlowItReplaced) {
  const int32_t pack = GetCurrentServicePackNumber();
  SetCurrentServicePackNumber(19);
  TFlowMapper::FreeInstance();
  TFlow* water_old = AddFlow(5, "Water", mass_, StrToGuid("{2AB2AFE5-0525-4D32-A93B-1CA561DAE341}"));
  TFlow* water_new = AddFlow(6, "Water", mass_, StrToGuid("{0123D60D-1C78-4A38-9FA0-90B1B6C9491E}"));
  TFlow* cooling = AddFlow(7, "Cooling water", mass_);
  AddExchange(*mill_, false, *cooling, 1.0);
  AddExchange(*user_, true, *water_old, 1.0);
  plan_->ClearInstanceIOCaches(false);
  ASSERT_TRUE(user_instance_->ReplaceFlow(water_old, cooling));
  plan_->NewFlowInstance(cooling, mill_instance_, user_instance_);
  ASSERT_TRUE(user_instance_->HasFlow(cooling, true, TIOType::iotPlain));

  TIOList& inputs = user_->GetIOs().GetList(true);
  inputs.Delete(inputs.IndexOfFlow(water_old, TIOType::iotPlain), true);
  AddExchange(*user_, true, *water_new, 1.0);
  plan_->ClearInstanceIOCaches(false);
  test::TMessageRecorder messages;
  plan_->RepairFlowInstances(user_instance_);
  SetCurrentServicePackNumber(pack);
  TFlowMapper::FreeInstance();

  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 3);
  EXPECT_TRUE(user_instance_->HasFlow(cooling, true, TIOType::iotPlain));
  EXPECT_EQ(user_instance_->ForwardMapFlow(water_new), cooling);
}

// The mill gives its slag as Dross to the user; then the mill's process
// holds a newer object of Slag (same GUID, another id): the mill still gives
// Dross, through a replacement that now starts from the newer object.
TEST_F(PlanMaintenanceTest, AReplacedFlowRenewedInTheProcessKeepsItsReplacement) {
  TFlow* dross = AddFlow(8, "Dross", mass_);
  AddExchange(*user_, true, *dross, 1.0);
  plan_->DeleteFlowInstance(plan_->GetFlowInstance(1));
  plan_->ClearInstanceIOCaches(false);
  ASSERT_TRUE(mill_instance_->ReplaceFlow(slag_, dross));
  plan_->NewFlowInstance(dross, mill_instance_, user_instance_);
  TFlow* newer = AddFlow(11, "Slag", mass_, slag_->GetGuid());
  DropOutput(slag_);
  AddExchange(*mill_, false, *newer, 1.0);
  plan_->ClearInstanceIOCaches(false);
  ASSERT_FALSE(mill_instance_->HasFlow(dross, false, TIOType::iotPlain));

  test::TMessageRecorder messages;
  plan_->RepairFlowInstances(mill_instance_);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 2);
  EXPECT_EQ(plan_->GetFlowInstance(1)->GetFlow(), dross);
  EXPECT_TRUE(mill_instance_->HasFlow(dross, false, TIOType::iotPlain));
  EXPECT_EQ(mill_instance_->ForwardMapFlow(newer), dross);
  plan_->Calculate();
  EXPECT_FALSE(plan_->GetFlowInstance(1)->IsBroken());
}

TEST_F(PlanMaintenanceTest, ReplacingAFlowByOneThatAnotherFlowInstanceCarriesMergesThem) {
  plan_->ReplaceReference(slag_, steel_, 0);
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetFlow(), steel_);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetSourceCount(), 1);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetSinkCount(), 1);
}

TEST_F(PlanMaintenanceTest, AfterAChangeThePlanIsRepairedRecalculatedAndSavedWhereTheCacheHoldsIt) {
  plan_->SaveToDB(*store_);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM xFlusInst"), 2);
  ASSERT_EQ(cache_.GetObjectById(plan_->GetId(), plan_->Get_I_TYPE()), plan_);
  cache_.AttachDatabase(store_);
  test::TMessageRecorder messages;
  // The mill loses its slag and now gives 4 steel.
  DropOutput(slag_);
  DropOutput(steel_);
  AddExchange(*mill_, false, *steel_, 4.0);
  plan_->ClearInstanceIOCaches(false);
  auto report = std::make_unique<TKuvoChangeReport>();
  report->FChangedObject = mill_;
  report->FDataChanged = true;
  cache_.NotifyChange(std::move(report));
  plan_->UpdateFromChanges();
  cache_.CloseDatabase();
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_NEAR(mill_instance_->GetScale(), 0.5, 1e-12);
  // Saved as it now stands: one flow instance, the new scale.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFlusInst"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzInst WHERE xScale = 0.5"), 1);
}

// The user takes Dross in place of its Slag input, so the slag flow
// instance no longer meets a slag input there.
class PlanMappedFlowTest : public PlanMaintenanceTest {
 protected:
  void SetUp() override {
    PlanMaintenanceTest::SetUp();
    dross_ = AddFlow(8, "Dross", mass_);
    // Mapped while unconnected; the slag flow instance is drawn again after.
    plan_->DeleteFlowInstance(plan_->GetFlowInstance(1));
    ASSERT_TRUE(user_instance_->ReplaceFlow(slag_, dross_));
    plan_->NewFlowInstance(slag_, mill_instance_, user_instance_);
    ASSERT_FALSE(user_instance_->HasFlow(slag_, true, TIOType::iotPlain));
  }
  // A Smelter instance whose output `output` reaches the user as Dross.
  TBasicProcessInstance* AddSmelter(TFlow* output) {
    TProcess* smelter = AddProcess(9, "Smelter");
    AddExchange(*smelter, false, *output, 1.0);
    TBasicProcessInstance* instance = AddInstance(*plan_, smelter);
    if (output != dross_) {
      EXPECT_TRUE(instance->ReplaceFlow(output, dross_));
    }
    plan_->NewFlowInstance(dross_, instance, user_instance_);
    return instance;
  }
  TFlow* dross_ = nullptr;
};

TEST_F(PlanMappedFlowTest, WithoutAnotherCarrierTheInstanceDropsItsMapping) {
  test::TMessageRecorder messages;
  plan_->RepairFlowInstances(user_instance_);
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 2);
  EXPECT_EQ(plan_->GetFlowInstance(1)->GetFlow(), slag_);
  EXPECT_TRUE(user_instance_->HasFlow(slag_, true, TIOType::iotPlain));
}

TEST_F(PlanMappedFlowTest, AnotherCarrierOfTheMappedFlowTakesTheFailedFlowOver) {
  TFlow* ash = AddFlow(10, "Ash", mass_);
  TBasicProcessInstance* smelter = AddSmelter(ash);
  test::TMessageRecorder messages;
  plan_->RepairFlowInstances(user_instance_);
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 3);
  EXPECT_EQ(plan_->GetFlowInstance(2)->GetFlow(), slag_);
  EXPECT_EQ(smelter->ForwardMapFlow(ash), slag_);
  EXPECT_TRUE(user_instance_->HasFlow(slag_, true, TIOType::iotPlain));
}

TEST_F(PlanMappedFlowTest, ACarrierWhoseSourceHasTheMappedFlowItselfKeepsTheFailure) {
  AddSmelter(dross_);
  test::TMessageRecorder messages;
  plan_->RepairFlowInstances(user_instance_);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Input or output missing!\r\nPlan: Works\r\nFlow \"Slag\" is removed.");
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 2);
  EXPECT_EQ(plan_->GetFlowInstance(1)->GetFlow(), dross_);
}

TEST_F(PlanMaintenanceTest, ConnectableFlowsAreTheSinksInputsNotYetCarriedFromTheSource) {
  const auto offered = [this](TBasicProcessInstance& source, TBasicProcessInstance& sink) {
    std::unique_ptr<TIOList> list = plan_->GetConnectableFlows(source, sink);
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) names.push_back(list->GetItem(i)->GetFlow()->GetName());
    EXPECT_EQ(list->GetOwner(), nullptr);
    list->ClearList(true);
    return names;
  };
  // Both flows are carried already; the sink takes nothing the source gives
  // the other way round.
  EXPECT_TRUE(offered(*mill_instance_, *user_instance_).empty());
  EXPECT_TRUE(offered(*user_instance_, *mill_instance_).empty());
  // A flow instance gone: its flow is offered again.
  plan_->DeleteFlowInstance(plan_->GetFlowInstance(1));
  EXPECT_EQ(offered(*mill_instance_, *user_instance_), std::vector<std::string>{"Slag"});
  // An output of IO type 0 is not offered; a sink input matches one output only.
  TFlow* dust = AddFlow(4, "Dust", mass_);
  AddExchange(*mill_, false, *dust, 1.0, 0);
  AddExchange(*user_, true, *dust, 1.0, 0);
  plan_->ClearInstanceIOCaches(false);
  EXPECT_EQ(offered(*mill_instance_, *user_instance_), std::vector<std::string>{"Slag"});

  // A sink whose one input is the product flow takes the source's one output.
  TFlow* product = AddFlow(kProductFlowId, "Product", mass_);
  TProcess* press = AddProcess(5, "Press");
  AddExchange(*press, false, *slag_, 1.0);
  TProcess* shredder = AddProcess(6, "Shredder");
  AddExchange(*shredder, true, *product, 1.0);
  TBasicProcessInstance* press_instance = AddInstance(*plan_, press);
  TBasicProcessInstance* shredder_instance = AddInstance(*plan_, shredder);
  EXPECT_EQ(offered(*press_instance, *shredder_instance), std::vector<std::string>{"Slag"});
  EXPECT_TRUE(offered(*mill_instance_, *shredder_instance).empty());
}

// A product of one part: the end-of-life plan's product placeholder hands
// the part to a dismantling placeholder, which numbers it up to step 3.
class TOnePartProduct final : public IDisassemblyPart, public IDisassemblyModel {
 public:
  explicit TOnePartProduct(TFlowBase* flow) : FFlow(flow) {}
  TFlowBase* GetPartFlow() const override { return FFlow; }
  IDisassemblyModel* GetDisassemblyModel() const override { return const_cast<TOnePartProduct*>(this); }
  double GetPartAmount(int32_t, IDataObject*, bool&) override { return 1.0; }
  int32_t GetPartDisassemblyIndex() override { return 0; }
  void AssignAllDisassemblyIndexes(int32_t, int32_t&) override {}
  bool IsDisassemblyCurrent() const override { return true; }
  void UpdateDisassembly() override {}
  IDisassemblyPart* GetDisassemblyRootPart() const override { return const_cast<TOnePartProduct*>(this); }
  int32_t GetLastDisassemblyStep() const override { return 0; }
  int32_t NumberDisassemblyFrom(IDisassemblyPart*, const std::string&, int32_t) override { return 3; }
  void AssignReleaseSteps(TFlowBase*, int32_t, int32_t&) override {}
  std::vector<IDisassemblyPart*> FindDisassemblyPartsByFlow(TFlowBase*, int32_t, int32_t) override { return {this}; }
  std::vector<TFlowBase*> GetFlowsInIndexRange(int32_t, int32_t) override { return {}; }
  double GetDisassemblyCosts(int32_t, int32_t) override { return 0.0; }

 private:
  TFlowBase* FFlow;
};

// The end-of-life plan sits as a sub-plan in an outer plan without a
// product placeholder of its own: the outer plan's deepest step is the one
// its sub-plan reached.
TEST_F(PlanMaintenanceTest, ThePlanAnswersItsPartItsIndexAndTheDeepestStepOfItsSubPlans) {
  TFlow* frame = AddFlow(12, "Frame", mass_);
  TOnePartProduct product(frame);
  TPlan2* end_of_life = AddPlan(8, "End of life");
  TBasicProcessInstance* main = AddInstance(*end_of_life, nullptr);
  main->SetEndOfLifeType(kEndOfLifeProduct);
  TBasicProcessInstance* dismantle = AddInstance(*end_of_life, nullptr);
  dismantle->SetEndOfLifeType(kEndOfLifeDisassembling);
  end_of_life->NewFlowInstance(frame, main, dismantle);
  TPlan2* outer = AddPlan(9, "Recycling");
  AddInstance(*outer, end_of_life);

  EXPECT_EQ(GetDisassemblyIndex(*plan_), -1);
  EXPECT_EQ(GetProductModelPart(*plan_), nullptr);
  LinkProductModel(*end_of_life, &product);
  EXPECT_EQ(GetProductModelPart(*end_of_life), &product);
  EXPECT_EQ(main->GetLinkedPart(), &product);
  EXPECT_EQ(dismantle->GetLinkedPart(), nullptr);
  EXPECT_EQ(GetDisassemblyIndex(*end_of_life), 0);
  {
    TDisassemblingAssistant assistant(outer);
    TCurrentAssistantScope current(&assistant);
    RunEndOfLifeWalk(*outer, 1);
    EXPECT_EQ(dismantle->GetLinkedPart(), &product);
    EXPECT_EQ(dismantle->GetStoredDisassemblyIndex(), 3);
    EXPECT_EQ(GetMaxDisassemblyLevel(*end_of_life), 3);
    EXPECT_EQ(GetMaxDisassemblyLevel(*outer), 3);
  }
  LinkProductModel(*end_of_life, nullptr);
  EXPECT_EQ(GetProductModelPart(*end_of_life), nullptr);
}

}  // namespace
}  // namespace plan_maintenance_test
}  // namespace kuvo
