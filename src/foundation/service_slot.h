// Registration points for services that a lower layer needs from a higher one
// (the password prompt, the message UI, the object cache, progress ...).
//
// The lower layer declares a narrow interface and one slot for it; the higher
// layer, or the program's start-up, registers an implementation. The slot does
// not own what is registered: the registrant keeps it alive until it
// unregisters (registers the previous one back). Register at start-up or in a
// test's set-up, before other threads use the slot; Get may be called from any
// thread. Get returns nullptr when nothing is registered, and each service
// defines what its callers do then (usually a headless default).
#pragma once

#include <atomic>

namespace kuvo {

template <class T>
class TServiceSlot {
 public:
  T* Get() const noexcept { return current_.load(std::memory_order_acquire); }

  // Installs `impl` (may be nullptr) and returns the one it replaces.
  T* Register(T* impl) noexcept { return current_.exchange(impl, std::memory_order_acq_rel); }

 private:
  std::atomic<T*> current_{nullptr};
};

// Registers an implementation for the lifetime of the guard and puts the
// previous one back afterwards. Handy in tests and in nested sessions.
template <class T>
class TScopedService {
 public:
  TScopedService(TServiceSlot<T>& slot, T* impl) : slot_(slot), previous_(slot.Register(impl)) {}
  ~TScopedService() { slot_.Register(previous_); }
  TScopedService(const TScopedService&) = delete;
  TScopedService& operator=(const TScopedService&) = delete;

 private:
  TServiceSlot<T>& slot_;
  T* previous_;
};

}  // namespace kuvo
