// The connections the front door holds open, oldest first, against a cap: at the cap, the
// oldest ones without a request in hand are closed to make room for a new one, so that a client
// holding many idle connections cannot keep another client out.
//
//   ConnectionRoster roster(ConnectionRoster::capForDescriptorLimit());
//   if (roster.makeRoom()) roster.add(session);
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace KivoApp {

// Runs on the event-loop thread that owns the connections.
class ConnectionRoster {
 public:
  explicit ConnectionRoster(std::size_t cap);

  // ControlLimits::kMaxConnections, or the connections of kDescriptorsPerConnection that the
  // process's descriptor limit less ControlLimits::kReservedDescriptors has room for, when that
  // is smaller (at least one).
  static std::size_t capForDescriptorLimit();

  // Holds `connection` until it ends by itself or is closed here. `Connection` has
  // `bool idle() const` (no request in hand) and `void close()` or `void cancel()`, given as
  // `close`.
  template <class Connection>
  void add(const std::shared_ptr<Connection>& connection, void (Connection::*close)()) {
    std::weak_ptr<Connection> weak = connection;
    entries_.push_back({[weak] { return weak.expired(); },
                        [weak] {
                          const auto held = weak.lock();
                          return held && held->idle();
                        },
                        [weak, close] {
                          if (const auto held = weak.lock()) {
                            (held.get()->*close)();
                          }
                        }});
  }

  // Makes room for one more connection below the cap, closing the oldest idle ones as needed;
  // false when every connection held has a request in hand.
  bool makeRoom();

  // Closes the oldest idle connection; false when there is none.
  bool closeOldestIdle();

  // How many connections are still open.
  std::size_t open();

  // Closes every connection held.
  void closeAll();

 private:
  struct Entry {
    std::function<bool()> ended;
    std::function<bool()> idle;
    std::function<void()> close;
  };

  void forgetEnded();

  const std::size_t cap_;
  std::deque<Entry> entries_;
};

}  // namespace KivoApp
