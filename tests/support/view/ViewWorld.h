// A cat view in a test world: a controller on virtual time over a small sprite set whose
// frames are large enough to see (the cat's left half red, its right half blue, transparent
// margins), the fake desktop, and the view at its preferred size as its own window.
//
//   ViewWorld world;
//   world.pet().say("hello", 5);
//   QImage picture = CatViewInspector(world.view()).render(1.5);
#pragma once

#include <memory>
#include <vector>

#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/view/CatView.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/view/FakeDesktop.h"

namespace KivoTest {

class ViewWorld {
 public:
  // Sprite pixels of every frame, and the opaque block within them.
  static constexpr int kFrameWidth = 90;
  static constexpr int kFrameHeight = 108;
  static constexpr int kOpaqueLeft = 10;
  static constexpr int kOpaqueRight = 79;  // inclusive
  static constexpr int kOpaqueTop = 20;
  static constexpr int kHalf = 45;  // columns from here on are blue

  // The clips "stand_sit" (the quiet idle clip, which breathes), "groom", "nap" and
  // "peekright" (hiding at a wall), one frame each, all the same picture; and "twitch" at 10
  // frames a second: that picture twice, then with the top-right opaque pixel cleared.
  // The view talks to `desktop` when given, else to the fake one.
  explicit ViewWorld(KivoApp::Desktop* desktop = nullptr);
  ~ViewWorld();

  static KivoApp::RgbaImage catFrame();

  ControllerWorld& world() { return world_; }
  KivoApp::PetController& pet() { return world_.pet(); }
  ManualLoop& loop() { return world_.loop(); }
  FakeDesktop& desktop() { return desktop_; }
  KivoApp::CatView& view() { return *view_; }

 private:
  ControllerWorld world_;
  FakeDesktop desktop_;
  std::unique_ptr<KivoApp::CatView> view_;
};

}  // namespace KivoTest
