// Registers the plan class with the model factory (object type 2) and the
// plans' calculation services over the process-wide caches (unless others
// are registered). The program's start-up and the test binaries that load
// plans call it.
#pragma once

namespace kuvo {

void RegisterPlanClasses();

}  // namespace kuvo
