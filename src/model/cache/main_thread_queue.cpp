#include "model/cache/main_thread_queue.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace kuvo {

// Shared between the queue, its registry entry and a running pump, so that a
// handler that destroys the queue leaves the pump something valid to look at.
struct TMainThreadQueue::TState {
  struct TMessage {
    uint32_t Message;
    uintptr_t WParam;
    intptr_t LParam;
  };

  TState(TMessageHandler h) : handler(std::move(h)), owner(std::this_thread::get_id()) {}

  // Pops and runs messages until the queue is empty or closed; owner thread only.
  size_t Pump() {
    size_t count = 0;
    for (;;) {
      TMessage next{};
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || messages.empty()) return count;
        next = messages.front();
        messages.pop_front();
      }
      // The handler is only replaced by the destructor, which runs on this
      // thread, so reading it without the lock is safe.
      handler(next.Message, next.WParam, next.LParam);
      ++count;
    }
  }

  mutable std::mutex mutex;
  std::condition_variable posted;
  std::deque<TMessage> messages;
  TMessageHandler handler;
  const std::thread::id owner;
  bool closed = false;
};

namespace {

// The live queues, in creation order, for ProcessMainThreadMessages.
struct TQueueRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<TMainThreadQueue::TState>> queues;
};

TQueueRegistry& Registry() {
  static TQueueRegistry* registry = new TQueueRegistry();  // never freed: queues may outlive static destruction
  return *registry;
}

}  // namespace

TMainThreadQueue::TMainThreadQueue(TMessageHandler handler) : state_(std::make_shared<TState>(std::move(handler))) {
  TQueueRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::erase_if(registry.queues, [](const std::weak_ptr<TState>& entry) { return entry.expired(); });
  registry.queues.push_back(state_);
}

TMainThreadQueue::~TMainThreadQueue() {
  assert(IsOwnerThread() && "a main-thread queue must be destroyed on its owner thread");
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    state_->messages.clear();
  }
  state_->posted.notify_all();
  TQueueRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::erase_if(registry.queues, [this](const std::weak_ptr<TState>& entry) {
    std::shared_ptr<TState> live = entry.lock();
    return !live || live == state_;
  });
}

void TMainThreadQueue::PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->closed) return;
    state_->messages.push_back({message, wparam, lparam});
  }
  state_->posted.notify_all();
}

size_t TMainThreadQueue::ProcessPendingMessages() {
  if (!IsOwnerThread()) return 0;
  // Keeps the state alive while a handler destroys this queue.
  std::shared_ptr<TState> state = state_;
  return state->Pump();
}

bool TMainThreadQueue::WaitForMessage(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->posted.wait_for(lock, timeout, [this] { return state_->closed || !state_->messages.empty(); }) &&
         !state_->messages.empty();
}

size_t TMainThreadQueue::PendingCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->messages.size();
}

std::thread::id TMainThreadQueue::OwnerThread() const { return state_->owner; }

size_t ProcessMainThreadMessages() {
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::shared_ptr<TMainThreadQueue::TState>> own;
  {
    TQueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.queues)
      if (std::shared_ptr<TMainThreadQueue::TState> live = entry.lock(); live && live->owner == self)
        own.push_back(std::move(live));
  }
  size_t count = 0;
  for (const auto& state : own) count += state->Pump();
  return count;
}

}  // namespace kuvo
