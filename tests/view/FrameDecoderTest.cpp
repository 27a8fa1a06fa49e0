// The decoding worker: a frame asked for reaches the catalogue decoded, once however often it is
// asked for, and the worker ends with its decoder, also with frames still queued, leaving posts
// that change nothing once they run.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/FrameDecoder.h"
#include "tests/support/behavior/ManualLoop.h"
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
  KivoTest::ManualLoop loop;
};

TEST_F(FrameDecoderTest, AFrameAskedForIsKeptDecodedOnceItsPostHasRun) {
  FrameDecoder decoder(loop, sprites);
  decoder.decodeAhead("pace", 3);
  decoder.decodeAhead("pace", 3 + kFrames);  // the same frame, wrapped
  decoder.waitUntilPosted();
  EXPECT_EQ(sprites.decodedBytes(), 0u) << "kept before its post ran on the main thread";
  loop.runPending();
  EXPECT_EQ(decoder.framesDecoded(), 1u);
  ASSERT_NE(sprites.image("pace", 3), nullptr);
  EXPECT_EQ(markerOf(*sprites.image("pace", 3)), 3);
  EXPECT_EQ(sprites.framesDecoded(), 0u) << "the catalogue decoded the frame again";
  decoder.decodeAhead("pace", 3);
  decoder.waitUntilPosted();
  EXPECT_EQ(decoder.framesDecoded(), 1u) << "a frame kept decoded was decoded again";
}

TEST_F(FrameDecoderTest, ADecoderEndsWithFramesQueuedAndItsLatePostsChangeNothing) {
  {
    FrameDecoder decoder(loop, sprites);
    for (int64_t index = 0; index < kFrames; ++index) {
      decoder.decodeAhead("pace", index);
    }
  }
  loop.runPending();
  EXPECT_EQ(sprites.decodedBytes(), 0u);
}

}  // namespace
}  // namespace KivoApp
