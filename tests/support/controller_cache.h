// The application controller with a real object cache for tests that go
// through the process-wide cache as the application does: a cache factory
// for the controller, starting and stopping the controller around a test,
// logging in, and an observer that counts the notices it gets.
#pragma once

#include <memory>
#include <span>

#include "foundation/guid.h"
#include "model/cache/object_cache.h"
#include "model/cache/observer_center.h"
#include "model/core/application_controller.h"
#include "model/core/model_interfaces.h"

namespace kuvo::test {

// Makes a real observer centre, an object cache of class `Cache` (a
// TObjectCache) and a bare component for the temporary-object cache.
template <class Cache = TObjectCache>
class TControllerCacheFactory : public ICacheFactory {
 public:
  std::unique_ptr<TComponent> CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                   std::span<I_KuvoObserver* const> observers) override {
    return CreateKuvoObserverCenter(controller, host, observers);
  }
  std::unique_ptr<TComponent> CreateObjectCache() override { return std::make_unique<Cache>(); }
  std::unique_ptr<TComponent> CreateTempObjectCache(IObjectCache& cache) override {
    return std::make_unique<TComponent>();
  }
};

// Installs `factory` (which must outlive StopController) and starts the
// controller afresh with `observer` (may be nil) as its main observer.
// Answers the controller's object cache, the process-wide one (nil when it
// is no TObjectCache), and in `previous` the factory installed before.
TObjectCache* StartController(ICacheFactory& factory, I_KuvoObserver* observer, ICacheFactory*& previous);

// Puts `previous` back, logs out and starts the controller afresh without
// an observer; what the started controller made is freed.
void StopController(ICacheFactory* previous);

// The controller started with a TControllerCacheFactory<Cache> for one
// test: Start in SetUp, Stop in TearDown.
template <class Cache = TObjectCache>
class TTestController {
 public:
  // Starts the controller afresh with `observer` (may be nil) as its main
  // observer; answers its object cache (nil when it is no TObjectCache),
  // valid until Stop.
  TObjectCache* Start(I_KuvoObserver* observer) { return StartController(factory_, observer, previous_); }
  void Stop() { StopController(previous_); }

 private:
  TControllerCacheFactory<Cache> factory_;
  ICacheFactory* previous_ = nullptr;
};

// Logs the user with `guid` in with administrator rights.
void LogInAsAdministrator(const TGUID& guid);

// Counts the notices of each kind.
class TNoticeCounter : public I_KuvoObserver {
 public:
  void ObjectAdded(const TObservedObject& object) override { ++added; }
  void ObjectChanged(const TObservedObject& object) override { ++changed; }
  void ObjectDeleted(const TObservedObject& object) override { ++deleted; }
  int Total() const { return added + changed + deleted; }

  int added = 0;
  int changed = 0;
  int deleted = 0;
};

}  // namespace kuvo::test
