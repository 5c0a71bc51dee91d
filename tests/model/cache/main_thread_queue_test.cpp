// The main-thread queue: messages posted anywhere run only when the owner
// thread pumps, in order, on the owner thread.
#include "model/cache/main_thread_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kuvo {
namespace main_thread_queue_test {
namespace {

struct TReceived {
  uint32_t Message;
  uintptr_t WParam;
  intptr_t LParam;
  std::thread::id Thread;
};

class MainThreadQueue : public ::testing::Test {
 protected:
  std::vector<TReceived> received_;
  TMainThreadQueue queue_{[this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
    received_.push_back({message, wparam, lparam, std::this_thread::get_id()});
  }};
};

TEST_F(MainThreadQueue, AMessageFromAnotherThreadRunsOnlyWhenTheOwnerPumpsAndThenOnTheOwner) {
  std::thread poster([this] { queue_.PostMessage(WM_USER + 1, 3, -7); });
  poster.join();
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(queue_.PendingCount(), 1u);

  EXPECT_EQ(queue_.ProcessPendingMessages(), 1u);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].Message, 1025u);
  EXPECT_EQ(received_[0].WParam, 3u);
  EXPECT_EQ(received_[0].LParam, -7);
  EXPECT_EQ(received_[0].Thread, std::this_thread::get_id());
  EXPECT_EQ(queue_.ProcessPendingMessages(), 0u);
}

TEST_F(MainThreadQueue, PumpingOnAnotherThreadRunsNothing) {
  queue_.PostMessage(1, 1, 0);
  size_t ran_elsewhere = 99;
  std::thread other([&] { ran_elsewhere = queue_.ProcessPendingMessages(); });
  other.join();
  EXPECT_EQ(ran_elsewhere, 0u);
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(ProcessMainThreadMessages(), 1u);
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(MainThreadQueue, MessagesRunInPostingOrderFromManyThreads) {
  std::vector<std::thread> posters;
  for (uintptr_t t = 0; t < 4; ++t)
    posters.emplace_back([this, t] {
      for (intptr_t i = 0; i < 50; ++i) queue_.PostMessage(7, t, i);
    });
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(queue_.ProcessPendingMessages(), 200u);
  // Per poster, the order of posting is kept.
  std::vector<intptr_t> last(4, -1);
  for (const TReceived& r : received_) {
    EXPECT_EQ(r.LParam, last[r.WParam] + 1);
    last[r.WParam] = r.LParam;
  }
}

TEST_F(MainThreadQueue, WaitForMessageWakesWhenAnotherThreadPosts) {
  EXPECT_FALSE(queue_.WaitForMessage(std::chrono::milliseconds(1)));
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue_.PostMessage(5, 0, 0);
  });
  EXPECT_TRUE(queue_.WaitForMessage(std::chrono::seconds(10)));
  poster.join();
  EXPECT_EQ(queue_.ProcessPendingMessages(), 1u);
}

TEST(MainThreadQueueHandlers, AMessagePostedByTheHandlerRunsInTheSamePump) {
  std::vector<uintptr_t> seen;
  std::unique_ptr<TMainThreadQueue> queue;
  queue = std::make_unique<TMainThreadQueue>([&](uint32_t, uintptr_t wparam, intptr_t) {
    seen.push_back(wparam);
    if (wparam == 1) queue->PostMessage(0, 2, 0);
  });
  queue->PostMessage(0, 1, 0);
  EXPECT_EQ(queue->ProcessPendingMessages(), 2u);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2}));
}

TEST(MainThreadQueueHandlers, AHandlerThatDestroysTheQueueEndsThePump) {
  int ran = 0;
  std::unique_ptr<TMainThreadQueue> queue;
  queue = std::make_unique<TMainThreadQueue>([&](uint32_t, uintptr_t, intptr_t) {
    ++ran;
    queue.reset();
  });
  queue->PostMessage(0, 1, 0);
  queue->PostMessage(0, 2, 0);
  EXPECT_EQ(ProcessMainThreadMessages(), 1u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(queue, nullptr);
}

TEST(MainThreadQueueHandlers, AnExceptionPassesOutAndLeavesTheRestQueued) {
  std::vector<uintptr_t> seen;
  TMainThreadQueue queue([&](uint32_t, uintptr_t wparam, intptr_t) {
    seen.push_back(wparam);
    if (wparam == 1) throw std::runtime_error("observer failed");
  });
  queue.PostMessage(0, 1, 0);
  queue.PostMessage(0, 2, 0);
  EXPECT_THROW(queue.ProcessPendingMessages(), std::runtime_error);
  EXPECT_EQ(queue.PendingCount(), 1u);
  EXPECT_EQ(queue.ProcessPendingMessages(), 1u);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2}));
}

TEST(MainThreadQueueHandlers, ProcessMainThreadMessagesPumpsOnlyTheCallersQueues) {
  int main_ran = 0;
  TMainThreadQueue main_queue([&](uint32_t, uintptr_t, intptr_t) { ++main_ran; });

  // A second thread owns a queue of its own and pumps it when told to.
  std::promise<TMainThreadQueue*> created;
  std::promise<void> pump;
  std::promise<size_t> pumped;
  std::thread worker([&] {
    int worker_ran = 0;
    TMainThreadQueue worker_queue([&](uint32_t, uintptr_t, intptr_t) { ++worker_ran; });
    created.set_value(&worker_queue);
    pump.get_future().wait();
    const size_t count = ProcessMainThreadMessages();
    pumped.set_value(count + 10 * static_cast<size_t>(worker_ran));
  });
  TMainThreadQueue* worker_queue = created.get_future().get();
  main_queue.PostMessage(0, 0, 0);
  worker_queue->PostMessage(0, 0, 0);

  EXPECT_EQ(ProcessMainThreadMessages(), 1u);
  EXPECT_EQ(main_ran, 1);
  EXPECT_EQ(worker_queue->PendingCount(), 1u);
  pump.set_value();
  EXPECT_EQ(pumped.get_future().get(), 11u);  // one message, run once, on the worker
  worker.join();
}

}  // namespace
}  // namespace main_thread_queue_test
}  // namespace kuvo
