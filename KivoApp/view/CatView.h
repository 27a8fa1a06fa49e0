// The pet panel's content view and the only thing the user sees of the pet: it draws the
// current clip frame with breathing, sleep letters, the busy spinner and the meow and speech
// bubbles, records the drawn frame's alpha mask for pixel hit tests, and answers the pointer
// (click-through, hover and its control bar, drags, click bursts, the context menu, meows).
// Drawing lives in CatViewDrawing.cpp, interaction in CatViewInteraction.cpp.
//
//   CatView view(Rect{.width = w, .height = h}, {loop, desktop, sprites, random});
//   view.controller = pet;  // the panel does this
#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/TickGrid.h"
#include "KivoApp/model/PetSnapshot.h"
#include "KivoApp/model/PetTask.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatAnimator.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/FrameDecoder.h"
#include "KivoApp/view/FrameDifferences.h"
#include "KivoApp/view/Geometry.h"
#include "KivoApp/view/ScaledFrames.h"
#include "KivoApp/view/ShapedPicture.h"

class QMenu;
class QPainter;

namespace KivoApp {

class CatViewInspector;
class ControlBarView;

// Main thread only. Geometry is in view coordinates: origin at the bottom left, y up (ViewSpace
// flips it for Qt). Every timer and fade runs on the MainLoop, every clock reading is
// MainLoop::now(), and every random choice comes from the injected RandomSource. The view
// writes no log line of its own.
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
  // Probe distances of the click and hover hit tests.
  static constexpr double clickSlack = 4.0;
  static constexpr double hoverSlack = 12.0;
  // Gap between the context menu and the standing cat, and the menu width it is placed for.
  static constexpr double menuGapToCat = 24;
  static constexpr double kMenuWidth = 248;
  // Frame timer: ticks per second and the spinner's turn per tick (radians).
  static constexpr double kTicksPerSecond = 30;
  static constexpr double kSpinnerStep = 0.16;
  // Ticks at most between two ticks that run while nothing changes.
  static constexpr int64_t kLongestSleepTicks = 150;
  // Ticks between two readings of a pointer that moves where it cannot reach the cat: 1/15 s,
  // no more often than the cursor poll reads it, instead of following every motion event.
  static constexpr int64_t kFarPointerTicks = 2;
  // Seconds: hover end delay, meow on screen, bar fade, bar suppression after a command.
  static constexpr double kHoverEndDelay = 0.7;
  static constexpr double kMeowShown = 1.8;
  static constexpr double kBarFade = 0.28;
  static constexpr double kBarSuppression = 1.5;
  // Ticks ahead whose frames are decoded before they are due: half a second, five frames of a
  // clip at 10 frames a second, a frame at least a tenth of a second before its show.
  static constexpr int64_t kDecodeAheadTicks = 15;
  // Scaled sprite frames kept for the display pass: more than the longest looping clip has
  // (2 MB at scale 1, 8 MB at scale 2).
  static constexpr std::size_t kScaledFrames = 21;
  // The eleven meow words.
  static constexpr std::string_view meowWords[] = {"meow", "mew",  "mrow", "mraow", "mrrp", "nya",
                                                   "purr", "prrr", "meww", "meeow", "mrrow"};

  // The band below the stage kept for the control bar: the idle bar's height + the two gaps.
  static double controlBarReserve();
  // Size of the view, and so of the panel, for the sprite set of `sprites`.
  static Size preferredSize(SpriteLibrary& sprites);
  // Height of the cat's head above the stage bottom.
  static double idleHeadOffset(SpriteLibrary& sprites);

  // The only constructor: every field at its initial value, the frame timer started. The
  // services must outlive the view.
  CatView(Rect frame, Services services, QWidget* parent = nullptr);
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

  // Something the frame tick reads may have changed (the snapshot, the view's own state): the
  // tick runs now when the latest tick time passed without one (late, so that the change is
  // drawn in the wake-up that made it), else at the next tick time. Ticks run only when
  // something may change what the tick does; between them the view waits for the pointer, a
  // deadline or a call of this.
  void wake();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class CatViewInspector;

  // The rendered speech bubble, kept per text, font and scale.
  struct BubbleCache {
    std::string text;
    QFont font;
    double scale = 0;
    QSize viewSize;
    QImage image;     // the bubble's part inside the view and the text running on past it to
                      // the view's right edge, with its device pixel ratio set
    QPointF topLeft;  // where the image goes, widget coordinates
    uint64_t generation = 0;
  };
  // What a display pass draws; equal keys draw equal pictures.
  struct PictureKey {
    std::shared_ptr<const SpriteFrame> frame;  // identical frames of any clip share one image
    bool mirror = false;
    int breathStep = 0;
    bool sleepLetters = false;
    std::optional<double> spinnerPhase;
    std::optional<int64_t> percent;
    std::string meowText;       // empty: no meow bubble
    uint64_t speechBubble = 0;  // 0: none; else the rendered bubble's generation
    bool bar = false;
    double barOpacity = 0;
    QSize size;
    double scale = 0;
    bool shaped = false;  // for a window without a compositor, cut to a shape
    bool operator==(const PictureKey&) const = default;
  };

  // ---- Drawing (CatViewDrawing.cpp).

  // Left edge of the standing cat as drawn.
  double catVisibleLeftX() const;
  // The display pass into `painter`, which paints the whole view in widget coordinates.
  void draw(QPainter& painter);
  // Draws the frame smoothly scaled, stretched up from the feet by `breathStep` device pixels.
  void drawAction(const std::string& action, int64_t index, QPainter& ctx, const Rect& stage,
                  bool mirror, int breathStep);
  // Where a frame of `frame` sprite pixels is drawn on the stage, widget coordinates on device
  // pixels.
  QRectF frameArea(SpriteLibrary::PixelSize frame, const Rect& stage, int breathStep,
                   double scale) const;
  // The decorations; `shaped`: for a window cut to a shape, which shows no translucency, so
  // text is drawn without antialiasing, in opaque colours, and the meow bubble has no shadow.
  void drawSleep(QPainter& ctx, const Rect& stage, bool shaped);
  void drawBusy(QPainter& ctx, const PetTask& task, const Rect& stage, bool shaped);
  void drawMeowBubble(QPainter& ctx, const std::string& text, const Rect& stage, bool shaped);
  void drawBubble(QPainter& ctx, const std::string& text, const Rect& stage, bool shaped);
  // Records the mask of the frame about to be drawn; it is shared with the catalogue.
  void updateHitMask(const std::string& action, int64_t index, bool mirror, const Rect& stage);
  // True when `point` (view coordinates) or one of its eight neighbours `slack` away lies on a
  // visible pixel of the frame drawn last.
  bool catHit(Point point, double slack) const;
  // True when a display pass now would draw something else than the last one did.
  bool pictureChanged() { return changedArea().has_value(); }
  // What a display pass now would repaint (widget coordinates): none when it would draw the
  // same picture; when only the frame changed, where the two frames differ if they are drawn
  // in the same place, else their old and new areas; else everything.
  std::optional<QRect> changedArea();
  std::optional<QRect> changedArea(const std::optional<PictureKey>& key);
  // What a pass now draws, and the clip frame shown; none without a controller.
  std::optional<PictureKey> pictureNow(CatAnimator::Output& shown);
  // The clock time a pass now draws the pet at: now, or for an invisible pet the time of the
  // last pass that showed it visible, so that its picture stands still.
  double passTime(const PetSnapshot& snapshot) const;
  // What a pass at `now` on `scale` device pixels per point draws, and the clip frame shown;
  // updates the animator.
  PictureKey pictureAt(const PetSnapshot& snapshot, double now, double scale,
                       CatAnimator::Output& shown);
  // The frame's vertical stretch for breathing, in whole device pixels.
  int breathStep(const std::string& action, int64_t index, double now, double scale);
  // Renders the speech bubble into the cache unless it holds this text, font and scale.
  void renderBubble(const std::string& text, const Rect& stage, double scale, bool shaped);
  // Once no bubble is to be shown: drops the rendered bubble and its text.
  void releaseBubble();
  // Where the frame about to be drawn differs from the one drawn last, both drawn at `area`;
  // none when they are drawn differently.
  std::optional<QRect> frameChange(const PictureKey& key, const QRectF& area);
  // True while no compositor shows the window's translucency: it is cut to a bounding shape.
  bool shapedWindow() const;
  // Redraws the kept picture where it changed (widget coordinates) and, without a compositor,
  // sends the bounding shape from its alpha when that changed; returns the device pixels redrawn.
  QRect compose(const QRect& changed);
  // Shows a change of the picture at once: put on the window by the desktop where it can, else
  // painted through Qt.
  void presentChange(const QRect& changed);

  // ---- Interaction (CatViewInteraction.cpp).

  void startTimers();
  // The frame tick `index`, which falls `index` tick periods after construction.
  void tick(int64_t index);
  // The first tick at or after `at` that is later than the last tick run.
  int64_t firstTickFrom(Instant at) const;
  void scheduleTick(int64_t index);
  // After a tick: the next tick that may see a change, and a wait for the pointer.
  void scheduleAfterTick(bool visible, const std::optional<PictureKey>& key,
                         const CatAnimator::Output& shown);
  // The first tick within kLongestSleepTicks whose frame or breathing step differs from `key`.
  std::optional<int64_t> nextPictureChange(const PictureKey& key, const CatAnimator::Output& shown);
  // Has the frames the ticks within kDecodeAheadTicks show after `shown` made ready on the
  // worker: decoded and scaled as drawAction() draws them.
  void decodeFramesAhead(const CatAnimator::Output& shown);
  // When the snapshot asks for another clip than the one shown: has its first frame made ready
  // on the worker before the next tick shows it. True while that frame is on its way.
  bool decodeNextClip();
  // Has `frame` made ready on the worker; true while it is on its way.
  bool decodeAhead(const CatAnimator::Output& frame);
  // The clock time of tick `tick`, as the animator reads it.
  double tickSeconds(int64_t tick) const;
  // While spontaneous meows may come: when the next check is due.
  std::optional<Instant> autoMeowDue() const;
  void updatePassthroughAndHover(bool visible);
  // False only when the pointer last seen is too far from the view for any cat pixel to reach.
  bool pointerMayReachCat() const;
  void setHovering(bool on);
  // Whether `point` (view coordinates) is on the control bar as it shows now.
  bool onControlBar(Point point) const;
  // The widget that takes a press at `point` (view coordinates): a bar button, this view or
  // none (the press falls through).
  QWidget* hitTest(Point point);
  Point screenPointOf(const QMouseEvent& event) const;
  void mouseDown(Point screenPoint);
  void mouseDragged(Point screenPoint);
  void mouseUp(Point screenPoint);
  void rightMouseDown();
  void dispatchClicks(int count);
  void popMeow();
  std::string randomMeow();
  void tickAutoMeow();
  ControlBarView& ensureControlBar();
  void positionControlBar(ControlBarView& bar);
  void updateControlBar();
  void fadeControlBar(double target);
  void handleControlCommand(const std::string& command);

  Services services_;

  // Drag.
  Point dragMouseStart_;
  Point dragWindowStart_;
  bool didDrag_ = false;
  bool isDraggingCat_ = false;
  // Click bursts, with the view's own click counter.
  Timer clickTimer_;
  int pendingClickCount_ = 0;
  int pressClickCount_ = 0;
  std::optional<Instant> lastPressAt_;
  QPointF lastPressPosition_;
  // Frame timer: tick k falls k periods after construction; ticks that could change nothing
  // are skipped.
  Timer animTimer_;
  TickGrid ticks_{TickGrid::periodOf(1 / kTicksPerSecond)};
  int64_t lastTick_ = 0;       // the last tick run (0: none yet)
  int64_t scheduledTick_ = 0;  // the tick animTimer_ runs
  bool inTick_ = false;
  bool wokenInTick_ = false;
  // The pointer: a wait for its next move, and the global position the last tick used.
  Timer pointerWait_;
  std::optional<QPointF> pointerSeen_;
  bool pointerMoved_ = false;      // the last reading found it somewhere else
  int64_t farPointerReading_ = 0;  // no reading before this tick: it moves far from the cat
  double spinnerPhase_ = 0;
  CatAnimator animator_;
  // Hover and the bar.
  bool hovering_ = false;
  Timer hoverHideTimer_;
  ControlBarView* controlBar_ = nullptr;  // a child widget, created on first need
  bool barShown_ = false;
  Instant barSuppressUntil_{};
  // Meows; the times are on the monotonic clock.
  std::string meowText_;
  Instant meowHideAt_{};
  Instant nextAutoMeowAt_{};

  // The hit mask of the frame drawn last.
  std::shared_ptr<const SpriteLibrary::AlphaMask> hitAlpha_;
  int hitW_ = 0;
  int hitH_ = 0;
  Rect hitDrawRect_;
  bool hitMirror_ = false;
  Rect hitContentRect_;

  BubbleCache bubbleCache_;
  ScaledFrames scaledFrames_{kScaledFrames};
  FrameDecoder frameDecoder_{services_.loop, services_.sprites, scaledFrames_};
  FrameDifferences frameDifferences_;
  // The composed picture, kept between passes; whether it was made for a window without a
  // compositor, and then the bounding shape sent last (device pixels), none for none.
  ShapedPicture picture_;
  bool pictureShaped_ = false;
  std::optional<QRegion> boundingShape_;
  std::optional<PictureKey> lastPicture_;
  std::optional<double> lastVisiblePass_;  // the clock time of the last pass of a visible pet
  QRectF lastFrameArea_;                   // where the last pass drew the frame
};

}  // namespace KivoApp
