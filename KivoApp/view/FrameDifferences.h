// Where two scaled frames of one size differ, kept per pair: when a clip moves to a frame that
// differs from the last one only by a blink or a tail tip, only that box is repainted.
//
//   const QRect box = differences.between(lastFrame, nextFrame);  // device pixels of the frame
#pragma once

#include <QImage>
#include <QRect>
#include <map>
#include <utility>

namespace KivoApp {

// Main thread only. Images are known by their cache keys, which Qt never hands out twice, so an
// entry of a dropped image can never match another one.
class FrameDifferences {
 public:
  // The smallest rectangle around every pixel in which `from` and `to` differ, in their pixels;
  // empty for equal pictures. Images of different sizes or formats differ everywhere.
  QRect between(const QImage& from, const QImage& to);

 private:
  // Pairs kept at most; the oldest half goes when full.
  static constexpr std::size_t kKeptPairs = 256;

  std::map<std::pair<qint64, qint64>, QRect> boxes_;
};

}  // namespace KivoApp
