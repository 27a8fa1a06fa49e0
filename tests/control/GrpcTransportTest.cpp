// The HTTP/2 side of the control port, driven by a real grpc++ client.
#include <gtest/gtest.h>

#include "tests/control/GrpcTestClient.h"
#include "tests/control/SendCounter.h"
#include "tests/control/ServerFixture.h"

namespace KivoTest {
namespace {

using KivoApp::ControlLimits::kMaxMessageBytes;

// Each test starts the server itself, so that it can be stopped or configured per test; the limits
// below serve the back-pressure tests.
class GrpcTransportTest : public ServerFixture {
 protected:
  // A send that has not completed after this long is held back by the reader.
  static constexpr std::chrono::milliseconds kStallLimit{1500};
  // 256 KiB a send, times at most 256 sends, offers 64 MiB to a client that does not read.
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  // Far more than every window and socket buffer between the two ends together.
  static constexpr int kMostUnreadSends = 256;
};

TEST_F(GrpcTransportTest, UnaryCallReachesTheHandlerAndReturnsItsReply) {
  startServer();
  GrpcTestClient client(port);
  // The explicit length keeps the NUL inside the message: 2 + 1 + 5 = 8 bytes. Built from the bare
  // literal, the string would end after "hi".
  const auto [status, reply] = client.unary(FakeRpcHandler::kEcho, std::string("hi\0there", 8));
  EXPECT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(reply, std::string("hi\0there", 8));
  EXPECT_EQ(handler->methods(), std::vector<std::string>{FakeRpcHandler::kEcho});
}

TEST_F(GrpcTransportTest, HandlerStatusReachesTheClientUnchanged) {
  startServer();
  GrpcTestClient client(port);
  const auto result = client.unary(FakeRpcHandler::kFail, "");
  EXPECT_EQ(result.status.error_code(), FakeRpcHandler::kFailure.code);
  EXPECT_EQ(result.status.error_message(), FakeRpcHandler::kFailure.message);
}

TEST_F(GrpcTransportTest, ServerStreamDeliversEveryMessageInOrderThenOk) {
  startServer();
  GrpcTestClient client(port);
  StreamReader stream(client.stub(), FakeRpcHandler::kStream, "tick");
  const auto status = stream.waitForEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok()) << status->error_message();
  EXPECT_EQ(stream.messages(), std::vector<std::string>(FakeRpcHandler::kStreamCount, "tick"));
}

TEST_F(GrpcTransportTest, MessageOfFourMebibytesGoesThroughBothWays) {
  startServer();
  GrpcTestClient client(port);
  // The limit is inclusive: a message of exactly this size must pass, and the next test adds a
  // single byte.
  const std::string message(kMaxMessageBytes, 'm');
  const auto [status, reply] = client.unary(FakeRpcHandler::kEcho, message);
  EXPECT_TRUE(status.ok()) << status.error_message();
  // Comparing inside EXPECT_TRUE keeps a failure from printing both multi-megabyte strings, as
  // EXPECT_EQ would.
  EXPECT_TRUE(reply == message) << "the reply differs from the request";
}

TEST_F(GrpcTransportTest, MessageOverFourMebibytesEndsWithResourceExhausted) {
  startServer();
  GrpcTestClient client(port);
  const auto result = client.unary(FakeRpcHandler::kEcho, std::string(kMaxMessageBytes + 1, 'x'));
  EXPECT_EQ(result.status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
  // The refusal has to come before the handler is called, and the same channel must still carry a
  // normal call afterwards.
  EXPECT_TRUE(handler->methods().empty());
  EXPECT_TRUE(client.unary(FakeRpcHandler::kEcho, "still serving").status.ok());
}

TEST_F(GrpcTransportTest, CancelledStreamRunsTheCancelHandlerAndFailsLaterSends) {
  startServer();
  GrpcTestClient client(port);
  StreamReader stream(client.stub(), FakeRpcHandler::kHold, "");
  // Cancelling before the server has seen the call would leave nothing to cancel there, so the
  // test first waits until the handler holds it.
  const auto call = handler->waitForHeldCall(0);
  ASSERT_NE(call, nullptr);
  stream.cancel();
  EXPECT_TRUE(handler->waitForCancellations(1));
  SendCounter counter(call, "late");
  // A failed send still completes: sendAndWait() reports the completion, while allSent() tells
  // that the send did not succeed.
  EXPECT_TRUE(counter.sendAndWait(kStallLimit));
  EXPECT_FALSE(counter.allSent());
}

TEST_F(GrpcTransportTest, SlowReaderHoldsBackSendCompletion) {
  startServer();
  GrpcTestClient client(port);
  StreamReader stream(client.stub(), FakeRpcHandler::kHold, "", /*readAtOnce=*/false);
  const auto call = handler->waitForHeldCall(0);
  ASSERT_NE(call, nullptr);
  SendCounter counter(call, std::string(kChunkBytes, 'x'));
  // Ends with the first send that stays incomplete for kStallLimit. That send is already counted
  // in started(), so the checks below expect it to complete too once reading begins.
  while (counter.started() < kMostUnreadSends && counter.sendAndWait(kStallLimit)) {
  }
  ASSERT_LT(counter.started(), kMostUnreadSends) << "sends completed without a reader";
  stream.startReading();
  EXPECT_TRUE(counter.waitForCompleted(counter.started(), GrpcTestClient::kWaitLimit));
  EXPECT_TRUE(stream.waitForMessages(static_cast<std::size_t>(counter.started())));
  EXPECT_TRUE(counter.allSent());
  // Finishing comes after the messages have arrived, so the final status cannot hide a lost one.
  call->finish(KivoApp::RpcStatus::ok());
  const auto status = stream.waitForEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok());
}

TEST_F(GrpcTransportTest, StopCancelsOpenStreams) {
  startServer();
  GrpcTestClient client(port);
  StreamReader stream(client.stub(), FakeRpcHandler::kHold, "");
  // The stream must be open at the handler before stop(), or there would be no call for the
  // shutdown to cancel.
  ASSERT_NE(handler->waitForHeldCall(0), nullptr);
  server->stop();
  server.reset();  // waits for the shutdown
  // An exact count can be read without waiting here because the server is already gone; more than
  // one cancellation for the single stream would fail as well.
  EXPECT_EQ(handler->cancellations(), 1);
  const auto status = stream.waitForEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->ok());
}

}  // namespace
}  // namespace KivoTest
