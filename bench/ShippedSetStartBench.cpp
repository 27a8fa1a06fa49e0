// Main-thread cost at start of the shipped sprite set: registering it and answering hasAction()
// for every clip, as a fresh process does (files in the page cache); then the one-time stage
// computation the window makes, which checks every frame file of the set.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace {

KivoApp::Log& quietLog() {
  static KivoApp::Log log(
      {.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}});
  return log;
}

KivoApp::BundleLocation shippedSet() {
  return {.bundleFolder = std::filesystem::path(KIVO_SPRITES_DIR).parent_path().parent_path(),
          .resourcesFolder = std::nullopt};
}

void RegisterAndAskEveryClip(benchmark::State& state) {
  std::size_t clips = 0;
  for (auto _ : state) {
    KivoApp::SpriteLibrary library(shippedSet(), quietLog());
    clips = 0;
    for (const std::string& clip : library.allActions()) {
      clips += library.hasAction(clip) ? 1 : 0;
    }
  }
  state.counters["clips"] = static_cast<double>(clips);
}
BENCHMARK(RegisterAndAskEveryClip)->Unit(benchmark::kMillisecond);

void StageOfTheShippedSet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    KivoApp::SpriteLibrary library(shippedSet(), quietLog());
    library.loadAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(library.stageSize());
  }
}
BENCHMARK(StageOfTheShippedSet)->Unit(benchmark::kMillisecond);

}  // namespace
