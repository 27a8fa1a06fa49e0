/*
 * Tracks connections through callbacks that hold only weak references, so being listed keeps none
 * alive, and one that has ended fills a place until a sweep removes it. Counting sweeps first, as
 * does making room at the cap; closing then starts at the front and passes over busy entries.
 */
#include "KivoApp/control/server/ConnectionRoster.h"

#include <algorithm>

#include <sys/resource.h>

#include "KivoApp/control/server/ControlLimits.h"

namespace KivoApp {

ConnectionRoster::ConnectionRoster(std::size_t cap) : cap_(std::max<std::size_t>(cap, 1)) {}

std::size_t ConnectionRoster::capForDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return ControlLimits::kMaxConnections;
  }
  const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
  if (descriptors <= ControlLimits::kReservedDescriptors) {
    return 1;
  }
  // A limit of 1024 gives (1024 - 256) / 3 = 256; 257 gives 0, which the constructor raises to 1.
  return std::min(ControlLimits::kMaxConnections,
                  (descriptors - ControlLimits::kReservedDescriptors) /
                      ControlLimits::kDescriptorsPerConnection);
}

bool ConnectionRoster::makeRoom() {
  if (entries_.size() < cap_) {
    return true;
  }
  forgetEnded();
  while (entries_.size() >= cap_) {
    if (!closeOldestIdle()) {
      return false;
    }
  }
  return true;
}

bool ConnectionRoster::closeOldestIdle() {
  const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                   [](const Entry& entry) { return entry.idle(); });
  if (oldest == entries_.end()) {
    return false;
  }
  // Taken out of the list before close() runs, so a close that reaches back into the roster no
  // longer finds this entry.
  const Entry closing = std::move(*oldest);
  entries_.erase(oldest);
  closing.close();
  return true;
}

std::size_t ConnectionRoster::open() {
  forgetEnded();
  return entries_.size();
}

void ConnectionRoster::closeAll() {
  std::deque<Entry> closing;
  closing.swap(entries_);
  for (const Entry& entry : closing) {
    entry.close();
  }
}

void ConnectionRoster::forgetEnded() {
  std::erase_if(entries_, [](const Entry& entry) { return entry.ended(); });
}

}  // namespace KivoApp
