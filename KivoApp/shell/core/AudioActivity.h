// Whether sound is playing: the default audio output device is running. The PulseAudio
// implementation answers from a cache its own thread keeps; tests give a fake.
//
//   if (audio.isPlaying()) audioOnSince = audioOnSince.value_or(now);
#pragma once

#include <cstdint>
#include <optional>

namespace KivoApp {

// Main thread only; answers never wait on the sound server.
class AudioActivity {
 public:
  virtual ~AudioActivity() = default;

  // The id of the default output device; absent when there is none or the sound server is not
  // reachable.
  virtual std::optional<uint32_t> defaultOutputDevice() = 0;

  // True exactly when the default output device is running.
  virtual bool isPlaying() = 0;
};

}  // namespace KivoApp
