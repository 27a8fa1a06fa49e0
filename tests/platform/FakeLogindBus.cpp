/*
 * Runs a private dbus-daemon and, on a second thread, a service that answers Inhibit with the
 * write end of a new pipe. The read ends stay here, so a test can match a descriptor to its call
 * and see when the last copy is closed. Construction goes in order: daemon, stop event, thread,
 * then a wait for the thread's report. mutex_ guards the refusal, the call list and the read ends,
 * which both sides use; address_ and stopEvent_ are set before the thread starts.
 */
#include "tests/platform/FakeLogindBus.h"

#include <cstdint>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace KivoTest {

namespace {

constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string configFor(const std::filesystem::path& socket) {
  std::string config = kConfig;
  const std::string placeholder = "@SOCKET@";
  // The placeholder must stay in kConfig, because replace throws when find returns npos. For the
  // socket /tmp/t/bus the line becomes unix:path=/tmp/t/bus.
  config.replace(config.find(placeholder), placeholder.size(), socket.string());
  return config;
}

}  // namespace

FakeLogindBus::FakeLogindBus(const std::filesystem::path& folder, Service service) {
  if (!startDaemon(folder)) {
    return;
  }
  if (service == Service::none) {
    available_ = true;
    return;
  }
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  service_ = std::thread(&FakeLogindBus::serve, this, std::move(ready));
  // Blocks until serve has claimed the bus name or failed to.
  available_ = started.get();
}

FakeLogindBus::~FakeLogindBus() {
  if (service_.joinable()) {
    // An eventfd takes writes of eight bytes, hence uint64_t; the nonzero count wakes the poll in
    // serve.
    const uint64_t one = 1;
    (void)::write(stopEvent_, &one, sizeof one);
    service_.join();
  }
  if (stopEvent_ >= 0) {
    ::close(stopEvent_);
  }
  // No lock is needed here, since the service thread has been joined and can add no more
  // descriptors.
  for (int fd : readEnds_) {
    ::close(fd);
  }
}

bool FakeLogindBus::startDaemon(const std::filesystem::path& folder) {
  const auto configPath = folder / "bus.conf";
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before the daemon starts.
  std::ofstream(configPath) << configFor(folder / "bus");
  daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "dbus-daemon", "--nofork", "--print-address", "--config-file=" + configPath.string()});
  if (!daemon_->firstLine() || daemon_->firstLine()->empty()) {
    return false;
  }
  address_ = *daemon_->firstLine();
  return true;
}

void FakeLogindBus::refuseWith(std::string errorName) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(errorName);
}

std::vector<std::string> FakeLogindBus::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool FakeLogindBus::handedOut(std::size_t index, int descriptor) const {
  std::lock_guard lock(mutex_);
  struct stat ours {};
  struct stat theirs {};
  // Both ends of a pipe are the same file.
  return index < readEnds_.size() && ::fstat(readEnds_[index], &ours) == 0 &&
         ::fstat(descriptor, &theirs) == 0 && ours.st_dev == theirs.st_dev &&
         ours.st_ino == theirs.st_ino;
}

bool FakeLogindBus::waitUntilReleased(std::size_t index) const {
  int readEnd = -1;
  {
    // The lock covers only the lookup; held during the poll, it would block inhibit for up to ten
    // seconds.
    std::lock_guard lock(mutex_);
    if (index >= readEnds_.size()) {
      return false;
    }
    readEnd = readEnds_[index];
  }
  // Once every write end is closed the read end reports a hang-up.
  pollfd entry{.fd = readEnd, .events = POLLIN, .revents = 0};
  return ::poll(&entry, 1, kReleaseDeadlineMilliseconds) == 1 && (entry.revents & POLLHUP) != 0;
}

int FakeLogindBus::inhibit(sd_bus_message* message, sd_bus_error* error) {
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  const int read = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
  if (read < 0) {
    return read;
  }
  std::lock_guard lock(mutex_);
  // Recorded before the refusal check, so a refused call is listed but takes no index in
  // readEnds_. After one refusal and one success, calls() has two entries and the descriptor has
  // index 0.
  calls_.push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
  if (refusal_) {
    return sd_bus_error_set(error, refusal_->c_str(), "refused by the test");
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return -errno;
  }
  readEnds_.push_back(ends[0]);
  // Our own write end is closed whatever the result, as it would otherwise hold off the hang-up
  // that waitUntilReleased waits for.
  const int replied = sd_bus_reply_method_return(message, "h", ends[1]);  // sends a copy
  ::close(ends[1]);
  return replied;
}

void FakeLogindBus::serve(std::promise<bool> ready) {
  static const sd_bus_vtable kManager[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD(
          "Inhibit", "ssss", "h",
          [](sd_bus_message* m, void* self, sd_bus_error* error) {
            return static_cast<FakeLogindBus*>(self)->inhibit(m, error);
          },
          SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  sd_bus* bus = nullptr;
  // The name is requested last, so the object already exists when clients can first reach it by
  // that name.
  const bool started =
      sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
      sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", kManager, this) >= 0 &&
      sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0;
  ready.set_value(started);
  while (started) {
    // Handles everything pending before sleeping, because messages already read into the bus's
    // queue would not wake poll.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    pollfd entries[2] = {
        {.fd = sd_bus_get_fd(bus),
         .events = static_cast<short>(sd_bus_get_events(bus)),
         .revents = 0},
        {.fd = stopEvent_, .events = POLLIN, .revents = 0},
    };
    if (::poll(entries, 2, -1) < 0 || (entries[1].revents & POLLIN) != 0) {
      break;
    }
  }
  sd_bus_flush_close_unref(bus);
}

}  // namespace KivoTest
