// A message queue that belongs to one thread, the thread that created it
// (normally the main thread): other threads post messages, and the owner
// runs them when its loop pumps the queue.
//
// This is how work started on a background thread (the database fill above
// all) reaches code that may only run on the main thread, such as the
// observers of the model. There is no window system: the engine's request
// loop, or the application's event loop, calls ProcessMainThreadMessages()
// (or a queue's ProcessPendingMessages()) whenever it is idle; nothing runs
// a message behind its back.
//
// Contract:
// - PostMessage may be called from any thread and returns at once; messages
//   run in the order they were posted.
// - ProcessPendingMessages runs only on the owner thread. Called on another
//   thread it runs nothing and answers 0 (the message stays queued for the
//   owner), so a message never runs on a thread that does not own the queue.
// - A handler may post new messages (they run in the same pump when they
//   arrive before the queue is empty) and may destroy the queue: the pump
//   then stops at once and the remaining messages are dropped.
// - An exception of the handler passes out of the pump; the messages behind
//   it stay queued for the next pump.
// - The queue is destroyed on its owner thread, after every thread that
//   might still post to it has stopped; messages left are dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace kuvo {

// The first message number free for a program's own messages.
inline constexpr uint32_t WM_USER = 0x0400;

class TMainThreadQueue {
 public:
  // Runs one message on the owner thread.
  using TMessageHandler = std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>;

  // The calling thread becomes the owner; `handler` runs every message.
  explicit TMainThreadQueue(TMessageHandler handler);
  ~TMainThreadQueue();
  TMainThreadQueue(const TMainThreadQueue&) = delete;
  TMainThreadQueue& operator=(const TMainThreadQueue&) = delete;

  // Queues the message for the owner thread; any thread.
  void PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

  // Runs the messages queued now and those posted while they run, on the
  // owner thread; answers how many ran (0 on any other thread).
  size_t ProcessPendingMessages();

  // Waits up to `timeout` until a message is queued; true when one is.
  // Any thread; meant for an owner loop that has nothing else to do.
  bool WaitForMessage(std::chrono::milliseconds timeout);

  // The number of messages waiting; any thread (a snapshot).
  size_t PendingCount() const;
  std::thread::id OwnerThread() const;
  bool IsOwnerThread() const { return std::this_thread::get_id() == OwnerThread(); }

  // The queue's shared state (defined in the source; not for callers).
  struct TState;

 private:
  std::shared_ptr<TState> state_;
};

// Pumps every queue that the calling thread owns (ProcessPendingMessages of
// each, in the order they were created); answers how many messages ran. The
// loop of the main thread calls this; on a thread that owns no queue it does
// nothing.
size_t ProcessMainThreadMessages();

}  // namespace kuvo
