/*
 * Checks a bounded cache of scaled frames by asking for the same frames again and seeing whether
 * the image handed out is the one kept before. The helpers build small frames that differ in
 * shade, and the tests vary the bound and the order of requests, since each request also renews a
 * frame's place in the order of dropping.
 */
#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFrame.h"
#include "KivoApp/view/CatPicture.h"
#include "KivoApp/view/ScaledFrames.h"

namespace KivoApp {
namespace {

// A 4 x 4 frame inked in one grey: frames of different shades are different pictures.
std::shared_ptr<const SpriteFrame> frameOfShade(uint8_t shade) {
  RgbaImage image{4, 4, std::vector<uint8_t>(RgbaImage::byteCount(4, 4), shade)};
  // Makes every pixel opaque; otherwise the shade would fill the alpha bytes too, and shade 0
  // would be wholly transparent.
  for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += RgbaImage::kChannels) {
    image.pixels[alpha] = 255;
  }
  return std::make_shared<const SpriteFrame>(SpriteFrame::cropped(image));
}

std::vector<std::shared_ptr<const SpriteFrame>> clipOf(std::size_t frames) {
  std::vector<std::shared_ptr<const SpriteFrame>> clip;
  for (std::size_t shade = 0; shade < frames; ++shade) {
    // Shades fit in one byte, so a clip of more than 256 frames would repeat pictures.
    clip.push_back(frameOfShade(static_cast<uint8_t>(shade)));
  }
  return clip;
}

// An image handed out again is the one kept (same cache key); a frame scaled anew is not.
TEST(ScaledFrames, KeepsALoopingClipAtEveryScale) {
  // The clip is exactly as long as the bound. This is the tightest case: one frame more, played in
  // a loop, would have each frame dropped just before its next turn.
  const auto clip = clipOf(CatPicture::kScaledFrames);
  for (const QSize device : {QSize(160, 150), QSize(320, 300), QSize(480, 450)}) {
    ScaledFrames frames(CatPicture::kScaledFrames);
    std::vector<qint64> first;
    for (const auto& frame : clip) {
      first.push_back(frames.scaled(frame, device, false).cacheKey());
    }
    for (std::size_t index = 0; index < clip.size(); ++index) {
      EXPECT_EQ(frames.scaled(clip[index], device, false).cacheKey(), first[index])
          << "frame " << index << " at " << device.width() << " x " << device.height();
    }
  }
}

TEST(ScaledFrames, DropsTheFrameUsedLeastRecentlyBeyondTheBound) {
  const auto clip = clipOf(3);
  const QSize device(32, 32);
  ScaledFrames frames(2);
  const qint64 a = frames.scaled(clip[0], device, false).cacheKey();
  const qint64 b = frames.scaled(clip[1], device, false).cacheKey();
  EXPECT_EQ(frames.scaled(clip[0], device, false).cacheKey(), a);
  frames.scaled(clip[2], device, false);  // drops clip[1], used before clip[0]
  EXPECT_EQ(frames.scaled(clip[0], device, false).cacheKey(), a);
  // Asked for last because it scales clip[1] anew and so pushes out another frame. Before the
  // check of clip[0], that would have been clip[0] itself.
  EXPECT_NE(frames.scaled(clip[1], device, false).cacheKey(), b);
}

TEST(ScaledFrames, KeepsTheFrameJustScaledWithABoundOfNone) {
  const auto clip = clipOf(1);
  // Even with a bound of 0 the latest frame stays, so repainting an unchanged picture does not
  // scale it again.
  ScaledFrames frames(0);
  EXPECT_EQ(frames.scaled(clip[0], QSize(8, 8), true).size(), QSize(8, 8));
  const qint64 kept = frames.scaled(clip[0], QSize(8, 8), true).cacheKey();
  EXPECT_EQ(frames.scaled(clip[0], QSize(8, 8), true).cacheKey(), kept);
}

}  // namespace
}  // namespace KivoApp
