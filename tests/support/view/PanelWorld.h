// A pet panel in a test world: a controller on virtual time over clips large enough to see and
// hit (the ViewWorld cat picture), the fake desktop with one 1920 x 1080 screen, and the panel
// placed where a test wants it. Pointer helpers press, drag and release on the cat the way the
// window system delivers it.
//
//   PanelWorld world({"groom"});             // randomClick list
//   world.placeAt({800, 300});               // panel origin, screen points
//   world.click(world.catPoint());
//   world.tick(1);                            // one second of frame ticks
#pragma once

#include <QEvent>
#include <QPointF>
#include <memory>
#include <string>
#include <vector>

#include "KivoApp/view/PetPanel.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/view/FakeDesktop.h"

namespace KivoTest {

class PanelWorld {
 public:
  // The clips every panel world has, one frame each of the ViewWorld cat picture.
  static const std::vector<FixtureClip>& clips();

  // `randomClick` goes into the manifest; the loop wakes as `wakes` says.
  explicit PanelWorld(const std::vector<std::string>& randomClick = {},
                      ManualLoop::Wakes wakes = ManualLoop::Wakes::atEveryDueTime);
  ~PanelWorld();

  ControllerWorld& world() { return world_; }
  KivoApp::PetController& pet() { return world_.pet(); }
  ManualLoop& loop() { return world_.loop(); }
  FakeDesktop& desktop() { return desktop_; }
  KivoApp::PetPanel& panel() { return *panel_; }
  KivoApp::CatView& view() { return panel_->catView(); }
  // Destroys the panel, which leaves the controller without a window.
  void destroyPanel() { panel_.reset(); }

  // Moves the panel's origin (bottom-left screen points) and reports it.
  void placeAt(KivoApp::Point origin);
  // A global Qt point over the middle of the cat, once a display pass has recorded its mask.
  QPointF catPoint();
  // A global Qt point of the panel that is far from any cat pixel.
  QPointF emptyPoint() const;

  // Pointer actions at global Qt points: the fake pointer moves, the button state follows and
  // the widget under the pointer (the view or a bar button) gets the event the window system
  // would send.
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton);
  void drag(QPointF to);
  void release(QPointF at, Qt::MouseButton button = Qt::LeftButton);
  void click(QPointF at) {
    press(at);
    release(at);
  }
  // The event alone, the fake pointer and buttons left as they are: an event the view handles
  // after the pointer has moved on.
  void deliver(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held);
  // Runs the frame ticks (and everything else due) for `seconds` of virtual time.
  void tick(double seconds) { loop().advance(seconds); }

 private:
  ControllerWorld world_;
  FakeDesktop desktop_;
  std::unique_ptr<KivoApp::PetPanel> panel_;
};

}  // namespace KivoTest
