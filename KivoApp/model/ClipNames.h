// The names of the clips the code itself plays, measures or defaults to, and how a session
// variant names its three clips; a sprite set may leave any of them out.
//
//   sprites.duration(ClipNames::portalOut);
//   steps.push_back(SequenceStep{.clip = ClipNames::loopOf("write")});  // "writeloop"
#pragma once

#include <string>
#include <string_view>

namespace KivoApp {

struct ClipNames {
  // Launch and quit.
  static constexpr std::string_view portalIn = "portalin";
  static constexpr std::string_view portalOut = "portalout";
  // The wall: walking there, hiding (its last frame sets the hiding inset), coming out.
  static constexpr std::string_view walkOutRight = "walkoutright";
  static constexpr std::string_view peekRight = "peekright";
  static constexpr std::string_view peekOut = "peekout";
  // Idle holds: standing (the default idle, whose first frame sizes the cat), sitting, the
  // blink over them, and the idle loops.
  static constexpr std::string_view standSit = "stand_sit";
  static constexpr std::string_view sitRest = "sitrest";
  static constexpr std::string_view blink = "blink";
  static constexpr std::string_view idleLoop = "idleloop";
  static constexpr std::string_view swayIdle = "swayidle";
  // Played once after a walk before the cat is idle again.
  static constexpr std::string_view stand = "stand";
  // Posture changes and the built-in sleep.
  static constexpr std::string_view lie = "lie";
  static constexpr std::string_view restEnter = "restenter";
  static constexpr std::string_view swapSit = "swapsit";
  static constexpr std::string_view swapStand = "swapstand";
  static constexpr std::string_view sleepEnter = "sleepenter";
  static constexpr std::string_view sleepLoop = "sleeploop";
  // What the command word "emote" plays.
  static constexpr std::string_view emote = "happy1";

  // A session variant (work, fish, system activity) is a name whose clips are the name with
  // one of these after it.
  static constexpr std::string_view enterSuffix = "enter";
  static constexpr std::string_view loopSuffix = "loop";
  static constexpr std::string_view doneSuffix = "done";
  static std::string enterOf(std::string_view variant) { return join(variant, enterSuffix); }
  static std::string loopOf(std::string_view variant) { return join(variant, loopSuffix); }
  static std::string doneOf(std::string_view variant) { return join(variant, doneSuffix); }

 private:
  static std::string join(std::string_view variant, std::string_view suffix) {
    return std::string(variant).append(suffix);
  }
};

}  // namespace KivoApp
