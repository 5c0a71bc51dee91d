// Changes of the time-zone setting while the program runs.
//
// The C library reads the setting (TZ) when tzset() runs. Whoever changes it
// while the program runs (the program itself never does; tests and fuzz
// drivers do) announces it with NoteTimeZoneChange after tzset(), so that
// local times remembered for speed are converted again. TimeZoneGeneration
// counts the announcements; any thread may call both.
#pragma once

#include <cstdint>

namespace kuvo {

void NoteTimeZoneChange();
uint32_t TimeZoneGeneration();

}  // namespace kuvo
