/*
 * Follows the state of PulseAudio's default sink on a mainloop thread and publishes it as one
 * atomic word that the queries only load. A ready connection subscribes to events and asks for the
 * server's default sink name, then for that sink; a later event repeats the questions from the
 * step it concerns, and the sink's answer is stored. A failed or ended connection clears the word
 * and sets a timer, whose callback drops the old context and connects again. Other threads touch
 * the context and the timer under the mainloop lock.
 */
#include "KivoApp/platform/PulseAudioActivity.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <pulse/pulseaudio.h>

namespace KivoApp {

namespace {

// The cached answer packs the device id and the running flag into one atomic word, so a reader
// never sees a device of one answer with the flag of another.
constexpr uint64_t kNoDevice = 0;
constexpr uint64_t kRunningBit = uint64_t{1} << 32;
constexpr uint64_t kDeviceBit = uint64_t{1} << 33;

// The device bit tells sink 0 from no sink: sink 5 gives 0x300000005 when running and 0x200000005
// otherwise, an idle sink 0 gives 0x200000000, and no device gives 0 whatever the flag.
uint64_t packed(std::optional<uint32_t> device, bool running) {
  return device ? (kDeviceBit | (running ? kRunningBit : 0) | *device) : kNoDevice;
}

}  // namespace

// Everything but the atomics is touched only on the mainloop thread, or under its lock.
struct PulseAudioActivity::State {
  Log& log;
  pa_threaded_mainloop* mainloop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;
  double retryDelay = kFirstReconnectDelay;
  std::string defaultSink;
  bool reportedLoss = false;
  std::atomic<uint64_t> answer{kNoDevice};
  std::atomic<uint64_t> connections{0};

  explicit State(Log& log) : log(log) {}

  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop); }

  void connect() {
    context = pa_context_new(api(), "kivo");
    if (context == nullptr) {
      scheduleRetry();
      return;
    }
    pa_context_set_state_callback(context, &State::onState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      dropContext();
      scheduleRetry();
    }
  }

  void dropContext() {
    if (context != nullptr) {
      // Callbacks go first, since disconnecting changes the context's state and would otherwise
      // report a loss through onState, scheduling a retry for a context dropped on purpose.
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_set_subscribe_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
  }

  void scheduleRetry() {
    // One timer at a time: a loss reported again while a retry is pending neither adds a timer nor
    // lengthens the delay.
    if (retry != nullptr) {
      return;
    }
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(retryDelay * PA_USEC_PER_SEC));
    retry = api()->time_new(api(), &when, &State::onRetry, this);
    // Waits grow 1, 2, 4, 8 and then 10 seconds until onReady sets the delay back.
    retryDelay = std::min(retryDelay * 2, kLongestReconnectDelay);
  }

  static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
    auto* state = static_cast<State*>(self);
    api->time_free(event);
    // Cleared before connect(), whose scheduleRetry() would otherwise take the freed timer for a
    // pending one and never try again.
    state->retry = nullptr;
    state->dropContext();
    state->connect();
  }

  static void onState(pa_context* context, void* self) {
    auto* state = static_cast<State*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        state->onReady();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        state->onLost();
        break;
      default:
        break;
    }
  }

  void onReady() {
    reportedLoss = false;
    retryDelay = kFirstReconnectDelay;
    connections.fetch_add(1);
    // Subscribed before the first question, so that a change made after the server has answered
    // still arrives as an event.
    pa_context_set_subscribe_callback(context, &State::onEvent, this);
    pa_operation_unref(
        pa_context_subscribe(context,
                             static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                 PA_SUBSCRIPTION_MASK_SERVER),
                             nullptr, nullptr));
    refreshServer();
  }

  void onLost() {
    answer.store(kNoDevice);
    if (!reportedLoss) {
      reportedLoss = true;
      log.info("sound server not reachable: audio reads as not playing until it is back");
    }
    // The failed context is released by the retry, outside its own callback.
    scheduleRetry();
  }

  static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    auto* state = static_cast<State*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
      state->refreshServer();
    } else {
      // Any sink's event asks about the default sink again; the event's index isn't compared.
      state->refreshSink();
    }
  }

  void refreshServer() {
    if (pa_operation* operation = pa_context_get_server_info(context, &State::onServer, this)) {
      pa_operation_unref(operation);
    }
  }

  static void onServer(pa_context*, const pa_server_info* info, void* self) {
    auto* state = static_cast<State*>(self);
    state->defaultSink = info != nullptr && info->default_sink_name != nullptr
                             ? info->default_sink_name
                             : std::string();
    state->refreshSink();
  }

  void refreshSink() {
    if (defaultSink.empty()) {
      answer.store(kNoDevice);
      return;
    }
    if (pa_operation* operation =
            pa_context_get_sink_info_by_name(context, defaultSink.c_str(), &State::onSink, this)) {
      pa_operation_unref(operation);
    }
  }

  static void onSink(pa_context*, const pa_sink_info* info, int endOfList, void* self) {
    auto* state = static_cast<State*>(self);
    // Called once with the sink and once more with endOfList positive and no info, which leaves
    // the stored answer alone.
    if (info != nullptr) {
      state->answer.store(packed(info->index, info->state == PA_SINK_RUNNING));
    } else if (endOfList < 0) {
      state->answer.store(kNoDevice);  // the named default sink is gone
    }
  }
};

PulseAudioActivity::PulseAudioActivity(Log& log) : state_(std::make_unique<State>(log)) {
  state_->mainloop = pa_threaded_mainloop_new();
  if (state_->mainloop == nullptr) {
    log.info("sound server client could not start: audio reads as not playing");
    return;
  }
  pa_threaded_mainloop_set_name(state_->mainloop, "kivo-audio");
  pa_threaded_mainloop_lock(state_->mainloop);
  // Connecting comes before the thread starts, so the mainloop dispatches nothing until the
  // context and its callback are in place.
  state_->connect();
  pa_threaded_mainloop_unlock(state_->mainloop);
  pa_threaded_mainloop_start(state_->mainloop);
}

PulseAudioActivity::~PulseAudioActivity() {
  if (state_->mainloop == nullptr) {
    return;
  }
  pa_threaded_mainloop_lock(state_->mainloop);
  if (state_->retry != nullptr) {
    state_->api()->time_free(state_->retry);
    state_->retry = nullptr;
  }
  state_->dropContext();
  // Stopping joins the thread, which needs the lock to leave its loop: with the lock still held
  // here, this would hang.
  pa_threaded_mainloop_unlock(state_->mainloop);
  pa_threaded_mainloop_stop(state_->mainloop);
  pa_threaded_mainloop_free(state_->mainloop);
}

std::optional<uint32_t> PulseAudioActivity::defaultOutputDevice() {
  const uint64_t answer = state_->answer.load();
  if ((answer & kDeviceBit) == 0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(answer & 0xFFFFFFFFU);
}

bool PulseAudioActivity::isPlaying() {
  return (state_->answer.load() & kRunningBit) != 0;
}

uint64_t PulseAudioActivity::connections() const {
  return state_->connections.load();
}

}  // namespace KivoApp
