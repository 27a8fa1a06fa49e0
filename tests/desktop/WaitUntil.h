// Waiting on a condition of the test desktop (a property set, a line logged) with a deadline,
// by polling: never a fixed sleep.
//
//   ASSERT_TRUE(waitUntil(std::chrono::seconds(10), [&] { return desktop.activeWindow() == id; }));
#pragma once

#include <chrono>
#include <thread>

namespace KivoTest {

// True as soon as `condition()` is; false when it is still false after `deadline`.
template <class Condition>
bool waitUntil(std::chrono::milliseconds deadline, Condition&& condition) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace KivoTest
