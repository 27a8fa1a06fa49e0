// Binding, sniffing and load on the control port: the log lines of start-up, bad addresses,
// garbage and many connections at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "KivoApp/control/KivoServer.h"
#include "KivoApp/control/server/ListenAddress.h"
#include "tests/control/GrpcTestClient.h"
#include "tests/control/GrpcWebWire.h"
#include "tests/control/ServerFixture.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

using KivoApp::KivoServer;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Tests call startServer() themselves, so one that needs a different server can create it on the
// same handler and log.
class KivoServerTest : public ServerFixture {};

TEST_F(KivoServerTest, ListeningLineNamesTheHostAndThePortActuallyBound) {
  startServer();
  EXPECT_GT(port, 0);
  // ElementsAre also demands that start-up logs this line and no other.
  EXPECT_THAT(recorder.messages(),
              ElementsAre("INFO grpc server listening on 127.0.0.1:" + std::to_string(port)));
  GrpcTestClient client(port);
  EXPECT_EQ(client.unary(FakeRpcHandler::kEcho, "ping").reply, "ping");
}

TEST_F(KivoServerTest, IpV6LiteralIsBracketedInTheListeningLine) {
  // Port 0 lets the system pick a free port, so the expected line is built from the port that the
  // server reports.
  KivoServer v6(handler, "::1", 0, recorder.log());
  v6.start();
  const auto bound = v6.waitUntilStarted(kStartLimit);
  if (!bound) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  EXPECT_THAT(recorder.messages(),
              ElementsAre("INFO grpc server listening on [::1]:" + std::to_string(*bound)));
}

struct BindFailureCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique in
  // the suite.
  const char* name;
  std::string host;
  std::int64_t port;  // -2: the port of a running server
};

class KivoServerBindFailureTest : public KivoServerTest,
                                  public ::testing::WithParamInterface<BindFailureCase> {};

TEST_P(KivoServerBindFailureTest, LogsOneStoppedLineAndServesNothing) {
  startServer();  // holds a port for the "taken" case
  // Drops the running server's listening line, so the count below covers the failing server alone.
  recorder.clear();
  // Only -2 is replaced; -1 and 70000 are passed on as they are, which the 64-bit type allows.
  const std::int64_t wanted = GetParam().port == -2 ? port : GetParam().port;
  KivoServer failing(handler, GetParam().host, wanted, recorder.log());
  failing.start();
  EXPECT_FALSE(failing.waitUntilStarted(kStartLimit).has_value());
  const auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], StartsWith("ERROR grpc server stopped: "));
  // stop() must also return for a server that never bound.
  failing.stop();
  // The other server keeps serving.
  GrpcTestClient client(port);
  EXPECT_TRUE(client.unary(FakeRpcHandler::kEcho, "").status.ok());
}

INSTANTIATE_TEST_SUITE_P(BadAddresses, KivoServerBindFailureTest,
                         ::testing::Values(BindFailureCase{"PortTaken", "127.0.0.1", -2},
                                           BindFailureCase{"UnresolvableHost",
                                                           "no-such-host.invalid", 0},
                                           BindFailureCase{"EmptyHost", "", 0},
                                           BindFailureCase{"PortAbove65535", "127.0.0.1", 70000},
                                           BindFailureCase{"NegativePort", "127.0.0.1", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut to 16 bits, 70000 would become 70000 - 65536 = 4464 and -1 would become 65535, both usable
// ports, so the range must be tested on the wide value. 0 and 65535 are the accepted ends.
TEST(ListenAddressTest, PortIsNeverNarrowed) {
  EXPECT_FALSE(KivoApp::ListenAddress::checkedPort(70000).ok());
  EXPECT_FALSE(KivoApp::ListenAddress::checkedPort(65536 + 4464).ok());
  EXPECT_FALSE(KivoApp::ListenAddress::checkedPort(-1).ok());
  EXPECT_EQ(KivoApp::ListenAddress::checkedPort(65535).value(), 65535);
  EXPECT_EQ(KivoApp::ListenAddress::checkedPort(0).value(), 0);
}

TEST_F(KivoServerTest, GarbageBytesCloseTheConnectionAndServingGoesOn) {
  startServer();
  // The first string needs its explicit length of 11 because it contains zero bytes, where a C
  // string would end. The second differs from the HTTP/2 preface in its third letter only.
  for (const std::string& garbage :
       {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
        std::string("PRX * HTTP/2.0\r\n\r\nSM\r\n\r\n"), std::string("\r\n\r\n\r\n\r\n")}) {
    TcpClient client(port);
    client.write(garbage);
    EXPECT_TRUE(client.waitForClose()) << garbage;
  }
  GrpcTestClient client(port);
  EXPECT_TRUE(client.unary(FakeRpcHandler::kEcho, "").status.ok());
}

TEST_F(KivoServerTest, PrefaceSplitAcrossWritesStillReachesHttp2) {
  static constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
  static constexpr std::size_t kFrameHeaderBytes = 9;
  static constexpr char kSettingsFrame = 0x04;
  startServer();
  TcpClient client(port);
  // The first write ends after "PRI *", so the server may have to keep a partial preface and wait
  // for the rest before choosing a protocol.
  client.write(kPreface.substr(0, 5));
  client.write(kPreface.substr(5));
  // grpc++ answers the preface with its SETTINGS frame; HTTP/1.1 would have closed instead.
  ASSERT_TRUE(client.readAtLeast(kFrameHeaderBytes)) << "connection closed";
  // An HTTP/2 frame header has three length bytes, then the type at index 3, which is 4 for
  // SETTINGS.
  EXPECT_EQ(client.received()[3], kSettingsFrame);
}

TEST_F(KivoServerTest, ThousandConnectionsAtOnceAreAllServed) {
  static constexpr int kConnections = 1000;
  // Both ends of each connection live in this process, so a thousand connections take two thousand
  // descriptors. The other 256 leave room for everything else, 2256 in all.
  static constexpr rlim_t kDescriptorsNeeded = 2 * kConnections + 256;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < kDescriptorsNeeded) {
    // A process may raise its soft limit only as far as the hard one, hence the min.
    limit.rlim_cur = std::min(kDescriptorsNeeded, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  startServer();
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < kConnections; ++i) {
    clients.push_back(std::make_unique<TcpClient>(port));
    ASSERT_TRUE(clients.back()->connected()) << "connection " << i;
  }
  // All connections are open before the first request is written, and all requests are written
  // before the first reply is read, so the server holds the full thousand together. Each body
  // carries its index, so a reply that reaches the wrong connection shows up.
  for (int i = 0; i < kConnections; ++i) {
    clients[i]->write(
        GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("c" + std::to_string(i))));
  }
  for (int i = 0; i < kConnections; ++i) {
    const auto reply = GrpcWebWire::parseReply(clients[i]->readUntil(GrpcWebWire::kReplyEnd));
    ASSERT_EQ(reply.messages, std::vector<std::string>{"c" + std::to_string(i)}) << i;
  }
  GrpcTestClient grpcClient(port);
  EXPECT_TRUE(grpcClient.unary(FakeRpcHandler::kEcho, "").status.ok());
}

TEST_F(KivoServerTest, StopEmptiesTheBoundPortAtOnce) {
  startServer();
  server->stop();
  EXPECT_FALSE(server->boundPort().has_value());
  server.reset();
  EXPECT_FALSE(TcpClient(port).connected());
  // The single message is the listening line from startServer().
  EXPECT_EQ(recorder.messages().size(), 1u);  // stopping logs nothing
}

TEST_F(KivoServerTest, StopRightAfterStartEndsCleanly) {
  KivoServer quick(handler, "127.0.0.1", 0, recorder.log());
  quick.start();
  quick.stop();
  // Either the bind won the race and was logged, or nothing was: never an error.
  for (const auto& line : recorder.messages()) {
    EXPECT_THAT(line, StartsWith("INFO grpc server listening on "));
  }
}

}  // namespace
}  // namespace KivoTest
