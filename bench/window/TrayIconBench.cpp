// What a frame change of the walking tray icon costs, on a test desktop (Xvfb, openbox) with
// trayer as the XEmbed tray host. kivo-tray-harness runs in trayer for kSeconds over the sprite
// set, its icon walking (ten frame changes a second), then for kSeconds over the same set with a
// single walk frame, its icon still: the same process, the same embedding and the harness's own
// polling, without the frame changes. Prints each phase's CPU share of one core for the harness
// (with the wake-ups of its threads), for trayer and for the X server, from the processes'
// CPU-time clocks, and their differences per frame change in microseconds: the harness's (the
// icon set, Qt's repaint of the XEmbed window and its put to the X server), trayer's and the X
// server's.
//
//   TrayIconBench [BASELINE_TRAY_HARNESS]   # also measures an older kivo-tray-harness after it

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process/ProcessUsage.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TrayHost.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(3);  // start-up and embedding are not walking
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr double kFramesPerSecond = 10;

// The shipped set with only one walk frame, made of links under `folder`.
std::filesystem::path stillSet(const std::filesystem::path& folder) {
  const std::filesystem::path shipped = KIVO_SPRITES_DIR;
  const std::filesystem::path still = folder / "still-sprites";
  std::filesystem::create_directories(still / "walk");
  for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
    if (entry.path().filename() != "walk") {
      std::filesystem::create_symlink(entry.path(), still / entry.path().filename());
    }
  }
  std::filesystem::create_symlink(shipped / "walk" / "frame_040.png",
                                  still / "walk" / "frame_040.png");
  return still;
}

// CPU seconds over kSeconds.
struct Phase {
  double harness = 0;
  double trayer = 0;
  double xServer = 0;
};

// The harness over `sprites` in a trayer of its own, embedded and settled, for kSeconds; absent
// when either does not come up.
std::optional<Phase> inTrayer(const KivoTest::TestDesktop& desktop, const std::string& label,
                              const std::string& harnessPath,
                              const std::filesystem::path& sprites) {
  const std::unique_ptr<KivoTest::DesktopProcess> trayer =
      KivoTest::startTrayHost(desktop.logFolder(), label + "-trayer.log");
  const auto log = desktop.logFolder() / (label + ".log");
  KivoTest::DesktopProcess harness({harnessPath, "--sprites", sprites.string()}, {.log = log});
  const std::optional<pid_t> xServer = desktop.xServerPid();
  if (!xServer || !trayer->running() || !KivoTest::waitUntil(kDeadline, [&] {
        return KivoTest::fileText(log).find("tray icon at") != std::string::npos;
      })) {
    std::cerr << label << ": no X server, or trayer did not embed the icon\n";
    return std::nullopt;
  }
  std::this_thread::sleep_for(kSettle);
  const Phase before{KivoBench::ProcessUsage::cpuSeconds(harness.pid()),
                     KivoBench::ProcessUsage::cpuSeconds(trayer->pid()),
                     KivoBench::ProcessUsage::cpuSeconds(*xServer)};
  const auto threads = KivoBench::ProcessUsage::threads(harness.pid());
  std::this_thread::sleep_for(kSeconds);
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  const Phase spent{KivoBench::ProcessUsage::cpuSeconds(harness.pid()) - before.harness,
                    KivoBench::ProcessUsage::cpuSeconds(trayer->pid()) - before.trayer,
                    KivoBench::ProcessUsage::cpuSeconds(*xServer) - before.xServer};
  std::printf(
      "%s over %.0f s: the harness %.3f %% of a core, trayer %.3f %%, the X server %.3f %%\n",
      label.c_str(), seconds, 100 * spent.harness / seconds, 100 * spent.trayer / seconds,
      100 * spent.xServer / seconds);
  KivoBench::ProcessUsage::printThreadCosts(
      threads, KivoBench::ProcessUsage::threads(harness.pid()), seconds);
  return spent;
}

// Both phases for one harness; false when one of them does not come up.
bool measure(const KivoTest::TestDesktop& desktop, const std::string& label,
             const std::string& harnessPath, const std::filesystem::path& still) {
  const auto walking = inTrayer(desktop, label + " walking", harnessPath, KIVO_SPRITES_DIR);
  const auto standing = inTrayer(desktop, label + " still", harnessPath, still);
  if (!walking || !standing) {
    return false;
  }
  const double frames = kFramesPerSecond * std::chrono::duration<double>(kSeconds).count();
  const auto perFrame = [frames](double walked, double stood) {
    return 1e6 * (walked - stood) / frames;
  };
  std::printf(
      "%s, one frame change: %.1f us of the harness's CPU, %.1f us of trayer's, %.1f us of the X "
      "server's\n",
      label.c_str(), perFrame(walking->harness, standing->harness),
      perFrame(walking->trayer, standing->trayer), perFrame(walking->xServer, standing->xServer));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  KivoTest::TestDesktop desktop({.compositor = false, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  const std::filesystem::path still = stillSet(desktop.logFolder());
  if (!measure(desktop, "kivo-tray-harness", KIVO_TRAY_HARNESS, still)) {
    return 1;
  }
  if (argc > 1 && !measure(desktop, "baseline", argv[1], still)) {
    return 1;
  }
  return 0;
}
