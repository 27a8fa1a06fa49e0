// The rules an HTTP/2 client keeps to on the control port, on a clock the test moves.
#include <gtest/gtest.h>

#include "KivoApp/control/server/Http2ClientGuard.h"
#include "tests/support/control/Http2Wire.h"

namespace KivoTest {
namespace {

using namespace std::chrono_literals;
using KivoApp::Http2ClientGuard;
using Verdict = Http2ClientGuard::Verdict;
namespace Frame = KivoApp::Http2Frame;
namespace Limits = KivoApp::ControlLimits;

// Feeds frame headers straight to the guard and passes `now` with them. Time moves only when a
// test adds to it, so limits can be checked to the millisecond without sleeping.
class Http2ClientGuardTest : public ::testing::Test {
 protected:
  static constexpr auto kIdle = 30s;
  static constexpr auto kHeaderBlock = 2s;

  // Returns the guard's verdict after this frame. `length` is only the announced payload size; no
  // payload exists here.
  Verdict client(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                 std::uint32_t length = 0) {
    return guard.fromClient({.length = length, .type = type, .flags = flags, .streamId = stream},
                            now);
  }
  void server(std::uint8_t type, std::uint8_t flags, std::uint32_t stream) {
    guard.fromServer({.type = type, .flags = flags, .streamId = stream}, now);
  }
  // A whole unary request on `stream`.
  void request(std::uint32_t stream) {
    client(Frame::kHeaders, Frame::kEndHeaders, stream);
    client(Frame::kData, Frame::kEndStream, stream, 5);
  }

  // Must be declared before `guard`, whose initialiser reads it.
  Http2ClientGuard::Clock::time_point now{};
  Http2ClientGuard guard{{.idleTimeout = kIdle, .headerBlockTimeout = kHeaderBlock}, now};
};

// Exactly kMaxStreamResets resets are still accepted; the next one inside the window is refused.
TEST_F(Http2ClientGuardTest, MoreResetsThanTheLimitWithinTheWindowAreRefused) {
  for (int reset = 0; reset < Limits::kMaxStreamResets; ++reset) {
    const auto stream = static_cast<std::uint32_t>(2 * reset + 1);
    client(Frame::kHeaders, Frame::kEndHeaders, stream);
    ASSERT_EQ(client(Frame::kRstStream, 0, stream), Verdict::keep) << reset;
  }
  // The earlier resets all happened at one instant, so one millisecond before the window ends they
  // all still count.
  now += Limits::kStreamResetWindow - 1ms;
  EXPECT_EQ(client(Frame::kRstStream, 0, 999), Verdict::calm);
  EXPECT_EQ(client(Http2Wire::kPing, 0, 0), Verdict::calm) << "a verdict is for good";
}

TEST_F(Http2ClientGuardTest, ResetsSpreadOverTimeAreKept) {
  // The extra millisecond keeps the rate just under the limit. With a window of 10 s and a limit
  // of 100, say, the spacing would be 101 ms, and no window would hold more than 100 resets.
  const auto spacing =
      std::chrono::milliseconds(Limits::kStreamResetWindow) / Limits::kMaxStreamResets + 1ms;
  for (std::uint32_t stream = 1; stream < 1000; stream += 2) {
    client(Frame::kHeaders, Frame::kEndHeaders, stream);
    ASSERT_EQ(client(Frame::kRstStream, 0, stream), Verdict::keep) << stream;
    now += spacing;
  }
}

TEST_F(Http2ClientGuardTest, HeaderBlockUpToTheBoundIsKeptAndOneByteMoreIsRefused) {
  // Two halves add up to the bound exactly, provided the limit is even. The single byte in the
  // last step is then the first one too many.
  const auto half = static_cast<std::uint32_t>(Limits::kMaxHeaderBlockBytes / 2);
  EXPECT_EQ(client(Frame::kHeaders, 0, 1, half), Verdict::keep);
  EXPECT_EQ(client(Frame::kContinuation, Frame::kEndHeaders, 1, half), Verdict::keep);
  // Stream 1 has already used up the whole bound, so this is kept only if the count starts again
  // with a new block.
  EXPECT_EQ(client(Frame::kHeaders, 0, 3, half), Verdict::keep) << "each block counts alone";
  EXPECT_EQ(client(Frame::kContinuation, 0, 3, half), Verdict::keep);
  EXPECT_EQ(client(Frame::kContinuation, Frame::kEndHeaders, 3, 1), Verdict::calm);
}

TEST_F(Http2ClientGuardTest, HeaderBlockStillOpenAtItsDeadlineIsRefused) {
  client(Frame::kHeaders, 0, 1, 100);
  // An open header block brings the deadline forward from the idle limit of 30 s to 2 s.
  EXPECT_EQ(guard.deadline(), now + kHeaderBlock);
  now += kHeaderBlock;
  EXPECT_EQ(guard.atDeadline(now), Verdict::calm);
}

TEST_F(Http2ClientGuardTest, ConnectionWithoutACompleteRequestIsIdleAfterTheTimeout) {
  // END_STREAM is missing, so no call is under way and the idle timeout keeps running.
  client(Frame::kHeaders, Frame::kEndHeaders, 1);  // a request without its end
  client(Http2Wire::kPing, 0, 0);
  EXPECT_EQ(guard.deadline(), now + kIdle);
  now += kIdle - 1ms;
  EXPECT_EQ(guard.atDeadline(now), Verdict::keep);
  // The limit is inclusive: one millisecond earlier the connection is kept, at the deadline itself
  // it is idle.
  now += 1ms;
  EXPECT_EQ(guard.atDeadline(now), Verdict::idle);
}

TEST_F(Http2ClientGuardTest, OpenCallKeepsTheConnectionAndItsEndStartsTheTimeout) {
  request(1);
  // While a complete request awaits its end, there is no deadline at all.
  EXPECT_EQ(guard.deadline(), std::nullopt);
  now += 10 * kIdle;
  EXPECT_EQ(guard.atDeadline(now), Verdict::keep) << "a long state stream";
  request(3);
  server(Frame::kHeaders, Frame::kEndStream | Frame::kEndHeaders, 1);
  EXPECT_EQ(guard.deadline(), std::nullopt) << "stream 3 is still open";
  // A reset from the server ends a call just as END_STREAM does. With the last call gone, the
  // timeout counts from this moment, not from the 300 s that went by before.
  server(Frame::kRstStream, 0, 3);
  EXPECT_EQ(guard.deadline(), now + kIdle);
  EXPECT_EQ(guard.lastClientStream(), 3u);
}

// None of the streams is ended by either side, so they all stay open and the one after
// kMaxOpenStreams is refused.
TEST_F(Http2ClientGuardTest, MoreOpenStreamsThanAllowedAreRefused) {
  std::uint32_t stream = 1;
  for (std::size_t open = 0; open < Limits::kMaxOpenStreams; ++open, stream += 2) {
    ASSERT_EQ(client(Frame::kHeaders, Frame::kEndHeaders, stream), Verdict::keep) << open;
  }
  EXPECT_EQ(client(Frame::kHeaders, Frame::kEndHeaders, stream), Verdict::calm);
}

}  // namespace
}  // namespace KivoTest
