#include "bench/app/PetProcess.h"

#include <fstream>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoBench {

namespace {

double milliseconds(PetProcess::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A port nobody listens on right now, for the pet's control server.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A client that retries connecting every few milliseconds, so the first answer is timed closely.
// It connects at its first call.
std::unique_ptr<KivoAPI::KivoClient> clientFor(int port) {
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 5);
  arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 5);
  arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 20);
  return std::make_unique<KivoAPI::KivoClient>(
      grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                grpc::InsecureChannelCredentials(), arguments),
      KivoAPI::CallOptions{
          .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(PetProcess::kDeadline),
          .metadata = {},
          .waitForReady = true});
}

}  // namespace

PetProcess::PetProcess(const KivoTest::TestDesktop& desktop, const KivoTest::TempFolder& config,
                       const std::string& name, const std::string& program,
                       const KivoTest::TempFolder* runtime)
    : port_(freePort()),
      log_(desktop.logFolder() / (name + ".log")),
      started_(Clock::now()),
      startedWall_(std::chrono::system_clock::now()),
      process_({program}, {.log = desktop.logFolder() / (name + ".out"),
                           .environment = environment(config, runtime)}),
      client_(clientFor(port_)) {}

PetProcess::~PetProcess() {
  process_.stop(kQuitLimit);
}

void PetProcess::hangUp() {
  client_ = clientFor(port_);
}

void PetProcess::answerFirstRunQuestion(const KivoTest::TempFolder& config) {
  const std::filesystem::path settings = config.path() / "kivo" / "kivo.conf";
  std::filesystem::create_directories(settings.parent_path());
  std::ofstream(settings) << "[General]\nkivo.launchAtLogin.asked=true\n";
}

std::optional<double> PetProcess::firstPing() {
  if (!client_->ping({}).get().ok()) {
    return std::nullopt;
  }
  return milliseconds(Clock::now() - started_);
}

std::optional<double> PetProcess::ready() {
  std::optional<std::string> stamp;
  KivoTest::waitUntil(kDeadline, [&] {
    stamp = KivoTest::firstMatch(KivoTest::fileText(log_),
                                 "(?:^|\\n)([0-9.]+) \\[INFO\\] kivo ready\\n");
    return stamp.has_value();
  });
  if (!stamp) {
    return std::nullopt;
  }
  const double since1970 = std::chrono::duration<double>(startedWall_.time_since_epoch()).count();
  return (std::stod(*stamp) - since1970) * 1000;
}

std::vector<std::string> PetProcess::environment(const KivoTest::TempFolder& config,
                                                 const KivoTest::TempFolder* runtime) const {
  std::vector<std::string> variables{"KIVO_LOG_FILE=" + log_.string(),
                                     "KIVO_PORT=" + std::to_string(port_),
                                     "XDG_CONFIG_HOME=" + config.path().string()};
  if (runtime) {
    variables.push_back("XDG_RUNTIME_DIR=" + runtime->path().string());
  }
  return variables;
}

}  // namespace KivoBench
