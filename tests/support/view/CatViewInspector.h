// Test access to a cat view's drawing: a display pass into an image at any scale, the hit test
// and the fields the display pass reads (meow text and its hide time).
//
//   CatViewInspector inspect(world.view());
//   QImage picture = inspect.render(2);
#pragma once

#include <QImage>
#include <string>

#include "KivoApp/view/CatView.h"

namespace KivoApp {

class CatViewInspector {
 public:
  explicit CatViewInspector(CatView& view) : view_(view) {}

  // One display pass into a transparent image of the view at `scale` device pixels per point.
  QImage render(double scale = 1);
  // One display pass into `image` (of the view's size at its device pixel ratio), cleared first.
  void renderInto(QImage& image);
  // One paint of the widget as the window system asks for it (with or without a compositor).
  QImage paint();

  bool catHit(Point point, double slack) const {
    return view_.picture_.hitMask().hit(point, slack);
  }
  Rect hitContentRect() const { return view_.catContentRectInWindow(); }
  Rect stage() const { return view_.stageRect(); }
  double catVisibleLeftX() const { return view_.catVisibleLeftX(); }
  // Shows `text` in the meow bubble for `seconds` from now.
  void showMeow(const std::string& text, double seconds);
  void setSpinnerPhase(double phase) { view_.spinnerPhase_ = phase; }
  // Times the speech bubble has been laid out and rendered.
  uint64_t bubbleRenderings() const { return view_.picture_.decorations_.speechBubbleGeneration(); }
  // Bytes the view keeps of the speech bubble rendered last: its text beyond what an empty
  // string holds, and its image.
  std::size_t keptBubbleBytes() const {
    const CatDecorations& decorations = view_.picture_.decorations_;
    return decorations.bubble_.text.capacity() - std::string().capacity() +
           static_cast<std::size_t>(decorations.bubble_.image.sizeInBytes());
  }
  bool pictureChanged() { return view_.pictureChanged(); }
  // What a display pass now would repaint, none for nothing.
  std::optional<QRect> changedArea() { return view_.changedArea(); }
  // The meow bubble's text while it shows, else empty.
  std::string shownMeow() const;
  bool hovering() const { return view_.pointer_.hovering(); }
  // The control bar while it is shown or fading in, else null.
  ControlBarView* shownBar() const { return view_.bar_.shown() ? view_.bar_.bar() : nullptr; }
  ControlBarView* bar() const { return view_.bar_.bar(); }
  std::string randomMeow() { return view_.meow_.randomText(); }
  // Waits until the frames asked for ahead are decoded and scaled, as the worker has them by the
  // time their ticks come on real time; the view's next pass keeps them.
  void waitForFramesAhead() { view_.picture_.frameDecoder_.waitUntilMade(); }
  // The sprite frame the last display pass drew; null before one or without a frame.
  std::shared_ptr<const SpriteFrame> shownFrame() const {
    return view_.picture_.lastKey_ ? view_.picture_.lastKey_->frame : nullptr;
  }
  // Frames the display passes have scaled themselves so far.
  std::size_t framesScaled() const { return view_.picture_.scaledFrames_.framesScaled(); }
  // Frames decoded ahead on the worker so far.
  std::size_t framesDecodedAhead() const { return view_.picture_.frameDecoder_.framesDecoded(); }

 private:
  CatView& view_;
};

}  // namespace KivoApp
