// The behaviour file's profile section and the small records it uses. The rest of the system
// reads optional values only through the computed accessors, which supply the defaults.
//
//   const double wait = std::max(profile.tick, 0.1);
//   const auto loops = profile.idleLoopList();
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/model/ActivityRhythmConfig.h"
#include "KivoApp/model/ClipNames.h"
#include "KivoApp/model/ContextConfig.h"

namespace KivoApp {

// A named idle state; `posture` is a posture word, any other word counts as standing.
struct IdleStateDef {
  std::string id{};
  std::string action{};
  std::string posture{};

  bool operator==(const IdleStateDef&) const = default;
};

// The idle filler; only `action` is read.
struct CadenceDef {
  std::string action{};
  double everyMin = 0;
  double everyMax = 0;

  bool operator==(const CadenceDef&) const = default;
};

// A closed range to draw from; the file does not enforce min <= max.
struct RangeDef {
  double min = 0;
  double max = 0;

  bool operator==(const RangeDef&) const = default;
};

// Accepted and read by nothing.
struct NapDef {
  double chance = 0;
  double min = 0;
  double max = 0;

  bool operator==(const NapDef&) const = default;
};

// The first four fields are required, the other thirty optional. Present values pass the
// accessors unclamped except where an accessor says otherwise.
struct ProfileConfig {
  static constexpr double defaultActivityFactor = 1;
  static constexpr double minActivityFactor = 0.1;
  static constexpr double defaultNeutralGap = 0.5;
  static constexpr double defaultAwayForceAfter = 30;
  static constexpr double defaultAwayRestAfter = 60;
  static constexpr double defaultAwayRestHold = 10;
  static constexpr double defaultAwaySleepAfter = 180;
  static constexpr RangeDef defaultIdleCadence{.min = 1, .max = 3};
  static constexpr double defaultIdleLoopWeight = 8;
  static constexpr std::string_view defaultIdleLoop = ClipNames::idleLoop;
  static constexpr RangeDef defaultLookCadence{.min = 3, .max = 8};
  static constexpr double defaultReactNear = 180;
  static constexpr double defaultReactDwell = 1.8;
  static constexpr RangeDef defaultReactCadence{.min = 6, .max = 12};
  static constexpr double defaultLongThreshold = 6;
  static constexpr double defaultLongWeight = 0.35;
  static constexpr double defaultMediumWeight = 1.0;
  static constexpr int64_t defaultPlayCount = 10;
  static constexpr double defaultPlayGap = 0.35;
  static constexpr int64_t defaultFishCount = 3;
  static constexpr double defaultFishPerAction = 10;
  static constexpr int64_t minSessionCount = 1;
  static constexpr std::array<std::string_view, 17> builtInPlayActions{
      "happy1",      "happy2",       "ballplay",    "batball",    "playalone",    "butterflyplay1",
      "rollover",    "sniffscratch", "jump",        "scratchear", "lazystretch2", "headpat",
      "tailstretch", "heart",        "stretchyawn", "groom",      "lickpit"};
  static constexpr std::array<std::string_view, 5> builtInFishVariants{"fish1", "fish2", "fish3",
                                                                       "fish4", "fish5"};

  std::string id{};
  double tick = 0;
  std::vector<IdleStateDef> idleStates{};
  std::string defaultIdle{};
  std::optional<CadenceDef> idleFiller{};
  std::optional<std::vector<std::string>> idleLoops{};
  std::optional<RangeDef> lookAtCursorEvery{};
  std::optional<double> reactNearRadius{};
  std::optional<double> reactDwellSeconds{};
  std::optional<RangeDef> reactEvery{};
  std::optional<RangeDef> randomActionEvery{};
  std::optional<RangeDef> idleActionEvery{};
  std::optional<double> idleLoopWeight{};
  std::optional<double> longActionThreshold{};
  std::optional<double> longActionWeight{};
  std::optional<double> mediumActionWeight{};
  std::optional<NapDef> nap{};
  // No accessor: readers treat absent as "write", "phone" and empty as "write".
  std::optional<std::vector<std::string>> busyVariants{};
  // No accessor: readers treat absent as "sleep"; empty leaves no rest variant.
  std::optional<std::vector<std::string>> restVariants{};
  std::optional<double> activity{};
  std::optional<ActivityRhythmConfig> activityRhythm{};
  std::optional<double> idleSleepAfter{};
  std::optional<double> awayForceActionAfter{};
  std::optional<double> awayRestAfter{};
  std::optional<double> awayRestSeconds{};
  std::optional<double> awaySleepAfter{};
  std::optional<double> actionGap{};
  std::optional<std::vector<std::string>> playActions{};
  std::optional<int64_t> playCount{};
  std::optional<double> playGap{};
  std::optional<std::vector<std::string>> fishVariants{};
  std::optional<int64_t> fishCount{};
  std::optional<double> fishPerActionSeconds{};
  std::optional<ContextConfig> context{};

  bool operator==(const ProfileConfig&) const = default;

  // Liveliness: 1 when `activity` is absent, else at least 0.1.
  double activityFactor() const;
  // Quiet seconds after each finished action.
  double neutralGap() const { return actionGap.value_or(defaultNeutralGap); }
  double awayForceAfterSec() const { return awayForceActionAfter.value_or(defaultAwayForceAfter); }
  double awayRestAfterSec() const { return awayRestAfter.value_or(defaultAwayRestAfter); }
  double awayRestHoldSec() const { return awayRestSeconds.value_or(defaultAwayRestHold); }
  double awaySleepAfterSec() const { return awaySleepAfter.value_or(defaultAwaySleepAfter); }
  // Range of the wait between idle activities while the rhythm is off.
  RangeDef idleCadence() const { return idleActionEvery.value_or(defaultIdleCadence); }
  double idleLoopW() const { return idleLoopWeight.value_or(defaultIdleLoopWeight); }
  // `idleLoops` when it has an element; else the filler's action alone; else "idleloop".
  std::vector<std::string> idleLoopList() const;
  RangeDef lookCadence() const { return lookAtCursorEvery.value_or(defaultLookCadence); }
  double reactNear() const { return reactNearRadius.value_or(defaultReactNear); }
  double reactDwellSec() const { return reactDwellSeconds.value_or(defaultReactDwell); }
  RangeDef reactCadence() const { return reactEvery.value_or(defaultReactCadence); }
  double longThresholdSec() const { return longActionThreshold.value_or(defaultLongThreshold); }
  double longW() const { return longActionWeight.value_or(defaultLongWeight); }
  double mediumW() const { return mediumActionWeight.value_or(defaultMediumWeight); }
  // `playActions` when it has an element, else the 17 built-in names.
  std::vector<std::string> playActionList() const;
  // 10 when `playCount` is absent, else at least 1.
  int64_t playN() const;
  double playGapSec() const { return playGap.value_or(defaultPlayGap); }
  // `fishVariants` when it has an element, else "fish1" ... "fish5".
  std::vector<std::string> fishVariantList() const;
  // 3 when `fishCount` is absent, else at least 1.
  int64_t fishN() const;
  double fishPerActionSec() const { return fishPerActionSeconds.value_or(defaultFishPerAction); }
};

}  // namespace KivoApp
