#include "model/cache/plan_instance_caches.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace kuvo {

namespace {

std::atomic<IPlanInstanceCacheProbe*> probe{nullptr};

struct TMarks {
  std::mutex lock;
  std::unordered_set<const TKuvoObject*> plans;
};

// Never freed: plans freed at program exit still take their marks off.
TMarks& Marks() {
  static TMarks* const marks = new TMarks;
  return *marks;
}

}  // namespace

void RegisterPlanInstanceCacheProbe(IPlanInstanceCacheProbe* given) { probe.store(given); }

void MarkPlanInstanceCaches(const TKuvoObject* plan) {
  if (plan == nullptr) return;
  TMarks& marks = Marks();
  const std::lock_guard<std::mutex> guard(marks.lock);
  marks.plans.insert(plan);
}

void ForgetPlanInstanceCaches(const TKuvoObject* plan) {
  TMarks& marks = Marks();
  const std::lock_guard<std::mutex> guard(marks.lock);
  marks.plans.erase(plan);
}

bool StartGroupFilterWalk(const TKuvoObject* plan) {
  IPlanInstanceCacheProbe* given = probe.load();
  bool marked;
  {
    TMarks& marks = Marks();
    const std::lock_guard<std::mutex> guard(marks.lock);
    marked = marks.plans.erase(plan) > 0;
  }
  if (given == nullptr || marked || !given->GroupFilterInForce()) {
    // Visited after all: the instances may build caches again from now on
    // and mark the plan anew. A mark taken off for a walk that then finds no
    // filter in force is harmless, since that walk drops every cache too.
    return true;
  }
  given->NoteInstancesChanged();
  return false;
}

}  // namespace kuvo
