// The pet model's state enumerations. Case order is fixed: positions are how the rest of the
// system compares and sends them (the control protocol uses the same positions).
//
//   toString(PetState::lookingAtCursor) == "lookingAtCursor"
#pragma once

#include <array>
#include <string_view>

#include "KivoApp/model/EnumText.h"

namespace KivoApp {

// The cat's body posture; the behaviour file names postures by these words.
enum class Posture { standing, sitting, sleeping, working };

// What the pet is doing, as published in the snapshot.
enum class PetState { idle, lookingAtCursor, walking, sleeping, busy, emoting, dragging };

// How freely the pet acts on its own.
enum class BehaviorMode { autonomous, focused, doNotDisturb };

// Where the cat looks.
enum class Facing { center, left, right, up, down };

// The screen edge at which the pet hides.
enum class WallSide { left, right };

template <>
struct EnumText<Posture> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 4> names{"standing", "sitting", "sleeping",
                                                         "working"};
};

template <>
struct EnumText<PetState> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 7> names{
      "idle", "lookingAtCursor", "walking", "sleeping", "busy", "emoting", "dragging"};
};

template <>
struct EnumText<BehaviorMode> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 3> names{"autonomous", "focused", "doNotDisturb"};
};

template <>
struct EnumText<Facing> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 5> names{"center", "left", "right", "up", "down"};
};

template <>
struct EnumText<WallSide> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 2> names{"left", "right"};
};

}  // namespace KivoApp
