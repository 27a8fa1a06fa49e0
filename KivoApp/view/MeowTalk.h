// The cat's meows: one after every click burst, spontaneous ones now and then while the cat is
// up and free, and the text the meow bubble shows until it goes. CatView owns one; its clicks
// and frame ticks drive it, and its picture shows the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/RandomSource.h"

namespace KivoApp {

class CatView;
class CatViewInspector;

// Main thread only. Every clock reading is MainLoop::now(), every random choice comes from the
// injected RandomSource.
class MeowTalk {
 public:
  using Instant = MainLoop::Clock::time_point;

  // Seconds a meow stays on screen.
  static constexpr double kShown = 1.8;
  // The eleven meow words.
  static constexpr std::string_view kWords[] = {"meow", "mew",  "mrow", "mraow", "mrrp", "nya",
                                                "purr", "prrr", "meww", "meeow", "mrrow"};

  // `view` (whose controller it asks and which it wakes), `loop` and `random` must outlive it.
  MeowTalk(CatView& view, MainLoop& loop, RandomSource& random);

  // Shows a new meow for kShown seconds and puts the next spontaneous one off.
  void pop();
  // In a tick of a visible pet: a spontaneous meow when its check is due and the dice want
  // one, else the next check later.
  void tick();
  // While spontaneous meows may come: when the next check is due.
  std::optional<Instant> autoDue() const;
  // The meow bubble's text while it shows, else empty.
  std::string_view shown() const;
  // When the meow shown last goes.
  Instant hideAt() const { return hideAt_; }

 private:
  friend class CatViewInspector;

  // Seconds to the next spontaneous meow check: after a meow, and after a check that stayed quiet.
  static constexpr double kAutoMeowAfterMeowMin = 14;
  static constexpr double kAutoMeowAfterMeowMax = 30;
  static constexpr double kAutoMeowRetryMin = 4;
  static constexpr double kAutoMeowRetryMax = 8;
  static constexpr double kAutoMeowChance = 0.25;
  // Meow texts: the letters of a built word, the tildes and the exclamation mark, and the limit.
  static constexpr int kMeowMaxLetterRepeat = 3;
  static constexpr int kMeowMaxTrailingW = 2;
  static constexpr int kMeowMaxTildes = 2;
  static constexpr std::size_t kMeowTildeRoom = 17;
  static constexpr std::size_t kMeowBangRoom = 19;
  static constexpr std::size_t kMeowLongest = 20;

  // A meow word or a built "m-e-o-w", perhaps with tildes and an exclamation mark.
  std::string randomText();

  CatView& view_;
  MainLoop& loop_;
  RandomSource& random_;
  std::string text_;
  Instant hideAt_{};
  Instant nextAutoAt_{};
};

}  // namespace KivoApp
