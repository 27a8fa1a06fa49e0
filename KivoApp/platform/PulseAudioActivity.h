// Whether sound is playing, from PulseAudio (or PipeWire's PulseAudio server): the default sink
// is RUNNING. A thread of its own keeps the answer current through a subscription to sink and
// server events (the default sink may change); queries read the cached answer and never wait on
// the sound server. A server that goes away reads as not playing and is reconnected.
//
//   PulseAudioActivity audio(Log::shared());
//   bool playing = audio.isPlaying();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "KivoApp/model/Log.h"
#include "KivoApp/shell/core/AudioActivity.h"

namespace KivoApp {

// Queries from any thread; construction and destruction on one.
class PulseAudioActivity final : public AudioActivity {
 public:
  // Seconds before the first attempt to reach a sound server that is not there; each failed
  // attempt doubles the wait up to the longest, so a desktop without one costs next to nothing.
  static constexpr double kFirstReconnectDelay = 1.0;
  static constexpr double kLongestReconnectDelay = 10.0;

  // Starts the thread and the first connection (to the default server, never autospawning one).
  explicit PulseAudioActivity(Log& log);
  ~PulseAudioActivity() override;
  PulseAudioActivity(const PulseAudioActivity&) = delete;
  PulseAudioActivity& operator=(const PulseAudioActivity&) = delete;

  std::optional<uint32_t> defaultOutputDevice() override;
  bool isPlaying() override;

  // How many times a connection to the server became ready; tests watch reconnection with it.
  uint64_t connections() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace KivoApp
