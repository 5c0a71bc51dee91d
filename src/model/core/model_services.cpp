#include "model/core/model_services.h"

#include <atomic>

namespace kuvo {

namespace {

std::atomic<TCurrentGroupProvider> g_group_provider{nullptr};
std::atomic<int32_t> g_base_image_count{0};
std::atomic<bool> g_cross_id_matching{false};

}  // namespace

void SetCurrentGroupProvider(TCurrentGroupProvider provider) { g_group_provider.store(provider); }

TCurrentGroupProvider CurrentGroupProvider() { return g_group_provider.load(); }

TGUID CurrentGroupGuid(const TGUID& fallback) {
  TCurrentGroupProvider provider = g_group_provider.load();
  if (provider == nullptr) return fallback;
  const TGUID group = provider();
  return IsNullGuid(group) ? fallback : group;
}

TServiceSlot<IObjectAliasList>& ObjectAliasListSlot() {
  static TServiceSlot<IObjectAliasList> slot;
  return slot;
}

int32_t GetBaseImageCount() { return g_base_image_count.load(); }
void SetBaseImageCount(int32_t count) { g_base_image_count.store(count); }

bool CrossIdMatching() { return g_cross_id_matching.load(); }
void SetCrossIdMatching(bool on) { g_cross_id_matching.store(on); }

}  // namespace kuvo
