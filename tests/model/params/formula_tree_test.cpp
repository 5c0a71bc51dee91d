// Tree queries and rewriting: flow functions, parameter and object
// dependencies (also through parameters that name each other), copies with
// new owners, comparison, constancy, cycle checks and renaming, plan
// retargeting, references for exports and re-linking after loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula_test_objects.h"
#include "model/core/folder.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"

namespace kuvo {
namespace formula_tree_test {
namespace {

using test::DisplayText;
using test::Infix;
using test::TFormulaWorld;
using test::TTestParameter;

class FormulaTreeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(EvaluationContextDepth(), 0u);
    SetFormulaProblemCollection(false);
  }

  // Sets every parameter of the object to `state`.
  static void SetStates(test::TTestParameters& params, uint8_t state) {
    for (size_t i = 0; i < params.Count(); ++i) params.At(i)->state = state;
  }

  TFormulaWorld w_;  // proc: a=2, b=3, c=4, x=0; GlobalSet.g=10; PlanA.p=1, Inst1 (3) over Proc with i=7
};

// ---- Flow functions ----

TEST_F(FormulaTreeTest, FlowConvertAppliesToItsFlowAndEitherQuantity) {
  test::TTestModelObject area(TObjectType::Quantity, "Area", 53);
  test::TTestFlow copper("Copper", 18);
  w_.cache.Add(&area);
  w_.cache.Add(&copper);
  TKuvoTokenPtr token = Infix(&w_.proc, "2*f_q_convert(Steel;Mass;Volume)");
  ASSERT_TRUE(token);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_TRUE(token->ContainsFlowFunction());
  EXPECT_TRUE(token->FlowFunctionUsesFlow(&w_.steel, &w_.volume));  // third operand
  EXPECT_TRUE(token->FlowFunctionUsesFlow(&w_.steel, &w_.mass));    // second operand
  EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.steel, &area));
  EXPECT_FALSE(token->FlowFunctionUsesFlow(&copper, &w_.mass));
  // The flow in a quantity place does not count as the flow.
  EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.mass, &w_.volume));

  TKuvoTokenPtr plain = Infix(&w_.proc, "a+Steel");
  EXPECT_FALSE(plain->ContainsFlowFunction());
  EXPECT_FALSE(plain->FlowFunctionUsesFlow(&w_.steel, &w_.mass));
}

TEST_F(FormulaTreeTest, SeparationNeedsTheContextToCarryTheFlow) {
  TKuvoTokenPtr token = Infix(&w_.proc, "vf_separation(Mass;2;Volume;a)");
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->ContainsFlowFunction());
  {
    TEvaluationContextGuard guard(&w_.proc);
    EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.steel, &w_.volume));  // no exchange of Steel yet
    w_.proc.exchange_flows.insert(&w_.steel);
    EXPECT_TRUE(token->FlowFunctionUsesFlow(&w_.steel, &w_.volume));
    EXPECT_TRUE(token->FlowFunctionUsesFlow(&w_.steel, &w_.mass));
    // Only quantity places (every second operand from the first) count.
    test::TTestModelObject area(TObjectType::Quantity, "Area", 53);
    EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.steel, &area));
  }
  {
    TEvaluationContextGuard guard(w_.inst1);
    EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.steel, &w_.mass));
    w_.inst1->flows.insert(&w_.steel);
    EXPECT_TRUE(token->FlowFunctionUsesFlow(&w_.steel, &w_.mass));
  }
  {
    TEvaluationContextGuard guard(&w_.global);  // neither process nor instance
    EXPECT_FALSE(token->FlowFunctionUsesFlow(&w_.steel, &w_.mass));
  }
}

// ---- Objects and parameters ----

TEST_F(FormulaTreeTest, DependsOnAndRefersToObjects) {
  TKuvoTokenPtr token = Infix(&w_.proc, "GlobalSet.g*f_q_convert(Steel;Mass;Volume)+a");
  ASSERT_TRUE(token);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_TRUE(token->DependsOnObject(&w_.global));  // owner of a variable
  EXPECT_TRUE(token->DependsOnObject(&w_.steel));   // object reference
  EXPECT_TRUE(token->DependsOnObject(&w_.proc));    // owner of a
  EXPECT_FALSE(token->DependsOnObject(&w_.plan));
  EXPECT_FALSE(token->DependsOnObject(nullptr));
  EXPECT_TRUE(token->RefersToObject(&w_.steel));
  EXPECT_FALSE(token->RefersToObject(&w_.global));  // variables do not refer to objects
}

TEST_F(FormulaTreeTest, ObjectReferenceThroughReplacementOfTheInstance) {
  test::TTestFlow copper("Copper", 18);
  w_.cache.Add(&copper);
  w_.inst1->replacements[&w_.steel] = &copper;
  TKuvoTokenPtr token = Infix(w_.inst1, "f_q_convert(Steel;Mass;Volume)");
  ASSERT_TRUE(token);
  TEvaluationContextGuard guard(w_.inst1);
  EXPECT_TRUE(token->DependsOnObject(&copper));  // the object the instance uses
  EXPECT_TRUE(token->FlowFunctionUsesFlow(&copper, &w_.mass));
}

TEST_F(FormulaTreeTest, ReplaceObjectRepointsOwnersAndTargets) {
  test::TTestFlow copper("Copper", 18);
  test::TTestParamObject global2(TObjectType::GlobalParameter, "GlobalSet2", 6);
  TKuvoTokenPtr token = Infix(&w_.proc, "GlobalSet.g*f_q_convert(Steel;Mass;Volume)");
  ASSERT_TRUE(token);
  token->ReplaceObject(&w_.steel, &copper);
  token->ReplaceObject(&w_.global, &global2);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_FALSE(token->DependsOnObject(&w_.steel));
  EXPECT_FALSE(token->DependsOnObject(&w_.global));
  EXPECT_TRUE(token->FlowFunctionUsesFlow(&copper, &w_.volume));
  EXPECT_TRUE(token->DependsOnObject(&global2));
}

TEST_F(FormulaTreeTest, ReferencesAndRenamesParametersDirectlyOrThroughInstances) {
  TKuvoTokenPtr token = Infix(&w_.proc, "PlanA.Inst1.i+GlobalSet.g+a");
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->ReferencesParameter(w_.inst1, "I"));
  EXPECT_TRUE(token->ReferencesParameter(&w_.proc, "i"));  // the instance refers to Proc
  EXPECT_TRUE(token->ReferencesParameter(&w_.global, "G"));
  EXPECT_FALSE(token->ReferencesParameter(&w_.global, "a"));
  EXPECT_FALSE(token->ReferencesParameter(&w_.plan, "i"));

  token->RenameParameter(&w_.proc, "I", "k");
  token->RenameParameter(&w_.global, "x", "y");  // names nothing: no change
  EXPECT_EQ(DisplayText(&w_.proc, *token), "PlanA.Inst1.k+GlobalSet.g+a");
}

TEST_F(FormulaTreeTest, DependsOnParameterThroughFormulas) {
  TTestParameter& a = w_.proc.params.SetFormula(&w_.proc, "a", "b*2");
  TKuvoTokenPtr token = Infix(&w_.proc, "a+c");
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->DependsOnParameter(w_.proc.params.Find("b")));  // through a
  EXPECT_TRUE(token->DependsOnParameter(&a));
  EXPECT_TRUE(token->DependsOnParameter(w_.proc.params.Find("c")));
  EXPECT_FALSE(token->DependsOnParameter(w_.proc.params.Find("x")));
  EXPECT_FALSE(token->DependsOnParameter(nullptr));

  // Deep object dependency goes through the same formulas.
  w_.proc.params.SetFormula(&w_.proc, "b", "GlobalSet.g+1");
  EXPECT_TRUE(token->DependsOnObjectDeep(&w_.global));
  EXPECT_FALSE(token->DependsOnObject(&w_.global));
  EXPECT_FALSE(token->DependsOnObjectDeep(&w_.plan));
}

TEST_F(FormulaTreeTest, FollowingParametersThatNameEachOtherEnds) {
  w_.proc.params.SetFormula(&w_.proc, "e", "f+1");
  w_.proc.params.SetFormula(&w_.proc, "f", "e*2");
  TKuvoTokenPtr token = Infix(&w_.proc, "e");
  ASSERT_TRUE(token);
  EXPECT_FALSE(token->DependsOnParameter(w_.proc.params.Find("x")));
  EXPECT_TRUE(token->DependsOnParameter(w_.proc.params.Find("f")));
  EXPECT_FALSE(token->DependsOnObjectDeep(&w_.global));
  std::vector<TKuvoRootObject*> visited;
  size_t count = 0;
  EXPECT_FALSE(token->CheckCycles(nullptr, visited, count));
}

// ---- Copies and comparison ----

TEST_F(FormulaTreeTest, CloneRepointsTheOldOwnerOnly) {
  test::TTestProcess proc2("Proc2", 2);
  TKuvoOperands operands;
  operands.push_back(std::make_unique<TKuvoTokenVar>("a", &w_.proc));
  operands.push_back(std::make_unique<TKuvoTokenVar>("g", &w_.global));
  TKuvoOperands inner;
  inner.push_back(std::make_unique<TKuvoTokenObject>(&w_.proc, &w_.steel));
  inner.push_back(std::make_unique<TKuvoTokenObject>(&w_.global, &w_.mass));
  inner.push_back(std::make_unique<TKuvoTokenConst>("1.50"));
  operands.push_back(std::make_unique<TKuvoTokenComplex>(14, std::move(inner)));
  TKuvoTokenComplex original(0, std::move(operands));

  TKuvoTokenPtr copy = original.Clone(&w_.proc, &proc2);
  auto* complex = dynamic_cast<TKuvoTokenComplex*>(copy.get());
  ASSERT_NE(complex, nullptr);
  ASSERT_EQ(complex->GetOperandCount(), 3u);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(complex->GetOperand(0))->GetOwner(), &proc2);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(complex->GetOperand(1))->GetOwner(), &w_.global);
  auto* call = dynamic_cast<TKuvoTokenComplex*>(complex->GetOperand(2));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetCode(), 14);
  auto* steel = dynamic_cast<TKuvoTokenObject*>(call->GetOperand(0));
  EXPECT_EQ(steel->GetOwner(), &proc2);
  EXPECT_EQ(steel->GetTarget(), &w_.steel);
  EXPECT_EQ(dynamic_cast<TKuvoTokenObject*>(call->GetOperand(1))->GetOwner(), &w_.global);
  EXPECT_EQ(dynamic_cast<TKuvoTokenConst*>(call->GetOperand(2))->GetConstText(), "1.50");
  // A separate tree: the original keeps its owners.
  EXPECT_NE(call->GetOperand(0), dynamic_cast<TKuvoTokenComplex*>(original.GetOperand(2))->GetOperand(0));
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(original.GetOperand(0))->GetOwner(), &w_.proc);
  // The copy equals the original when the owners are taken as corresponding.
  EXPECT_TRUE(copy->IsEqual(&original, &proc2, &w_.proc));
  EXPECT_FALSE(copy->IsEqual(&original, &proc2, &w_.global));
}

TEST_F(FormulaTreeTest, IsEqualCases) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"1.0", "1.0", true},
      {"1.0", "1.00", false},  // equal values, different texts
      {"1E2", "1e2", true},    // texts compare without regard to case
      {"A", "a", true},
      {"a", "b", false},
      {"a+b", "a+b", true},
      {"a+b", "a-b", false},
      {"(a)", "a", false},
      {"max(a;b)", "max(a;b;c)", false},
      {"f_q_convert(Steel;Mass;Volume)", "f_q_convert(steel;mass;volume)", true},
      {"f_q_convert(Steel;Mass;Volume)", "f_q_convert(Steel;Volume;Mass)", false},
      {"GlobalSet.g", "g", false},  // the same name of another owner
      {"1", "a", false},
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr left = Infix(&w_.proc, c.left);
    TKuvoTokenPtr right = Infix(&w_.proc, c.right);
    ASSERT_TRUE(left && right) << c.left << " / " << c.right;
    EXPECT_EQ(left->IsEqual(right.get(), &w_.proc, &w_.proc), c.equal) << c.left << " / " << c.right;
  }
  TKuvoTokenPtr a = Infix(&w_.proc, "a");
  EXPECT_FALSE(a->IsEqual(nullptr, &w_.proc, &w_.proc));
  // Owners that differ match only as the given pair.
  TKuvoTokenVar in_plan("a", &w_.plan);
  EXPECT_FALSE(a->IsEqual(&in_plan, &w_.proc, &w_.proc));
  EXPECT_TRUE(a->IsEqual(&in_plan, &w_.proc, &w_.plan));
}

// ---- Constancy ----

TEST_F(FormulaTreeTest, IsConstantFollowsParametersAndMarksThem) {
  w_.proc.params.SetFormula(&w_.proc, "k", "3*2");
  w_.proc.params.SetFormula(&w_.proc, "m", "k+1");
  w_.proc.params.SetFormula(&w_.proc, "n", "m*b");
  SetStates(w_.proc.params, 0);

  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_TRUE(Infix(&w_.proc, "m-2")->IsConstant());
  EXPECT_EQ(w_.proc.params.Find("k")->state, 2);
  EXPECT_EQ(w_.proc.params.Find("m")->state, 2);
  EXPECT_FALSE(Infix(&w_.proc, "n")->IsConstant());  // b is free
  EXPECT_EQ(w_.proc.params.Find("b")->state, 1);
  EXPECT_EQ(w_.proc.params.Find("n")->state, 1);
  EXPECT_FALSE(Infix(&w_.proc, "zz+1")->IsConstant());  // no such parameter
  EXPECT_TRUE(Infix(&w_.proc, "2+f_q_convert(Steel;Mass;Volume)")->IsConstant());
  // A free parameter already marked up to date counts as constant.
  w_.proc.params.Find("c")->state = 2;
  EXPECT_TRUE(Infix(&w_.proc, "c")->IsConstant());
}

TEST_F(FormulaTreeTest, IsConstantWithACycleWarnsAndAnswersFalse) {
  test::TCapturedMessages messages;
  w_.proc.params.SetFormula(&w_.proc, "e", "f+1");
  w_.proc.params.SetFormula(&w_.proc, "f", "2*e");
  SetStates(w_.proc.params, 0);
  TKuvoTokenPtr token = Infix(&w_.proc, "e");
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_FALSE(token->IsConstant());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Invalid cross reference!\r\n\"Proc\".e");
  EXPECT_EQ(w_.proc.params.Find("e")->state, 1);
  EXPECT_EQ(w_.proc.params.Find("f")->state, 1);
}

TEST_F(FormulaTreeTest, IsConstantCycleOfAnInstanceNamesPlanAndInstance) {
  test::TCapturedMessages messages;
  w_.inst1->params.SetFormula(w_.inst1, "i", "j");
  w_.inst1->params.SetFormula(w_.inst1, "j", "i");
  SetStates(w_.inst1->params, 0);
  TEvaluationContextGuard guard(w_.inst1);
  EXPECT_FALSE(Infix(w_.inst1, "i")->IsConstant());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Invalid cross reference!\r\n\"PlanA\".\"Inst1\".i");
}

TEST_F(FormulaTreeTest, FlowFunctionsOfDynamicProcessesAreNotConstantAfterChanges) {
  TKuvoTokenPtr token = Infix(&w_.proc, "vf_separation(Mass;2)");
  TEvaluationContextGuard guard(&w_.proc);
  SetStates(w_.proc.params, 2);
  EXPECT_TRUE(token->IsConstant());
  w_.proc.params.Find("x")->state = 1;
  EXPECT_TRUE(token->IsConstant());  // dynamic flow type 0
  for (int32_t type : {4, 5}) {
    w_.proc.dynamic_flow_type = type;
    EXPECT_FALSE(token->IsConstant()) << type;
  }
  EXPECT_TRUE(Infix(&w_.proc, "max(2;3)")->IsConstant());  // not a flow function
}

TEST_F(FormulaTreeTest, IsConstantRefreshesInstanceOverPlan) {
  test::TTestPlan sub("SubPlan", 11);
  sub.params.SetFormula(&sub, "q", "1+1");
  test::TTestProcessInstance& over_plan = w_.plan.AddProcessInstance(4, &sub, "Sub");
  over_plan.params.SetFormula(&over_plan, "q", "5");
  over_plan.params.Find("q")->state = 0;
  TKuvoTokenVar variable("q", &over_plan);
  EXPECT_TRUE(variable.IsConstant());
  EXPECT_EQ(over_plan.update_state_calls, 1);
}

// ---- Cycle checks and renaming ----

TEST_F(FormulaTreeTest, CheckVariablesRenamesTheVariableThatClosesACycleOnce) {
  SetFormulaProblemCollection(true);
  TTestParameter& u = w_.proc.params.SetFormula(&w_.proc, "u", "v+1");
  TTestParameter& v = w_.proc.params.SetFormula(&w_.proc, "v", "u*2");
  SetStates(w_.proc.params, 0);

  TParameterChain chain{{&w_.proc, "u"}};
  EXPECT_TRUE(u.formula->CheckVariables(chain));
  ASSERT_EQ(chain.size(), 1u);  // the chain is as it was
  ASSERT_NE(FormulaProblemList(), nullptr);
  ASSERT_EQ(FormulaProblemList()->size(), 1u);
  EXPECT_EQ((*FormulaProblemList())[0],
            w_.proc.GetKindCaption() + " " + w_.proc.GetDisplayNameWithType() + ".u: Invalid cross reference!");
  EXPECT_EQ(DisplayText(&w_.proc, *v.formula), "xxxuxxx*2");
  EXPECT_EQ(DisplayText(&w_.proc, *u.formula), "v+1");
  EXPECT_EQ(v.state, 2);

  // v is done: a second pass finds nothing.
  EXPECT_FALSE(u.formula->CheckVariables(chain));
  EXPECT_EQ(FormulaProblemList()->size(), 1u);
}

TEST_F(FormulaTreeTest, CheckVariablesKeepsTheSameNameOfAnotherOwner) {
  SetFormulaProblemCollection(true);
  w_.global.params.SetFormula(&w_.global, "x", "5*2");
  w_.global.params.Find("x")->state = 0;
  TTestParameter& x = w_.proc.params.SetFormula(&w_.proc, "x", "GlobalSet.x+1");
  TParameterChain chain{{&w_.proc, "x"}};
  EXPECT_FALSE(x.formula->CheckVariables(chain));
  EXPECT_EQ(DisplayText(&w_.proc, *x.formula), "GlobalSet.x+1");
  EXPECT_TRUE(FormulaProblemList()->empty());
  EXPECT_EQ(w_.global.params.Find("x")->state, 2);
  // A link without owner matches by name alone.
  TParameterChain by_name{{nullptr, "x"}};
  w_.global.params.Find("x")->state = 0;
  EXPECT_TRUE(x.formula->CheckVariables(by_name));
  EXPECT_EQ(DisplayText(&w_.proc, *x.formula), "GlobalSet.xxxxxxx+1");
}

TEST_F(FormulaTreeTest, CheckCyclesAcrossAnInstanceOverAPlan) {
  test::TTestPlan sub("SubPlan", 11);
  test::TTestProcessInstance& over_plan = w_.plan.AddProcessInstance(4, &sub, "Sub");
  w_.plan.params.SetFormula(&w_.plan, "r", "Sub.q+1");
  over_plan.params.SetFormula(&over_plan, "q", "PlanA.p*2");

  std::vector<TKuvoRootObject*> visited;
  size_t count = 0;
  TKuvoToken* r = w_.plan.params.Find("r")->formula.get();
  EXPECT_TRUE(r->CheckCycles(nullptr, visited, count));
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_EQ(visited[0], &over_plan);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(r->CheckCycles(nullptr, visited, count));  // already checked
  EXPECT_EQ(visited.size(), 1u);

  // The instance parameter names the plan parameter that names it.
  over_plan.params.SetFormula(&over_plan, "q", "PlanA.r*2");
  visited.clear();
  count = 0;
  EXPECT_FALSE(r->CheckCycles(nullptr, visited, count));

  // A parameter the sub-plan defines by a formula of its own is not followed.
  sub.params.SetFormula(&sub, "q", "3");
  visited.clear();
  count = 0;
  EXPECT_TRUE(r->CheckCycles(nullptr, visited, count));

  // A variable of the object asked about counts as checked.
  TKuvoTokenVar own("r", &w_.plan);
  EXPECT_TRUE(own.CheckCycles(&w_.plan, visited, count));
}

// ---- Plans, names, evaluability ----

TEST_F(FormulaTreeTest, RetargetToPlanMovesOwnersToTheNewPlan) {
  test::TTestPlan plan2("PlanB", 12);
  test::TTestProcessInstance& inst2 = plan2.AddProcessInstance(3, &w_.proc, "Inst1");
  TKuvoOperands operands;
  operands.push_back(std::make_unique<TKuvoTokenVar>("i", w_.inst1));
  operands.push_back(std::make_unique<TKuvoTokenVar>("p", &w_.plan));
  TKuvoOperands more;
  test::TTestProcessInstance& lonely = w_.plan.AddProcessInstance(9, &w_.proc, "Lonely");
  more.push_back(std::make_unique<TKuvoTokenObject>(w_.inst1, &w_.steel));
  more.push_back(std::make_unique<TKuvoTokenVar>("i", &lonely));
  operands.push_back(std::make_unique<TKuvoTokenComplex>(0, std::move(more)));
  TKuvoTokenComplex token(0, std::move(operands));

  token.RetargetToPlan(&w_.plan, &plan2);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(token.GetOperand(0))->GetOwner(), &inst2);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(token.GetOperand(1))->GetOwner(), &plan2);
  auto* inner = dynamic_cast<TKuvoTokenComplex*>(token.GetOperand(2));
  EXPECT_EQ(dynamic_cast<TKuvoTokenObject*>(inner->GetOperand(0))->GetOwner(), &inst2);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(inner->GetOperand(1))->GetOwner(), &lonely);  // no instance 9 there
}

TEST_F(FormulaTreeTest, VariableNamesEvaluabilityAndMissingInstanceParameters) {
  TKuvoTokenPtr token = Infix(&w_.proc, "A+a+b*GlobalSet.g+2");
  std::vector<std::string> names{"B"};
  token->CollectVariableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "g"}));

  EXPECT_TRUE(token->IsEvaluable());
  EXPECT_FALSE(Infix(&w_.proc, "a+zz")->IsEvaluable());
  EXPECT_TRUE(Infix(&w_.proc, "1+f_q_convert(Steel;Mass;Volume)")->IsEvaluable());

  std::string missing = "old";
  TKuvoTokenVar present("i", w_.inst1);
  EXPECT_FALSE(present.GetMissingInstanceParameter(missing));
  EXPECT_EQ(missing, "");
  TKuvoTokenVar absent("zz", w_.inst1);
  EXPECT_TRUE(absent.GetMissingInstanceParameter(missing));
  EXPECT_EQ(missing, "zz");
  TKuvoTokenVar of_process("zz", &w_.proc);
  EXPECT_FALSE(of_process.GetMissingInstanceParameter(missing));
  // The base and complex tokens answer no.
  EXPECT_FALSE(Infix(w_.inst1, "zz+1")->GetMissingInstanceParameter(missing));
}

// ---- References for exports, dependency lists and re-linking ----

TEST_F(FormulaTreeTest, CollectReferencesAddsTheNamedModelObjects) {
  TKuvoTokenPtr token = Infix(&w_.proc, "GlobalSet.g*f_q_convert(Steel;Mass;'Mass units')+a+1");
  TRequiredReferenceList list;
  {
    TEvaluationContextGuard guard(&w_.proc);
    token->CollectReferences(list);
  }
  std::map<std::string, TObjectType> found;
  for (const auto& item : list.Items()) {
    EXPECT_EQ(item.RequiredState, 2);
    found[GuidToStr(item.Guid)] = item.ObjectType;
  }
  EXPECT_EQ(list.Count(), 4u);  // GlobalSet, Steel, Mass, Proc (owner of a); the folder adds nothing
  EXPECT_EQ(found[GuidToStr(w_.global.GetGuid())], TObjectType::GlobalParameter);
  EXPECT_EQ(found[GuidToStr(w_.steel.GetGuid())], TObjectType::Flow);
  EXPECT_EQ(found[GuidToStr(w_.mass.GetGuid())], TObjectType::Quantity);
  EXPECT_EQ(found[GuidToStr(w_.proc.GetGuid())], TObjectType::Process);

  TRequiredReferenceList instance_list;
  Infix(w_.inst1, "i")->CollectReferences(instance_list);  // an instance owner is no model object
  EXPECT_EQ(instance_list.Count(), 0u);
}

TEST_F(FormulaTreeTest, CollectReferencedObjectsAddsGlobalSetsAndTargetsButNoPlans) {
  TKuvoOperands operands;
  operands.push_back(std::make_unique<TKuvoTokenVar>("g", &w_.global));
  operands.push_back(std::make_unique<TKuvoTokenObject>(nullptr, &w_.steel));
  operands.push_back(std::make_unique<TKuvoTokenObject>(&w_.proc, &w_.plan));
  operands.push_back(std::make_unique<TKuvoTokenVar>("a", &w_.proc));
  TKuvoTokenComplex token(0, std::move(operands));
  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  EXPECT_TRUE(token.CollectReferencedObjects(list, sorted, false, false));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_NE(std::find(list.begin(), list.end(), &w_.global), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), &w_.steel), list.end());
  EXPECT_FALSE(Infix(&w_.proc, "a+1")->CollectReferencedObjects(list, sorted, false, false));
  for (TKuvoObject* object : list) object->SetInDependencyList(false);
}

TEST_F(FormulaTreeTest, UsesFolderOfTheSortedList) {
  IFolder* other = w_.cache.AddTestFolder(500002, "Other units", TObjectType::Quantity);
  IFolder* earlier = w_.cache.AddTestFolder(400001, "Flows", TObjectType::Flow);
  IFolder* mass_units = w_.mass_units;
  TKuvoTokenPtr token = Infix(&w_.proc, "vf_separation('Mass units';5;Volume;1)");
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_TRUE(token->UsesFolder({earlier, mass_units, other}));
  EXPECT_FALSE(token->UsesFolder({earlier, other}));
  EXPECT_FALSE(token->UsesFolder({}));
  EXPECT_FALSE(Infix(&w_.proc, "a")->UsesFolder({mass_units}));
}

TEST_F(FormulaTreeTest, RemapReferencesRepointsByGuid) {
  test::TTestFlow steel2("Steel", 17);
  steel2.SetGuid(w_.steel.GetGuid());
  test::TTestParamObject global2(TObjectType::GlobalParameter, "GlobalSet", 5);
  global2.SetGuid(w_.global.GetGuid());
  std::map<std::string, IChangeTrackedObj*> known{{GuidToStr(w_.steel.GetGuid()), &steel2},
                                                   {GuidToStr(w_.global.GetGuid()), &global2}};
  std::vector<IChangeTrackedObj*> requesters;
  TReferenceResolver resolver = [&](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
    requesters.push_back(requester);
    auto it = known.find(GuidToStr(guid));
    return it == known.end() ? nullptr : it->second;
  };
  TKuvoTokenPtr token = Infix(&w_.proc, "GlobalSet.g*f_q_convert(Steel;Mass;Volume)+a");
  token->RemapReferences(resolver, &w_.proc);
  EXPECT_FALSE(requesters.empty());
  EXPECT_TRUE(std::all_of(requesters.begin(), requesters.end(), [&](auto* r) { return r == &w_.proc; }));
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_TRUE(token->DependsOnObject(&steel2));
  EXPECT_TRUE(token->DependsOnObject(&global2));
  EXPECT_FALSE(token->DependsOnObject(&w_.steel));
  EXPECT_TRUE(token->DependsOnObject(&w_.mass));  // unknown to the resolver: kept
  EXPECT_TRUE(token->DependsOnObject(&w_.proc));
}

TEST_F(FormulaTreeTest, ResolveReferencesReplacesStandInFolders) {
  TKuvoType stand_in;
  stand_in.SetMatchId(500001);
  TKuvoType itself;  // match id -1: stands for itself
  TKuvoOperands operands;
  operands.push_back(std::make_unique<TKuvoTokenObject>(nullptr, &stand_in));
  operands.push_back(std::make_unique<TKuvoTokenObject>(nullptr, &itself));
  TKuvoTokenComplex token(0, std::move(operands));
  token.ResolveReferences();
  EXPECT_EQ(dynamic_cast<TKuvoTokenObject*>(token.GetOperand(0))->GetTarget(),
            static_cast<IDataObject*>(w_.mass_units));
  EXPECT_EQ(dynamic_cast<TKuvoTokenObject*>(token.GetOperand(1))->GetTarget(), static_cast<IDataObject*>(&itself));
}

}  // namespace
}  // namespace formula_tree_test
}  // namespace kuvo
