/*
 * Checks partial redraws of a picture and the comparison of two frames. A redraw takes three
 * steps: begin() names the rectangle to redraw and empties it, a painter fills image() there, and
 * finish() makes the shape's pixels opaque and returns the shape of the whole picture, not only of
 * the redrawn part. Pixels and shape last from one round to the next, so later expectations build
 * on earlier ones. FrameDifferences is tested apart, on small filled images.
 */
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <gtest/gtest.h>

#include "KivoApp/view/FrameDifferences.h"
#include "KivoApp/view/ShapedPicture.h"

namespace KivoApp {
namespace {

const QSize kSize(40, 30);

// Draws `rects` in a half-transparent red into the picture, clipped to `redraw`, and finishes.
QRegion paint(ShapedPicture& picture, QRect redraw, const std::vector<QRect>& rects) {
  {
    // The inner block ends the painter before finish() works on the same image.
    QPainter painter(&picture.image());
    painter.setClipRect(redraw);
    for (const QRect& r : rects) {
      painter.fillRect(r, QColor(255, 0, 0, 128));
    }
  }
  return picture.finish(redraw);
}

TEST(ShapedPicture, RedrawsWholeOnlyWhenThePictureIsNewAndElseWhatChanged) {
  const QRect changed(5, 6, 7, 8);
  // The second case is clipped to the picture: 20 pixels from x 30 and y 20 would reach 50 and 40,
  // but a picture of 40 by 30 leaves 10 by 10. The scale case still redraws 40 by 30, so the size
  // isn't multiplied by the scale.
  const struct {
    const char* what;
    QSize size;
    double scale;
    bool invalidate;
    QRect changed;
    QRect redraw;
  } cases[] = {
      {"the same picture", kSize, 1, false, changed, changed},
      {"a change reaching out of it", kSize, 1, false, {30, 20, 20, 20}, {30, 20, 10, 10}},
      {"another size", QSize(41, 30), 1, false, changed, QRect(0, 0, 41, 30)},
      {"another scale", kSize, 2, false, changed, QRect(QPoint(0, 0), kSize)},
      {"after invalidate", kSize, 1, true, changed, QRect(QPoint(0, 0), kSize)},
  };
  for (const auto& c : cases) {
    ShapedPicture picture;
    EXPECT_EQ(picture.begin(kSize, 1, changed), QRect(QPoint(0, 0), kSize)) << "first";
    paint(picture, picture.image().rect(), {QRect(0, 0, 40, 30)});
    if (c.invalidate) {
      picture.invalidate();
    }
    EXPECT_EQ(picture.begin(c.size, c.scale, c.changed), c.redraw) << c.what;
    EXPECT_EQ(picture.image().devicePixelRatio(), c.scale) << c.what;
    // The redrawn part starts transparent; the rest keeps its opaque pixels.
    const QImage& image = picture.image();
    for (const QPoint p : {c.redraw.topLeft(), c.redraw.bottomRight()}) {
      EXPECT_EQ(qAlpha(image.pixel(p)), 0) << c.what;
    }
    if (c.redraw != image.rect()) {
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << c.what;
    }
  }
}

TEST(ShapedPicture, ThePartlyRedrawnShapeIsTheShapeOfTheWholePicture) {
  ShapedPicture picture;
  picture.begin(kSize, 1, {});
  // Alpha 128 is inside the shape and drawn opaque there; alpha 16 stays outside.
  {
    QPainter painter(&picture.image());
    painter.fillRect(QRect(2, 2, 10, 5), QColor(255, 0, 0, 128));
    painter.fillRect(QRect(20, 2, 5, 5), QColor(0, 0, 255, 16));
  }
  const QRegion first = picture.finish(picture.image().rect());
  EXPECT_EQ(first, QRegion(2, 2, 10, 5));
  EXPECT_EQ(picture.image().pixelColor(5, 5), QColor(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(picture.image().pixel(21, 3)), 16);

  // A blink: rows 4 to 5 redrawn with a narrower run; rows 2, 3 and 6 keep theirs.
  const QRect blink(0, 4, 40, 2);
  ASSERT_EQ(picture.begin(kSize, 1, blink), blink);
  const QRegion second = paint(picture, blink, {QRect(2, 2, 6, 5)});
  // The clip cuts the painted rows 2 to 6 down to 4 and 5, where the run is now 6 wide instead of
  // 10.
  EXPECT_EQ(second, QRegion(2, 2, 10, 2) + QRegion(2, 4, 6, 2) + QRegion(2, 6, 10, 1));
  EXPECT_EQ(picture.image().pixelColor(9, 4).alpha(), 0);
  EXPECT_EQ(picture.image().pixelColor(9, 6), QColor(255, 0, 0, 255)) << "kept";

  // A hole in the middle of the runs splits them; filled again, they join.
  const QRect hole(4, 3, 2, 3);
  ASSERT_EQ(picture.begin(kSize, 1, hole), hole);
  EXPECT_EQ(paint(picture, hole, {}), second - QRegion(hole));
  ASSERT_EQ(picture.begin(kSize, 1, hole), hole);
  // The fill covers the whole picture, but the clip holds it to the hole, so the shape grows
  // nowhere else.
  EXPECT_EQ(paint(picture, hole, {QRect(0, 0, 40, 30)}), second + QRegion(hole));
}

QImage filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(FrameDifferences, BoxesThePixelsThatDiffer) {
  const QImage base = filled({20, 10}, 0xFF102030u);
  const auto with = [&](std::vector<QPoint> points) {
    QImage image = base.copy();
    for (const QPoint p : points) {
      image.setPixel(p, 0xFF000000u);
    }
    return image;
  };
  // The box spans the outermost differing pixels, both included: x 15 to 17 and y 2 to 3 give 3 by
  // 2. A change of size yields the whole new picture.
  const struct {
    const char* what;
    QImage to;
    QRect box;
  } cases[] = {
      {"equal pictures", base.copy(), QRect()},
      {"one pixel", with({{3, 4}}), QRect(3, 4, 1, 1)},
      {"two corners", with({{19, 0}, {0, 9}}), QRect(0, 0, 20, 10)},
      {"a tail tip", with({{15, 2}, {17, 3}}), QRect(15, 2, 3, 2)},
      {"another size", filled({20, 11}, 0xFF102030u), QRect(0, 0, 20, 11)},
  };
  // One object serves all cases, and each pair is asked twice, so an answer that leaned on the
  // call before would show.
  FrameDifferences differences;
  for (const auto& c : cases) {
    EXPECT_EQ(differences.between(base, c.to), c.box) << c.what;
    EXPECT_EQ(differences.between(base, c.to), c.box) << c.what << ", asked again";
  }
}

}  // namespace
}  // namespace KivoApp
