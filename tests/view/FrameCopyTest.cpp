#include <QImage>
#include <QRect>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/view/FrameCopy.h"

namespace KivoApp {
namespace {

// A frame whose pixel at (x, y) tells its own place: red is the column, green the row.
QImage numberedFrame(int width, int height) {
  QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame.setPixel(x, y, qRgba(x, y, 0, 255));
    }
  }
  return frame;
}

QImage transparentPicture(QSize size) {
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  return picture;
}

// The frame rows shown down the area's rows, at the area's first column.
std::vector<int> rowsShown(const QImage& picture, const QRect& area) {
  std::vector<int> rows;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    rows.push_back(qGreen(picture.pixel(area.left(), y)));
  }
  return rows;
}

TEST(FrameCopy, AStretchedFrameShowsEveryRowInOrderFromTopToFeet) {
  struct Case {
    int extraRows;
    std::vector<int> rows;
  };
  for (const Case& c : {Case{0, {0, 1, 2, 3, 4, 5}}, Case{1, {0, 1, 2, 3, 3, 4, 5}},
                        Case{3, {0, 1, 1, 2, 3, 3, 4, 5, 5}}}) {
    const QImage frame = numberedFrame(4, 6);
    QImage picture = transparentPicture({10, 12});
    const QRect area(3, 1, 4, 6 + c.extraRows);
    copyFrame(picture, area, frame, picture.rect());
    EXPECT_EQ(rowsShown(picture, area), c.rows) << c.extraRows << " rows more";
    EXPECT_EQ(picture.copy(area).copy(0, 0, 4, 1), frame.copy(0, 0, 4, 1)) << "whole top row";
    EXPECT_EQ(picture.pixel(area.left(), area.bottom() + 1), 0u) << "nothing below the feet";
  }
}

// A repaint of part of the picture puts there exactly what a whole copy does, and nothing
// outside it.
TEST(FrameCopy, ACopyInsideAClipMatchesTheWholeCopyThereAndLeavesTheRest) {
  const QImage frame = numberedFrame(8, 10);
  const QRect area(2, 3, 8, 12);  // two breathing rows
  QImage whole = transparentPicture({16, 20});
  copyFrame(whole, area, frame, whole.rect());
  for (const QRect clip : {QRect(5, 6, 3, 4), QRect(0, 0, 4, 5), QRect(9, 14, 7, 6),
                           QRect(11, 0, 5, 20), QRect(-4, -4, 40, 40)}) {
    QImage part = transparentPicture(whole.size());
    copyFrame(part, area, frame, clip);
    for (int y = 0; y < part.height(); ++y) {
      for (int x = 0; x < part.width(); ++x) {
        const QRgb expected = clip.contains(x, y) ? whole.pixel(x, y) : 0u;
        ASSERT_EQ(part.pixel(x, y), expected)
            << "at " << x << ", " << y << " inside clip " << clip.x() << ", " << clip.y() << " "
            << clip.width() << " x " << clip.height();
      }
    }
  }
}

}  // namespace
}  // namespace KivoApp
