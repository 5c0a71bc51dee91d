// Registers the product model (kind 12) with the model factory and installs
// the builder of module-chain plans. Call once at program start (and in
// tests), after the lower layers' registrations.
#pragma once

namespace kuvo {

void RegisterProductClasses();

}  // namespace kuvo
