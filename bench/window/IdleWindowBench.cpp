// The idle pet window against Debian's oneko, side by side on one test desktop (Xvfb, openbox):
// kivo-harness --window showing the idle clip with the pointer away, and oneko, both for
// kSeconds. Prints each one's CPU share of one core, their ratio and their resident memory.
// Targets: at most oneko's CPU, under 1 % of a core, under 60 MB resident.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

// User plus system CPU seconds of a process so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double utime = 0;
  double stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) {
      utime = std::stod(field);
    } else if (i == 15) {
      stime = std::stod(field);
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stod(line.substr(6)) / 1024;
    }
  }
  return 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  KivoTest::TestDesktop desktop({.compositor = false, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  std::system("xdotool mousemove 5 5");  // the pointer away from the pet
  const std::string log = (desktop.logFolder() / "harness.log").string();
  KivoTest::DesktopProcess pet({KIVO_HARNESS, "--window", "--host", "127.0.0.1", "--port", "0",
                                "--sprites", KIVO_SPRITES_DIR},
                               {.log = log});
  KivoTest::DesktopProcess oneko({"/usr/games/oneko"}, {.log = desktop.logFolder() / "oneko.log"});
  if (!KivoTest::waitUntil(std::chrono::seconds(30), [&] {
        return readFile(log).find("listening on") != std::string::npos;
      })) {
    std::cerr << "the windowed harness did not come up\n";
    return 1;
  }
  std::this_thread::sleep_for(kSettle);  // start-up work is not idle work
  const double petStart = cpuSeconds(pet.pid());
  const double onekoStart = cpuSeconds(oneko.pid());
  std::this_thread::sleep_for(kSeconds);
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  const double petShare = 100 * (cpuSeconds(pet.pid()) - petStart) / seconds;
  const double onekoShare = 100 * (cpuSeconds(oneko.pid()) - onekoStart) / seconds;
  std::printf("idle window over %.0f s: kivo %.2f %% of a core, oneko %.2f %%, ratio %.2f\n",
              seconds, petShare, onekoShare, onekoShare > 0 ? petShare / onekoShare : 0.0);
  std::printf("resident: kivo %.1f MB, oneko %.1f MB\n", residentMegabytes(pet.pid()),
              residentMegabytes(oneko.pid()));
  return 0;
}
