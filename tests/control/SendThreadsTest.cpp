#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/control/SendThreads.h"

namespace {

using KivoApp::SendThreads;

constexpr std::chrono::seconds kGuard{10};  // a fault fails the test instead of hanging it

TEST(SendThreads, OneThreadRunsTasksInPostingOrderOffThePostingThread) {
  SendThreads sends(1);
  std::mutex mutex;
  std::vector<int> order;
  std::promise<std::thread::id> ranOn;
  for (int i = 0; i < 100; ++i) {
    sends.post([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  sends.post([&] { ranOn.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  }
}

// Every task waits until all of them have started: only works if a burst of posts wakes a
// thread for each task while the others are busy.
TEST(SendThreads, BurstOfTasksRunsSideBySideOnEveryThread) {
  constexpr std::size_t kThreads = 4;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0;
  std::size_t finished = 0;
  bool allMet = true;
  std::set<std::thread::id> threads;
  {
    SendThreads sends(kThreads);
    for (std::size_t i = 0; i < kThreads; ++i) {
      sends.post([&] {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++started;
        changed.notify_all();
        allMet = changed.wait_for(lock, kGuard, [&] { return started == kThreads; }) && allMet;
        ++finished;
        changed.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 2 * kGuard, [&] { return finished == kThreads; });
  }
  EXPECT_TRUE(allMet);
  EXPECT_EQ(threads.size(), kThreads);
}

TEST(SendThreads, TaskPostedByATaskRuns) {
  SendThreads sends(2);
  std::promise<void> inner;
  sends.post([&] { sends.post([&] { inner.set_value(); }); });
  EXPECT_EQ(inner.get_future().wait_for(kGuard), std::future_status::ready);
}

// Lets the running task go on when the dropped task that holds it is released.
struct ReleaseOnDestruction {
  std::promise<void>& release;
  ~ReleaseOnDestruction() { release.set_value(); }
};

TEST(SendThreads, DestructionDropsTasksNotYetStartedAndReleasesTheirCaptures) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> secondRan = false;
  std::future_status firstWait = std::future_status::deferred;
  {
    SendThreads sends(1);
    std::promise<void> started;
    sends.post([&, released] {
      started.set_value();
      firstWait = released.wait_for(kGuard);
    });
    started.get_future().get();
    sends.post([holder = std::make_shared<ReleaseOnDestruction>(release), &secondRan] {
      secondRan = true;
    });
  }
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(firstWait, std::future_status::ready) << "the captures go before the join";
}

TEST(SendThreads, LastOwnerReleasedByItsOwnTaskEndsWithoutDeadlock) {
  auto sends = std::make_shared<SendThreads>(2);
  std::promise<void> posted;
  std::promise<void> done;
  auto future = done.get_future();
  SendThreads& threads = *sends;
  threads.post([owner = std::move(sends), posted = posted.get_future().share(), &done]() mutable {
    posted.wait();  // post() has returned: nothing but this task refers to the threads
    owner.reset();  // the destructor runs on a send thread
    done.set_value();
  });
  posted.set_value();
  EXPECT_EQ(future.wait_for(kGuard), std::future_status::ready);
}

}  // namespace
