// The cache layer's start-up: the factory through which the application
// controller makes the observer centre, the process-wide object cache
// (TObjCache) and the temporary-object cache (TTempObjCache) of each
// Initialize, the file objects the file managers hand out, and the two
// message-log hooks (log folder, user name) that need the process-wide cache.
//
// Start-up (engine, tools, tests that want the real caches) calls
// RegisterCacheClasses() once, after the model classes are registered.
#pragma once

#include <memory>
#include <span>

#include "model/core/application_controller.h"

namespace kuvo {

class TCacheFactory final : public ICacheFactory {
 public:
  std::unique_ptr<TComponent> CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                   std::span<I_KuvoObserver* const> observers) override;
  // A new, empty TObjCache (not installed).
  std::unique_ptr<TComponent> CreateObjectCache() override;
  // A TTempObjCache over `cache`; the controller owns both, so it does not
  // own the object cache.
  std::unique_ptr<TComponent> CreateTempObjectCache(IObjectCache& cache) override;
};

// Registers the factory, the file-object maker and the message-log hooks.
void RegisterCacheClasses();
// Removes the message-log hooks when they are still the cache layer's.
void UnregisterCacheHooks();

}  // namespace kuvo
