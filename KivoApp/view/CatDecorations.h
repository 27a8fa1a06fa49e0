// What the cat view draws around the cat: the sleep letters, the busy spinner with its
// percentage, the meow bubble and the speech bubble, which stays rendered per text, font and
// scale. CatPicture draws them in every display pass.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/Geometry.h"

class QPainter;
class QWidget;

namespace KivoApp {

class CatViewInspector;

// Main thread only. Stages are in view coordinates (origin at the bottom left, y up); painters
// paint the whole view in widget coordinates at `scale` device pixels per point. `shaped`: for
// a window cut to a shape, which shows no translucency, so text is drawn without antialiasing,
// in opaque colours, and the meow bubble has no shadow.
class CatDecorations {
 public:
  // `view` and `sprites` must outlive the decorations.
  CatDecorations(const QWidget& view, SpriteLibrary& sprites);

  void drawSleep(QPainter& ctx, const Rect& stage, bool shaped) const;
  // The spinner turned to `phase` (radians), with the percentage when there is one.
  void drawBusy(QPainter& ctx, const Rect& stage, double phase, std::optional<int64_t> percent,
                bool shaped) const;
  void drawMeowBubble(QPainter& ctx, const std::string& text, const Rect& stage, double scale,
                      bool shaped) const;
  // Renders the speech bubble unless it is kept for this text, font and scale, and draws it.
  void drawSpeechBubble(QPainter& ctx, const std::string& text, const Rect& stage, double scale,
                        bool shaped);
  // The generation of the speech bubble kept for `text`: a new one with every rendering, and a
  // value no rendering has when the kept bubble shows another text.
  uint64_t speechBubbleFor(const std::string& text) const;
  uint64_t speechBubbleGeneration() const { return bubble_.generation; }
  // Once no bubble is to be shown: drops the rendered bubble and its text.
  void releaseSpeechBubble();

 private:
  friend class CatViewInspector;

  // The rendered speech bubble, kept per text, font and scale.
  struct SpeechBubble {
    std::string text;
    QFont font;
    double scale = 0;
    QSize viewSize;
    QImage image;     // the bubble's part inside the view and the text running on past it to
                      // the view's right edge, with its device pixel ratio set
    QPointF topLeft;  // where the image goes, widget coordinates
    uint64_t generation = 0;
  };

  void renderBubble(const std::string& text, const Rect& stage, double scale, bool shaped);

  const QWidget& view_;
  SpriteLibrary& sprites_;
  SpeechBubble bubble_;
};

}  // namespace KivoApp
