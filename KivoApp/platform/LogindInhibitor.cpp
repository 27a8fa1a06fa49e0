/*
 * Takes and ends logind idle inhibitors as open file descriptors. Each take opens its own system
 * bus connection, calls Inhibit, copies the descriptor out of the reply and lets the connection
 * go, so an inhibitor lives on through the copy in held_ alone. The copy's number doubles as the
 * assertion id that release looks up there, and the destructor closes whatever is left.
 */
#include "KivoApp/platform/LogindInhibitor.h"

#include <cerrno>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace KivoApp {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kObjectPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kMethod = "Inhibit";
constexpr const char* kWhat = "idle";
constexpr const char* kWho = "Kivo";
constexpr const char* kMode = "block";

// Held descriptors stay clear of standard input, output and error.
constexpr int kLowestHeldDescriptor = 3;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusHandle = std::unique_ptr<sd_bus, BusCloser>;
using MessageHandle = std::unique_ptr<sd_bus_message, MessageUnref>;

// Codes stay negative on failure: 0 from sd-bus, as for a reply with nothing to read, becomes
// -EIO. Id 0 can't clash with a held one, as those start at 3.
PowerInhibitor::Assertion failed(int code) {
  return {.code = code < 0 ? code : -EIO, .assertionID = 0};
}

}  // namespace

LogindInhibitor::~LogindInhibitor() {
  for (int descriptor : held_) {
    ::close(descriptor);
  }
}

PowerInhibitor::Assertion LogindInhibitor::take(const std::string& reason) {
  sd_bus* rawBus = nullptr;
  int result = sd_bus_open_system(&rawBus);
  // Owned before the result is checked, and declared before the messages so that it is closed
  // after they are released.
  BusHandle bus(rawBus);
  if (result < 0) {
    return failed(result);
  }
  sd_bus_message* rawCall = nullptr;
  result = sd_bus_message_new_method_call(bus.get(), &rawCall, kService, kObjectPath, kInterface,
                                          kMethod);
  MessageHandle call(rawCall);
  if (result < 0) {
    return failed(result);
  }
  result = sd_bus_message_append(call.get(), "ssss", kWhat, kWho, reason.c_str(), kMode);
  if (result < 0) {
    return failed(result);
  }
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, spelled without a C compound literal
  sd_bus_message* rawReply = nullptr;
  result = sd_bus_call(bus.get(), call.get(), kCallTimeoutMicroseconds, &error, &rawReply);
  MessageHandle reply(rawReply);
  sd_bus_error_free(&error);
  if (result < 0) {
    return failed(result);
  }
  int descriptor = -1;
  result = sd_bus_message_read(reply.get(), "h", &descriptor);
  if (result <= 0) {
    return failed(result);
  }
  // The reply owns its descriptor and closes it with the message: keep a copy of our own.
  const int held = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kLowestHeldDescriptor);
  if (held < 0) {
    return failed(-errno);
  }
  held_.insert(held);
  return {.code = 0, .assertionID = static_cast<uint32_t>(held)};
}

int LogindInhibitor::release(uint32_t assertionID) {
  if (assertionID > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    return -EBADF;
  }
  const auto found = held_.find(static_cast<int>(assertionID));
  if (found == held_.end()) {
    return -EBADF;
  }
  // Forgotten before the close: even when close fails, the number must not be closed again here or
  // in the destructor, since it may by then belong to another file.
  held_.erase(found);
  return ::close(static_cast<int>(assertionID)) == 0 ? 0 : -errno;
}

}  // namespace KivoApp
