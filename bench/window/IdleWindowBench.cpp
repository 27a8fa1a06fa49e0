// The idle pet window against Debian's oneko, side by side on one test desktop (Xvfb, openbox):
// kivo-harness --window showing the idle clip with the pointer away, and oneko, both for
// kSeconds. Prints each one's CPU share of one core, their ratio and their resident memory.
// Targets: at most oneko's CPU, under 1 % of a core, under 60 MB resident.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "bench/process/ProcessUsage.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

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
        return KivoTest::fileText(log).find("listening on") != std::string::npos;
      })) {
    std::cerr << "the windowed harness did not come up\n";
    return 1;
  }
  std::this_thread::sleep_for(kSettle);  // start-up work is not idle work
  const double petStart = KivoBench::ProcessUsage::cpuSeconds(pet.pid());
  const double onekoStart = KivoBench::ProcessUsage::cpuSeconds(oneko.pid());
  std::this_thread::sleep_for(kSeconds);
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  const double petShare =
      100 * (KivoBench::ProcessUsage::cpuSeconds(pet.pid()) - petStart) / seconds;
  const double onekoShare =
      100 * (KivoBench::ProcessUsage::cpuSeconds(oneko.pid()) - onekoStart) / seconds;
  std::printf("idle window over %.0f s: kivo %.2f %% of a core, oneko %.2f %%, ratio %.2f\n",
              seconds, petShare, onekoShare, onekoShare > 0 ? petShare / onekoShare : 0.0);
  std::printf("resident: kivo %.1f MB, oneko %.1f MB\n",
              KivoBench::ProcessUsage::residentMegabytes(pet.pid()),
              KivoBench::ProcessUsage::residentMegabytes(oneko.pid()));
  return 0;
}
