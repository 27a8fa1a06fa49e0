// The cat view's pointer input: click-through wherever the cat is not, hover, presses and drags
// of the window, click bursts with the view's own click counter, and the context menu. CatView
// owns one, forwards its mouse events to it and reads the pointer through it in its tick.
#pragma once

#include <QPointF>
#include <cstdint>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/Subscription.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/Geometry.h"

class QMouseEvent;
class QWidget;

namespace KivoApp {

class CatView;
class ControlBarHost;
class HitMask;
class MeowTalk;
class PetPanel;

// Main thread only. Geometry is in view coordinates (origin at the bottom left, y up) unless it
// says screen points. Every timer runs on the MainLoop, every clock reading is MainLoop::now(),
// and every random choice comes from the injected RandomSource.
class PointerInput {
 public:
  // Ticks between two readings of a pointer that moves where it cannot reach the cat: 1/15 s,
  // no more often than the cursor poll reads it, instead of following every motion event. While
  // another reader (the cursor poll) reads it more often, the view takes those readings instead.
  static constexpr int64_t kFarPointerTicks = 2;
  // Seconds the hover lasts after the pointer left the cat and the bar.
  static constexpr double kHoverEndDelay = 0.7;

  // What the pointer input works with; all of it must outlive it. `panel`: the window holding
  // the view, none for a view of its own, which lets nothing through and moves no window.
  struct Parts {
    CatView& view;
    PetPanel* panel;
    ControlBarHost& bar;
    const HitMask& hitMask;
    MeowTalk& meow;
  };
  PointerInput(Parts parts, MainLoop& loop, Desktop& desktop, SpriteLibrary& sprites,
               RandomSource& random);

  // The view's mouse events.
  void press(QMouseEvent& event);
  void move(QMouseEvent& event);
  void release(QMouseEvent& event);

  // In a tick: a press whose release never arrived (a broken pointer grab) ends as a drag.
  void endLostPress();
  // In tick `tick`: reads the pointer when a reading is due, lets it through the window or not,
  // and hovers while it is over the cat or the bar; for an invisible pet lets everything
  // through and ends the hover.
  void follow(bool visible, int64_t tick);
  // False only when the pointer last seen is too far from the view for any cat pixel to reach.
  bool mayReachCat() const;

  bool hovering() const { return hovering_; }
  bool dragging() const { return isDraggingCat_; }
  // The last reading found the pointer somewhere else than the one before.
  bool moved() const { return pointerMoved_; }
  // The tick before which a pointer on the move far from the cat is not read again.
  int64_t farReadingTick() const { return farPointerReading_; }
  // Unless one is open: a wait for the pointer's next move, which wakes the view. False when it
  // moved since the last reading, which no event announces.
  bool waitForMove();
  // Stops waiting for the pointer: only a change of the snapshot shows the pet again.
  void stopWaiting() { pointerWait_.cancel(); }

 private:
  // A reading of the pointer, made here or (`heard`) by another reader.
  QPointF readPointer(bool fresh);
  void heard(QPointF position);
  // False only when a pointer at `global` is too far from the view for any cat pixel to reach.
  bool mayReach(QPointF global) const;
  void setHovering(bool on);
  // The widget that takes a press at `point`: a bar button, the view or none (the press falls
  // through).
  QWidget* hitTest(Point point);
  Point screenPointOf(const QMouseEvent& event) const;
  void mouseDown(Point screenPoint);
  void mouseDragged(Point screenPoint);
  void mouseUp(Point screenPoint);
  void rightMouseDown();
  void dispatchClicks(int count);

  CatView& view_;
  PetPanel* panel_;
  ControlBarHost& bar_;
  const HitMask& hitMask_;
  MeowTalk& meow_;
  MainLoop& loop_;
  Desktop& desktop_;
  SpriteLibrary& sprites_;
  RandomSource& random_;

  // Drag, in screen points.
  Point dragMouseStart_;
  Point dragWindowStart_;
  bool didDrag_ = false;
  bool isDraggingCat_ = false;
  // Click bursts, with the view's own click counter.
  Timer clickTimer_;
  int pendingClickCount_ = 0;
  int pressClickCount_ = 0;
  std::optional<MainLoop::Clock::time_point> lastPressAt_;
  QPointF lastPressPosition_;
  // The pointer: a wait for its next move, and the global position the last tick used.
  Timer pointerWait_;
  std::optional<QPointF> pointerSeen_;
  bool pointerMoved_ = false;      // the last reading found it somewhere else
  int64_t farPointerReading_ = 0;  // no reading before this tick: it moves far from the cat
  bool hovering_ = false;
  Timer hoverHideTimer_;
  bool reading_ = false;          // inside a reading of our own
  std::optional<QPointF> heard_;  // the last reading another reader made
  Subscription othersReadings_;
};

}  // namespace KivoApp
