#include "KivoApp/platform/InputActivity.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "KivoApp/platform/XConnection.h"

// Xlib's macros (None, Bool, Status...) stay inside this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "KivoApp/platform/SyncCounters.h"

namespace KivoApp {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr char kIdleCounterName[] = "IDLETIME";
// After input the alarm is armed again with the next question from this long on, which asks the
// server: a busy user costs a round trip this often instead of one a question.
constexpr auto kAskAgainAfterInput = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

}  // namespace

// With the SYNC extension's idle counter, the server is asked once, and the answer then grows
// with the monotonic clock until an alarm on the counter reports input. The report's counter
// value, taken as the value when it is read, is grown from until the server is asked again and
// the alarm armed anew, kAskAgainAfterInput later. Without the counter, the screen-saver
// extension is asked at every call.
struct InputActivity::Connection {
  struct Reading {
    int64_t idleMilliseconds;
    Clock::time_point at;
  };

  std::unique_ptr<XConnection> x;
  XSyncCounter idleCounter = 0;
  XSyncAlarm alarm = 0;
  int syncEventBase = 0;
  std::optional<Reading> reading;  // absent: input may have come since
  // After the alarm reported input: when a question asks the server again and re-arms it.
  std::optional<Clock::time_point> askAgainAt;
  XScreenSaverInfo* info = nullptr;
  std::function<void()> onAlarm;   // called when the alarm's report is read
  std::shared_ptr<void> watching;  // the watch of the connection's socket, if any

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (info != nullptr) {
      XFree(info);
    }
  }

  Display* display() const { return x->display(); }

  // A connection whose display offers the idle counter or the screen-saver extension, or null.
  static std::unique_ptr<Connection> open() {
    auto connection = std::make_unique<Connection>();
    connection->x = XConnection::open();
    if (!connection->x) {
      return nullptr;
    }
    if (connection->openIdleCounter() || connection->openScreenSaver()) {
      return connection;
    }
    return nullptr;
  }

  bool openIdleCounter() {
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XSyncQueryExtension(display(), &syncEventBase, &errorBase) ||
        !XSyncInitialize(display(), &major, &minor)) {
      return false;
    }
    idleCounter = SyncCounters::named(display(), kIdleCounterName);
    return idleCounter != 0;
  }

  bool openScreenSaver() {
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display(), &eventBase, &errorBase)) {
      return false;
    }
    info = XScreenSaverAllocInfo();
    return info != nullptr;
  }

  // Milliseconds since the last input; none when the server does not answer.
  std::optional<int64_t> idleMilliseconds() {
    if (idleCounter == 0) {
      if (XScreenSaverQueryInfo(display(), DefaultRootWindow(display()), info) == 0) {
        return std::nullopt;
      }
      return static_cast<int64_t>(info->idle);
    }
    takeInputReports();
    const Clock::time_point asked = Clock::now();
    if (reading && !(askAgainAt && asked >= *askAgainAt)) {
      return reading->idleMilliseconds +
             std::chrono::duration_cast<std::chrono::milliseconds>(asked - reading->at).count();
    }
    return askServer();
  }

  // Asks the server for the counter and arms the alarm below its answer; none when the server
  // does not answer. Idle counter only.
  std::optional<int64_t> askServer() {
    reading.reset();
    askAgainAt.reset();
    const Clock::time_point asked = Clock::now();
    XSyncValue value;
    if (x->lost() || XSyncQueryCounter(display(), idleCounter, &value) == 0) {
      return std::nullopt;
    }
    // The server read its counter somewhere within the round trip, which a loaded machine can
    // stretch to tens of milliseconds: its middle is the best guess.
    const Clock::time_point answered = Clock::now();
    const int64_t idle = SyncCounters::integerOf(value);
    // One below the answer: the server's counter may still read the same millisecond when the
    // alarm arrives, and a trigger that already holds fires at once, as if input had come.
    if (idle > 0 && armAlarm(idle - 1)) {
      reading = Reading{.idleMilliseconds = idle, .at = asked + (answered - asked) / 2};
    }
    return idle;
  }

  // An alarm that fires once the counter is at or below `idle` again, which only input does.
  // A comparison, not a transition: input between the query and this request fires it at once.
  bool armAlarm(int64_t idle) {
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = idleCounter;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.wait_value = SyncCounters::valueOf(idle);
    attributes.trigger.test_type = XSyncNegativeComparison;
    XSyncIntToValue(&attributes.delta, 0);  // fires once, then stays inactive
    attributes.events = True;
    const unsigned long mask = XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType |
                               XSyncCADelta | XSyncCAEvents;
    if (alarm == 0) {
      alarm = XSyncCreateAlarm(display(), mask, &attributes);
    } else if (XSyncChangeAlarm(display(), alarm, mask, &attributes) == 0) {
      return false;
    }
    XFlush(display());
    return alarm != 0;
  }

  // Reads the alarm's report of input, if it came. It is read at the next question (a tick of
  // the awake pet) or at once while a callback waits, so the reading it gives is short by up to
  // the time between two questions.
  void takeInputReports() {
    x->takeEvents([this](const XEvent& event) {
      if (event.type != syncEventBase + XSyncAlarmNotify) {
        return;
      }
      const auto& notify = reinterpret_cast<const XSyncAlarmNotifyEvent&>(event);
      if (notify.alarm == alarm) {
        const Clock::time_point now = Clock::now();
        reading = Reading{
            .idleMilliseconds = std::max<int64_t>(SyncCounters::integerOf(notify.counter_value), 0),
            .at = now};
        askAgainAt = now + kAskAgainAfterInput;
        if (onAlarm) {
          onAlarm();
        }
      }
    });
  }

  // Arms the alarm now when a report left it unarmed, so that the next input reports.
  void armAfterInput() {
    if (askAgainAt) {
      askServer();
    }
  }
};

InputActivity::InputActivity() : InputActivity(Log::shared()) {}
InputActivity::InputActivity(Log& log) : log_(log) {}
InputActivity::~InputActivity() = default;

InputActivity& InputActivity::shared() {
  static InputActivity instance;
  return instance;
}

bool InputActivity::connected() {
  if (!attempted_) {
    attempted_ = true;
    connection_ = Connection::open();
    if (connection_) {
      connection_->onAlarm = [this] { inputCame(); };
    }
  }
  return connection_ != nullptr;
}

double InputActivity::idleSeconds() {
  if (!connected()) {
    return kUnknownIdleSeconds;
  }
  const std::optional<int64_t> idle =
      connection_->x->lost() ? std::nullopt : connection_->idleMilliseconds();
  if (connection_->x->lost()) {
    dropLostConnection();
    return kUnknownIdleSeconds;
  }
  if (!idle) {
    return kUnknownIdleSeconds;
  }
  return validated(static_cast<double>(*idle) / kMillisecondsPerSecond);
}

bool InputActivity::notifyOnInput(std::function<void()> onInput) {
  if (!connected() || connection_->idleCounter == 0 || !watch_) {
    return false;
  }
  onInput_ = std::move(onInput);
  // Watched only while someone waits: an awake pet's user is busy, and every alarm would wake
  // the main thread for a report the next question reads anyway.
  if (!connection_->watching) {
    connection_->watching =
        watch_(ConnectionNumber(connection_->display()), [this] { readConnection(); });
  }
  // The alarm's report may have been read already, with a reply or by Xlib's flush of the
  // request that armed it: the socket would never announce it.
  connection_->takeInputReports();
  connection_->armAfterInput();
  return true;
}

void InputActivity::watchConnectionWith(ReadableWatch watch) {
  watch_ = std::move(watch);
}

void InputActivity::readConnection() {
  connection_->takeInputReports();
  if (connection_->x->lost()) {
    // Whoever waits asks again and learns that the user reads as away from now on.
    dropLostConnection();
    inputCame();
  }
}

void InputActivity::inputCame() {
  if (connection_) {
    connection_->watching.reset();
  }
  if (auto onInput = std::exchange(onInput_, nullptr)) {
    onInput();
  }
}

void InputActivity::dropLostConnection() {
  log_.info("X display connection lost: idle time reads as a user away");
  connection_.reset();
}

double InputActivity::validated(double reported) {
  return std::isfinite(reported) && reported >= 0 ? reported : kUnknownIdleSeconds;
}

}  // namespace KivoApp
