// One display pass of the cat view over the shipped sprite set, warm, at scale 1 and 2: the
// breathing idle cat, the busy spinner, the meow bubble, a 4 MiB speech text, and the
// no-compositor paint that also derives the window's shape from the picture's alpha (whole,
// and tick by tick repainting the whole view or only what changed). Each
// iteration moves virtual time on by one frame tick (1/30 s). Target: under 1 ms at scale 1.
// Also the first frame of a cold clip (decode, crop and scale), which must not be a hitch, and
// a clip shown for the first time as a whole, the decodes per minute of an awake hour, the
// awake pet's main-thread CPU per second, and the memory a long speech text leaves behind.
#include <QApplication>
#include <QImage>
#include <QRegion>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatPicture.h"
#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ScaledFrames.h"
#include "bench/process/ProcessUsage.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/FakePowerInhibitor.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/PetControllerInspector.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/FakeDesktop.h"

namespace {

using namespace KivoApp;

QApplication& application() {
  static int argc = 1;
  static char name[] = "CatViewPassBench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// The pet and its view over the shipped sprite set, on virtual time.
struct ShippedView {
  ShippedView() {
    application();
    const Size size = CatView::preferredSize(sprites);
    pet = PetController::create("cat", {.loop = loop,
                                        .sprites = sprites,
                                        .loader = loader,
                                        .random = random,
                                        .wallClock = clock,
                                        .log = log,
                                        .keepAwake = keepAwake,
                                        .idleTime = idle});
    view = std::make_unique<CatView>(Rect{0, 0, size.width, size.height},
                                     CatView::Services{loop, desktop, sprites, random});
    view->controller = pet;
  }

  PetSnapshot& snapshot() { return PetControllerInspector(*pet).snapshot(); }

  Log log{{.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}}};
  BundleLocation location{
      .bundleFolder = std::filesystem::path(KIVO_SPRITES_DIR).parent_path().parent_path(),
      .resourcesFolder = std::nullopt};
  SpriteLibrary sprites{location, log};
  BehaviorConfigLoader loader{location, log};
  SystemRandom random;
  SystemWallClock clock;
  KivoTest::FakeIdleTimeSource idle;
  KivoTest::ManualLoop loop;
  KeepAwake keepAwake{log, loop, loop, std::make_unique<KivoTest::FakePowerInhibitor>()};
  KivoTest::FakeDesktop desktop;
  std::shared_ptr<PetController> pet;
  std::unique_ptr<CatView> view;
};

enum class Scene { idle, busy, meow, hugeSpeech };

void setScene(ShippedView& shipped, Scene scene) {
  PetSnapshot& snapshot = shipped.snapshot();
  CatViewInspector inspect(*shipped.view);
  switch (scene) {
    case Scene::idle:
      break;
    case Scene::busy:
      snapshot.state = PetState::busy;
      snapshot.task = PetTask{.name = "build", .progress = 0.426, .startedAt = {}};
      break;
    case Scene::meow:
      inspect.showMeow("mrraow~!", 1e6);
      break;
    case Scene::hugeSpeech: {
      std::string text;
      while (text.size() < (4u << 20)) {
        text += "a long line of speech that runs far past the edge of the bubble\n";
      }
      snapshot.bubbleText = std::move(text);
      break;
    }
  }
}

void BM_DisplayPass(benchmark::State& state) {
  ShippedView shipped;
  const auto scene = static_cast<Scene>(state.range(0));
  const double scale = static_cast<double>(state.range(1));
  setScene(shipped, scene);
  CatViewInspector inspect(*shipped.view);
  QImage target(shipped.view->size() * scale, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(scale);
  inspect.renderInto(target);  // warm: frames decoded, bubble rendered
  for (auto _ : state) {
    shipped.loop.advance(1.0 / 30);
    inspect.renderInto(target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DisplayPass)
    ->ArgNames({"scene", "scale"})
    ->ArgsProduct({{static_cast<int>(Scene::idle), static_cast<int>(Scene::busy),
                    static_cast<int>(Scene::meow), static_cast<int>(Scene::hugeSpeech)},
                   {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// One (clip, index) for each distinct frame of the set (many clips repeat frames).
std::vector<std::pair<std::string, int64_t>> distinctFrames(const BundleLocation& location) {
  Log quiet{{.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}}};
  SpriteLibrary everything(location, quiet, std::numeric_limits<std::size_t>::max());
  std::set<const void*> seen;
  std::vector<std::pair<std::string, int64_t>> frames;
  for (const std::string& clip : everything.allActions()) {
    const auto count = static_cast<int64_t>(everything.frameCount(clip));
    for (int64_t index = 0; index < count; ++index) {
      if (seen.insert(everything.image(clip, index).get()).second) {
        frames.emplace_back(clip, index);
      }
    }
  }
  return frames;
}

// The first frame of a clip that has not been shown for a while, as the display pass gets it:
// decoded from its PNG bytes and kept by the catalogue, then scaled to the device size. Each
// iteration takes the next distinct frame of the set; going round all of them evicts every
// frame from both caches before its turn comes again.
void BM_ColdClipFirstFrame(benchmark::State& state) {
  ShippedView shipped;
  const double scale = static_cast<double>(state.range(0));
  const SpriteLibrary::PointSize stage = shipped.sprites.stageSize();
  const QSize device(static_cast<int>(stage.width * scale), static_cast<int>(stage.height * scale));
  const std::vector<std::pair<std::string, int64_t>> frames = distinctFrames(shipped.location);
  for (const auto& [clip, index] : frames) {  // every frame file read: only the first show is timed
    shipped.sprites.frameCount(clip);
  }
  ScaledFrames scaled(CatPicture::kScaledFrames);
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [clip, index] = frames[next];
    next = (next + 1) % frames.size();
    benchmark::DoNotOptimize(
        scaled.scaled(shipped.sprites.image(clip, index), device, false).constBits());
  }
  state.counters["cache_mib"] = static_cast<double>(shipped.sprites.decodedBytes()) / (1 << 20);
}
BENCHMARK(BM_ColdClipFirstFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A clip shown for the first time, as the idle pet keeps meeting them: its frame list checked,
// then each frame decoded, scaled to the device size and its hit mask built. Each iteration
// takes the next clip of the set, on a catalogue that has read every file (as the view's stage
// does at start) but shown none; "frame" is the time per frame shown.
void BM_ClipShownFirst(benchmark::State& state) {
  ShippedView shipped;
  const SpriteLibrary::PointSize stage = shipped.sprites.stageSize();
  const QSize device(static_cast<int>(stage.width), static_cast<int>(stage.height));
  std::unique_ptr<SpriteLibrary> sprites;
  std::unique_ptr<ScaledFrames> scaled;
  std::vector<std::string> clips;
  std::size_t next = 0;
  double frames = 0;
  for (auto _ : state) {
    if (!sprites || next == clips.size()) {
      state.PauseTiming();
      sprites = std::make_unique<SpriteLibrary>(shipped.location, shipped.log);
      sprites->stageSize();
      scaled = std::make_unique<ScaledFrames>(CatPicture::kScaledFrames);
      clips = sprites->allActions();
      next = 0;
      state.ResumeTiming();
    }
    const std::string& clip = clips[next++];
    const auto count = static_cast<int64_t>(sprites->frameCount(clip));
    for (int64_t index = 0; index < count; ++index) {
      benchmark::DoNotOptimize(scaled->scaled(sprites->image(clip, index), device, false).bits());
      benchmark::DoNotOptimize(sprites->alphaMask(clip, index));
    }
    frames += static_cast<double>(count);
  }
  state.counters["frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipShownFirst)->Unit(benchmark::kMicrosecond);

// Moves virtual time on by `seconds`, instant by instant: what the tasks of one instant ask the
// decoding worker for is decoded and posted before the next instant, as the worker has the time
// on real time. Tasks of one instant (an engine tick and a frame tick together) give it none.
void advanceGivingTheWorkerTime(KivoTest::ManualLoop& loop, CatViewInspector& inspect,
                                double seconds) {
  const MainLoop::Clock::time_point end = loop.now() + MainLoop::delayFor(seconds);
  for (auto due = loop.nextDue(); due && *due <= end; due = loop.nextDue()) {
    // A nanosecond on: the seconds between two clock readings round back to one less at times.
    loop.advance(std::chrono::duration<double>(*due - loop.now()).count() + 1e-9);
    inspect.waitForFramesAhead();
    loop.runPending();
  }
  loop.advance(std::chrono::duration<double>(end - loop.now()).count());
}

// The awake pet left alone for an hour of virtual time, drawn on every frame tick as the view
// draws it, its broadcasts waking the view as the panel does: the decodes per minute on the main
// thread in the first ten minutes (the clips' first shows) and in the fifty after them (target:
// none but where the worker was given no time), the decoding worker's decodes per minute, the
// frames the main thread scaled itself per minute in the fifty minutes, and the catalogue's
// cache.
void BM_AwakeHour(benchmark::State& state) {
  constexpr int kFirstMinutes = 10;
  constexpr int kMinutes = 60;
  constexpr int kTicksPerMinute = 60 * 30;
  double firstRate = 0;
  double laterRate = 0;
  double aheadRate = 0;
  double scaledRate = 0;
  for (auto _ : state) {
    ShippedView shipped;
    shipped.random = SystemRandom(1);
    const KivoApp::Subscription waking = shipped.pet->addChangeListener(
        [&](const PetSnapshot&) { shipped.view->wake(); });  // as the panel
    shipped.pet->startAutonomy();
    CatViewInspector inspect(*shipped.view);
    QImage target(shipped.view->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t decodedBefore = 0;
    std::size_t scaledBefore = 0;
    for (int minute = 0; minute < kMinutes; ++minute) {
      if (minute == kFirstMinutes) {
        decodedBefore = shipped.sprites.framesDecoded();
        scaledBefore = inspect.framesScaled();
        firstRate = static_cast<double>(decodedBefore) / kFirstMinutes;
      }
      for (int tick = 0; tick < kTicksPerMinute; ++tick) {
        advanceGivingTheWorkerTime(shipped.loop, inspect, 1.0 / 30);
        inspect.renderInto(target);
      }
    }
    laterRate = static_cast<double>(shipped.sprites.framesDecoded() - decodedBefore) /
                (kMinutes - kFirstMinutes);
    aheadRate = static_cast<double>(inspect.framesDecodedAhead()) / kMinutes;
    scaledRate =
        static_cast<double>(inspect.framesScaled() - scaledBefore) / (kMinutes - kFirstMinutes);
    state.counters["cache_mib"] = static_cast<double>(shipped.sprites.decodedBytes()) / (1 << 20);
  }
  state.counters["decodes_per_min_first"] = firstRate;
  state.counters["decodes_per_min_later"] = laterRate;
  state.counters["worker_decodes_per_min"] = aheadRate;
  state.counters["scales_per_min_later"] = scaledRate;
}
BENCHMARK(BM_AwakeHour)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU seconds this thread has used so far.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The awake pet's main thread: the engine and the view's frame ticks as the loop runs them for
// ten minutes of virtual time after ten minutes of warm-up, broadcasts waking the view as the
// panel does, nothing drawn besides the ticks' own passes (put on the fake desktop). CPU of
// this thread alone, per second of pet time (the decoding worker's time is not in it).
void BM_AwakeMainThread(benchmark::State& state) {
  constexpr double kWarmUp = 600;
  constexpr double kMeasured = 600;
  constexpr double kTick = 1.0 / 30;
  double perSecond = 0;
  for (auto _ : state) {
    ShippedView shipped;
    shipped.random = SystemRandom(1);
    const KivoApp::Subscription waking =
        shipped.pet->addChangeListener([&](const PetSnapshot&) { shipped.view->wake(); });
    shipped.desktop.presenting = true;  // changes are put on the window, as on X11
    shipped.pet->startAutonomy();
    CatViewInspector inspect(*shipped.view);
    for (double at = 0; at < kWarmUp; at += kTick) {
      advanceGivingTheWorkerTime(shipped.loop, inspect, kTick);
    }
    const double before = threadSeconds();
    for (double at = 0; at < kMeasured; at += kTick) {
      advanceGivingTheWorkerTime(shipped.loop, inspect, kTick);
    }
    perSecond = (threadSeconds() - before) / kMeasured;
  }
  state.counters["main_thread_us_per_s"] = perSecond * 1e6;
}
BENCHMARK(BM_AwakeMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole paint without a compositor: the pass into a picture, the shape from its alpha,
// the picture onto the window.
void BM_NoCompositorPaint(benchmark::State& state) {
  ShippedView shipped;
  shipped.desktop.compositor = false;
  CatViewInspector inspect(*shipped.view);
  inspect.paint();
  for (auto _ : state) {
    shipped.loop.advance(1.0 / 30);
    benchmark::DoNotOptimize(inspect.paint().constBits());
  }
  state.counters["shapes_sent"] = static_cast<double>(shipped.desktop.boundingShapes.size());
}
BENCHMARK(BM_NoCompositorPaint)->Unit(benchmark::kMicrosecond);

// The idle cat without a compositor, tick by tick: a tick whose picture changed repaints the
// whole view (0) or only what changed (1), as the window system asks for it.
void BM_NoCompositorIdleTicks(benchmark::State& state) {
  ShippedView shipped;
  shipped.desktop.compositor = false;
  CatViewInspector inspect(*shipped.view);
  inspect.paint();
  const bool onlyChanged = state.range(0) == 1;
  QImage window(shipped.view->size(), QImage::Format_ARGB32_Premultiplied);
  double repaints = 0;
  double pixels = 0;
  for (auto _ : state) {
    shipped.loop.advance(1.0 / 30);
    if (const std::optional<QRect> area = inspect.changedArea()) {
      const QRect repaint = onlyChanged ? *area : shipped.view->rect();
      shipped.view->render(&window, repaint.topLeft(), QRegion(repaint));
      repaints += 1;
      pixels += repaint.width() * repaint.height();
    }
  }
  state.counters["repaints_per_tick"] =
      benchmark::Counter(repaints, benchmark::Counter::kAvgIterations);
  state.counters["pixels_per_repaint"] = repaints > 0 ? pixels / repaints : 0;
}
BENCHMARK(BM_NoCompositorIdleTicks)
    ->ArgName("only_changed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Heap and anonymous memory of this process, MiB.
double anonymousMegabytes() {
  double megabytes = 0;
  for (const auto& [mapping, size] : KivoBench::ProcessUsage::residentByMapping(getpid(), 1e9)) {
    if (mapping == "[heap]" || mapping == "[anonymous]") {
      megabytes += size;
    }
  }
  return megabytes;
}

// What a 4 MiB speech text leaves in memory once its bubble has ended and a pass has shown that:
// the heap and anonymous memory then, against before the text came (target: about nothing).
void BM_SpeechEndedMemory(benchmark::State& state) {
  ShippedView shipped;
  CatViewInspector inspect(*shipped.view);
  inspect.render();
  double kept = 0;
  for (auto _ : state) {
    const double before = anonymousMegabytes();
    setScene(shipped, Scene::hugeSpeech);
    inspect.render();
    std::string().swap(shipped.snapshot().bubbleText);  // the bubble ends
    inspect.render();
    kept += anonymousMegabytes() - before;
  }
  state.counters["kept_MiB"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpeechEndedMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
