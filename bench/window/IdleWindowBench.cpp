// The idle pet window against Debian's oneko, side by side on one test desktop (Xvfb, openbox,
// with --compositor also xcompmgr): kivo-harness --window showing the idle clip with the pointer
// away, and oneko, both for kSeconds. Prints each one's CPU share of one core, their ratio, their
// resident memory and the wake-ups per second (context switches) of each thread that woke. Targets:
// at most oneko's CPU, under 1 % of a core, under 60 MB resident. With --moving-pointer the pointer
// goes round a slow circle far from the pet (top left, the pet stands at the bottom) the whole
// time.
//
//   IdleWindowBench [--compositor] [--moving-pointer] [BASELINE_HARNESS]   # also runs an older
//   kivo-harness beside them

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/process/ProcessUsage.h"
#include "bench/window/MovingPointer.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

}  // namespace

struct Measured {
  std::string label;
  pid_t pid = 0;
  double startSeconds = 0;
  std::map<pid_t, KivoBench::ProcessUsage::ThreadUsage> startThreads{};

  void start() {
    startSeconds = KivoBench::ProcessUsage::cpuSeconds(pid);
    startThreads = KivoBench::ProcessUsage::threads(pid);
  }

  void printWakeUps(double seconds) const {
    KivoBench::ProcessUsage::printThreadCosts(startThreads, KivoBench::ProcessUsage::threads(pid),
                                              seconds);
  }
};

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto option = [&](const std::string& name) {
    const bool given = !arguments.empty() && arguments.front() == name;
    if (given) {
      arguments.erase(arguments.begin());
    }
    return given;
  };
  const bool compositor = option("--compositor");
  const bool movingPointer = option("--moving-pointer");
  KivoTest::TestDesktop desktop({.compositor = compositor, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  std::system("xdotool mousemove 5 5");  // the pointer away from the pet
  const std::string log = (desktop.logFolder() / "harness.log").string();
  KivoTest::DesktopProcess pet({KIVO_HARNESS, "--window", "--host", "127.0.0.1", "--port", "0",
                                "--sprites", KIVO_SPRITES_DIR},
                               {.log = log});
  const std::string baselineLog = (desktop.logFolder() / "baseline.log").string();
  std::optional<KivoTest::DesktopProcess> baseline;
  if (!arguments.empty()) {
    baseline.emplace(std::vector<std::string>{arguments.front(), "--window", "--host", "127.0.0.1",
                                              "--port", "0", "--sprites", KIVO_SPRITES_DIR},
                     KivoTest::DesktopProcess::Options{.log = baselineLog});
  }
  KivoTest::DesktopProcess oneko({"/usr/games/oneko"}, {.log = desktop.logFolder() / "oneko.log"});
  const auto listening = [](const std::string& path) {
    return KivoTest::fileText(path).find("listening on") != std::string::npos;
  };
  if (!KivoTest::waitUntil(std::chrono::seconds(30), [&] {
        return listening(log) && (!baseline || listening(baselineLog));
      })) {
    std::cerr << "the windowed harness did not come up\n";
    return 1;
  }
  std::this_thread::sleep_for(kSettle);  // start-up work is not idle work
  std::vector<Measured> measured{{"kivo", pet.pid()}, {"oneko", oneko.pid()}};
  if (baseline) {
    measured.push_back({"baseline kivo", baseline->pid()});
  }
  std::optional<KivoBench::MovingPointer> pointer;
  if (movingPointer) {
    pointer.emplace(KivoBench::MovingPointer::Pixels{300, 250},
                    KivoBench::MovingPointer::Pixels{200, 150});
  }
  for (Measured& m : measured) {
    m.start();
  }
  std::this_thread::sleep_for(kSeconds);
  pointer.reset();
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  const double onekoShare =
      100 * (KivoBench::ProcessUsage::cpuSeconds(oneko.pid()) - measured[1].startSeconds) / seconds;
  std::printf(
      "idle window over %.0f s, %s compositor, pointer %s, oneko %.2f %% of a core, %.1f MB "
      "resident\n",
      seconds, compositor ? "with a" : "without", movingPointer ? "moving far" : "still",
      onekoShare, KivoBench::ProcessUsage::residentMegabytes(oneko.pid()));
  measured[1].printWakeUps(seconds);
  for (const Measured& m : measured) {
    if (m.pid == oneko.pid()) {
      continue;
    }
    const double share =
        100 * (KivoBench::ProcessUsage::cpuSeconds(m.pid) - m.startSeconds) / seconds;
    std::printf("  %s: %.2f %% of a core, ratio to oneko %.2f, %.1f MB resident\n", m.label.c_str(),
                share, onekoShare > 0 ? share / onekoShare : 0.0,
                KivoBench::ProcessUsage::residentMegabytes(m.pid));
    m.printWakeUps(seconds);
  }
  return 0;
}
