// The cat view's picture: the key of a display pass, the frame and decorations composed into the
// picture kept between passes (with its bounding shape without a compositor), the hit mask and
// the frames made ready ahead on the worker. CatView owns one and runs its passes.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/TickGrid.h"
#include "KivoApp/model/PetSnapshot.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatAnimator.h"
#include "KivoApp/view/CatDecorations.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/FrameDecoder.h"
#include "KivoApp/view/FrameDifferences.h"
#include "KivoApp/view/Geometry.h"
#include "KivoApp/view/HitMask.h"
#include "KivoApp/view/PassCanvas.h"
#include "KivoApp/view/ScaledFrames.h"
#include "KivoApp/view/ShapedPicture.h"

namespace KivoApp {

class CatView;
class CatViewInspector;
class ControlBarView;

// Main thread only. Stages are in view coordinates (origin at the bottom left, y up), areas in
// the view's widget coordinates. Every clock reading is MainLoop::now().
class CatPicture {
 public:
  // Ticks ahead whose frames are decoded before they are due: half a second, five frames of a
  // clip at 10 frames a second, a frame at least a tenth of a second before its show.
  static constexpr int64_t kDecodeAheadTicks = 15;
  // Scaled sprite frames kept for the display pass: more than the longest looping clip has
  // (2 MB at scale 1, 8 MB at scale 2).
  static constexpr std::size_t kScaledFrames = 21;

  // What a display pass draws; equal keys draw equal pictures.
  struct Key {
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
    bool operator==(const Key&) const = default;
  };
  // What a pass shows besides the pet's snapshot.
  struct Extras {
    double spinnerPhase = 0;
    bool wallHidden = false;
    std::string_view meowText;            // the meow bubble's text while it shows, else empty
    const ControlBarView* bar = nullptr;  // none before the first hover
  };
  // A display pass between its two halves: what it draws, the clip frame shown, where.
  struct Pass {
    Key key;
    CatAnimator::Output frame;
    Rect stage;
    bool hitMaskChanged = false;  // the cat may have come under the pointer, or left it
  };
  // Draws a whole display pass of the view into a canvas.
  using Painting = std::function<void(PassCanvas&)>;

  // `view` and the services must outlive the picture.
  CatPicture(CatView& view, MainLoop& loop, Desktop& desktop, SpriteLibrary& sprites);

  // The clock time a pass now draws the pet at: now, or for an invisible pet the time of the
  // last pass that showed it visible, so that its picture stands still.
  double passTime(const PetSnapshot& snapshot) const;
  // What a pass at `now` on `scale` device pixels per point draws, and the clip frame shown;
  // updates the animator.
  Key keyAt(const PetSnapshot& snapshot, double now, double scale, const Extras& extras,
            CatAnimator::Output& shown);
  // What a display pass drawing `key` (none: nothing) would repaint: none when it would draw the
  // same picture; when only the frame changed, where the two frames differ if they are drawn in
  // the same place, else where either has ink in its old or new area; else everything.
  std::optional<QRect> changedArea(const std::optional<Key>& key);

  // The first half of a display pass of the whole view into `canvas`: the key and the hit mask
  // of what it draws. The second half draws it, the frame first.
  Pass beginPass(PassCanvas& canvas, const PetSnapshot& snapshot, const Extras& extras);
  void finishPass(PassCanvas& canvas, const PetSnapshot& snapshot, const Pass& pass);

  // Redraws the kept picture where it changed (widget coordinates) with `pass` and, without a
  // compositor, sends the bounding shape from its alpha when that changed; `bar` (none before
  // the first hover) is composed in while it shows without a compositor. Returns the device
  // pixels redrawn.
  QRect compose(const QRect& changed, ControlBarView* bar, const Painting& pass);
  // Shows a change of the picture at once: put on the window by the desktop where it can, else
  // painted through Qt.
  void present(const QRect& changed, ControlBarView* bar, const Painting& pass);
  // The kept picture, as the last compose() left it.
  const QImage& image() { return composed_.image(); }

  // The ticks to come whose picture differs from the one drawn, within
  // CatView::kLongestSleepTicks: the first with another frame, and the first with another
  // breathing step if that comes sooner.
  struct Changes {
    std::optional<int64_t> frame;
    std::optional<int64_t> breath;
  };
  // After tick `lastTick` of `ticks` for `key`, whose clip frame is `shown`; a frame change more
  // than CatView::kBreathSlackTicks after the breathing step is not looked for.
  Changes nextChanges(const Key& key, const CatAnimator::Output& shown, const TickGrid& ticks,
                      int64_t lastTick);
  // Has the frames the ticks within kDecodeAheadTicks after `lastTick` show after `shown` made
  // ready on the worker: decoded and scaled as a pass draws them.
  void decodeFramesAhead(const CatAnimator::Output& shown, const TickGrid& ticks, int64_t lastTick);
  // When `snapshot` asks for another clip than the one shown: has its first frame made ready on
  // the worker before the next tick shows it. True while that frame is on its way.
  bool decodeNextClip(const PetSnapshot& snapshot);

  const HitMask& hitMask() const { return hitMask_; }

 private:
  friend class CatViewInspector;

  // True while no compositor shows the window's translucency: it is cut to a bounding shape.
  bool shapedWindow() const;
  // The frame's vertical stretch for breathing, in whole device pixels.
  int breathStep(const std::string& action, int64_t index, double now, double scale);
  // Where a frame of `frame` sprite pixels is drawn on the stage, widget coordinates on device
  // pixels.
  QRectF frameArea(SpriteLibrary::PixelSize frame, const Rect& stage, int breathStep,
                   double scale) const;
  // Draws the frame smoothly scaled, stretched up from the feet by `breathStep` device pixels.
  void drawAction(const std::string& action, int64_t index, PassCanvas& canvas, const Rect& stage,
                  bool mirror, int breathStep);
  // Where the frame about to be drawn differs from the one drawn last, both drawn at `area`;
  // none when they are drawn differently.
  std::optional<QRect> frameChange(const Key& key, const QRectF& area);
  // Has `frame` made ready on the worker; true while it is on its way.
  bool decodeAhead(const CatAnimator::Output& frame);

  CatView& view_;
  MainLoop& loop_;
  Desktop& desktop_;
  SpriteLibrary& sprites_;
  CatAnimator animator_;
  HitMask hitMask_;
  CatDecorations decorations_;
  ScaledFrames scaledFrames_{kScaledFrames};
  FrameDecoder frameDecoder_{sprites_, scaledFrames_};
  FrameDifferences frameDifferences_;
  // The composed picture, kept between passes; whether it was made for a window without a
  // compositor, and then the bounding shape sent last (device pixels), none for none.
  ShapedPicture composed_;
  bool composedShaped_ = false;
  std::optional<QRegion> boundingShape_;
  std::optional<Key> lastKey_;
  std::optional<double> lastVisiblePass_;  // the clock time of the last pass of a visible pet
  QRectF lastFrameArea_;                   // where the last pass drew the frame
};

}  // namespace KivoApp
