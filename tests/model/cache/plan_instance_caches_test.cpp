// The marks that let a group-filter change pass over plans whose instances
// hold no cache: a plan is passed over only while a filter is in force and
// nothing marked it since its last visit; the change is noted then.
#include <gtest/gtest.h>

#include "model/cache/plan_instance_caches.h"

namespace kuvo {
namespace plan_instance_caches_test {
namespace {

class TFakeProbe final : public IPlanInstanceCacheProbe {
 public:
  bool GroupFilterInForce() const override { return in_force; }
  void NoteInstancesChanged() override { ++noted; }
  bool in_force = false;
  int noted = 0;
};

TEST(PlanInstanceCaches, APlanIsPassedOverOnlyUnmarkedAndUnderAFilter) {
  // Only the addresses count: the plans are never read.
  alignas(16) static char storage[2][16];
  const auto* a = reinterpret_cast<const TKuvoObject*>(storage[0]);
  const auto* b = reinterpret_cast<const TKuvoObject*>(storage[1]);
  TFakeProbe probe;
  RegisterPlanInstanceCacheProbe(&probe);

  MarkPlanInstanceCaches(a);
  EXPECT_TRUE(StartGroupFilterWalk(a));  // marked: visited, whatever the filter
  probe.in_force = true;
  EXPECT_FALSE(StartGroupFilterWalk(a));  // the visit took the mark off
  EXPECT_EQ(probe.noted, 1);
  MarkPlanInstanceCaches(a);  // an instance built its cache again
  EXPECT_TRUE(StartGroupFilterWalk(a));
  EXPECT_FALSE(StartGroupFilterWalk(a));
  EXPECT_EQ(probe.noted, 2);

  // Without a filter in force every plan is visited (outdating the
  // instances does something then).
  probe.in_force = false;
  EXPECT_TRUE(StartGroupFilterWalk(b));
  // A forgotten plan's mark is gone; one plan's mark is not another's.
  probe.in_force = true;
  MarkPlanInstanceCaches(a);
  MarkPlanInstanceCaches(b);
  ForgetPlanInstanceCaches(b);
  EXPECT_FALSE(StartGroupFilterWalk(b));
  EXPECT_TRUE(StartGroupFilterWalk(a));

  // Without a probe every plan is visited.
  RegisterPlanInstanceCacheProbe(nullptr);
  EXPECT_TRUE(StartGroupFilterWalk(a));
  EXPECT_TRUE(StartGroupFilterWalk(b));
}

}  // namespace
}  // namespace plan_instance_caches_test
}  // namespace kuvo
