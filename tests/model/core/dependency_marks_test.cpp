// The dependency walk under a TDependencyMarks guard (which keeps an index of
// the list) against the same walk without one (the plain scan of the sorted
// part): on random object graphs with owners, copies, cycles and process links,
// and with every way callers pass the sorted count (running, the list's
// length, a shorter prefix, zero), both give the same list, the same counts
// and the same answers, also after the list was edited by hand.
#include "model/core/dependency_marks.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model_test_objects.h"

namespace kuvo {
namespace dependency_marks_test {
namespace {

using test::TTestObject;
using test::TTestProcess;

constexpr std::array<TObjectType, 10> kKinds = {
    TObjectType::Balance,  TObjectType::Plan, TObjectType::Process,         TObjectType::Flow,
    TObjectType::Quantity, TObjectType::User, TObjectType::StandardUnit,    TObjectType::QualityIndicator,
    TObjectType::Project,  TObjectType::GlobalParameter};

struct TGraph {
  std::vector<std::unique_ptr<TTestObject>> objects;
};

// About `count` objects of mixed kinds; some are copies (same kind and id) of
// others, some have a user as owner, each references up to three others.
TGraph MakeGraph(std::mt19937& random, int count) {
  TGraph graph;
  std::vector<TTestObject*> users;
  for (int i = 0; i < count; ++i) {
    const TObjectType kind = kKinds[random() % kKinds.size()];
    int32_t id = i + 1;
    if (i > 0 && random() % 8 == 0) {
      const TTestObject& other = *graph.objects[random() % graph.objects.size()];
      if (other.GetTypeId() == Ord(kind) * kTypeIdFactor) id = other.GetId();
    }
    std::unique_ptr<TTestObject> object;
    if (kind == TObjectType::Process)
      object = std::make_unique<TTestProcess>(kind, "o" + std::to_string(i), id);
    else
      object = std::make_unique<TTestObject>(kind, "o" + std::to_string(i), id);
    if (!users.empty() && random() % 5 == 0) object->owner = users[random() % users.size()];
    if (kind == TObjectType::User) users.push_back(object.get());
    graph.objects.push_back(std::move(object));
  }
  for (auto& object : graph.objects) {
    const int links = static_cast<int>(random() % 4);
    for (int l = 0; l < links; ++l)
      object->AddPropertyObject(static_cast<int32_t>(random() % 3),
                                graph.objects[random() % graph.objects.size()].get());
  }
  return graph;
}

struct TStep {
  size_t object = 0;
  int count_mode = 0;  // 0 running, 1 list length, 2 half the list, 3 zero
  bool skip_process_links = false;
  bool edit_before = false;  // remove one entry and swap two by hand first
};

struct TOutcome {
  std::vector<TKuvoObject*> list;
  std::vector<bool> answers;
  std::vector<int32_t> counts;
};

void EditByHand(std::vector<TKuvoObject*>& list, size_t step) {
  if (list.size() < 3) return;
  const size_t gone = step % list.size();
  list[gone]->SetInDependencyList(false);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(gone));
  std::swap(list.front(), list.back());
}

TOutcome Walk(TGraph& graph, const std::vector<TStep>& steps, bool guarded) {
  TOutcome outcome;
  std::vector<TKuvoObject*>& list = outcome.list;
  std::unique_ptr<TDependencyMarks> marks;
  if (guarded) marks = std::make_unique<TDependencyMarks>(list);
  int32_t running = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& step = steps[i];
    if (step.edit_before) {
      EditByHand(list, i);
      if (marks) marks->ListChanged();
    }
    int32_t own = 0;
    switch (step.count_mode) {
      case 1: own = static_cast<int32_t>(list.size()); break;
      case 2: own = static_cast<int32_t>(list.size() / 2); break;
      default: break;
    }
    int32_t& count = step.count_mode == 0 ? running : own;
    outcome.answers.push_back(
        graph.objects[step.object]->AddToDependencyList(list, count, true, step.skip_process_links));
    outcome.counts.push_back(count);
  }
  if (marks) {
    marks.reset();
  } else {
    for (TKuvoObject* object : list) object->SetInDependencyList(false);
  }
  for (auto& object : graph.objects) EXPECT_FALSE(object->GetInDependencyList());
  return outcome;
}

TEST(DependencyMarksTest, IndexedWalkGivesTheOrderOfThePlainScan) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TGraph graph = MakeGraph(random, 10 + static_cast<int>(random() % 70));
    std::vector<TStep> steps(5 + random() % 30);
    for (TStep& step : steps) {
      step.object = random() % graph.objects.size();
      step.count_mode = static_cast<int>(random() % 4);
      step.skip_process_links = random() % 2 == 0;
      step.edit_before = random() % 10 == 0;
    }
    const TOutcome plain = Walk(graph, steps, false);
    const TOutcome indexed = Walk(graph, steps, true);
    ASSERT_EQ(indexed.list, plain.list);
    ASSERT_EQ(indexed.answers, plain.answers);
    ASSERT_EQ(indexed.counts, plain.counts);
  }
}

TEST(DependencyMarksTest, ACopyBeforeTheInsertionPointIsNotListedAgain) {
  TTestObject quantity(TObjectType::Quantity, "Mass", 1);
  TTestObject flow(TObjectType::Flow, "Steel", 2);
  TTestObject flow_copy(TObjectType::Flow, "Steel", 2);
  TTestObject process(TObjectType::Process, "Rolling", 3);
  flow.AddPropertyObject(0, &quantity);
  std::vector<TKuvoObject*> list;
  const TDependencyMarks marks(list);
  int32_t sorted = 0;
  EXPECT_TRUE(process.AddToDependencyList(list, sorted, true, false));
  EXPECT_TRUE(flow.AddToDependencyList(list, sorted, true, false));
  EXPECT_FALSE(flow_copy.AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(list, (std::vector<TKuvoObject*>{&quantity, &flow, &process}));
  // Past the sorted part the copy is not looked for: it is listed.
  int32_t none_sorted = 0;
  EXPECT_TRUE(flow_copy.AddToDependencyList(list, none_sorted, true, false));
  EXPECT_EQ(list.front(), &flow_copy);
}

TEST(DependencyMarksTest, TheGuardOfAnInnerListLeavesTheOuterIndexAlone) {
  TTestObject a(TObjectType::Flow, "a", 1);
  TTestObject b(TObjectType::Quantity, "b", 2);
  std::vector<TKuvoObject*> outer;
  const TDependencyMarks outer_marks(outer);
  EXPECT_EQ(TDependencyIndex::Of(outer) != nullptr, true);
  {
    std::vector<TKuvoObject*> inner;
    const TDependencyMarks inner_marks(inner);
    int32_t count = 0;
    EXPECT_TRUE(b.AddToDependencyList(inner, count, true, false));
    EXPECT_NE(TDependencyIndex::Of(inner), TDependencyIndex::Of(outer));
  }
  EXPECT_FALSE(b.GetInDependencyList());
  int32_t count = 0;
  EXPECT_TRUE(a.AddToDependencyList(outer, count, true, false));
  EXPECT_TRUE(b.AddToDependencyList(outer, count, true, false));
  EXPECT_EQ(outer, (std::vector<TKuvoObject*>{&b, &a}));
}

}  // namespace
}  // namespace dependency_marks_test
}  // namespace kuvo
