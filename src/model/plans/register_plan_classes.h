// Registers the plan class with the model factory (object type 2). The
// program's start-up and the test binaries that load plans call it.
#pragma once

namespace kuvo {

void RegisterPlanClasses();

}  // namespace kuvo
