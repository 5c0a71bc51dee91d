// Parameter lists: the halving search by name without regard to case (also
// for non-ASCII names and runs of equal names), the sorted flag, identity
// lookup, clearing with and without freeing, the formula queries, value
// transfers and comparisons between lists, visiting, and parameter renames.
#include "model/params/param_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"

namespace kuvo {
namespace param_list_test {
namespace {

using test::TFormulaWorld;

// Parameters owned by the test, handed to lists that do not own them.
class ParamListTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u); }

  TObjectParameter* Make(const std::string& name, double value = 0) {
    owned_.push_back(std::make_unique<TObjectParameter>(name));
    owned_.back()->SetValue(value);
    return owned_.back().get();
  }
  TObjectParameter* MakeFormula(const std::string& name, std::string_view text) {
    TObjectParameter* p = Make(name);
    p->SetFormula(test::Infix(&w_.proc, text));
    return p;
  }
  static std::vector<std::string> Names(const TParamList& list) {
    std::vector<std::string> names;
    for (TObjectParameter* p : list) names.push_back(p->GetName());
    return names;
  }

  TFormulaWorld w_;
  std::vector<std::unique_ptr<TObjectParameter>> owned_;
};

TEST_F(ParamListTest, SortedListsFindNamesWithoutRegardToCase) {
  TParamList list;
  EXPECT_TRUE(list.Sorted());
  EXPECT_FALSE(list.OwnsObjects());
  EXPECT_EQ(list.FindNamePosition("x"), 0);
  EXPECT_EQ(list.IndexOfName("x"), -1);
  EXPECT_EQ(list.FindByName("x"), nullptr);

  list.Add(Make("Gamma"));
  list.Add(Make("Alpha"));
  list.Add(Make("beta"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  struct Case {
    const char* name;
    int position;
    int index;
  };
  const Case cases[] = {
      {"BETA", 1, 1}, {"alpha", 0, 0}, {"gamma", 2, 2}, {"delta", 2, -1},
      {"aaa", 0, -1}, {"zeta", 3, -1}, {"", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.FindNamePosition(c.name), c.position) << c.name;
    EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;
  }
  EXPECT_EQ(list.FindByName("GAMMA"), list[2]);

  list.Add(Make("delta"));
  EXPECT_EQ(list.IndexOfName("Delta"), 2);
  EXPECT_TRUE(list.Sorted());

  // An empty name is never found, even when a parameter has one.
  list.Add(Make(""));
  EXPECT_EQ(list.IndexOfName(""), 0);
  EXPECT_EQ(list.FindByName(""), nullptr);
}

TEST_F(ParamListTest, NonAsciiNamesOrderAndMatchByTheCollation) {
  TParamList list;
  for (const char* name : {"Zucker", "öl", "Äpfel", "Ost", "apfel", "éclair", "Straße"}) list.Add(Make(name));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"apfel", "Äpfel", "éclair", "öl", "Ost", "Straße", "Zucker"}));
  EXPECT_EQ(list.FindByName("ÄPFEL"), list[1]);
  EXPECT_EQ(list.FindByName("APFEL"), list[0]);  // accents matter
  EXPECT_EQ(list.FindByName("ÖL"), list[3]);
  EXPECT_EQ(list.FindByName("ÉCLAIR"), list[2]);
  EXPECT_EQ(list.FindByName("eclair"), nullptr);
}

TEST_F(ParamListTest, EveryNameIsFoundInAnyCaseWhateverTheInsertionOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) names.push_back("p" + std::to_string(i * 7 % 150) + (i % 3 == 0 ? "Ä" : "a"));
  names.push_back("p5a");  // a second parameter of an existing name
  std::mt19937 random(42);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    TParamList list;
    for (const std::string& name : names) list.Add(Make(name));
    ASSERT_EQ(list.Count(), static_cast<int>(names.size()));
    EXPECT_TRUE(list.Sorted());
    for (int i = 1; i < list.Count(); ++i)
      EXPECT_LE(CompareText(list[i - 1]->GetName(), list[i]->GetName()), 0) << i;
    for (const std::string& name : names) {
      const int index = list.IndexOfName(UpperCaseStr(name));
      ASSERT_GE(index, 0) << name;
      EXPECT_TRUE(SameText(list[index]->GetName(), name)) << name;
    }
    // Every object is found by identity, also both of the same name.
    for (TObjectParameter* p : list) EXPECT_EQ(list[list.IndexOf(p)], p);
    EXPECT_EQ(list.IndexOfName("p150a"), -1);
  }
}

TEST_F(ParamListTest, SameNamesAndIdentity) {
  TParamList list;
  TObjectParameter* first = Make("x");
  TObjectParameter* second = Make("X");
  list.Add(Make("a"));
  list.Add(first);
  list.Add(second);  // in front of the parameter the search meets
  list.Add(Make("z"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "X", "x", "z"}));
  EXPECT_EQ(list.IndexOf(first), 2);
  EXPECT_EQ(list.IndexOf(second), 1);
  TObjectParameter stranger("x");
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  // The generic removal finds that very object too, and does not free it.
  EXPECT_EQ(list.Remove(first), 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "X", "z"}));
  EXPECT_EQ(first->GetName(), "x");
}

TEST_F(ParamListTest, UnsortedListsAppendAndSearchInOrder) {
  TParamList list;
  list.SetSorted(false);
  list.Add(Make("Gamma"));
  list.Add(Make("Alpha"));
  list.Add(Make("alpha"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Gamma", "Alpha", "alpha"}));
  EXPECT_EQ(list.IndexOfName("alpha"), 1);
  EXPECT_EQ(list.FindNamePosition("beta"), 3);
  EXPECT_EQ(list.IndexOf(list[2]), 2);
  list.Sort();
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.IndexOfName("gamma"), 2);
}

TEST_F(ParamListTest, ExchangeKeepsTheOrderOnlyForEqualNames) {
  TParamList list;
  list.Add(Make("a"));
  list.Add(Make("A"));
  list.Add(Make("b"));
  list.Exchange(0, 1);
  EXPECT_TRUE(list.Sorted());
  list.Exchange(1, 2);
  EXPECT_FALSE(list.Sorted());
  EXPECT_THROW(list.Exchange(0, 3), EArgumentOutOfRangeException);
}

// A parameter that counts its destruction.
class CountedParameter : public TObjectParameter {
 public:
  CountedParameter(std::string name, int& destroyed) : TObjectParameter(std::move(name)), destroyed_(destroyed) {}
  ~CountedParameter() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST_F(ParamListTest, ClearListFreesOnlyWhenAsked) {
  int destroyed = 0;
  {
    auto a = std::make_unique<CountedParameter>("a", destroyed);
    TParamList list;
    list.Add(a.get());
    list.ClearList(false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(list.OwnsObjects());
  }
  EXPECT_EQ(destroyed, 1);  // freed by its unique_ptr, not by the list

  destroyed = 0;
  TParamList list;
  list.Add(new CountedParameter("a", destroyed));
  list.Add(new CountedParameter("b", destroyed));
  list.ClearList(true);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.OwnsObjects());

  TParamList owning;
  owning.SetOwnsObjects(true);
  auto kept = std::make_unique<CountedParameter>("k", destroyed);
  owning.Add(kept.get());
  owning.ClearList(false);
  EXPECT_TRUE(owning.OwnsObjects());
  EXPECT_EQ(destroyed, 2);
}

TEST_F(ParamListTest, StatesAndFreeParameters) {
  TParamList list;
  list.Add(Make("a"));
  list.Add(MakeFormula("b", "a*2"));
  list.Add(Make("c"));
  EXPECT_EQ(list.CountFreeParameters(), 2);
  list.SetStates(kParamStateChanged);
  for (TObjectParameter* p : list) EXPECT_EQ(p->GetEvaluationState(), kParamStateChanged);

  TRequiredReferenceList refs;
  list.Add(MakeFormula("d", "GlobalSet.g"));
  list.CollectReferences(refs);
  bool names_global = false;
  for (const auto& ref : refs.Items()) names_global = names_global || ref.Guid == w_.global.GetGuid();
  EXPECT_TRUE(names_global);
}

TEST_F(ParamListTest, FormulaQueries) {
  TParamList list;
  list.Add(Make("free"));
  list.Add(MakeFormula("y", "2*GlobalSet.g"));
  list.Add(MakeFormula("z", "f_q_convert(Steel;Mass;Volume)"));

  EXPECT_TRUE(list.FormulaReferencesParameter(&w_.global, "g"));
  EXPECT_TRUE(list.FormulaReferencesParameter(&w_.global, "G"));
  EXPECT_FALSE(list.FormulaReferencesParameter(&w_.global, "h"));
  // Only flows, quantities and global parameter sets are asked about.
  EXPECT_FALSE(list.FormulaReferencesParameter(&w_.proc, "a"));
  EXPECT_FALSE(list.FormulaReferencesParameter(nullptr, "g"));

  {
    TEvaluationContextGuard guard(&w_.proc);
    EXPECT_TRUE(list.FormulaUsesFlow(&w_.steel, &w_.volume));
    EXPECT_TRUE(list.FormulaUsesFlow(&w_.steel, &w_.mass));
    EXPECT_FALSE(list.FormulaUsesFlow(&w_.mass, &w_.volume));
  }
}

TEST_F(ParamListTest, DeviatingValuesBetweenLists) {
  struct Case {
    const char* what;
    double here;
    double there;
    bool formula_here;
    bool differs;
  };
  const Case cases[] = {
      {"equal within tolerance", 1, 1 + 1e-12, false, false},
      {"different", 1, 1.1, false, true},
      {"zero and tiny", 0, 1e-300, false, true},
      {"formula here never matches", 1, 2, true, false},
  };
  for (const Case& c : cases) {
    TParamList here;
    TParamList there;
    TObjectParameter* mine = c.formula_here ? MakeFormula("X", "a") : Make("X");
    mine->SetValue(c.here);
    here.Add(mine);
    there.Add(Make("x", c.there));
    EXPECT_EQ(here.HasDeviatingValues(&there), c.differs) << c.what;
  }
  TParamList here;
  here.Add(Make("x", 1));
  TParamList unrelated;
  unrelated.Add(Make("y", 5));
  EXPECT_FALSE(here.HasDeviatingValues(&unrelated));
  EXPECT_FALSE(here.HasDeviatingValues(nullptr));
}

TEST_F(ParamListTest, TakingValuesMarksOnlyTheChangedParameters) {
  TParamList here;
  TObjectParameter* a = Make("a", 1);
  TObjectParameter* b = Make("b", 2);
  TObjectParameter* f = MakeFormula("f", "a+b");
  f->SetValue(3);
  for (TObjectParameter* p : {a, b, f}) here.Add(p);
  TParamList there;
  there.SetSorted(false);
  there.Add(Make("F", 30));
  there.Add(Make("B", 2 + 1e-13));
  there.Add(Make("A", 10));
  there.Add(Make("new", 4));

  here.TakeDeviatingValues(&there);
  EXPECT_EQ(a->GetValue(), 10.0);
  EXPECT_EQ(a->GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(b->GetValue(), 2.0);
  EXPECT_EQ(b->GetEvaluationState(), kParamStateUpToDate);
  EXPECT_EQ(f->GetValue(), 3.0);
  EXPECT_EQ(f->GetEvaluationState(), kParamStateUpToDate);
  EXPECT_EQ(here.Count(), 3);
  here.TakeDeviatingValues(nullptr);
}

TEST_F(ParamListTest, CollectingDeviatingValuesCopiesTheOtherSide) {
  TParamList here;
  here.Add(Make("a", 1));
  here.Add(Make("b", 2));
  here.Add(MakeFormula("f", "a"));
  TParamList same;
  same.Add(Make("a", 1));
  same.Add(Make("f", 9));  // the formula parameter here never matches

  std::unique_ptr<TParamList> result;
  here.CollectDeviatingValues(&same, result);
  EXPECT_EQ(result, nullptr);
  here.CollectDeviatingValues(nullptr, result);
  EXPECT_EQ(result, nullptr);

  TParamList other;
  other.SetSorted(false);
  TObjectParameter* ob = MakeFormula("B", "c*2");
  ob->SetValue(20);
  ob->SetMax(50);
  ob->SetEvaluationState(kParamStateChanged);
  ob->SetNameHistory("old");
  other.Add(ob);
  other.Add(Make("A", 10));
  here.CollectDeviatingValues(&other, result);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->OwnsObjects());
  ASSERT_EQ(result->Count(), 2);
  EXPECT_EQ(Names(*result), (std::vector<std::string>{"A", "B"}));
  TObjectParameter* copy = result->FindByName("b");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, ob);
  EXPECT_TRUE(copy->IsFree());
  EXPECT_EQ(copy->GetValue(), 20.0);
  EXPECT_EQ(copy->GetMax(), 50.0);
  EXPECT_EQ(copy->GetNameHistory(), "old");
  EXPECT_EQ(copy->GetEvaluationState(), kParamStateUpToDate);
  EXPECT_FALSE(ob->IsFree());  // the other side is untouched

  // A list handed in is added to.
  TParamList more;
  more.Add(Make("a", 5));
  here.CollectDeviatingValues(&more, result);
  EXPECT_EQ(result->Count(), 3);
}

TEST_F(ParamListTest, TransferringParametersBetweenObjects) {
  // Copy the parameters of the process into a list of another process, as
  // an object copy does: formulas follow the new owner, values can then be
  // compared and taken back.
  test::TTestProcess other_proc("Proc2", 2);
  TParamList source;
  source.Add(Make("a", 2));
  source.Add(MakeFormula("y", "a*3"));
  TParamList copy;
  copy.SetOwnsObjects(true);
  for (TObjectParameter* p : source) copy.Add(p->Clone(&w_.proc, &other_proc, false).release());
  ASSERT_EQ(copy.Count(), 2);
  auto* product = dynamic_cast<TKuvoTokenComplex*>(copy.FindByName("y")->GetFormula());
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(product->GetOperand(0))->GetOwner(), &other_proc);
  for (int i = 0; i < copy.Count(); ++i) EXPECT_EQ(copy[i]->CompareTo(*source[i], &other_proc, &w_.proc), 0);

  copy.FindByName("a")->SetValue(5);
  EXPECT_TRUE(source.HasDeviatingValues(&copy));
  source.TakeDeviatingValues(&copy);
  EXPECT_EQ(source.FindByName("a")->GetValue(), 5.0);
  EXPECT_FALSE(source.HasDeviatingValues(&copy));
}

class NamesVisitor : public IDataModelParameterVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  void Process(IParameterDataObject* element) override { names.push_back(element->GetName()); }
  std::string GetResultAsString() const override { return {}; }
  std::vector<std::string> names;
};

class PlainVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj*) override { ++calls; }
  std::string GetResultAsString() const override { return {}; }
  int calls = 0;
};

TEST_F(ParamListTest, VisitorsSeeTheParametersInListOrder) {
  TParamList list;
  list.Add(Make("b"));
  list.Add(Make("a"));
  NamesVisitor visitor;
  list.Accept(&visitor);
  EXPECT_EQ(visitor.names, (std::vector<std::string>{"a", "b"}));
  PlainVisitor plain;
  list.Accept(&plain);
  EXPECT_EQ(plain.calls, 0);
  EXPECT_THROW(list.Accept(nullptr), EArgumentException);
}

TEST_F(ParamListTest, RenamesMapOldNamesWithRegardToCase) {
  TParameterRenames renames;
  EXPECT_EQ(renames.GetRename(0), nullptr);
  EXPECT_EQ(renames.MapName("a"), "a");
  renames.Add("A", "b");
  renames.Add("x", "y");
  renames.Add("x", "z");
  EXPECT_EQ(renames.Count(), 3);
  ASSERT_NE(renames.GetRename(1), nullptr);
  EXPECT_EQ(renames.GetRename(1)->first, "x");
  EXPECT_EQ(renames.GetRename(1)->second, "y");
  EXPECT_EQ(renames.GetRename(-1), nullptr);
  EXPECT_EQ(renames.GetRename(3), nullptr);
  EXPECT_EQ(renames.MapName("a"), "a");  // old names match in case too
  EXPECT_EQ(renames.MapName("A"), "b");
  EXPECT_EQ(renames.MapName("x"), "y");  // the first pair wins
  EXPECT_EQ(renames.MapName("X"), "X");
}

TEST_F(ParamListTest, ApplyingRenamesKeepsHistoriesAndSortsAgain) {
  TParamList list;
  TObjectParameter* alpha = Make("alpha", 1);
  TObjectParameter* beta = Make("beta", 2);
  TObjectParameter* gamma = Make("gamma", 3);
  for (TObjectParameter* p : {alpha, beta, gamma}) list.Add(p);
  list.Exchange(0, 2);
  EXPECT_FALSE(list.Sorted());

  TParameterRenames renames;
  renames.Add("alpha", "zeta");
  renames.Add("gamma", "Aleph");
  renames.Add("delta", "omega");  // names no parameter
  ApplyParameterRenames(renames, list);
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Aleph", "beta", "zeta"}));
  EXPECT_EQ(alpha->GetNameHistory(), "alpha");
  EXPECT_EQ(gamma->GetNameHistory(), "gamma");
  EXPECT_EQ(beta->GetNameHistory(), "");
  EXPECT_EQ(list.FindByName("ZETA"), alpha);

  // Renaming back records the newer name as well, and finds the old one.
  TParameterRenames back;
  back.Add("zeta", "alpha");
  ApplyParameterRenames(back, list);
  EXPECT_EQ(alpha->GetNameHistory(), "alpha,zeta");
  EXPECT_EQ(list.FindByName("alpha"), alpha);
}

}  // namespace
}  // namespace param_list_test
}  // namespace kuvo
