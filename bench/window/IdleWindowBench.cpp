// The idle pet window against Debian's oneko, side by side on one test desktop (Xvfb, openbox):
// kivo-harness --window showing the idle clip with the pointer away, and oneko, both for
// kSeconds. Prints each one's CPU share of one core, their ratio, their resident memory and the
// wake-ups per second (context switches) of each thread that woke.
// Targets: at most oneko's CPU, under 1 % of a core, under 60 MB resident.
//
//   IdleWindowBench [BASELINE_HARNESS]   # also runs an older kivo-harness beside them

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/process/ProcessUsage.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

// Voluntary plus involuntary context switches of each thread so far, by thread id.
std::map<std::string, long> switchesByThread(pid_t pid) {
  std::map<std::string, long> switches;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
    switches[task.path().filename().string()] = total;
  }
  return switches;
}

std::string threadName(pid_t pid, const std::string& thread) {
  std::string name =
      KivoTest::fileText("/proc/" + std::to_string(pid) + "/task/" + thread + "/comm");
  if (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name;
}

}  // namespace

struct Measured {
  std::string label;
  pid_t pid = 0;
  double startSeconds = 0;
  std::map<std::string, long> startSwitches{};

  void start() {
    startSeconds = KivoBench::ProcessUsage::cpuSeconds(pid);
    startSwitches = switchesByThread(pid);
  }

  void printWakeUps(double seconds) const {
    for (const auto& [thread, switches] : switchesByThread(pid)) {
      const auto before = startSwitches.find(thread);
      const long woke = switches - (before == startSwitches.end() ? 0 : before->second);
      if (woke > 0) {
        std::printf("    thread %s (%s): %.1f wake-ups/s\n", thread.c_str(),
                    threadName(pid, thread).c_str(), static_cast<double>(woke) / seconds);
      }
    }
  }
};

int main(int argc, char** argv) {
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
  const std::string baselineLog = (desktop.logFolder() / "baseline.log").string();
  std::optional<KivoTest::DesktopProcess> baseline;
  if (argc > 1) {
    baseline.emplace(std::vector<std::string>{argv[1], "--window", "--host", "127.0.0.1", "--port",
                                              "0", "--sprites", KIVO_SPRITES_DIR},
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
  for (Measured& m : measured) {
    m.start();
  }
  std::this_thread::sleep_for(kSeconds);
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  const double onekoShare =
      100 * (KivoBench::ProcessUsage::cpuSeconds(oneko.pid()) - measured[1].startSeconds) / seconds;
  std::printf("idle window over %.0f s, oneko %.2f %% of a core, %.1f MB resident\n", seconds,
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
