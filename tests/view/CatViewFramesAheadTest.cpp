// A clip's frames are decoded and scaled on a worker before the ticks that show them: once the
// snapshot asks for a clip, neither its frame ticks nor a display pass decode or scale a frame,
// and whether the worker is done in time or not, every pass shows the frame its time asks for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/view/CatView.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/FakeDesktop.h"

namespace KivoApp {
namespace {

using KivoTest::ControllerWorld;

constexpr double kTick = 1.0 / CatView::kTicksPerSecond;
// A looping clip of distinct frames whose changes never fall on a tick time.
constexpr const char* kClip = "pace";
constexpr int kFrames = 5;
constexpr double kFps = 9.5;
constexpr int kTicksShown = 60;

class CatViewFramesAheadTest : public testing::Test {
 protected:
  CatViewFramesAheadTest() {
    const Size size = CatView::preferredSize(world.sprites());
    view = std::make_unique<CatView>(Rect{0, 0, size.width, size.height},
                                     CatView::Services{.loop = world.loop(),
                                                       .desktop = desktop,
                                                       .sprites = world.sprites(),
                                                       .random = world.random()});
    view->controller = world.petPointer();
    world.loop().advance(1);
  }

  // Asks for the clip and steps tick by tick through kTicksShown ticks, drawing each; the frames
  // shown that are not the one the time asks for. With `workerInTime` the clip comes as a
  // broadcast does (the panel wakes the view for it) and the worker's frames are kept before the
  // next tick; else a display pass meets the clip first, before any of its frames was asked for.
  int wrongFramesWhilePlaying(bool workerInTime) {
    CatViewInspector inspect(*view);
    world.inspect().snapshot().activeAnimation = kClip;
    const auto settle = [&] {
      if (workerInTime) {
        inspect.waitForFramesAhead();
        world.loop().runPending();
      }
    };
    if (workerInTime) {
      view->wake();
      settle();
      world.loop().advance(kTick);
    }
    const double start = world.loop().nowSeconds();
    int wrong = 0;
    for (int tick = 0; tick <= kTicksShown; ++tick) {
      inspect.render();
      const auto expected = static_cast<int64_t>(
          std::fmod(std::floor((world.loop().nowSeconds() - start) * kFps), kFrames));
      wrong += inspect.shownFrame() != world.sprites().image(kClip, expected);
      settle();
      world.loop().advance(kTick);
    }
    return wrong;
  }

  // The clip's frames are pictures of their own, none of them the idle clip's.
  ControllerWorld world{{{.name = "stand_sit"}, {.name = kClip, .frames = kFrames, .fps = kFps}},
                        KivoTest::EngineWorld::behavior(),
                        KivoTest::SeededRandom::kDefaultSeed,
                        [](KivoTest::SpriteSetFixture& set) {
                          for (int frame = 0; frame < kFrames; ++frame) {
                            set.writeFrame(kClip, "frame_00" + std::to_string(frame) + ".png",
                                           KivoTest::SpriteSetFixture::frameImage(kFrames + frame));
                          }
                        }};
  KivoTest::FakeDesktop desktop;
  std::unique_ptr<CatView> view;
};

TEST_F(CatViewFramesAheadTest, AClipsFramesAreDecodedAndScaledOnTheWorkerBeforeTheirTicks) {
  const std::size_t decodedBefore = world.sprites().framesDecoded();
  const std::size_t scaledBefore = CatViewInspector(*view).framesScaled();
  EXPECT_EQ(wrongFramesWhilePlaying(true), 0);
  EXPECT_EQ(world.sprites().framesDecoded(), decodedBefore)
      << "a tick or a display pass decoded a frame the worker had decoded ahead";
  EXPECT_EQ(CatViewInspector(*view).framesScaled(), scaledBefore)
      << "a tick or a display pass scaled a frame the worker had scaled ahead";
  EXPECT_EQ(CatViewInspector(*view).framesDecodedAhead(), static_cast<std::size_t>(kFrames));
}

// Its frames wait for the view's next pass: making them costs the main loop no wake-up.
TEST_F(CatViewFramesAheadTest, TheWorkersFramesWakeNoOne) {
  world.loop().advance(kTick / 2);  // between two tick times
  world.inspect().snapshot().activeAnimation = kClip;
  view->wake();
  CatViewInspector(*view).waitForFramesAhead();
  const std::optional<MainLoop::Clock::time_point> due = world.loop().nextDue();
  EXPECT_TRUE(!due || *due > world.loop().now()) << "the worker's frames woke the main loop";
}

TEST_F(CatViewFramesAheadTest, AFrameTheWorkerHasNotDeliveredYetIsStillShownAtItsTime) {
  EXPECT_EQ(wrongFramesWhilePlaying(false), 0);
}

}  // namespace
}  // namespace KivoApp
