// The program `kivo` with the shipped sprites on a test desktop (Xvfb, openbox, xcompmgr):
// from exec to "kivo ready" and to the first answered Ping, the median of five starts; then,
// after a warm-up that plays every clip once, the idle pet beside Debian's oneko started in the
// same run: CPU of each whole process and resident memory sampled at 1 Hz, and their ratio; and
// what woke each thread of both: wake-ups per second (context switches) and CPU, per thread.
// Targets: ready within 300 ms; idle CPU at most oneko's and under 1 % of a core; under 60 MB
// resident, without growth. A baseline program, when given, idles beside them (warmed up the
// same way, with a runtime folder of its own so that both pets run).
//
//   build/bench/bench/KivoAppBench [idle seconds, default 60; 0 measures the start-up only]
//                                  [baseline kivo]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/PetProcess.h"
#include "bench/app/ShippedSprites.h"
#include "bench/process/ProcessUsage.h"
#include "bench/process/Spread.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/support/model/TempFolder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 5;
// Between two warm-up clips: the engine's neutral gap and the hop through the control port.
constexpr double kClipGap = 0.2;
// The idle resident memory is printed every minute; files smaller than this (MB) are summed.
constexpr int kResidentReportSeconds = 60;
constexpr double kFileReportFloor = 1;

// Plays every catalogued clip once, one after another, as a user would from the menu.
void playEveryClip(KivoBench::PetProcess& pet) {
  KivoBench::ShippedSprites sprites(KIVO_SPRITES_DIR);
  KivoApp::SpriteLibrary& library = sprites.library();
  const std::vector<std::string> clips = library.allActions();
  for (const std::string& clip : clips) {
    kivo::PlayAnimationRequest request;
    request.set_name(clip);
    pet.client().playAnimation(request).get();
    std::this_thread::sleep_for(std::chrono::duration<double>(library.duration(clip) + kClipGap));
  }
  std::printf("warm-up: played %zu clips\n", clips.size());
}

// One process measured over the idle time: CPU from its start figures, and per thread.
struct IdleCost {
  std::string label;
  pid_t pid;
  double startSeconds = KivoBench::ProcessUsage::cpuSeconds(pid);
  std::map<pid_t, KivoBench::ProcessUsage::ThreadUsage> startThreads =
      KivoBench::ProcessUsage::threads(pid);

  double share(double seconds) const {
    return 100 * (KivoBench::ProcessUsage::cpuSeconds(pid) - startSeconds) / seconds;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
  KivoTest::TestDesktop desktop({.compositor = true, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  KivoTest::commandOutput("xdotool mousemove 5 5");  // the pointer away from the pet
  KivoTest::TempFolder config;

  std::vector<double> readyTimes;
  std::vector<double> pingTimes;
  for (int run = 0; run < kStarts; ++run) {
    KivoBench::PetProcess pet(desktop, config, "kivo-" + std::to_string(run), KIVO_PROGRAM);
    const auto ping = pet.firstPing();
    const auto ready = pet.ready();
    if (!ping || !ready) {
      std::cerr << "start " << run << ": the pet did not come up\n";
      return 1;
    }
    pingTimes.push_back(*ping);
    readyTimes.push_back(*ready);
    std::printf("start %d: \"kivo ready\" %.0f ms, first Ping %.0f ms\n", run, *ready, *ping);
  }
  std::printf(
      "start-up over %d starts: exec -> \"kivo ready\" median %.0f ms, -> first Ping "
      "median %.0f ms\n",
      kStarts, KivoBench::spreadOf(readyTimes).median, KivoBench::spreadOf(pingTimes).median);
  if (idleSeconds == 0) {
    return 0;
  }

  KivoBench::PetProcess pet(desktop, config, "kivo-" + std::to_string(kStarts), KIVO_PROGRAM);
  KivoTest::TempFolder baselineConfig;
  KivoTest::TempFolder baselineRuntime;
  std::optional<KivoBench::PetProcess> baseline;
  if (argc > 2) {
    baseline.emplace(desktop, baselineConfig, "baseline", argv[2], &baselineRuntime);
  }
  KivoTest::DesktopProcess oneko({"/usr/games/oneko"}, {.log = desktop.logFolder() / "oneko.log"});
  if (!pet.ready() || (baseline && !baseline->ready())) {
    std::cerr << "the pet did not come up\n";
    return 1;
  }
  std::optional<std::thread> baselineWarmUp;
  if (baseline) {
    baselineWarmUp.emplace([&] { playEveryClip(*baseline); });
  }
  playEveryClip(pet);
  if (baselineWarmUp) {
    baselineWarmUp->join();
  }

  std::vector<IdleCost> costs{{.label = "kivo", .pid = pet.pid()}};
  if (baseline) {
    costs.push_back({.label = "baseline kivo", .pid = baseline->pid()});
  }
  const IdleCost onekoCost{.label = "oneko", .pid = oneko.pid()};
  double petPeak = 0;
  double onekoPeak = 0;
  double petFirst = 0;
  double petLast = 0;
  for (int second = 0; second < idleSeconds; ++second) {
    std::this_thread::sleep_for(1s);
    petLast = KivoBench::ProcessUsage::residentMegabytes(pet.pid());
    petFirst = second == 0 ? petLast : petFirst;
    petPeak = std::max(petPeak, petLast);
    if ((second + 1) % kResidentReportSeconds == 0) {
      std::printf("resident after %d s idle: kivo %.1f MB\n", second + 1, petLast);
    }
    onekoPeak = std::max(onekoPeak, KivoBench::ProcessUsage::residentMegabytes(oneko.pid()));
  }
  const double onekoShare = onekoCost.share(idleSeconds);
  for (const IdleCost& cost : costs) {
    const double share = cost.share(idleSeconds);
    std::printf("idle over %d s: %s %.2f %% of a core, oneko %.2f %%, ratio %.2f\n", idleSeconds,
                cost.label.c_str(), share, onekoShare, onekoShare > 0 ? share / onekoShare : 0.0);
  }
  for (const IdleCost& cost : costs) {
    std::printf("  %s, by thread:\n", cost.label.c_str());
    KivoBench::ProcessUsage::printThreadCosts(
        cost.startThreads, KivoBench::ProcessUsage::threads(cost.pid), idleSeconds);
  }
  std::printf("  oneko, by thread:\n");
  KivoBench::ProcessUsage::printThreadCosts(
      onekoCost.startThreads, KivoBench::ProcessUsage::threads(oneko.pid()), idleSeconds);
  std::printf(
      "resident at 1 Hz: kivo first %.1f MB, last %.1f MB, peak %.1f MB; oneko peak "
      "%.1f MB\n",
      petFirst, petLast, petPeak, onekoPeak);
  std::printf("kivo resident by mapping:\n");
  for (const auto& [mapping, megabytes] :
       KivoBench::ProcessUsage::residentByMapping(pet.pid(), kFileReportFloor)) {
    std::printf("  %6.1f MB  %s\n", megabytes, mapping.c_str());
  }
  return 0;
}
