// An audio output for tests: playing or not as the test sets it.
//
//   FakeAudioActivity audio;
//   audio.playing = true;
#pragma once

#include <cstdint>
#include <optional>

#include "KivoApp/shell/core/AudioActivity.h"

namespace KivoTest {

class FakeAudioActivity final : public KivoApp::AudioActivity {
 public:
  bool playing = false;

  std::optional<uint32_t> defaultOutputDevice() override {
    return playing ? std::optional<uint32_t>(kDevice) : std::nullopt;
  }
  bool isPlaying() override { return playing; }

  static constexpr uint32_t kDevice = 7;
};

}  // namespace KivoTest
