// The behaviour file of the idle-cat benchmarks: the idle cadence and the looks lie far ahead, so
// every tick runs all its checks and starts nothing, the steady state of a cat nobody commands.
//
//   SpriteSetFixture set({{.name = "idleloop"}});
//   set.writeBehavior(KivoBench::idleCatBehavior(true));
#pragma once

#include <string>

namespace KivoBench {

// Seconds per tick of the profile.
constexpr double kIdleCatTick = 0.25;

// With `rhythm`, the time-of-day rhythm and fatigue are on, with one night period; the rhythm's
// waits lie far ahead too.
inline std::string idleCatBehavior(bool rhythm) {
  const std::string rhythmSection =
      rhythm ? R"(, "activityRhythm": {"enabled": true, "fatigue": {"enabled": true},
                   "defaults": {"delayMin": 1e9, "delayMax": 1e9},
                   "periods": [{"from": "22:00", "to": "6:00", "apm": 2}]})"
             : "";
  return R"({"profile": {"id": "bench", "tick": )" + std::to_string(kIdleCatTick) +
         R"(, "defaultIdle": "stand",
      "idleStates": [{"id": "stand", "action": "stand_sit", "posture": "standing"}],
      "idleActionEvery": {"min": 1e9, "max": 1e9},
      "lookAtCursorEvery": {"min": 1e9, "max": 1e9})" +
         rhythmSection + R"(}, "actions": [{"id": "groom", "clip": "groom"}]})";
}

}  // namespace KivoBench
