// A private D-Bus daemon with a stand-in for logind's Manager.Inhibit on it, so LogindInhibitor
// is tested end to end without the machine's system bus. Point DBUS_SYSTEM_BUS_ADDRESS at
// address() while it runs. Needs dbus-daemon; available() is false without it.
//
//   FakeLogindBus bus(folder.path());
//   ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "tests/support/model/ChildProcess.h"

namespace KivoTest {

class FakeLogindBus {
 public:
  enum class Service { logind, none };

  // Starts the daemon with its socket in `folder` and, for Service::logind, a thread that owns
  // the name org.freedesktop.login1 and answers Inhibit.
  FakeLogindBus(const std::filesystem::path& folder, Service service = Service::logind);
  ~FakeLogindBus();
  FakeLogindBus(const FakeLogindBus&) = delete;
  FakeLogindBus& operator=(const FakeLogindBus&) = delete;

  bool available() const { return available_; }
  const std::string& address() const { return address_; }

  // From now on Inhibit answers with this D-Bus error instead of a descriptor.
  void refuseWith(std::string errorName);

  // Every Inhibit call so far as "what|who|why|mode".
  std::vector<std::string> calls() const;

  // Whether `descriptor` is the inhibitor that the `index`-th successful call handed out.
  bool handedOut(std::size_t index, int descriptor) const;

  // Waits until nobody holds that inhibitor any more (the daemon drops its copy on its own
  // time); false when it is still held after kReleaseDeadlineMilliseconds.
  bool waitUntilReleased(std::size_t index) const;

  static constexpr int kReleaseDeadlineMilliseconds = 10'000;

 private:
  int inhibit(sd_bus_message* message, sd_bus_error* error);
  void serve(std::promise<bool> ready);
  bool startDaemon(const std::filesystem::path& folder);

  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  bool available_ = false;
  int stopEvent_ = -1;
  std::thread service_;

  mutable std::mutex mutex_;
  std::optional<std::string> refusal_;
  std::vector<std::string> calls_;
  std::vector<int> readEnds_;  // our ends of the pipes whose write ends went out
};

}  // namespace KivoTest
