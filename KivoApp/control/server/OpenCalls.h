// The calls of one grpc++ server that are still open, and since when none is: the front door
// stops the server once it has been quiet long enough.
//
//   auto calls = std::make_shared<OpenCalls>();
//   OpenCalls::Entry entry(calls);  // held by a call from its start to the end of its last handler
//   if (auto since = calls->quietSince()) ...
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace KivoApp {

// All members may be called from any thread.
class OpenCalls {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts one call as open for the lifetime of the entry.
  class Entry {
   public:
    explicit Entry(std::shared_ptr<OpenCalls> calls);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    const std::shared_ptr<OpenCalls> calls_;
  };

  // Quiet from now on.
  OpenCalls();

  // When the last call ended (or the latest touch()), empty while a call is open.
  std::optional<Clock::time_point> quietSince() const;

  // Starts the quiet time again without opening a call, e.g. for a new connection.
  void touch();

 private:
  mutable std::mutex mutex_;
  int open_ = 0;
  Clock::time_point quietSince_;
};

}  // namespace KivoApp
