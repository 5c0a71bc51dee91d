// The observer centre: tells the parts of the program that keep views of the
// model (editor windows, the flow-name proposal list) that model objects or
// folders were added, changed or deleted.
//
// The caches call it when they add, change or delete folders and objects, and
// a database fill posts it notices when it has loaded the folders and when it
// has finished. The application controller creates the one centre of the
// process, attaches it to itself with its main observer (nil in the engine),
// registers the standing observers, and frees the centre with itself.
//
// Observers: the main observer, when set, comes first (index 0), then the
// registered observers in the order of registration, each once. The centre
// does not own them; the main observer's component, when it is one, is
// watched and forgotten when it is destroyed. Other observers unregister
// themselves before they go.
//
// Threads: the Notify operations call every observer synchronously on the
// calling thread; they, AddObserver and RemoveObserver are for the main
// thread (the list has no lock). PostMessage may be called from any thread:
// the notice waits in the centre's main-thread queue (main_thread_queue.h)
// and HandleNotice runs on the thread that created the centre when that
// thread pumps its messages (ProcessMainThreadMessages, or
// ProcessPendingMessages here).
//
// Errors: an exception of an observer passes out of the Notify call (or out
// of the pump); the observers after it are not told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/component.h"
#include "model/cache/main_thread_queue.h"
#include "model/core/model_interfaces.h"

namespace kuvo {

class IObjectCache;
class TKuvoController;

// The message of the centre's notices, and its word parameters.
inline constexpr uint32_t kObserverNoticeMessage = WM_USER + 1;  // 1025
// A database fill has finished: the object cache changed, then the flow-name
// proposals are rebuilt.
inline constexpr uintptr_t kNoticeFillFinished = 1;
// The object cache changed.
inline constexpr uintptr_t kNoticeCacheChanged = 2;
// A database fill has loaded the folders (and quality indicators).
inline constexpr uintptr_t kNoticeFoldersLoaded = 3;

inline constexpr const char* kObserverCenterWithoutControllerMessage =
    "Tried to create TKuvoObserver without valid TKuvoController!";

class TKuvoObserverCenter : public TComponent {
 public:
  // No controller, no main observer, no observers; the calling thread owns
  // the centre's message queue.
  TKuvoObserverCenter();
  ~TKuvoObserverCenter() override;

  std::string ClassName() const override { return "TKuvoObserverCenter"; }

  // Sets the main observer, then remembers the controller. Anything that is
  // not a TKuvoController (nil included) raises EArgumentException
  // "Tried to create TKuvoObserver without valid TKuvoController!"; the main
  // observer is set all the same.
  void Attach(TComponent* controller, I_KuvoObserver* main_observer);
  // The controller of Attach; nil before.
  TKuvoController* GetController() const { return controller_; }

  // Nil allowed. When the object behind it is a component, the centre watches
  // that component instead of the previous one.
  void SetMainObserver(I_KuvoObserver* observer);
  I_KuvoObserver* GetMainObserver() const { return main_observer_; }

  // Appends the observer unless it is registered already (nil is ignored).
  void AddObserver(I_KuvoObserver* observer);
  // Nothing when it is not registered.
  void RemoveObserver(I_KuvoObserver* observer);
  // The main observer (when set) plus the registered ones.
  size_t GetObserverCount() const;
  // Index 0 is the main observer when one is set, the registered ones
  // follow. EArgumentOutOfRangeException outside 0 .. count - 1.
  I_KuvoObserver* GetObserver(size_t index) const;

  // Tell every observer, main observer first, on the calling thread.
  void NotifyObjectAdded(const TObservedObject& object);
  void NotifyObjectChanged(const TObservedObject& object);
  // Deleted folders, and deleted or removed model objects.
  void NotifyTypeDeleted(const TObservedObject& object);

  // Queues the message for the centre's thread and returns at once; any thread.
  void PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
  // Runs the queued messages; on the centre's thread only (elsewhere 0).
  size_t ProcessPendingMessages() { return queue_.ProcessPendingMessages(); }
  const TMainThreadQueue& Queue() const { return queue_; }

  // Message 1025: notice 1 tells every observer that the object cache
  // changed and then has the controller rebuild the flow-name proposals;
  // notice 2 tells them that the object cache changed; notice 3 that its
  // folder list changed; other notices and other messages do nothing.
  void HandleNotice(uint32_t message, uintptr_t wparam, intptr_t lparam);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  template <class F>
  void NotifyAll(F&& notice);
  // The controller's object cache; the process-wide one without controller.
  IObjectCache* ControllerCache() const;
  size_t IndexOf(const I_KuvoObserver* observer) const;

  TKuvoController* controller_ = nullptr;
  I_KuvoObserver* main_observer_ = nullptr;
  TComponent* main_observer_component_ = nullptr;
  std::vector<I_KuvoObserver*> observers_;
  TMainThreadQueue queue_;
};

// The centre of one controller initialisation (what the cache factory's
// CreateObserverCenter hands the controller): attached to `controller` with
// `host` (may be nil) as main observer and `observers` registered in order.
std::unique_ptr<TKuvoObserverCenter> CreateKuvoObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                              std::span<I_KuvoObserver* const> observers);

}  // namespace kuvo
