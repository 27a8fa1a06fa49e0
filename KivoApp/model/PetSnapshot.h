// The published state of the pet: the controller owns the live one and hands out copies to the
// view, its change handler, the state streams and the control service's queries.
//
//   PetSnapshot snapshot;  // idle, autonomous, center, "mycat", visible, no bubble, no task
//   snapshot.x = 120;
#pragma once

#include <optional>
#include <string>

#include "KivoApp/model/PaletteLibrary.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/PetTask.h"

namespace KivoApp {

// A plain value: a copy shares nothing with its source and may move to another thread. The
// default-constructed value is the controller's initial state.
struct PetSnapshot {
  PetState state = PetState::idle;
  BehaviorMode mode = BehaviorMode::autonomous;
  Facing facing = Facing::center;
  std::string appearance{PaletteLibrary::mycat.name};  // a palette name
  bool visible = true;
  std::string bubbleText;  // empty: no bubble
  std::optional<PetTask> task;
  double x = 0;  // window origin in screen points, bottom-left based
  double y = 0;
  std::string activeAnimation;  // empty: the view picks the clip for `state`
  bool mirrored = false;

  // All eleven fields equal: x and y exactly (NaN never equal, 0 == -0); two absent tasks are
  // equal, an absent and a present one are not, present ones compare as PetTask.
  bool operator==(const PetSnapshot&) const = default;
};

}  // namespace KivoApp
