// The decoding worker: a frame asked for reaches the catalogue decoded and the scaled frames
// scaled, once however often it is asked for, and the worker ends with its decoder, also with
// frames still queued, leaving posts that change nothing once they run.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/FrameDecoder.h"
#include "KivoApp/view/ScaledFrames.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoApp {
namespace {

using KivoTest::SpriteSetFixture;

constexpr int kFrames = 8;

// The red channel of the frame's opaque block: the fixture's frame number.
int markerOf(const SpriteFrame& frame) {
  const RgbaImage whole = frame.whole();
  return whole.pixels[whole.offset(SpriteSetFixture::kBlockLeft, SpriteSetFixture::kBlockTop)];
}

class FrameDecoderTest : public testing::Test {
 protected:
  SpriteSetFixture set{{{.name = "pace", .frames = kFrames}}};
  KivoTest::LogRecorder recorder;
  SpriteLibrary sprites{set.location(), recorder.log()};
  ScaledFrames scaled{kFrames};
};

constexpr QSize kDeviceSize(16, 12);

// The worker wakes nobody: its frames are kept when the main thread next asks for them.
TEST_F(FrameDecoderTest, AFrameAskedForIsKeptDecodedAndScaledWhenTheMainThreadTakesIt) {
  FrameDecoder decoder(sprites, scaled);
  decoder.decodeAhead("pace", 3, kDeviceSize, true);
  decoder.decodeAhead("pace", 3 + kFrames, kDeviceSize, true);  // the same frame, wrapped
  decoder.waitUntilMade();
  EXPECT_EQ(sprites.decodedBytes(), 0u) << "kept before the main thread took it";
  decoder.keepMade();
  EXPECT_EQ(decoder.framesDecoded(), 1u);
  ASSERT_NE(sprites.image("pace", 3), nullptr);
  EXPECT_EQ(markerOf(*sprites.image("pace", 3)), 3);
  EXPECT_EQ(sprites.framesDecoded(), 0u) << "the catalogue decoded the frame again";
  const auto frame = sprites.image("pace", 3);
  ASSERT_TRUE(scaled.has(frame, kDeviceSize, true));
  std::vector<uint8_t> room;
  EXPECT_EQ(scaled.scaled(frame, kDeviceSize, true),
            ScaledFrames::scale(*frame, kDeviceSize, true, room));
  decoder.decodeAhead("pace", 3, kDeviceSize, true);
  decoder.waitUntilMade();
  EXPECT_EQ(decoder.framesDecoded(), 1u) << "a frame at hand was made again";
  // A frame the catalogue keeps decoded is only scaled for another size.
  decoder.decodeAhead("pace", 3, kDeviceSize * 2, true);
  decoder.waitUntilMade();
  decoder.keepMade();
  EXPECT_EQ(decoder.framesDecoded(), 1u);
  EXPECT_TRUE(scaled.has(frame, kDeviceSize * 2, true));
}

TEST_F(FrameDecoderTest, ADecoderEndsWithFramesQueuedAndKeepsNoneOfThem) {
  {
    FrameDecoder decoder(sprites, scaled);
    for (int64_t index = 0; index < kFrames; ++index) {
      decoder.decodeAhead("pace", index, kDeviceSize, false);
    }
  }
  EXPECT_EQ(sprites.decodedBytes(), 0u);
}

}  // namespace
}  // namespace KivoApp
