// grpc++ stops once no gRPC call has been open for the quiet limit and starts again with the next
// HTTP/2 connection; what a client sees is a GOAWAY, then its calls answered as before.
#include <thread>

#include <gtest/gtest.h>

#include "tests/control/GrpcTestClient.h"
#include "tests/control/GrpcWebWire.h"
#include "tests/control/SendCounter.h"
#include "tests/control/ServerFixture.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

class GrpcQuietTest : public ServerFixture {
 protected:
  static constexpr std::chrono::milliseconds kQuietLimit{300};
  static constexpr std::chrono::milliseconds kWaitLimit = GrpcTestClient::kWaitLimit;

  void SetUp() override { startServer({.grpcQuietTimeout = kQuietLimit}); }
};

TEST_F(GrpcQuietTest, ChannelIdlePastTheLimitGetsItsNextCallsAnswered) {
  GrpcTestClient client(port);
  ASSERT_TRUE(client.unary(FakeRpcHandler::kEcho, "first").status.ok());
  ASSERT_TRUE(client.waitUntilNotReady(kWaitLimit)) << "grpc++ kept the idle connection";

  const auto [status, reply] = client.unary(FakeRpcHandler::kEcho, "after the limit");
  EXPECT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(reply, "after the limit");
  StreamReader stream(client.stub(), FakeRpcHandler::kStream, "tick");
  const auto streamStatus = stream.waitForEnd();
  ASSERT_TRUE(streamStatus.has_value());
  EXPECT_TRUE(streamStatus->ok()) << streamStatus->error_message();
  EXPECT_EQ(stream.messages(), std::vector<std::string>(FakeRpcHandler::kStreamCount, "tick"));
}

TEST_F(GrpcQuietTest, OpenStreamKeepsGrpcRunningAndTheLimitCountsFromItsEnd) {
  GrpcTestClient client(port);
  StreamReader stream(client.stub(), FakeRpcHandler::kHold, "");
  const auto call = handler->waitForHeldCall(0);
  ASSERT_NE(call, nullptr);
  EXPECT_FALSE(client.waitUntilNotReady(4 * kQuietLimit)) << "the open stream lost its connection";

  SendCounter counter(call, "update");
  EXPECT_TRUE(counter.sendAndWait(kWaitLimit));
  EXPECT_TRUE(counter.allSent());
  EXPECT_TRUE(stream.waitForMessages(1));
  call->finish(KivoApp::RpcStatus::ok());
  const auto status = stream.waitForEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok()) << status->error_message();
  EXPECT_EQ(handler->cancellations(), 0);
  EXPECT_TRUE(client.waitUntilNotReady(kWaitLimit)) << "grpc++ kept running after the stream";
}

TEST_F(GrpcQuietTest, StopRightAfterGrpcWentQuietEndsCleanly) {
  GrpcTestClient client(port);
  ASSERT_TRUE(client.unary(FakeRpcHandler::kEcho, "").status.ok());
  ASSERT_TRUE(client.waitUntilNotReady(kWaitLimit));
  server->stop();
  server.reset();  // waits for the quiet stop still running, if any
  EXPECT_EQ(recorder.messages().size(), 1u) << "only the listening line";
}

// A quiet limit shorter than building grpc++ takes: every new connection may find the backend
// it started already due to stop. Calls may then fail (the server went away), the server never.
class GrpcTinyQuietTest : public ServerFixture {
 protected:
  static constexpr std::chrono::milliseconds kTinyQuietLimit{1};

  void SetUp() override { startServer({.grpcQuietTimeout = kTinyQuietLimit}); }
};

TEST_F(GrpcTinyQuietTest, ConcurrentClientsNeverMeetARetiredBackend) {
  static constexpr int kClients = 4;
  static constexpr int kCallsEach = 10;
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([this] {
      for (int call = 0; call < kCallsEach; ++call) {
        GrpcTestClient(port).unary(FakeRpcHandler::kEcho, "");
      }
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  TcpClient web(port);
  web.write(GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("still here")));
  EXPECT_EQ(GrpcWebWire::parseReply(web.readUntil(GrpcWebWire::kReplyEnd)).messages,
            std::vector<std::string>{"still here"});
  server.reset();
  EXPECT_EQ(recorder.messages().size(), 1u) << "only the listening line";
}

}  // namespace
}  // namespace KivoTest
