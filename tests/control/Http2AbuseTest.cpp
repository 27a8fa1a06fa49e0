// A hostile HTTP/2 client on the control port, written byte by byte: rapid stream resets, an
// endless header block and connections that never send a request end with a GOAWAY and a close,
// while calls on other connections go on.
#include <gtest/gtest.h>

#include "tests/control/GrpcTestClient.h"
#include "tests/control/SendCounter.h"
#include "tests/control/ServerFixture.h"
#include "tests/support/control/Http2Wire.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

using namespace std::chrono_literals;
namespace Wire = Http2Wire;

// Gives the tests a raw connection that is past the opening exchange, so the bytes they write next
// are the first frames that matter. `startServer` has to run before `connect`, which dials the
// fixture's `port`.
class Http2AbuseTest : public ServerFixture {
 protected:
  // Far more than a refused connection needs to be closed, far less than anything else lasts.
  static constexpr std::chrono::seconds kCloseLimit{5};

  // A connection that has sent the preface and its SETTINGS and acknowledged the server's.
  std::unique_ptr<TcpClient> connect() {
    auto client = std::make_unique<TcpClient>(port);
    EXPECT_TRUE(client->write(Wire::preface()));
    EXPECT_TRUE(client->readAtLeast(Wire::kFrameHeaderBytes)) << "no SETTINGS from the server";
    // The acknowledgement answers the server's SETTINGS, which is why the server's first bytes are
    // awaited before it is sent.
    EXPECT_TRUE(client->write(Wire::frame(Wire::kSettings, Wire::kAck, 0, "")));
    return client;
  }
};

TEST_F(Http2AbuseTest, RapidResetsGetGoawayAndCloseWhileOtherConnectionsAreServed) {
  static constexpr std::uint32_t kStreams = 1000;
  startServer();
  const auto client = connect();
  std::string attack;
  // Client streams carry odd numbers, so counting 1, 3, ... 1999 opens exactly kStreams of them,
  // and each is reset right after its headers.
  for (std::uint32_t stream = 1; stream < 2 * kStreams; stream += 2) {
    attack += Wire::frame(Wire::kHeaders, Wire::kEndHeaders, stream,
                          Wire::requestHeaders(FakeRpcHandler::kHold));
    attack += Wire::reset(stream, Wire::kCancel);
  }
  // The result is not checked, since the server may close the connection while the bytes are still
  // being written.
  client->write(attack);
  EXPECT_TRUE(client->waitForClose(kCloseLimit)) << "the resetting connection stayed open";
  EXPECT_EQ(Wire::goawayCode(client->received()), Wire::kEnhanceYourCalm);

  // A new connection made after the close shows that the server itself still answers.
  GrpcTestClient other(port);
  EXPECT_TRUE(other.unary(FakeRpcHandler::kEcho, "ping").status.ok());
}

TEST_F(Http2AbuseTest, EndlessHeaderBlockGetsGoawayLongBeforeItsEnd) {
  static constexpr int kFloodFrames = 1024;  // 16 MiB of CONTINUATION
  startServer();
  GrpcTestClient other(port);
  StreamReader held(other.stub(), FakeRpcHandler::kHold, "");  // a call open meanwhile
  ASSERT_NE(handler->waitForHeldCall(0), nullptr);

  const auto client = connect();
  // Without END_HEADERS the block stays open, and HTTP/2 then allows nothing but CONTINUATION
  // frames of the same stream. The opened field announces as many bytes as the whole flood holds,
  // so the filler counts as part of its value.
  client->write(Wire::frame(Wire::kHeaders, 0, 1,
                            Wire::requestHeaders(FakeRpcHandler::kEcho) +
                                Wire::openHeaderField(kFloodFrames * Wire::kMaxFrameBytes)));
  const std::string filler =
      Wire::frame(Wire::kContinuation, 0, 1, std::string(Wire::kMaxFrameBytes, 'a'));
  int sent = 0;
  // Stops at the first failed write or at a GOAWAY. Running through all the frames means that the
  // server never objected, and the check on `sent` then fails.
  while (sent < kFloodFrames && client->write(filler)) {
    ++sent;
    // Asks for one byte more than has arrived, for at most 2 ms, so that an answer can be noticed
    // between two writes without slowing the flood much.
    client->readAtLeast(client->received().size() + 1, 2ms);
    if (Wire::goawayCode(client->received())) {
      break;
    }
  }
  EXPECT_LT(sent, kFloodFrames) << "the whole flood went in without an answer";
  EXPECT_TRUE(client->waitForClose(kCloseLimit)) << "the flooding connection stayed open";
  EXPECT_EQ(Wire::goawayCode(client->received()), Wire::kEnhanceYourCalm);
  // The held call lives on the connection of `other`, so a cancellation here would mean that the
  // refusal reached beyond the flooding connection.
  EXPECT_EQ(handler->cancellations(), 0) << "the other connection's call was hit";
}

// One way to fall silent, with the GOAWAY code that the server should give for it. PrintTo makes
// gtest show the name instead of the raw bytes.
struct SilentCase {
  const char* name;
  std::string bytes;  // after the preface and the SETTINGS acknowledgement
  std::uint32_t goaway;
  friend void PrintTo(const SilentCase& silent, std::ostream* out) { *out << silent.name; }
};

class Http2SilentConnectionTest : public Http2AbuseTest,
                                  public ::testing::WithParamInterface<SilentCase> {};

TEST_P(Http2SilentConnectionTest, IsClosedAfterItsTimeoutWhileALongStreamStaysOpen) {
  // The header block limit is the shorter one, so a block left open is refused after about 100 ms,
  // before the idle timeout of 500 ms can end the connection with the other code.
  startServer({.idleTimeout = 500ms, .headerBlockTimeout = 100ms});
  GrpcTestClient other(port);
  StreamReader held(other.stub(), FakeRpcHandler::kHold, "");
  // Waiting for the handler makes sure that the long call is open before the silent connection
  // starts its timeout.
  const auto call = handler->waitForHeldCall(0);
  ASSERT_NE(call, nullptr);

  const auto client = connect();
  client->write(GetParam().bytes);
  EXPECT_TRUE(client->waitForClose(kCloseLimit)) << "the silent connection stayed open";
  EXPECT_EQ(Wire::goawayCode(client->received()), GetParam().goaway);

  // A message sent after the close proves that the held stream still carries data, not just that
  // it was never reported as cancelled.
  SendCounter counter(call, "still here");
  EXPECT_TRUE(counter.sendAndWait(GrpcTestClient::kWaitLimit));
  EXPECT_TRUE(held.waitForMessages(1)) << "the open stream lost its connection";
}

// The second case ends its headers but not its stream, so it counts as idle and closes with
// NO_ERROR. The third never ends its headers, so the header block limit applies.
INSTANTIATE_TEST_SUITE_P(
    Http2, Http2SilentConnectionTest,
    ::testing::Values(SilentCase{"PrefaceAndSettingsOnly", "", Wire::kNoError},
                      SilentCase{"RequestWithoutItsEnd",
                                 Wire::frame(Wire::kHeaders, Wire::kEndHeaders, 1,
                                             Wire::requestHeaders(FakeRpcHandler::kHold)),
                                 Wire::kNoError},
                      SilentCase{"HeaderBlockLeftOpen",
                                 Wire::frame(Wire::kHeaders, 0, 1,
                                             Wire::requestHeaders(FakeRpcHandler::kHold)),
                                 Wire::kEnhanceYourCalm}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace KivoTest
