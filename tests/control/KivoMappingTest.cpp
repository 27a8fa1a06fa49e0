/*
 * Checks how a PetSnapshot becomes a kivo::Snapshot message, comparing single fields, a whole
 * message and, in one case, the serialized bytes. Each test builds its own snapshot, changes just
 * the fields it is about and passes it through toProtoSnapshot, so the tests share no state.
 */
#include <string>

#include <gtest/gtest.h>

#include "KivoAPI/MessageEquality.h"
#include "KivoApp/control/KivoMapping.h"

namespace {

using namespace std::string_literals;
using KivoApp::PetSnapshot;
using KivoApp::KivoMapping::toProtoSnapshot;

TEST(KivoMapping, InitialSnapshotMapsToItsWireValues) {
  const kivo::Snapshot wire = toProtoSnapshot(PetSnapshot{});
  EXPECT_EQ(wire.state(), kivo::STATE_IDLE);
  EXPECT_EQ(wire.mode(), kivo::MODE_AUTONOMOUS);
  EXPECT_EQ(wire.facing(), kivo::FACING_CENTER);
  EXPECT_EQ(wire.appearance(), "mycat");
  EXPECT_TRUE(wire.visible());
  EXPECT_FALSE(wire.has_task());
}

// The expected wire number is the C++ enumerator's own value, so inserting or reordering an
// enumerator on one side alone fails here.
TEST(KivoMapping, EnumerationsMapByCasePosition) {
  using KivoApp::allCases;
  for (const auto state : allCases<KivoApp::PetState>) {
    PetSnapshot snapshot;
    snapshot.state = state;
    EXPECT_EQ(toProtoSnapshot(snapshot).state(), static_cast<int>(state));
  }
  for (const auto mode : allCases<KivoApp::BehaviorMode>) {
    PetSnapshot snapshot;
    snapshot.mode = mode;
    EXPECT_EQ(toProtoSnapshot(snapshot).mode(), static_cast<int>(mode));
  }
  for (const auto facing : allCases<KivoApp::Facing>) {
    PetSnapshot snapshot;
    snapshot.facing = facing;
    EXPECT_EQ(toProtoSnapshot(snapshot).facing(), static_cast<int>(facing));
  }
}

TEST(KivoMapping, DraggingFocusedDownIsSentAsSixOneFourWithoutAnimation) {
  PetSnapshot snapshot;
  snapshot.state = KivoApp::PetState::dragging;
  snapshot.mode = KivoApp::BehaviorMode::focused;
  snapshot.facing = KivoApp::Facing::down;
  snapshot.activeAnimation = "walk";
  snapshot.mirrored = true;
  snapshot.visible = false;
  snapshot.appearance = "";
  const std::string bytes = toProtoSnapshot(snapshot).SerializeAsString();
  // Each pair is a tag, field number times 8 plus wire type 0, and a varint: 08 06 is field 1 = 6,
  // 10 01 is field 2 = 1, 18 04 is field 3 = 4.
  EXPECT_EQ(bytes, "\x08\x06\x10\x01\x18\x04"s)
      << "only state, mode and facing differ from zero; animation and mirroring never travel";
}

TEST(KivoMapping, EmptyTaskIsStillPresent) {
  PetSnapshot snapshot;
  snapshot.task = KivoApp::PetTask{};
  const kivo::Snapshot wire = toProtoSnapshot(snapshot);
  // Stops here when the task is missing, because task() on an unset field returns a default
  // message that would pass both checks below.
  ASSERT_TRUE(wire.has_task());
  EXPECT_EQ(wire.task().name(), "");
  EXPECT_EQ(wire.task().progress(), 0.0);
}

TEST(KivoMapping, TextsTaskAndPositionCopyUnchanged) {
  PetSnapshot snapshot;
  snapshot.appearance = "pink";
  snapshot.bubbleText = "喵 hi";
  snapshot.task = KivoApp::PetTask{.name = "build", .progress = -0.25, .startedAt = {}};
  snapshot.x = -12.5;
  snapshot.y = 1e9;

  // state, mode and facing stay unset, so the snapshot's defaults for them must map to zero.
  kivo::Snapshot expected;
  expected.set_appearance("pink");
  expected.set_visible(true);
  expected.set_bubble_text("喵 hi");
  expected.mutable_task()->set_name("build");
  expected.mutable_task()->set_progress(-0.25);
  expected.set_x(-12.5);
  expected.set_y(1e9);
  EXPECT_EQ(toProtoSnapshot(snapshot), expected);
}

}  // namespace
