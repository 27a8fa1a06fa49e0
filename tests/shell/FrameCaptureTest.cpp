// The capture script's timeline and the pictures it draws.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/FrameCapture.h"
#include "KivoApp/shell/core/RenderCanvas.h"
#include "tests/shell/RenderedImage.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace {

namespace FrameCapture = KivoApp::FrameCapture;
using KivoApp::RgbaImage;
using KivoTest::Pixel;
using KivoTest::solidImage;

// Walks the whole capture in frame order and carries the last keyframe index along, so one loop
// checks both the forward search and the frames at which the picture changes.
TEST(FrameCapture, KeyframesChangeExactlyAtTheirFrames) {
  std::vector<int> changes;
  std::size_t keyframe = 0;
  for (int frame = 0; frame < FrameCapture::kFrames; ++frame) {
    // The second argument is where the search starts. Passing the previous result works because
    // frame times grow with the frame number; going back in time would need the full search that
    // the next check compares against.
    const std::size_t next = FrameCapture::keyframeAt(FrameCapture::frameTime(frame), keyframe);
    EXPECT_EQ(next, FrameCapture::keyframeAt(FrameCapture::frameTime(frame)))
        << "searching forward finds what a full search finds, frame " << frame;
    if (next != keyframe) {
      changes.push_back(frame);
      EXPECT_EQ(next, keyframe + 1) << "no keyframe is skipped";
    }
    keyframe = next;
  }
  // Frames 0 to 29 belong to keyframe 0, which is why 0 is not in the list. With one step per
  // change, eight changes leave the index at 8 after the loop, and the last check below relies on
  // that.
  EXPECT_THAT(changes, testing::ElementsAre(30, 60, 75, 144, 156, 240, 246, 252));
  // Frames 29 and 30 lie on either side of the first change: an empty clip name before it, a named
  // clip from it on.
  EXPECT_EQ(FrameCapture::kScript[FrameCapture::keyframeAt(FrameCapture::frameTime(29))].clip, "");
  EXPECT_EQ(FrameCapture::kScript[FrameCapture::keyframeAt(FrameCapture::frameTime(30))].clip,
            "happy1");
  EXPECT_EQ(FrameCapture::kScript[keyframe].clip, "ballplay") << "the last keyframe holds";
}

TEST(FrameCapture, FilesAreNumberedFromZeroWithFourDigits) {
  EXPECT_EQ(FrameCapture::fileName(0), "f_0000.png");
  EXPECT_EQ(FrameCapture::fileName(30), "f_0030.png");
  EXPECT_EQ(FrameCapture::fileName(299), "f_0299.png");
}

// Solid frames 270 pixels high draw 150 high; the widest (108) sets a 60-point stage.
class FrameCaptureDrawing : public testing::Test {
 protected:
  // The body runs after the members are built, so the library already exists when the clips are
  // written to its folder. Heights scale by 150/270, which makes 108 pixels 60 points wide and 54
  // pixels 30.
  FrameCaptureDrawing() {
    sprites.addClip({.name = "wide", .frames = 0});
    sprites.writeFrame("wide", "frame_000.png", solidImage(108, 270, kWide));
    sprites.addClip({.name = "narrow", .frames = 0});
    sprites.writeFrame("narrow", "frame_000.png", solidImage(54, 270, kNarrow));
  }

  // The canvas with a solid block, rows counted from the top.
  static RgbaImage expected(int left, int top, int width, int height, Pixel pixel) {
    RgbaImage image = KivoApp::RenderCanvas::filled(120, 210, FrameCapture::kBackground);
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + image.offset(x, y));
      }
    }
    return image;
  }

  static constexpr Pixel kWide{200, 30, 30, 255};
  static constexpr Pixel kNarrow{30, 200, 30, 255};
  // Declared before the library because its initializer takes the location and the log from these
  // two.
  KivoTest::SpriteSetFixture sprites;
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library{sprites.location(), recorder.log()};
};

TEST_F(FrameCaptureDrawing, TheSpriteStandsOnTheStageCentredAcross) {
  // Canvas 60 + 60 by 150 + 60; the stage starts 30 in from the left and the bottom.
  EXPECT_EQ(FrameCapture::draw(library, "wide", 0), expected(30, 30, 60, 150, kWide));
  // The stage keeps the 60 points of the widest clip, so the narrow one gets (60 - 30) / 2 = 15 on
  // each side and starts at 30 + 15 = 45.
  EXPECT_EQ(FrameCapture::draw(library, "narrow", 0), expected(45, 30, 30, 150, kNarrow));
}

TEST_F(FrameCaptureDrawing, AClipWithoutTheFrameShowsOnlyTheBackground) {
  // The canvas keeps its full 120 by 210 without a picture to draw, since its size does not depend
  // on the clip asked for.
  const RgbaImage background = KivoApp::RenderCanvas::filled(120, 210, FrameCapture::kBackground);
  EXPECT_EQ(FrameCapture::draw(library, "nosuchclip", 0), background);
  // Pins the colour in numbers. The other expected pictures are built from the same constant and
  // would follow a change to it unnoticed.
  EXPECT_EQ(KivoTest::pixelAt(background, 0, 0), (Pixel{41, 41, 46, 255}));
}

}  // namespace
