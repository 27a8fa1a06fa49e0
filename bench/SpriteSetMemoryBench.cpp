// Resident memory of a headless pet that has shown every frame of every clip of the shipped
// sprite set once (image and hit mask), as the catalogue keeps it: reported as the counters
// rss_mib (after the pass) and peak_rss_mib. The target is under 80 MB.
#include <cstdint>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace {

constexpr double kBytesPerKib = 1024;

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB, 0 when absent.
double statusMib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field + ":") {
      double kib = 0;
      status >> kib;
      return kib / kBytesPerKib;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void EveryFrameOfTheShippedSetOnce(benchmark::State& state) {
  KivoApp::Log log(
      {.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}});
  const KivoApp::BundleLocation location{
      .bundleFolder = std::filesystem::path(KIVO_SPRITES_DIR).parent_path().parent_path(),
      .resourcesFolder = std::nullopt};
  int64_t frames = 0;
  for (auto _ : state) {
    KivoApp::SpriteLibrary library(location, log);
    benchmark::DoNotOptimize(library.stageSize());
    frames = 0;
    for (const std::string& clip : library.allActions()) {
      const auto count = static_cast<int64_t>(library.frameCount(clip));
      for (int64_t index = 0; index < count; ++index) {
        benchmark::DoNotOptimize(library.image(clip, index));
        benchmark::DoNotOptimize(library.alphaMask(clip, index));
      }
      frames += count;
    }
    benchmark::DoNotOptimize(library.peekWallInset("peekright"));
    state.counters["rss_mib"] = statusMib("VmRSS");
    state.counters["cache_mib"] = library.decodedBytes() / kBytesPerKib / kBytesPerKib;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["peak_rss_mib"] = statusMib("VmHWM");
}
BENCHMARK(EveryFrameOfTheShippedSetOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
