// Turns the pet's published state into its wire message, for GetState and StreamState.
//
//   kivo::Snapshot wire = KivoMapping::toProtoSnapshot(controller.snapshot());
#pragma once

#include "KivoAPI/kivo.pb.h"
#include "KivoApp/model/PetSnapshot.h"

namespace KivoApp::KivoMapping {

// Field by field: state, mode and facing by case position; appearance, visibility, bubble text,
// x and y unchanged; a task becomes a present Task (name, progress) even when empty, no task
// stays absent. The active animation, mirroring and the task's start time are not sent. Pure;
// safe on any thread.
kivo::Snapshot toProtoSnapshot(const PetSnapshot& snapshot);

}  // namespace KivoApp::KivoMapping
