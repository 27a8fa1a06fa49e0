// The pet panel's content view, the only thing the user sees of the pet: it runs the frame tick
// and wires the parts that draw (CatPicture), answer the pointer (PointerInput), meow (MeowTalk)
// and show the control bar (ControlBarHost). PetPanel holds one; view tests build one alone.
//
//   CatView view(Rect{.width = w, .height = h}, {loop, desktop, sprites, random}, &panel);
//   view.controller = pet;  // the panel does this
#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/TickGrid.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatAnimator.h"
#include "KivoApp/view/CatPicture.h"
#include "KivoApp/view/ControlBarHost.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/Geometry.h"
#include "KivoApp/view/MeowTalk.h"
#include "KivoApp/view/PassCanvas.h"
#include "KivoApp/view/PointerInput.h"

class QMenu;

namespace KivoApp {

class CatViewInspector;
class PetPanel;

// Main thread only, as are all its parts. Geometry is in view coordinates: origin at the bottom
// left, y up (ViewSpace flips it for Qt). Every timer and fade runs on the MainLoop, every clock
// reading is MainLoop::now(), and every random choice comes from the injected RandomSource. The
// view writes no log line of its own.
class CatView : public QWidget {
 public:
  struct Services {
    MainLoop& loop;
    Desktop& desktop;
    SpriteLibrary& sprites;
    RandomSource& random;
  };
  using Instant = MainLoop::Clock::time_point;

  // Points. Room for bubbles above the head, and the band kept at the bottom for the bar.
  static constexpr double bubbleHeadGap = 4;
  static constexpr double bubbleReserve = 64;
  static constexpr double bubbleTopMargin = 6;
  static constexpr double controlBarGap = 4;
  static constexpr double controlBarBottom = 4;
  // The stage when the catalogue gives none.
  static constexpr Size kFallbackStage{160, 150};
  // Frame timer: ticks per second and the spinner's turn per tick (radians).
  static constexpr double kTicksPerSecond = 30;
  static constexpr double kSpinnerStep = 0.16;
  // Ticks at most between two ticks that run while nothing changes.
  static constexpr int64_t kLongestSleepTicks = 150;
  // Ticks a breathing step alone may show late, with another wake-up of the loop, and never
  // past the next change that is due on time: the pet's autonomous tick (every 0.2 s, with
  // half of that as slack) and the tray's walk frames (every 0.1 s) fall within it.
  static constexpr int64_t kBreathSlackTicks = 3;

  // The band below the stage kept for the control bar: the idle bar's height + the two gaps.
  static double controlBarReserve();
  // Size of the view, and so of the panel, for the sprite set of `sprites`.
  static Size preferredSize(SpriteLibrary& sprites);
  // Height of the cat's head above the stage bottom.
  static double idleHeadOffset(SpriteLibrary& sprites);

  // The only constructor: every field at its initial value, the frame timer started. `panel`
  // is the window holding the view and its parent; without one (a view of its own) the view
  // lets no click through and a drag moves no window. The services must outlive the view.
  CatView(Rect frame, Services services, PetPanel* panel = nullptr);
  ~CatView() override;

  // Source of the snapshot; set by the panel. Without one the view draws nothing and clicks,
  // meows and commands do nothing.
  std::weak_ptr<PetController> controller;
  // The right-click menu; without one a right click does nothing.
  std::function<QMenu*()> contextMenuProvider;

  // The visible part of the cat drawn last, else the stage rectangle; window coordinates,
  // which are the view's.
  Rect catContentRectInWindow() const;
  // The stage rectangle for the current bounds.
  Rect stageRect() const;
  // Left edge of the standing cat as drawn; the context menu is placed by it.
  double catVisibleLeftX() const;

  // Something the frame tick reads may have changed (the snapshot, the view's own state): the
  // tick runs now when the latest tick time passed without one (late, so that the change is
  // drawn in the wake-up that made it), else at the next tick time. Ticks run only when
  // something may change what the tick does; between them the view waits for the pointer, a
  // deadline or a call of this.
  void wake();
  // The first tick at least `ticks` tick periods from now.
  int64_t tickAfter(int64_t ticks) const;
  // The pointer input moved its next reading of a pointer on the move far from the cat: a tick
  // planned only for that reading moves with it.
  void farReadingMoved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class CatViewInspector;

  using PictureKey = CatPicture::Key;

  // A display pass of the whole view into `canvas`; the pointer and the bar follow what it drew.
  void draw(PassCanvas& canvas);
  CatPicture::Painting painting();
  // What a display pass now would repaint (widget coordinates), none for nothing.
  std::optional<QRect> changedArea();
  bool pictureChanged() { return changedArea().has_value(); }
  // What a pass now draws, and the clip frame shown; none without a controller.
  std::optional<PictureKey> pictureNow(CatAnimator::Output& shown);
  // What a pass shows for `pet` besides its snapshot.
  CatPicture::Extras extrasOf(const PetController& pet) const;

  void startTimers();
  // The frame tick `index`, which falls `index` tick periods after construction.
  void tick(int64_t index);
  // The first tick at or after `at` that is later than the last tick run.
  int64_t firstTickFrom(Instant at) const;
  // The last tick time at or before `at`.
  int64_t lastTickBy(Instant at) const;
  // Tick `index`, which may run up to `slackTicks` periods late with another wake-up.
  void scheduleTick(int64_t index, int64_t slackTicks = 0);
  // The planned tick, or the far pointer's reading `farReading` when that comes sooner.
  void schedulePlanned(std::optional<int64_t> farReading);
  // After a tick: the next tick that may see a change, and a wait for the pointer.
  void scheduleAfterTick(bool visible, const std::optional<PictureKey>& key,
                         const CatAnimator::Output& shown);

  Services services_;

  // Frame timer: tick k falls k periods after construction; ticks that could change nothing
  // are skipped.
  Timer animTimer_;
  TickGrid ticks_{TickGrid::periodOf(1 / kTicksPerSecond)};
  int64_t lastTick_ = 0;       // the last tick run (0: none yet)
  int64_t scheduledTick_ = 0;  // the tick animTimer_ runs, and its slack
  int64_t scheduledSlack_ = 0;
  // After a tick: the next tick due for anything but a far pointer's reading, its slack, and
  // whether the scheduled tick comes sooner, for that reading alone.
  int64_t plannedTick_ = 0;
  int64_t plannedSlack_ = 0;
  bool tickForFarReading_ = false;
  bool inTick_ = false;
  bool wokenInTick_ = false;
  double spinnerPhase_ = 0;

  CatPicture picture_{*this, services_.loop, services_.desktop, services_.sprites};
  MeowTalk meow_{*this, services_.loop, services_.random};
  ControlBarHost bar_{*this, services_.loop, pointer_, picture_.hitMask()};
  PointerInput pointer_;
};

}  // namespace KivoApp
