#include "foundation/time_zone.h"

#include <atomic>

namespace kuvo {

namespace {
std::atomic<uint32_t> g_time_zone_generation{0};
}  // namespace

void NoteTimeZoneChange() { g_time_zone_generation.fetch_add(1, std::memory_order_relaxed); }

uint32_t TimeZoneGeneration() { return g_time_zone_generation.load(std::memory_order_relaxed); }

}  // namespace kuvo
