// The control port under a hostile local client, measured on the whole headless pet: starts
// kivo-harness with a desktop session's soft limit of 1,024 descriptors and attacks it four
// ways, one after the other: kPartialConnections connections that send one byte of the HTTP/2
// preface, kIdleConnections connections that send nothing, kLargeConnections gRPC-Web
// connections that each send a Ping of kLargeMessageBytes, and kCallConnections gRPC channels
// that each make a Ping of kCallMessageBytes. Before, during and after each attack it prints the
// pet's CPU share of one core, its resident memory, its open descriptors, and how long a Ping over
// a new connection takes (or that none came within kPingLimit). Targets: no CPU while connections
// are held or after they closed, descriptors back within a second of the close, every Ping
// answered, the resident memory back near its start after grpc++ went quiet.
//
//   ControlPortAbuseBench [HARNESS]   # default: this build's kivo-harness
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KivoAPI/kivo.grpc.pb.h"
#include "bench/process/ProcessUsage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr rlim_t kDesktopSoftLimit = 1024;
constexpr int kPartialConnections = 600;
constexpr int kIdleConnections = 3000;
constexpr int kLargeConnections = 100;
constexpr int kCallConnections = 300;
constexpr std::size_t kLargeMessageBytes = 1 << 20;
constexpr std::size_t kCallMessageBytes = 1 << 20;
constexpr int kGrpcQuietMilliseconds = 1000;
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kWindow = std::chrono::seconds(3);
// The fault report looked 2 s after the close; the quiet limit passes within that too.
constexpr auto kAfterClose = std::chrono::seconds(2);
// Large requests take the pet a while to work through: it may hold their connections (their
// requests in hand) this long after the client closed them.
constexpr auto kWorkLimit = std::chrono::seconds(30);
constexpr auto kPingLimit = std::chrono::seconds(2);
constexpr auto kConnectLimit = std::chrono::seconds(2);

// kivo-harness on 127.0.0.1 with a free port, its soft descriptor limit that of a desktop session.
struct Pet {
  pid_t pid = -1;
  int port = 0;

  explicit Pet(const std::string& harness) {
    int output[2];
    if (::pipe(output) != 0) {
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::min(kDesktopSoftLimit, limit.rlim_max);
      ::setrlimit(RLIMIT_NOFILE, &limit);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      const std::string quiet = std::to_string(kGrpcQuietMilliseconds);
      ::execl(harness.c_str(), harness.c_str(), "--host", "127.0.0.1", "--port", "0",
              "--grpc-quiet-ms", quiet.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(output[1]);
    std::string line;
    char byte = 0;
    while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
      line += byte;
    }
    ::close(output[0]);
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) {
      port = std::stoi(line.substr(colon + 1));
    }
  }

  ~Pet() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// A PingRequest whose message is `bytes` long.
kivo::PingRequest pingRequest(std::size_t bytes) {
  kivo::PingRequest request;
  request.set_message(std::string(bytes, 'x'));
  return request;
}

// Such a request of kLargeMessageBytes as a gRPC-Web POST on HTTP/1.1.
std::string largeGrpcWebPing() {
  const std::string message = pingRequest(kLargeMessageBytes).SerializeAsString();
  std::string frame(1, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) {
    frame += static_cast<char>((message.size() >> shift) & 0xff);
  }
  frame += message;
  return "POST /kivo.Kivo/Ping HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/grpc-web+proto\r\nContent-Length: " +
         std::to_string(frame.size()) + "\r\n\r\n" + frame;
}

// One raw TCP connection to the pet; -1 when it could not connect within kConnectLimit.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return -1;
  }
  const timeval limit{.tv_sec = std::chrono::seconds(kConnectLimit).count(), .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::shared_ptr<grpc::Channel> newChannel(int port) {
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // a connection of its own
  return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                   grpc::InsecureChannelCredentials(), arguments);
}

bool ping(const std::shared_ptr<grpc::Channel>& channel,
          const kivo::PingRequest& request = kivo::PingRequest(),
          std::chrono::seconds limit = kPingLimit) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + limit);
  context.set_wait_for_ready(true);
  kivo::PingReply reply;
  return kivo::Kivo::NewStub(channel)->Ping(&context, request, &reply).ok();
}

// Milliseconds a Ping over a new connection took; empty when it got no answer in kPingLimit.
std::optional<double> pingMilliseconds(int port) {
  const auto started = Clock::now();
  if (!ping(newChannel(port))) {
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

std::size_t descriptors(pid_t pid) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

// One line: the CPU share over kWindow, then resident memory, descriptors and a Ping.
void report(const Pet& pet, const std::string& label) {
  const double cpuBefore = KivoBench::ProcessUsage::cpuSeconds(pet.pid);
  const auto started = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = 100 * (KivoBench::ProcessUsage::cpuSeconds(pet.pid) - cpuBefore) / seconds;
  const double resident = KivoBench::ProcessUsage::residentMegabytes(pet.pid);
  const std::size_t open = descriptors(pet.pid);
  const auto latency = pingMilliseconds(pet.port);
  const std::string pinged =
      latency ? std::to_string(*latency) + " ms"
              : "none in " + std::to_string(std::chrono::milliseconds(kPingLimit).count()) + " ms";
  std::printf("%-30s cpu %6.1f %%  resident %6.1f MB  descriptors %5zu  ping %s\n", label.c_str(),
              cpu, resident, open, pinged.c_str());
  std::fflush(stdout);
}

void closeAll(std::vector<int>& fds) {
  for (const int fd : fds) {
    ::close(fd);
  }
  fds.clear();
}

// `count` raw connections that each send `bytes` (nothing when empty), held while measured;
// "after" is kAfterClose after the close, and after the pet let go of them when `letGo`.
void rawAttack(const Pet& pet, const std::string& name, int count, const std::string& bytes,
               bool letGo = false) {
  const std::size_t descriptorsBefore = descriptors(pet.pid);
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = connectTo(pet.port);
    if (fd < 0) {
      break;
    }
    if (!bytes.empty()) {
      (void)!::write(fd, bytes.data(), bytes.size());
    }
    fds.push_back(fd);
  }
  std::printf("%s: %zu of %d connections made\n", name.c_str(), fds.size(), count);
  std::this_thread::sleep_for(kSettle);
  report(pet, name + " during");
  closeAll(fds);
  const auto closed = Clock::now();
  while (letGo && descriptors(pet.pid) > descriptorsBefore && Clock::now() - closed < kWorkLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(kAfterClose);
  report(pet, name + " after");
}

// kCallConnections channels, each a connection that made one Ping of kCallMessageBytes; closed
// after measuring.
void callAttack(const Pet& pet) {
  std::vector<std::shared_ptr<grpc::Channel>> channels;
  std::vector<std::thread> callers;
  std::atomic<int> answered = 0;
  const kivo::PingRequest large = pingRequest(kCallMessageBytes);
  for (int i = 0; i < kCallConnections; ++i) {
    channels.push_back(newChannel(pet.port));
  }
  for (const auto& channel : channels) {
    callers.emplace_back(
        [&answered, &large, channel] { answered += ping(channel, large, kWorkLimit) ? 1 : 0; });
  }
  for (auto& caller : callers) {
    caller.join();
  }
  std::printf("calls: %d of %d answered\n", answered.load(), kCallConnections);
  report(pet, "calls during");
  channels.clear();
  std::this_thread::sleep_for(kAfterClose);
  report(pet, "calls after");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string harness = argc > 1 ? argv[1] : KIVO_HARNESS;
  // The attacking side needs a descriptor per connection.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ::signal(SIGPIPE, SIG_IGN);
  Pet pet(harness);
  if (pet.port == 0) {
    std::cerr << "ControlPortAbuseBench: " << harness << " did not start listening\n";
    return 1;
  }
  std::printf("%s (pid %d, port %d, pet's soft descriptor limit %d at exec)\n", harness.c_str(),
              pet.pid, pet.port, static_cast<int>(kDesktopSoftLimit));
  report(pet, "start");
  rawAttack(pet, "partial preface", kPartialConnections, "P");
  rawAttack(pet, "idle", kIdleConnections, "");
  rawAttack(pet, "large requests", kLargeConnections, largeGrpcWebPing(), true);
  callAttack(pet);
  return 0;
}
