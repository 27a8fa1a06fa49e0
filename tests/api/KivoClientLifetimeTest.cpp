// Calls that outlive their client: the client and every handle are dropped while a call is still
// open, so the call's end, on one of gRPC's callback threads, holds the channel last. The
// application using the client must survive that and the channel must still be let go.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KivoAPI/KivoClient.h"
#include "tests/desktop/WaitUntil.h"

namespace {

using KivoAPI::KivoClient;

constexpr auto kCallTimeout = std::chrono::milliseconds(300);
constexpr auto kDeadline = std::chrono::seconds(10);

// A loopback port that takes connections and never says a word: a call to it stays open until
// its deadline.
class SilentListener {
 public:
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (::bind(fd_, generic, length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

struct OutlivingCall {
  const char* name;
  std::function<void(KivoClient&)> start;  // starts a call and keeps nothing of it
};

void PrintTo(const OutlivingCall& call, std::ostream* out) {
  *out << call.name;
}

class KivoClientLifetimeTest : public testing::TestWithParam<OutlivingCall> {};

TEST_P(KivoClientLifetimeTest, ACallThatOutlivesItsClientLetsTheChannelGoWhenItEnds) {
  SilentListener listener;
  std::weak_ptr<grpc::Channel> watched;
  {
    auto channel = grpc::CreateChannel(listener.address(), grpc::InsecureChannelCredentials());
    watched = channel;
    KivoAPI::CallOptions options;
    options.timeout = kCallTimeout;
    KivoClient client(std::move(channel), options);
    GetParam().start(client);
  }
  EXPECT_FALSE(watched.expired()) << "the open call no longer holds its channel";
  EXPECT_TRUE(KivoTest::waitUntil(kDeadline, [&] { return watched.expired(); }))
      << "the channel was kept after its last call ended";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KivoClientLifetimeTest,
    testing::Values(
        OutlivingCall{"state stream", [](KivoClient& client) { client.streamState({}, nullptr); }},
        OutlivingCall{"callback unary call",
                      [](KivoClient& client) { client.pingAsync({}, [](auto) {}); }},
        OutlivingCall{"future unary call", [](KivoClient& client) { client.ping({}); }}),
    [](const testing::TestParamInfo<OutlivingCall>& info) {
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

}  // namespace
