// Context detection on the test desktop: one detector tick over 50 client windows with the
// window cache warm (target: under 50 microseconds) and cold (a fresh connection's first tick),
// and the CPU that the context services (window list, sound-server thread, one tick a second)
// add while the desktop idles (target: under 0.05 % of one core), measured beside bare
// wake-ups in the same run. KIVO_BENCH_IDLE_SECONDS shortens the idle runs (60 s by default).
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/BehaviorConfigCodec.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/platform/InputActivity.h"
#include "KivoApp/platform/PulseAudioActivity.h"
#include "KivoApp/platform/X11Workspace.h"
#include "KivoApp/shell/core/ContextDetector.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"

namespace {

using KivoApp::ContextDetector;
using KivoApp::MainLoop;
using KivoApp::X11Workspace;

constexpr int kClientWindows = 50;

KivoApp::Log& quietLog() {
  static KivoApp::Log log({.filePath = std::filesystem::path("/dev/null"),
                           .standardError = false,
                           .systemLog = false,
                           .observer = {}});
  return log;
}

// The shipped behaviour file's context section (its application-id lists).
KivoApp::ContextConfig shippedContext() {
  std::ifstream file(KIVO_SHIPPED_BEHAVIOR);
  std::stringstream text;
  text << file.rdbuf();
  auto decoded = KivoApp::BehaviorConfigCodec::decode(text.str());
  return decoded && decoded.value().profile.context ? *decoded.value().profile.context
                                                    : KivoApp::ContextConfig{};
}

// The desktop with 50 client windows, the last of them (a code editor) in front.
struct Desktop {
  KivoTest::TestDesktop desktop{{.compositor = false, .sessionBus = false, .sound = true}};
  std::vector<std::unique_ptr<KivoTest::TestWindow>> windows;

  Desktop() {
    for (int i = 0; i < kClientWindows; ++i) {
      const bool last = i == kClientWindows - 1;
      windows.push_back(std::make_unique<KivoTest::TestWindow>(KivoTest::TestWindow::Options{
          .gtkApplicationId = last ? "code" : "org.example.App" + std::to_string(i),
          .pid = 1000 + i,
          .width = 200,
          .height = 150,
          .activate = last}));
    }
  }

  static Desktop& shared() {
    static Desktop instance;
    return instance;
  }
};

struct Services {
  X11Workspace workspace{quietLog(), 1.0};
  KivoApp::PulseAudioActivity audio{quietLog()};
  KivoApp::InputActivity idle{quietLog()};
  ContextDetector detector{
      shippedContext(),
      {.workspace = workspace, .windows = workspace, .audio = audio, .idleTime = idle}};
};

bool ready(benchmark::State& state, Desktop& desktop) {
  if (!desktop.desktop.ready()) {
    state.SkipWithError(desktop.desktop.failure().c_str());
    return false;
  }
  return true;
}

void BM_DetectorTickCached(benchmark::State& state) {
  Desktop& desktop = Desktop::shared();
  if (!ready(state, desktop)) {
    return;
  }
  Services services;
  KivoTest::waitUntil(std::chrono::seconds(10), [&] {
    return services.workspace.runningApplicationIds().size() >= kClientWindows;
  });
  const uint64_t readsBefore = services.workspace.propertyReads();
  for (auto _ : state) {
    benchmark::DoNotOptimize(services.detector.sample(MainLoop::Clock::now()));
  }
  state.counters["reads_per_tick"] =
      benchmark::Counter(static_cast<double>(services.workspace.propertyReads() - readsBefore),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DetectorTickCached)->Unit(benchmark::kMicrosecond);

void BM_DetectorTickUncached(benchmark::State& state) {
  Desktop& desktop = Desktop::shared();
  if (!ready(state, desktop)) {
    return;
  }
  KivoApp::PulseAudioActivity audio(quietLog());
  KivoApp::InputActivity idle(quietLog());
  const KivoApp::ContextConfig context = shippedContext();
  for (auto _ : state) {
    state.PauseTiming();
    auto workspace = std::make_unique<X11Workspace>(quietLog(), 1.0);
    ContextDetector detector(
        context,
        {.workspace = *workspace, .windows = *workspace, .audio = audio, .idleTime = idle});
    state.ResumeTiming();
    benchmark::DoNotOptimize(detector.sample(MainLoop::Clock::now()));
    state.PauseTiming();
    workspace.reset();  // the connection closes outside the timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DetectorTickUncached)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of this process over `seconds` one-second wake-ups, each running `tick`.
template <class Tick>
double cpuOverWakeups(int seconds, Tick tick) {
  const double before = processCpuSeconds();
  auto next = std::chrono::steady_clock::now();
  for (int second = 0; second < seconds; ++second) {
    next += std::chrono::seconds(1);
    std::this_thread::sleep_until(next);  // the pet's timer, in a benchmark of idle cost
    tick();
  }
  return processCpuSeconds() - before;
}

// The services' cost over an idle minute (their threads plus one tick a second), beside the
// same minute of bare wake-ups, whose cost a pet's own timers already pay.
void BM_ContextServicesIdleCpu(benchmark::State& state) {
  Desktop& desktop = Desktop::shared();
  if (!ready(state, desktop)) {
    return;
  }
  const char* configured = std::getenv("KIVO_BENCH_IDLE_SECONDS");
  const int seconds = configured != nullptr ? std::atoi(configured) : 60;
  for (auto _ : state) {
    const double bare = cpuOverWakeups(seconds, [] {});
    Services services;
    // The first tick reads every window and the sound server connects: start-up, not idling.
    KivoTest::waitUntil(std::chrono::seconds(10), [&] {
      return services.audio.defaultOutputDevice().has_value() &&
             services.workspace.runningApplicationIds().size() >= kClientWindows;
    });
    const double served = cpuOverWakeups(seconds, [&] {
      benchmark::DoNotOptimize(services.detector.sample(MainLoop::Clock::now()));
    });
    state.counters["bare_wakeups_ms"] = bare * 1e3;
    state.counters["with_services_ms"] = served * 1e3;
    state.counters["added_percent_of_one_core"] = 100.0 * (served - bare) / seconds;
  }
}
BENCHMARK(BM_ContextServicesIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
