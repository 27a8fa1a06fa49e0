// kivo-harness --host HOST --port PORT [--sprites DIR] [--desktop]: a headless pet serving the
// control port for interop tests. Prints one line ending with HOST:PORT once it listens (port 0
// picks a free one), runs until SIGTERM or SIGINT and then exits 0 after a clean shutdown. The
// log goes where KIVO_LOG_FILE says, as in the application. With --desktop the pet reads the
// user's idle time from the X display and keeps the machine awake through logind, as the
// application does; without it the user is always present and keep-awake reaches no bus.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <signal.h>

#include "KivoApp/control/KivoServer.h"
#include "KivoApp/control/server/ListenAddress.h"
#include "tests/harness/HarnessPet.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kNotListening = 1;
constexpr std::chrono::seconds kStartLimit{60};

struct Arguments {
  std::string host;
  std::int64_t port = 0;
  std::optional<std::filesystem::path> sprites;
  KivoTest::HarnessPet::SystemServices services = KivoTest::HarnessPet::SystemServices::quiet;
};

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments arguments;
  bool hostGiven = false;
  bool portGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--desktop") {
      arguments.services = KivoTest::HarnessPet::SystemServices::desktop;
      continue;
    }
    if (i + 1 == argc) {
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    if (flag == "--host") {
      arguments.host = value;
      hostGiven = true;
    } else if (flag == "--port") {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), arguments.port);
      if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
      }
      portGiven = true;
    } else if (flag == "--sprites") {
      arguments.sprites = std::filesystem::path(value);
    } else {
      return std::nullopt;
    }
  }
  if (!hostGiven || !portGiven) {
    return std::nullopt;
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = parse(argc, argv);
  if (!arguments) {
    std::cerr << "usage: kivo-harness --host HOST --port PORT [--sprites DIR] [--desktop]\n";
    return kUsageError;
  }
  // Every thread started from here on inherits the mask; the signals arrive at sigwait only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  KivoApp::Log& log = KivoApp::Log::shared();
  KivoTest::HarnessPet pet(arguments->sprites, arguments->services, log);
  KivoApp::KivoServer server(pet.service(), arguments->host, arguments->port, log);
  server.start();
  const std::optional<int> bound = server.waitUntilStarted(kStartLimit);
  if (!bound) {
    return kNotListening;
  }
  std::cout << "kivo-harness listening on "
            << KivoApp::ListenAddress::format(arguments->host, *bound) << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  return 0;
}
