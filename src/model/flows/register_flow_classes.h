// Registers the flow library's model classes with the model factory: flows
// (kind 4), quantities (5), unit groups (6); and the pseudo-flow factory of
// the object cache and the factory of its category lists. Call once at
// program start (and in tests).
#pragma once

namespace kuvo {

void RegisterFlowClasses();

}  // namespace kuvo
