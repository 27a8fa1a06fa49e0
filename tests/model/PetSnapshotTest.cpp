/*
 * Pins down the value semantics of PetSnapshot and PetTask: what a default one holds, when two are
 * equal, and that a copy shares nothing with its source. The equality tests are table-driven. Each
 * row applies one mutation to a fresh object and states whether it must still equal the unchanged
 * one. Doubles follow IEEE comparison throughout, so negative zero equals zero and NaN equals
 * nothing.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/model/PetSnapshot.h"

namespace KivoApp {
namespace {

using namespace std::chrono_literals;

// A fixed instant rather than now(), so that two tasks from buildTask() compare equal.
const std::chrono::system_clock::time_point kStart{1'700'000'000s};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

PetTask buildTask() {
  return PetTask{.name = "build", .progress = 0.25, .startedAt = kStart};
}

TEST(PetSnapshot, DefaultIsTheControllersInitialState) {
  // Positional initialisation ties this test to the declaration order of the fields as well as to
  // their defaults.
  const PetSnapshot built{PetState::idle,
                          BehaviorMode::autonomous,
                          Facing::center,
                          "mycat",
                          true,
                          "",
                          std::nullopt,
                          0,
                          0,
                          "",
                          false};
  EXPECT_EQ(PetSnapshot{}, built);
  EXPECT_EQ(PetSnapshot{}.appearance, "mycat");
}

TEST(PetSnapshot, EqualityComparesEveryFieldExactly) {
  const struct {
    const char* change;
    std::function<void(PetSnapshot&)> apply;
    bool staysEqual;
  } cases[] = {
      {"nothing", [](PetSnapshot&) {}, true},
      {"state", [](PetSnapshot& s) { s.state = PetState::busy; }, false},
      {"mode", [](PetSnapshot& s) { s.mode = BehaviorMode::focused; }, false},
      {"facing", [](PetSnapshot& s) { s.facing = Facing::up; }, false},
      {"appearance", [](PetSnapshot& s) { s.appearance = "Mycat"; }, false},
      {"visible", [](PetSnapshot& s) { s.visible = false; }, false},
      {"bubbleText", [](PetSnapshot& s) { s.bubbleText = "hi"; }, false},
      {"x to -0", [](PetSnapshot& s) { s.x = -0.0; }, true},
      {"y to -0", [](PetSnapshot& s) { s.y = -0.0; }, true},
      {"x by one ulp", [](PetSnapshot& s) { s.x = std::nextafter(0.0, 1.0); }, false},
      {"y", [](PetSnapshot& s) { s.y = 1; }, false},
      {"activeAnimation", [](PetSnapshot& s) { s.activeAnimation = "groom"; }, false},
      {"mirrored", [](PetSnapshot& s) { s.mirrored = true; }, false},
      {"task added", [](PetSnapshot& s) { s.task = buildTask(); }, false},
  };
  for (const auto& c : cases) {
    PetSnapshot changed;
    c.apply(changed);
    EXPECT_EQ(changed == PetSnapshot{}, c.staysEqual) << "changing " << c.change;
    EXPECT_EQ(changed != PetSnapshot{}, !c.staysEqual) << "changing " << c.change;
  }
}

TEST(PetSnapshot, NotANumberPositionNeverEqualsEvenItself) {
  PetSnapshot snapshot;
  snapshot.x = kNaN;
  // Both operands are the same object, so a shortcut that returns true for equal addresses would
  // fail here.
  EXPECT_FALSE(snapshot == snapshot);
  PetSnapshot other;
  other.y = kNaN;
  EXPECT_NE(other, other);
}

TEST(PetSnapshot, TasksCompareByNameProgressAndStartTime) {
  const struct {
    const char* change;
    std::function<void(PetTask&)> apply;
    bool staysEqual;
  } cases[] = {
      {"nothing", [](PetTask&) {}, true},
      {"name", [](PetTask& t) { t.name = "Build"; }, false},
      {"progress", [](PetTask& t) { t.progress = 0.5; }, false},
      {"progress to NaN", [](PetTask& t) { t.progress = kNaN; }, false},
      {"startedAt by 1 ns", [](PetTask& t) { t.startedAt += 1ns; }, false},
  };
  for (const auto& c : cases) {
    PetSnapshot withTask;
    withTask.task = buildTask();
    PetSnapshot changed = withTask;
    // The dereference relies on the task set just above; a default snapshot has none.
    c.apply(*changed.task);
    EXPECT_EQ(changed == withTask, c.staysEqual) << "changing the task's " << c.change;
  }

  // The table starts from a progress of 0.25, so the two zeros need a pair of their own.
  PetTask zeroProgress = buildTask();
  zeroProgress.progress = 0.0;
  PetTask negativeZero = zeroProgress;
  negativeZero.progress = -0.0;
  EXPECT_EQ(zeroProgress, negativeZero);
}

TEST(PetSnapshot, CopyIsIndependentOfItsSource) {
  PetSnapshot original;
  original.task = buildTask();
  original.bubbleText = "meow";

  PetSnapshot copy = original;
  // Both edits come after the copy, so a shared task or text buffer would show up in the original.
  copy.task->progress = 0.9;
  copy.bubbleText += "!";

  EXPECT_EQ(original.task->progress, 0.25);
  EXPECT_EQ(original.bubbleText, "meow");
  EXPECT_NE(copy, original);
}

}  // namespace
}  // namespace KivoApp
