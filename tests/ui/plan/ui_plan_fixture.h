// The plan editor tests' fixture: the plans' cache fixture with two flows
// (steel, then screws) and three processes that chain them — Mill makes 10
// steel, Press takes 4 steel and makes 2 screws, Shop takes 1 screw — and a
// plan control with no window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"

#include "../../model/plans/plan_fixture.h"
#include "support/temp_store.h"
#include "ui/plan/comment_box.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo::test {

// A scroll box that only keeps its two positions (30 and 40 at the start).
class TFakeScrollBox : public IPlanScrollBox {
 public:
  int32_t GetScrollX() const override { return X; }
  int32_t GetScrollY() const override { return Y; }
  void SetScrollPosition(int32_t x, int32_t y) override {
    X = x;
    Y = y;
  }
  int32_t X = 30;
  int32_t Y = 40;
};

// Answers every message box with one button — or, while `Script` holds
// answers, with the next of them — and keeps the texts in order.
class TAnsweringUI : public IKuvoMessageUI {
 public:
  explicit TAnsweringUI(int answer = IDOK) : answer_(answer) {}
  int MessageBox(TWindowHandle, const std::string& text, const std::string&, uint32_t) override {
    Texts.push_back(text);
    if (Script.empty()) return answer_;
    const int answer = Script.front();
    Script.pop_front();
    return answer;
  }
  void AddLogWindowLine(const std::string&) override {}
  TWindowHandle GetMessageOwnerWindow() override { return 0; }
  std::vector<std::string> Texts;
  std::deque<int> Script;

 private:
  int answer_;
};

class UiPlanTest : public PlanCacheTest {
 protected:
  UiPlanTest();

  // A plan of the cache with a mill box at (100,100) feeding a press box at
  // (400,100) with steel (plan id 1, fixed mill); nothing is shown.
  TPlan2* AddTwoBoxPlan();

  TFlow* steel_ = nullptr;
  TFlow* screws_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* press_ = nullptr;
  TProcess* shop_ = nullptr;
  std::unique_ptr<TPlan> control_ = std::make_unique<TPlan>();
};

// The fixture with a store of the suite's own whose plan tables are emptied
// before each test.
class UiPlanStoreTest : public TempStoreSuite<UiPlanTest> {
 protected:
  void SetUp() override;
};

}  // namespace kuvo::test
