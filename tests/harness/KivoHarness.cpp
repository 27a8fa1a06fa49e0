// kivo-harness --host HOST --port PORT [--sprites DIR] [--desktop] [--window]: a pet serving
// the control port for interop and desktop tests. Headless by default; with --window it shows the
// pet's window on the X display (Qt main loop, pet panel, a one-item context menu) and prints
// "kivo-harness window 0x..." with the window's X id before the listening line. Prints one line
// ending with HOST:PORT once it listens (port 0 picks a free one), runs until SIGTERM or SIGINT and
// then exits 0 after a clean shutdown. The log goes where KIVO_LOG_FILE says, as in the
// application. With --desktop the pet reads the user's idle time from the X display and keeps the
// machine awake through logind, as the application does; without it the user is always present
// and keep-awake reaches no bus. --grpc-quiet-ms MS shortens the time grpc++ runs on with no
// gRPC call open (10 s).
#include <QApplication>
#include <QMenu>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>

#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/control/KivoServer.h"
#include "KivoApp/control/server/ListenAddress.h"
#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/shell/core/ProcessResources.h"
#include "KivoApp/view/PetPanel.h"
#include "KivoApp/view/QtMainLoop.h"
#include "KivoApp/view/QtPlatform.h"
#include "KivoApp/view/X11Desktop.h"
#include "tests/harness/HarnessPet.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kNotListening = 1;
constexpr std::chrono::seconds kStartLimit{60};

struct Arguments {
  std::string host;
  std::int64_t port = 0;
  KivoApp::KivoServer::Settings server;
  std::optional<std::filesystem::path> sprites;
  KivoTest::HarnessPet::SystemServices services = KivoTest::HarnessPet::SystemServices::quiet;
  bool window = false;
};

bool parseWhole(std::string_view text, std::int64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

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
    if (flag == "--window") {
      arguments.window = true;
      continue;
    }
    if (i + 1 >= argc) {
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    if (flag == "--host") {
      arguments.host = value;
      hostGiven = true;
    } else if (flag == "--port") {
      if (!parseWhole(value, arguments.port)) {
        return std::nullopt;
      }
      portGiven = true;
    } else if (flag == "--grpc-quiet-ms") {
      std::int64_t milliseconds = 0;
      if (!parseWhole(value, milliseconds) || milliseconds <= 0) {
        return std::nullopt;
      }
      arguments.server.grpcQuietTimeout = std::chrono::milliseconds(milliseconds);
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

bool startServing(KivoApp::KivoServer& server, const Arguments& arguments) {
  server.start();
  const std::optional<int> bound = server.waitUntilStarted(kStartLimit);
  if (!bound) {
    return false;
  }
  std::cout << "kivo-harness listening on "
            << KivoApp::ListenAddress::format(arguments.host, *bound) << std::endl;
  return true;
}

int runHeadless(const Arguments& arguments, const sigset_t& stopSignals) {
  KivoApp::Log& log = KivoApp::Log::shared();
  KivoTest::HarnessPet pet(arguments.sprites, arguments.services, log);
  KivoApp::KivoServer server(pet.service(), arguments.host, arguments.port, log, arguments.server);
  if (!startServing(server, arguments)) {
    return kNotListening;
  }
  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  return 0;
}

// The pet on Qt's main loop with its window, as the application shows it.
int runWindowed(int argc, char** argv, const Arguments& arguments, const sigset_t& stopSignals) {
  KivoApp::QtPlatform::choose();
  QApplication application(argc, argv);
  KivoApp::QtPlatform::restoreEnvironment();
  KivoApp::QtMainLoop loop;
  KivoApp::Log& log = KivoApp::Log::shared();
  KivoTest::HarnessPet pet(arguments.sprites, arguments.services, log, loop);
  KivoApp::X11Desktop desktop(loop, KivoApp::X11WindowServer::open());
  KivoApp::SystemRandom random;
  KivoApp::PetPanel panel(
      pet.controller(),
      {.loop = loop, .desktop = desktop, .sprites = pet.sprites(), .random = random});
  // A right click on the cat opens this menu, as the tray's menu in the application.
  QMenu menu;
  menu.setObjectName("kivo-harness-menu");
  menu.addAction(QStringLiteral("Groom (舔爪理毛)"));
  panel.catView().contextMenuProvider = [&menu] { return &menu; };
  panel.recenter();
  panel.show();
  std::cout << "kivo-harness window 0x" << std::hex << panel.winId() << std::dec << std::endl;
  KivoApp::KivoServer server(pet.service(), arguments.host, arguments.port, log, arguments.server);
  if (!startServing(server, arguments)) {
    return kNotListening;
  }
  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    loop.post([] { QCoreApplication::quit(); });
  });
  QApplication::exec();
  stopper.join();
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KivoApp::ProcessResources::prepare();
  const std::optional<Arguments> arguments = parse(argc, argv);
  if (!arguments) {
    std::cerr
        << "usage: kivo-harness --host HOST --port PORT [--sprites DIR] [--desktop] [--window] "
           "[--grpc-quiet-ms MS]\n";
    return kUsageError;
  }
  // Every thread started from here on inherits the mask; the signals arrive at sigwait only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return arguments->window ? runWindowed(argc, argv, *arguments, stopSignals)
                           : runHeadless(*arguments, stopSignals);
}
