// The pet's window: a frameless, transparent, always-on-top tool window on every desktop that
// never takes focus and lets clicks through wherever the cat view does not want them. It holds
// the cat view, is the controller's window (it attaches itself), reports the cat's position back
// after every move, hides the pet at a screen wall after a drag past the edge and brings it
// back when the screens change under it.
//
//   PetPanel panel(controller, {loop, desktop, sprites, random});
//   panel.recenter();  // 24 points inside the primary screen's lower right corner
//   panel.show();
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/PetWindow.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatView.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/Geometry.h"
#include "KivoApp/view/LoopAnimation.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {

// Main thread only. Positions are screen points with the origin at the bottom left of the
// primary screen; the panel origin is the window's bottom-left corner. The panel writes no log
// line of its own.
class PetPanel : public QWidget, public PetWindow {
 public:
  // What the panel and its cat view run on.
  using Services = CatView::Services;

  // Points between the window and the primary screen's visible lower right corner.
  static constexpr double kRecenterMargin = 24;
  // Content that sticks out this far beyond a side edge after a drag hides the pet there.
  static constexpr double kOcclusionThreshold = 8;
  // Wall slides: a walking slide lasts this share of the walk-out clip's length (at least
  // kShortestWalkSlide seconds); a slide without walking lasts kSlideSeconds.
  static constexpr double kWalkShare = 0.7;
  static constexpr double kShortestWalkSlide = 0.3;
  static constexpr double kSlideSeconds = 0.3;

  // Builds the cat view and the window (hidden) and attaches itself as the controller's window
  // until it is destroyed. The services must outlive the panel.
  PetPanel(const std::shared_ptr<PetController>& controller, Services services);
  ~PetPanel() override;

  // ---- The controller's window.

  // Wakes the cat view to draw the change.
  void petChanged(const PetSnapshot& snapshot) override;
  // setOrigin({x, y}), then reportCenter().
  void moveWindow(double x, double y) override;
  // Puts the window kRecenterMargin points inside the primary screen's visible lower right
  // corner and reports it; nothing without a screen.
  void recenter() override;
  // Slides the window to the hiding position at `side`; nothing without a screen.
  void slideToWall(WallSide side, bool walk) override;
  void stopWallSlide() override;
  // The wall nearer to the cat's centre on the panel's screen; right on a tie or without one.
  WallSide nearestWallSide() const override;

  CatView& catView() { return *catView_; }

  // The origin the window really has (the window manager may have clamped a move).
  Point origin() const;
  // Asks for the window at `origin`, clamped to what X11 can place; a coordinate that is not
  // finite leaves the window where it is.
  void setOrigin(Point origin);

  // Writes the cat's centre to the controller's catCenter and the origin to its snapshot,
  // without a broadcast.
  void reportCenter();
  // Hides the pet at a wall when its visible content sticks out kOcclusionThreshold points
  // beyond a side edge of its screen.
  void checkEdgeOcclusionAfterDrag();
  // After the screens changed: a cat of which nothing lies on any screen's visible frame goes
  // back as the controller's recenter() puts it (a running slide stops). A pet hidden at a wall
  // counts the screens' whole frames, so it stays at a wall that still exists.
  void keepOnScreens();

  // Click-through of the whole window: starts true. The input region is sent only on change.
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores);

 protected:
  // A move the window manager made (or clamped) is reported too.
  void moveEvent(QMoveEvent* event) override;

 private:
  void applyWindowSettings();
  ScreenSpace space() const;
  // The screen that holds the largest part of the window, in screen points.
  std::optional<Rect> currentScreen() const;
  std::optional<Point> wallOrigin(WallSide side) const;
  void slideWindow(Point target, double duration);

  Services services_;
  std::weak_ptr<PetController> controller_;
  CatView* catView_;  // child widget
  LoopAnimation slide_;
  Timer screensCheck_;  // keepOnScreens() once the signals of one screen change are in
  bool ignoresMouseEvents_ = true;
};

}  // namespace KivoApp
