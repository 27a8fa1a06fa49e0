// A hostile local client at the control port's front door: connections that hold part of the
// HTTP/2 preface, that close while holding it, and more idle connections than the door holds.
#include <optional>
#include <thread>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include "KivoApp/control/server/ControlLimits.h"
#include "tests/control/GrpcTestClient.h"
#include "tests/control/GrpcWebWire.h"
#include "tests/control/ServerFixture.h"
#include "tests/support/control/Http2Wire.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr int kPartialConnections = 300;
constexpr std::chrono::milliseconds kWaitLimit{5000};

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder) != nullptr) {
      ++count;
    }
    ::closedir(folder);
  }
  return count;
}

// Polls `condition` until it holds or `limit` passed.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = kWaitLimit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// CPU seconds all threads of this process have used so far.
double processCpuSeconds() {
  timespec spent{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

class FrontDoorAbuseTest : public ServerFixture {
 protected:
  // Connections that each sent a prefix of the preface, from one byte up to all but one.
  std::vector<std::unique_ptr<TcpClient>> openPartialPrefaces(int count) {
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<TcpClient>(port));
      EXPECT_TRUE(clients.back()->connected()) << "connection " << i;
      clients.back()->write(kPreface.substr(0, 1 + i % (kPreface.size() - 1)));
    }
    return clients;
  }
};

TEST_F(FrontDoorAbuseTest, HeldPartialPrefacesCostNoCpu) {
  static constexpr std::chrono::milliseconds kWindow{1000};
  static constexpr double kMostBusyShare = 0.25;  // of one core; the loop spun at nearly 1.0
  startServer();
  const std::size_t before = openDescriptors();
  const auto clients = openPartialPrefaces(kPartialConnections);
  ASSERT_TRUE(waitUntil([&] { return openDescriptors() >= before + 2 * kPartialConnections; }))
      << "the server did not accept every connection";
  const double cpuBefore = processCpuSeconds();
  std::this_thread::sleep_for(kWindow);  // the cost is measured over a window
  EXPECT_LT(processCpuSeconds() - cpuBefore,
            kMostBusyShare * std::chrono::duration<double>(kWindow).count());
  GrpcTestClient client(port);
  EXPECT_TRUE(client.unary(FakeRpcHandler::kEcho, "").status.ok());
}

TEST_F(FrontDoorAbuseTest, PartialPrefacesThatCloseFreeTheirDescriptorsAtOnce) {
  static constexpr std::chrono::seconds kFreedWithin{1};
  startServer();
  const std::size_t before = openDescriptors();
  auto clients = openPartialPrefaces(kPartialConnections);
  ASSERT_TRUE(waitUntil([&] { return openDescriptors() >= before + 2 * kPartialConnections; }))
      << "the server did not accept every connection";
  clients.clear();
  EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, kFreedWithin))
      << openDescriptors() - before << " descriptors still open";
}

TEST_F(FrontDoorAbuseTest, PingIsAnsweredWhileThousandsOfIdleConnectionsAreHeld) {
  static constexpr std::size_t kIdleConnections = 5000;
  // Room for the test's own ends of the connections and for the server's up to its cap, not for
  // the server holding every one of them.
  static constexpr rlim_t kDescriptors =
      kIdleConnections + KivoApp::ControlLimits::kMaxConnections + 512;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < kDescriptors) {
    GTEST_SKIP() << "the hard descriptor limit is below " << kDescriptors;
  }
  const rlimit original = limit;
  limit.rlim_cur = kDescriptors;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  startServer();
  std::vector<std::unique_ptr<TcpClient>> idle;
  for (std::size_t i = 0; i < kIdleConnections; ++i) {
    idle.push_back(std::make_unique<TcpClient>(port));
    ASSERT_TRUE(idle.back()->connected())
        << "connection " << i << ": out of descriptors, the server holds them all";
  }
  // Held: the server has accepted them all, closing the oldest beyond its cap, the last of
  // those as it accepted the last one.
  static_assert(kIdleConnections > KivoApp::ControlLimits::kMaxConnections);
  ASSERT_TRUE(idle[kIdleConnections - KivoApp::ControlLimits::kMaxConnections - 1]->waitForClose(
      kWaitLimit))
      << "the server did not make room for the connections beyond its cap";
  // How soon it is answered is ControlPortAbuseBench's to measure; here it must be answered.
  TcpClient newcomer(port);
  newcomer.write(GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("through")));
  const auto reply = GrpcWebWire::parseReply(newcomer.readUntil(GrpcWebWire::kReplyEnd));
  EXPECT_EQ(reply.messages, std::vector<std::string>{"through"});
  EXPECT_TRUE(idle.front()->waitForClose(kWaitLimit)) << "the oldest idle connection was kept";
  EXPECT_FALSE(idle.back()->waitForClose({})) << "a connection within the cap was closed";
  idle.clear();
  server.reset();
  ::setrlimit(RLIMIT_NOFILE, &original);
}

TEST_F(FrontDoorAbuseTest, AtTheCapTheOldestIdleConnectionMakesRoomAndCallsAreKept) {
  startServer({.maxConnections = 3});
  TcpClient calling(port);
  calling.write(GrpcWebWire::request(FakeRpcHandler::kHold, GrpcWebWire::frame("held")));
  const auto held = handler->waitForHeldCall(0);
  ASSERT_NE(held, nullptr);
  TcpClient oldestIdle(port);
  TcpClient idle(port);
  // The door accepts in arrival order, so both are held before the newcomer comes.
  TcpClient newcomer(port);
  newcomer.write(GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("new")));
  const auto reply = GrpcWebWire::parseReply(newcomer.readUntil(GrpcWebWire::kReplyEnd));
  EXPECT_EQ(reply.messages, std::vector<std::string>{"new"});
  EXPECT_TRUE(oldestIdle.waitForClose(kWaitLimit)) << "the oldest idle connection was kept";

  held->finish(KivoApp::RpcStatus::ok());
  const auto heldReply = GrpcWebWire::parseReply(calling.readUntil(GrpcWebWire::kReplyEnd));
  EXPECT_TRUE(heldReply.complete) << "the connection with a call in hand was closed";
}

// An HTTP/2 connection that grpc++ serves through the relay counts towards the cap as well.
TEST_F(FrontDoorAbuseTest, AtTheCapAnIdleHttp2ConnectionMakesRoomToo) {
  startServer({.maxConnections = 2});
  TcpClient idleHttp2(port);
  idleHttp2.write(Http2Wire::preface());
  // grpc++'s own SETTINGS: the connection has reached it through the relay.
  ASSERT_TRUE(idleHttp2.readAtLeast(Http2Wire::kFrameHeaderBytes));
  TcpClient idle(port);
  TcpClient newcomer(port);
  newcomer.write(GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("new")));
  const auto reply = GrpcWebWire::parseReply(newcomer.readUntil(GrpcWebWire::kReplyEnd));
  EXPECT_EQ(reply.messages, std::vector<std::string>{"new"});
  EXPECT_TRUE(idleHttp2.waitForClose(kWaitLimit)) << "the idle HTTP/2 connection was kept";
}

}  // namespace
}  // namespace KivoTest
