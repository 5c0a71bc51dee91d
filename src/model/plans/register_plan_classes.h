// Registers the plan class (object type 2) and the stored balance (object
// type 1) with the model factory, and the plans' calculation services over
// the process-wide caches (unless others are registered). The program's
// start-up and the test binaries that load plans call it.
#pragma once

namespace kuvo {

void RegisterPlanClasses();

}  // namespace kuvo
