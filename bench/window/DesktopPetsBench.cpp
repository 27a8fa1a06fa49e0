// The idle pet window against Debian's desktop pets, side by side on one test desktop (Xvfb,
// openbox): kivo-harness --window showing the idle clip, oneko and xpenguins, all started at once
// and measured over the same windows: kSeconds with the pointer still, away from the pet, then
// kSeconds with the pointer moving as a hand moves it. Prints for each phase every program's CPU
// share of one core and Kivo's ratio to each of the others, then resident memory and threads.
// Targets: Kivo's idle CPU at most oneko's, under 60 MB resident.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/process/ProcessUsage.h"
#include "bench/window/MovingPointer.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"

namespace {

constexpr auto kSeconds = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

int threadCount(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  return error ? 0 : static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

struct Program {
  std::string name;
  std::unique_ptr<KivoTest::DesktopProcess> process;
  double share = 0;  // CPU % of one core over the last phase
};

// Each program's CPU share of one core over kSeconds, printed with Kivo's (the first) ratios.
void measure(std::vector<Program>& programs, const char* phase) {
  std::vector<double> start;
  for (const Program& program : programs) {
    start.push_back(KivoBench::ProcessUsage::cpuSeconds(program.process->pid()));
  }
  std::this_thread::sleep_for(kSeconds);
  const double seconds = std::chrono::duration<double>(kSeconds).count();
  std::printf("%s, over %.0f s:", phase, seconds);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    programs[i].share =
        100 * (KivoBench::ProcessUsage::cpuSeconds(programs[i].process->pid()) - start[i]) /
        seconds;
    std::printf(" %s %.2f %%", programs[i].name.c_str(), programs[i].share);
  }
  for (std::size_t i = 1; i < programs.size(); ++i) {
    const double other = programs[i].share;
    std::printf(", ratio to %s ", programs[i].name.c_str());
    if (other > 0) {
      std::printf("%.2f", programs[0].share / other);
    } else {
      std::printf("n/a");
    }
  }
  std::printf("\n");
}

}  // namespace

int main() {
  KivoTest::TestDesktop desktop({.compositor = false, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  std::system("xdotool mousemove 5 5");  // the pointer away from the pet
  const auto logs = desktop.logFolder();
  const std::string log = (logs / "harness.log").string();
  std::vector<Program> programs;
  programs.push_back({"kivo", std::make_unique<KivoTest::DesktopProcess>(
                                  std::vector<std::string>{KIVO_HARNESS, "--window", "--desktop",
                                                           "--host", "127.0.0.1", "--port", "0",
                                                           "--sprites", KIVO_SPRITES_DIR},
                                  KivoTest::DesktopProcess::Options{.log = log})});
  // Where Debian installs them (oneko outside a plain PATH).
  for (const std::string pet : {"/usr/games/oneko", "/usr/bin/xpenguins"}) {
    const std::string name = std::filesystem::path(pet).filename();
    programs.push_back(
        {name, std::make_unique<KivoTest::DesktopProcess>(
                   std::vector<std::string>{pet},
                   KivoTest::DesktopProcess::Options{.log = logs / (name + ".log")})});
  }
  if (!KivoTest::waitUntil(std::chrono::seconds(30), [&] {
        return KivoTest::fileText(log).find("listening on") != std::string::npos;
      })) {
    std::cerr << "the windowed harness did not come up\n";
    return 1;
  }
  std::this_thread::sleep_for(kSettle);  // start-up work is not idle work
  for (Program& program : programs) {
    if (!program.process->running()) {
      std::cerr << program.name << " ended early (log in " << logs << ")\n";
      return 1;
    }
  }
  measure(programs, "pointer still");
  {
    const KivoBench::MovingPointer pointer({960, 540}, {600, 400});
    measure(programs, "pointer moving");
  }
  for (const Program& program : programs) {
    std::printf("%s: resident %.1f MB, %d threads\n", program.name.c_str(),
                KivoBench::ProcessUsage::residentMegabytes(program.process->pid()),
                threadCount(program.process->pid()));
  }
  return 0;
}
