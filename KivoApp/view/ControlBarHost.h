// Hosts the control bar on the cat view: makes it on the first hover, places it above the cat
// (beside the part still visible at a wall), fades it in while the pointer hovers and out after,
// and runs its buttons' commands on the pet. CatView owns one; its pointer input asks it.
#pragma once

#include <string>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/view/Geometry.h"

namespace KivoApp {

class CatView;
class ControlBarView;
class HitMask;
class PointerInput;

// Main thread only. Geometry is in view coordinates: origin at the bottom left, y up. Every
// fade and the suppression after a command run on the MainLoop.
class ControlBarHost {
 public:
  // `view` (the bar's parent, whose controller it asks and which it wakes), `loop`, `pointer`
  // (which says whether it hovers) and `hitMask` (where the cat is) must outlive the host.
  ControlBarHost(CatView& view, MainLoop& loop, const PointerInput& pointer,
                 const HitMask& hitMask);

  // Seconds: the fade in and out, and how long the bar stays away after a command.
  static constexpr double kFade = 0.28;
  static constexpr double kSuppression = 1.5;

  // Shows the bar, configured for the pet's activity, while the pointer hovers and neither a
  // command has just run nor the pet is on its way out; else fades it out. Nothing without a
  // controller.
  void update();
  // The bar; none before the first hover.
  ControlBarView* bar() const { return bar_; }
  // From the start of the bar's fade-in to the start of its fade-out.
  bool shown() const { return shown_; }
  // While the bar is on screen, fading out as well.
  bool onScreen() const;
  // Whether `point` is on the bar as it shows now.
  bool contains(Point point) const;

 private:
  ControlBarView& ensureBar();
  void position(ControlBarView& bar);
  void fade(double target);
  void handleCommand(const std::string& command);

  CatView& view_;
  MainLoop& loop_;
  const PointerInput& pointer_;
  const HitMask& hitMask_;
  ControlBarView* bar_ = nullptr;  // a child widget of the view, created on first need
  bool shown_ = false;
  MainLoop::Clock::time_point suppressUntil_{};
};

}  // namespace KivoApp
