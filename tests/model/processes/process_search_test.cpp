// Process search: the texts of parameters and exchanges under their keys,
// the flows a key reaches, the common reference properties (formulas using a
// global parameter or a flow, marked inputs and outputs, marked exchanges in
// either direction), the negative-amount filter and the whole search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/search_criteria.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/formula_token.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/register_params_classes.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "support/flow_cache_fixture.h"
#include "support/search_builders.h"

namespace kuvo {
namespace process_search_test {
namespace {

using test::CommonDescription;
using test::RowDescription;

// A cache with the quantities Mass and Volume, the flows Steel, Heat and
// Slag, the global parameter set "GlobalSet" (g), and the process "Mill":
//   parameters  alpha = 1 ("adjusts the yield"), beta = GlobalSet.g,
//               gamma = a reference to Steel
//   inputs      Steel 2 (IO type 0, "raw material"), Heat 1 (IO type 1, bound to alpha)
//   outputs     Slag -1 (IO type 1, "waste, to landfill")
class ProcessSearchTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    for (int32_t folder : {300000, 400000, 500000, 600000, 1100000}) AddFolder(folder, "Folder " + IntToText(folder));
    mass_ = AddQuantity(1, "Mass", nullptr, kDefaultReferenceQuantityGuid);
    AddQuantity(2, "Volume", nullptr);
    steel_ = AddFlow(11, "Steel", mass_);
    heat_ = AddFlow(12, "Heat", mass_);
    slag_ = AddFlow(13, "Slag", mass_);
    auto global = std::make_unique<TGlobalParam>();
    global->SetId(1);
    global->SetTypeId(1100000);
    global->SetName("GlobalSet");
    auto g = std::make_unique<TObjectParameter>("g");
    g->SetValue(3);
    global->AddParameter(std::move(g));
    global_ = Insert(std::move(global));

    auto process = std::make_unique<TProcess>();
    process->SetId(7);
    process->SetTypeId(300000);
    process->SetName("Mill");
    process_ = Insert(std::move(process));
    TObjectParameter& alpha = AddParameter("alpha");
    alpha.SetComment("adjusts the yield");
    // A reference to the global set's parameter, as the parser makes it.
    AddParameter("beta").SetFormula(std::make_unique<TKuvoTokenVar>("g", global_));
    AddParameter("gamma").SetFormula(std::make_unique<TKuvoTokenObject>(nullptr, steel_));
    AddExchange(true, steel_, 2, 0, nullptr, "raw material");
    AddExchange(true, heat_, 1, 1, &alpha, "");
    AddExchange(false, slag_, -1, 1, nullptr, "waste, to landfill");
  }

  TObjectParameter& AddParameter(const std::string& name) {
    auto parameter = std::make_unique<TObjectParameter>(name);
    TObjectParameter& result = *parameter;
    process_->AddParameter(std::move(parameter));
    return result;
  }
  void AddExchange(bool input, TFlow* flow, double amount, int32_t io_type, TObjectParameter* parameter,
                   const std::string& comment) {
    auto exchange = std::make_unique<TInOutput>(flow, amount, io_type, parameter);
    exchange->SetComment(comment);
    process_->GetIOs().GetList(input).Add(exchange.release());
  }
  // Criteria asking for the text key (a list column of the process table).
  void AskText(TSearchCriteria& criteria, int32_t key, const std::string& word) const {
    criteria.SearchPropertyTexts = true;
    criteria.TextProperties.Add(RowDescription(*process_, TKuvoPropertyType::zptString, key));
    criteria.PropertyWords = {word};
  }
  bool FoundByCommon(int32_t key, const TKuvoObject* searched) const {
    TSearchCriteria criteria;
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(CommonDescription(key));
    criteria.ReferencedObjects = {searched->GetGuid()};
    return process_->MatchesReferencesEx(criteria);
  }

  TQuantity* mass_ = nullptr;
  TFlow* steel_ = nullptr;
  TFlow* heat_ = nullptr;
  TFlow* slag_ = nullptr;
  TGlobalParam* global_ = nullptr;
  TProcess* process_ = nullptr;
};

TEST_F(ProcessSearchTest, TextsOfParametersAndExchangesAnswerUnderTheirKeys) {
  struct TCase {
    int32_t key;
    const char* word;
    bool expected;
  };
  const TCase cases[] = {
      {kProcessSearchParameterName, "gamma", true},
      {kProcessSearchParameterName, "delta", false},
      {kProcessSearchParameterFormula, "GlobalSet", true},
      {kProcessSearchParameterFormula, "Steel", true},
      {kProcessSearchParameterFormula, "Slag", false},
      {kProcessSearchParameterComment, "yield", true},
      {kProcessSearchParameterComment, "gamma", false},
      {kProcessSearchInputParameter, "alpha", true},
      {kProcessSearchOutputParameter, "alpha", false},
      {kProcessSearchOutputComment, "landfill", true},
      {kProcessSearchInputComment, "landfill", false},
      {kProcessSearchInputComment, "raw", true},
  };
  for (const TCase& c : cases) {
    TSearchCriteria criteria;
    AskText(criteria, c.key, c.word);
    EXPECT_EQ(process_->MatchesPropertyText(criteria), c.expected) << c.key << " " << c.word;
  }
}

TEST_F(ProcessSearchTest, FlowKeysReachTheFlowsOfTheirList) {
  const auto inputs = RowDescription(*process_, TKuvoPropertyType::zptObject, kProcessSearchInputFlow);
  std::unique_ptr<TKuvoObjectList> reached = process_->GetReferencedObjects(*inputs);
  ASSERT_EQ(reached->Count(), 2);
  EXPECT_EQ((*reached)[0], steel_);
  EXPECT_EQ((*reached)[1], heat_);
  const auto outputs = RowDescription(*process_, TKuvoPropertyType::zptObject, kProcessSearchOutputFlow);
  reached = process_->GetReferencedObjects(*outputs);
  ASSERT_EQ(reached->Count(), 1);
  EXPECT_EQ((*reached)[0], slag_);
  EXPECT_EQ(process_->GetReferencedObjects(*CommonDescription(kSearchPropertyMarkedInput))->Count(), 0);

  // Through the whole search: the process is found by a flow of its outputs.
  TSearchCriteria criteria;
  test::OpenCriteria(criteria, {300000});
  criteria.SearchReferences = true;
  criteria.ReferenceProperties.Add(std::make_unique<TSearchablePropertyDescription>(*outputs));
  criteria.ReferencedObjects = {slag_->GetGuid()};
  EXPECT_TRUE(process_->MatchesSearchCriteria(criteria));
  criteria.ReferencedObjects = {steel_->GetGuid()};
  EXPECT_FALSE(process_->MatchesSearchCriteria(criteria));
}

TEST_F(ProcessSearchTest, CommonPropertiesFindFormulaUsersAndMarkedExchanges) {
  struct TCase {
    const char* what;
    int32_t key;
    const TKuvoObject* searched;
    bool expected;
  };
  const TCase cases[] = {
      {"a formula names the global set's parameter", kSearchPropertyFormulaUses, global_, true},
      {"a formula refers to Steel", kSearchPropertyFormulaUses, steel_, true},
      {"no formula refers to Mass", kSearchPropertyFormulaUses, mass_, false},
      {"no formula uses Slag", kSearchPropertyFormulaUses, slag_, false},
      {"Steel is an input of IO type 0", kSearchPropertyMarkedInput, steel_, false},
      {"Heat is an input of IO type 1", kSearchPropertyMarkedInput, heat_, true},
      {"Heat is no output", kSearchPropertyMarkedOutput, heat_, false},
      {"Slag is an output of IO type 1", kSearchPropertyMarkedOutput, slag_, true},
      {"marked output", kSearchPropertyMarkedExchange, slag_, true},
      {"marked input", kSearchPropertyMarkedExchange, heat_, true},
      {"plain input", kSearchPropertyMarkedExchange, steel_, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(FoundByCommon(c.key, c.searched), c.expected) << c.what;

  // An IO type 2 exchange is marked, but not of IO type 1.
  process_->GetOutputs().GetItem(0)->SetIOType(TIOType::iotSecondary);
  EXPECT_TRUE(FoundByCommon(kSearchPropertyMarkedExchange, slag_));
  EXPECT_FALSE(FoundByCommon(kSearchPropertyMarkedOutput, slag_));

  TUVSPTree tree;
  process_->FillSearchPropertyNodes(tree);
  for (const int32_t key : {kSearchPropertyFormulaUses, kSearchPropertyMarkedInput, kSearchPropertyMarkedOutput})
    EXPECT_NE(tree.FindRoot(key), nullptr) << key;
}

TEST_F(ProcessSearchTest, TheNegativeAmountFilterTakesProcessesWithANegativeAmount) {
  TSearchCriteria criteria;
  EXPECT_TRUE(process_->MatchesClassFilter(criteria));
  criteria.FilterNegativeAmounts = true;
  EXPECT_TRUE(process_->MatchesClassFilter(criteria));
  process_->GetOutputs().GetItem(0)->SetAmount(1);
  EXPECT_FALSE(process_->MatchesClassFilter(criteria));
}

}  // namespace
}  // namespace process_search_test
}  // namespace kuvo
