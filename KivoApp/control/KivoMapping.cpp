/*
 * Copies a snapshot into a new protobuf message, without checking or clamping any value.
 */
#include "KivoApp/control/KivoMapping.h"

namespace KivoApp::KivoMapping {

kivo::Snapshot toProtoSnapshot(const PetSnapshot& snapshot) {
  kivo::Snapshot wire;
  // The casts go through int unchecked, so both enums must keep the same numbers for the same
  // cases.
  wire.set_state(static_cast<kivo::State>(static_cast<int>(snapshot.state)));
  wire.set_mode(static_cast<kivo::Mode>(static_cast<int>(snapshot.mode)));
  wire.set_facing(static_cast<kivo::Facing>(static_cast<int>(snapshot.facing)));
  wire.set_appearance(snapshot.appearance);
  wire.set_visible(snapshot.visible);
  wire.set_bubble_text(snapshot.bubbleText);
  if (snapshot.task) {
    // mutable_task() itself makes the field present, so it may run only when there is a task.
    kivo::Task& task = *wire.mutable_task();
    task.set_name(snapshot.task->name);
    task.set_progress(snapshot.task->progress);
  }
  wire.set_x(snapshot.x);
  wire.set_y(snapshot.y);
  return wire;
}

}  // namespace KivoApp::KivoMapping
