/*
 * Builds a sprite set on disk and a live cat view over it, so tests can check pixels against known
 * colours and edges. The constructor describes the clips to ControllerWorld and hands it a
 * callback that writes their PNG frames. It then sizes a CatView from the sprites in that world
 * and attaches the world's controller.
 */
#include "tests/support/view/ViewWorld.h"

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

constexpr const char* kClips[] = {"stand_sit", "groom", "nap", "peekright"};

std::vector<FixtureClip> clips() {
  std::vector<FixtureClip> list;
  for (const char* name : kClips) {
    list.push_back({.name = name, .frames = 1});
  }
  list.push_back({.name = "twitch", .frames = 0});
  return list;
}

}  // namespace

KivoApp::RgbaImage ViewWorld::catFrame() {
  auto image = KivoApp::RgbaImage::transparent(kFrameWidth, kFrameHeight);
  for (int row = kOpaqueTop; row < kFrameHeight; ++row) {
    for (int col = kOpaqueLeft; col <= kOpaqueRight; ++col) {
      const std::size_t at = image.offset(col, row);
      // Channels are R, G, B, A: column 44 sets byte 0 (red), column 45 sets byte 2 (blue). Alpha
      // is 255 throughout the block, so premultiplied and straight values agree.
      image.pixels[at + (col < kHalf ? 0 : 2)] = 255;
      image.pixels[at + 3] = 255;
    }
  }
  return image;
}

ViewWorld::ViewWorld(KivoApp::Desktop* desktop)
    : world_(clips(), EngineWorld::behavior(), SeededRandom::kDefaultSeed,
             [](SpriteSetFixture& set) {
               for (const char* name : kClips) {
                 set.writeFrame(name, "frame_000.png", catFrame());
               }
               set.writeFrame("twitch", "frame_000.png", catFrame());
               set.writeFrame("twitch", "frame_001.png", catFrame());
               KivoApp::RgbaImage twitched = catFrame();
               // This pixel is in column 79, the blue half, so zeroing blue and alpha leaves all
               // four channels at 0.
               twitched.pixels[twitched.offset(kOpaqueRight, kOpaqueTop) + 2] = 0;
               twitched.pixels[twitched.offset(kOpaqueRight, kOpaqueTop) + 3] = 0;
               set.writeFrame("twitch", "frame_002.png", twitched);
             }) {
  const KivoApp::Size size = KivoApp::CatView::preferredSize(world_.sprites());
  view_ = std::make_unique<KivoApp::CatView>(
      KivoApp::Rect{0, 0, size.width, size.height},
      KivoApp::CatView::Services{.loop = world_.loop(),
                                 .desktop = desktop ? *desktop : desktop_,
                                 .sprites = world_.sprites(),
                                 .random = world_.random()});
  // Without a controller the view draws nothing and is never hit.
  view_->controller = world_.petPointer();
}

ViewWorld::~ViewWorld() = default;

}  // namespace KivoTest
