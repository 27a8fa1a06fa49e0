// The profile's optional `context` section: timings, application-id lists per kind of
// application and session variants per system activity, read by context awareness and by the
// pet controller when it starts a system-activity session.
//
//   if (auto variants = context.variantList(SystemActivity::music); !variants.empty()) ...
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/model/ContextKinds.h"

namespace KivoApp {

// Every field is optional. The accessors give the stored value unclamped, else their default.
struct ContextConfig {
  static constexpr double defaultAudioSustain = 2.5;
  static constexpr double defaultMovieIdle = 60;
  static constexpr double defaultDebounce = 3;
  static constexpr double defaultCooldown = 5;
  static constexpr double defaultHold = 15;
  static constexpr int64_t defaultBreakCount = 2;

  std::optional<double> audioSustainSec{};
  std::optional<double> movieIdleSec{};
  std::optional<double> debounceSec{};
  std::optional<double> cooldownSec{};
  std::optional<double> holdSec{};
  std::optional<int64_t> breakActionsMax{};
  std::optional<std::vector<std::string>> music{};
  std::optional<std::vector<std::string>> video{};
  std::optional<std::vector<std::string>> browser{};
  std::optional<std::vector<std::string>> office{};
  std::optional<std::vector<std::string>> coding{};
  std::optional<std::vector<std::string>> terminal{};
  std::optional<std::map<std::string, std::vector<std::string>>> variants{};

  bool operator==(const ContextConfig&) const = default;

  // Seconds the audio output must have run before audio counts as sustained.
  double audioSustain() const { return audioSustainSec.value_or(defaultAudioSustain); }
  // Seconds of user idleness above which a full-screen player with sustained audio is a movie.
  double movieIdle() const { return movieIdleSec.value_or(defaultMovieIdle); }
  // Seconds a newly detected context must last before a session starts for it.
  double debounce() const { return debounceSec.value_or(defaultDebounce); }
  // Seconds after a session ends before another may start.
  double cooldown() const { return cooldownSec.value_or(defaultCooldown); }
  // Hold time in seconds of every system-activity session.
  double hold() const { return holdSec.value_or(defaultHold); }
  // Most break actions played after a session; 0 or less plays none.
  int64_t breakCount() const { return breakActionsMax.value_or(defaultBreakCount); }

  // The application ids listed under `kind` ("music", "video", "browser", "office", "coding",
  // "terminal", compared exactly); empty for any other kind or an absent list.
  std::set<std::string> bundles(std::string_view kind) const;

  // The session variants for `activity`, in file order: its own non-empty list; else movie
  // falls back to "video" and terminal to "coding" (even when that list is empty); else empty.
  std::vector<std::string> variantList(SystemActivity activity) const;
};

}  // namespace KivoApp
