// What a plan answers about names and formulas: "Boiler.2" is the second
// instance named Boiler, formula listing lines, cleared formulas, negative
// amounts and the class filter's switches.
#include <gtest/gtest.h>

#include "model/cache/temp_obj_cache.h"
#include "model/core/search_criteria.h"
#include "model/params/quality_indicator.h"
#include "model/params/formula_token.h"
#include "plan_fixture.h"
#include "support/search_builders.h"

namespace kuvo {
namespace plan_search_test {
namespace {

class PlanSearchTest : public test::PlanCacheTest {
 protected:
  void SetUp() override {
    steam_ = AddFlow(1, "Steam", mass_);
    boiler_ = AddProcess(1, "Boiler");
    AddExchange(*boiler_, false, *steam_, 2.0);
    plan_ = AddPlan(7, "Works");
    first_ = AddInstance(*plan_, boiler_);
    second_ = AddInstance(*plan_, boiler_);
    first_->SetInstanceName("Boiler");
    second_->SetInstanceName("Boiler");
  }
  TFlow* steam_ = nullptr;
  TProcess* boiler_ = nullptr;
  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* first_ = nullptr;
  TBasicProcessInstance* second_ = nullptr;
};

TEST_F(PlanSearchTest, APositionSuffixPicksTheInstanceOfThatPlace) {
  const TObjectType kinds[] = {TObjectType::Plan, TObjectType::Process, TObjectType::Flow};
  ASSERT_EQ(second_->GetDisplayName(), "Boiler");
  struct TCase {
    const char* name;
    TKuvoRootObject* found;
  };
  const TCase cases[] = {
      {"Boiler.2", second_}, {"Boiler.1", first_}, {"'Boiler'.2", second_}, {"boiler.2", second_},
      {"Boiler.x", first_},  // no number: the name without a position
      {"Boiler.3", nullptr}, {"Works.0", plan_}, {"Works", plan_},
  };
  for (const TCase& c : cases) EXPECT_EQ(plan_->FindObjectByName(c.name, kinds), c.found) << c.name;
  // A flow instance's flow by name before the cache's objects.
  EXPECT_EQ(plan_->FindObjectByName("Steam", kinds), steam_);
  plan_->NewFlowInstance(steam_, first_, nullptr);
  EXPECT_EQ(plan_->FindObjectByName("Steam", kinds), plan_->GetFlowInstance(0));
  const TObjectType flows_only[] = {TObjectType::Flow};
  EXPECT_EQ(plan_->FindObjectByName("Boiler.2", flows_only), nullptr);
}

TEST_F(PlanSearchTest, FormulasReferringToAnObjectAreListedAndCleared) {
  TObjectParameter& p = AddParameter(*plan_, "p", 1.0);
  p.SetFormula(std::make_unique<TKuvoTokenObject>(nullptr, steam_));
  const std::string text = p.GetFormula()->GetText();
  std::vector<std::string> lines;
  plan_->ListFormulasReferencing({steam_}, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Works: p = " + text);
  lines.clear();
  plan_->ListFormulasReferencing({boiler_}, lines);
  EXPECT_TRUE(lines.empty());
  plan_->ClearFormulasReferencing({steam_});
  EXPECT_EQ(p.GetFormula(), nullptr);
}

// Deleting instances a and c: the question lists the plan's and the kept
// instances' formulas that read one of them (not c's own, it goes too);
// clearing drops every formula that reads one and keeps the rest.
TEST_F(PlanSearchTest, FormulasReadingInstancesAboutToGoAreListedAndDropped) {
  AddParameter(*boiler_, "rate", 1.0);
  TBasicProcessInstance* a = AddInstance(*plan_, boiler_);
  TBasicProcessInstance* b = AddInstance(*plan_, boiler_);
  TBasicProcessInstance* c = AddInstance(*plan_, boiler_);
  a->SetInstanceName("A");
  b->SetInstanceName("B");
  c->SetInstanceName("C");
  auto reading = [](TKuvoRootObject* owner) { return std::make_unique<TKuvoTokenVar>("rate", owner); };
  TObjectParameter& p = AddParameter(*plan_, "p", 0.0);
  p.SetFormula(reading(a));
  TObjectParameter& kept = AddParameter(*plan_, "kept", 0.0);
  kept.SetFormula(reading(b));
  TObjectParameter* b_rate = b->FindParameterByName("rate");
  TObjectParameter* c_rate = c->FindParameterByName("rate");
  ASSERT_NE(b_rate, nullptr);
  ASSERT_NE(c_rate, nullptr);
  b_rate->SetFormula(reading(c));
  c_rate->SetFormula(reading(a));

  const std::vector<TBasicProcessInstance*> going{a, c};
  std::vector<std::string> lines;
  plan_->ListFormulasReferencing(going, lines);
  const std::vector<std::string> expected{"Works: p = " + p.GetFormula()->GetText(),
                                          "B: rate = " + b_rate->GetFormula()->GetText()};
  EXPECT_EQ(lines, expected);

  plan_->ClearFormulasReferencing(going);
  EXPECT_EQ(p.GetFormula(), nullptr);
  EXPECT_EQ(b_rate->GetFormula(), nullptr);
  EXPECT_EQ(c_rate->GetFormula(), nullptr);
  EXPECT_NE(kept.GetFormula(), nullptr);
}

// A plan parameter reading an instance's parameter: in a copy of the plan
// it reads the copy's instance, and the source keeps reading its own.
TEST_F(PlanSearchTest, APlanCopysOwnFormulasReadTheCopysInstances) {
  AddParameter(*boiler_, "rate", 2.0);
  TBasicProcessInstance* source_instance = AddInstance(*plan_, boiler_);
  AddParameter(*plan_, "q", 0.0).SetFormula(std::make_unique<TKuvoTokenVar>("rate", source_instance));
  const int index = plan_->IndexOfProcessInstance(source_instance);

  std::unique_ptr<TKuvoObject> owned = plan_->CreateDuplicate();
  auto* copy = dynamic_cast<TPlan2*>(owned.get());
  ASSERT_NE(copy, nullptr);
  TBasicProcessInstance* copy_instance = copy->GetProcessInstance(index);
  ASSERT_NE(copy_instance, nullptr);
  const TKuvoToken* formula = copy->FindParameter("q")->GetFormula();
  ASSERT_NE(formula, nullptr);
  EXPECT_TRUE(formula->DependsOnObject(copy_instance));
  EXPECT_FALSE(formula->DependsOnObject(source_instance));

  copy_instance->FindParameterByName("rate")->SetValue(5.0);
  EXPECT_DOUBLE_EQ(formula->Evaluate(), 5.0);
  EXPECT_DOUBLE_EQ(plan_->FindParameter("q")->GetFormula()->Evaluate(), 2.0);
  copy->Clear();
}

TEST_F(PlanSearchTest, InstanceFormulasCountAmongWhatThePlanUses) {
  TObjectParameter& rate = AddParameter(*boiler_, "rate", 2.0);
  rate.SetFormula(std::make_unique<TKuvoTokenObject>(boiler_, steam_));
  TBasicProcessInstance* third = AddInstance(*plan_, boiler_);
  TObjectParameter* own = third->FindParameterByName("rate");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own->GetFormula(), nullptr);
  EXPECT_TRUE(plan_->FormulaRefersToObject(steam_));
  EXPECT_FALSE(plan_->FormulaRefersToObject(boiler_));
  // The instance lost its formula; a refresh of the process's formulas gives it back.
  own->SetFormula(nullptr);
  EXPECT_FALSE(plan_->FormulaRefersToObject(steam_));
  plan_->RefreshInstanceFormulasOf(steam_);
  EXPECT_EQ(own->GetFormula(), nullptr);
  plan_->RefreshInstanceFormulasOf(boiler_);
  ASSERT_NE(own->GetFormula(), nullptr);
  EXPECT_TRUE(plan_->FormulaRefersToObject(steam_));

  // The visible quantity is used only when asked with mode 1; never the plan itself.
  plan_->SetVisibleQuantity(mass_);
  EXPECT_FALSE(plan_->UsesObject(mass_, 0));
  EXPECT_TRUE(plan_->UsesObject(mass_, 1));
  EXPECT_FALSE(plan_->UsesObject(plan_, 1));
  EXPECT_TRUE(plan_->UsesObject(boiler_, 0));
}

TEST_F(PlanSearchTest, ThePlanCollectsWhatItNeedsForASaveOrAnExport) {
  TKuvoType* indicators = AddFolder(900000, "Indicators");
  auto indicator = [&](int32_t id, int32_t folder) {
    auto made = std::make_unique<TDQI>();
    made->SetId(id);
    made->SetTypeId(folder);
    made->SetName("DQI " + std::to_string(id));
    return Insert(std::move(made));
  };
  AddFolder(900003, "Time", indicators);
  AddFolder(900004, "Place", indicators);
  TDQI* time = indicator(9, 900003);
  TDQI* place = indicator(12, 900004);
  TDQI* own = indicator(16, 900000);
  plan_->SetDQIId(own->GetId());
  plan_->SetVisibleQuantity(mass_);
  plan_->NewFlowInstance(steam_, first_, second_);

  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  ASSERT_TRUE(plan_->AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(sorted, static_cast<int32_t>(list.size()));
  for (TKuvoObject* needed : std::initializer_list<TKuvoObject*>{plan_, time, place, own, mass_, steam_, boiler_})
    EXPECT_NE(std::find(list.begin(), list.end(), needed), list.end()) << needed->GetName();
  for (TKuvoObject* object : list) object->SetInDependencyList(false);

  TRequiredReferenceList references;
  plan_->CollectRequiredReferences(references);
  auto has = [&](const TKuvoObject* object, TObjectType kind) {
    return std::any_of(references.Items().begin(), references.Items().end(), [&](const TRequiredReference& entry) {
      return entry.Guid == object->GetGuid() && entry.RequiredState == 2 && entry.ObjectType == kind;
    });
  };
  EXPECT_TRUE(has(mass_, TObjectType::Quantity));
  EXPECT_TRUE(has(own, TObjectType::QualityIndicator));
  EXPECT_FALSE(has(time, TObjectType::QualityIndicator));

  // While calculation copies stand in, a plan the cache does not hold adds
  // nothing; the held one adds itself.
  TTempObjCache temporary(&cache_, false);
  SetTempObjCache(&temporary);
  temporary.SetActive(true);
  TPlan2 copy;
  copy.SetId(plan_->GetId());
  copy.SetTypeId(plan_->GetTypeId());
  list.clear();
  sorted = 0;
  EXPECT_TRUE(copy.AddToDependencyList(list, sorted, false, false));
  EXPECT_NE(std::find(list.begin(), list.end(), plan_), list.end());
  for (TKuvoObject* object : list) object->SetInDependencyList(false);
  TPlan2 stray;
  stray.SetId(99);
  stray.SetTypeId(plan_->GetTypeId());
  list.clear();
  EXPECT_FALSE(stray.AddToDependencyList(list, sorted, false, false));
  EXPECT_TRUE(list.empty());
  temporary.SetActive(false);
  SetTempObjCache(nullptr);
}

TEST_F(PlanSearchTest, SearchKeysReachNamesTextsAndReferencedObjects) {
  TObjectParameter& p = AddParameter(*plan_, "yield", 1.0);
  p.SetComment("tons per day");
  p.SetFormula(std::make_unique<TKuvoTokenObject>(nullptr, steam_));
  second_->SetInstanceName("Spare boiler");
  struct TTextCase {
    int32_t key;
    const char* word;
    bool expected;
  };
  const TTextCase texts[] = {
      {kPlanSearchInstanceName, "spare", true},     {kPlanSearchInstanceName, "yield", false},
      {kPlanSearchParameterName, "yield", true},    {kPlanSearchParameterName, "tons", false},
      {kPlanSearchParameterComment, "tons", true},  {kPlanSearchParameterFormula, "Steam", true},
      {kPlanSearchParameterFormula, "Boiler", false},
  };
  for (const TTextCase& c : texts) {
    TSearchCriteria criteria;
    criteria.SearchPropertyTexts = true;
    criteria.TextProperties.Add(test::RowDescription(*plan_, TKuvoPropertyType::zptString, c.key));
    criteria.PropertyWords = {c.word};
    EXPECT_EQ(plan_->MatchesPropertyText(criteria), c.expected) << c.key << " " << c.word;
  }

  plan_->SetVisibleQuantity(mass_);
  struct TReferenceCase {
    int32_t key;
    const TKuvoObject* searched;
    bool expected;
  };
  const TReferenceCase references[] = {
      {kPlanSearchVisibleQuantity, mass_, true},
      {kPlanSearchVisibleQuantity, boiler_, false},
      {kPlanSearchInstanceObject, boiler_, true},
      {kPlanSearchInstanceObject, steam_, false},
  };
  for (const TReferenceCase& c : references) {
    TSearchCriteria criteria;
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(test::RowDescription(*plan_, TKuvoPropertyType::zptObject, c.key));
    criteria.ReferencedObjects = {c.searched->GetGuid()};
    EXPECT_EQ(plan_->MatchesReferences(criteria), c.expected) << c.key << " " << c.searched->GetName();
  }
  // A flow that a plan formula depends on is found under the formula key.
  TSearchCriteria criteria;
  criteria.SearchReferences = true;
  criteria.ReferenceProperties.Add(test::CommonDescription(kPlanSearchFormulaUses));
  criteria.ReferencedObjects = {steam_->GetGuid()};
  EXPECT_TRUE(plan_->MatchesReferencesEx(criteria));
}

TEST_F(PlanSearchTest, TheClassFilterTakesPlansWithNegativeAmountsOnly) {
  TSearchCriteria criteria;
  criteria.FilterNegativeAmounts = true;
  EXPECT_FALSE(plan_->HasNegativeAmounts());
  EXPECT_FALSE(plan_->MatchesClassFilter(criteria));
  AddExchange(*boiler_, true, *steam_, -1.0);
  plan_->ClearInstanceIOCaches(false);
  EXPECT_TRUE(plan_->HasNegativeAmounts());
  EXPECT_TRUE(plan_->MatchesClassFilter(criteria));
  criteria.FilterNegativeAmounts = false;
  criteria.FilterBrokenFlows = true;
  EXPECT_FALSE(plan_->MatchesClassFilter(criteria));
}

}  // namespace
}  // namespace plan_search_test
}  // namespace kuvo
