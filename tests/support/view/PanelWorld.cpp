/*
 * Builds a pet panel on a fake desktop and plays mouse input to it in screen coordinates. press(),
 * drag() and release() first bring the desktop's pointer and button state up to date and then hand
 * a Qt event to deliver(), which finds the widget to receive it. catPoint() and emptyPoint()
 * supply screen positions to aim at.
 */
#include "tests/support/view/PanelWorld.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/view/ViewWorld.h"

namespace KivoTest {

const std::vector<FixtureClip>& PanelWorld::clips() {
  static const std::vector<FixtureClip> list = {
      {.name = "stand_sit"},  {.name = "groom"},      {.name = "lie"},
      {.name = "restenter"},  {.name = "swapsit"},    {.name = "swapstand"},
      {.name = "sitrest"},    {.name = "sleepenter"}, {.name = "sleeploop"},
      {.name = "peekright"},  {.name = "peekout"},    {.name = "walkoutright", .seconds = 2},
      {.name = "writeenter"}, {.name = "writeloop"},  {.name = "writedone"},
      {.name = "phoneenter"}, {.name = "phoneloop"},  {.name = "phonedone"},
      {.name = "knitenter"},  {.name = "knitloop"},   {.name = "knitdone"},
  };
  return list;
}

namespace {

// Builds the JSON by hand: "groom" and "lie" give {"randomClick": ["groom", "lie"]}, and an empty
// list gives []. Names are not escaped, so they must not contain quotes or backslashes.
std::string manifestFor(const std::vector<std::string>& randomClick) {
  std::string manifest = R"({"randomClick": [)";
  for (std::size_t i = 0; i < randomClick.size(); ++i) {
    manifest += (i == 0 ? "\"" : ", \"") + randomClick[i] + "\"";
  }
  return manifest + "]}";
}

}  // namespace

PanelWorld::PanelWorld(const std::vector<std::string>& randomClick, ManualLoop::Wakes wakes)
    : world_(
          clips(), EngineWorld::behavior(), SeededRandom::kDefaultSeed,
          [&randomClick](SpriteSetFixture& set) {
            set.writeManifest(manifestFor(randomClick));
            for (const FixtureClip& clip : clips()) {
              // The clips keep the default of one frame, so this picture is the only frame each
              // needs.
              set.writeFrame(clip.name, "frame_000.png", ViewWorld::catFrame());
            }
          },
          wakes) {
  panel_ = std::make_unique<KivoApp::PetPanel>(
      world_.petPointer(), KivoApp::PetPanel::Services{.loop = world_.loop(),
                                                       .desktop = desktop_,
                                                       .sprites = world_.sprites(),
                                                       .random = world_.random()});
}

PanelWorld::~PanelWorld() = default;

void PanelWorld::placeAt(KivoApp::Point origin) {
  panel_->setOrigin(origin);
  panel_->reportCenter();
}

QPointF PanelWorld::catPoint() {
  // A display pass records the mask the hit tests use.
  QPixmap sink(view().size());
  sink.fill(Qt::transparent);
  view().render(&sink);
  const KivoApp::Rect content = view().catContentRectInWindow();
  const KivoApp::ViewSpace space(view().height());
  // Adding the window's origin turns the widget point into a screen point. This takes the view's
  // corner to be the window's corner, as deliver() does when it subtracts the origin.
  return QPointF(desktop_.windowOrigin(*panel_)) +
         space.toWidget(KivoApp::Point{content.midX(), content.midY()});
}

QPointF PanelWorld::emptyPoint() const {
  return QPointF(desktop_.windowOrigin(*panel_)) + QPointF(2, 2);
}

// Pointer waits run inside movePointer(), before the button counts as down; the event comes last,
// so its handlers find the desktop already in the pressed state.
void PanelWorld::press(QPointF at, Qt::MouseButton button) {
  desktop_.movePointer(at);
  desktop_.buttonDown = true;
  deliver(QEvent::MouseButtonPress, at, button, button);
}

void PanelWorld::drag(QPointF to) {
  desktop_.movePointer(to);
  // A move has no button of its own, only held ones. The left button is reported as held whatever
  // press() was given, and buttonDown is left as it was.
  deliver(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

void PanelWorld::release(QPointF at, Qt::MouseButton button) {
  desktop_.movePointer(at);
  desktop_.buttonDown = false;
  // As in Qt, the released button is named as the cause but is no longer among those held.
  deliver(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void PanelWorld::deliver(QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::MouseButtons held) {
  // With the window at (100, 50), a screen point (130, 70) becomes (30, 20) in the view.
  const QPointF local = at - QPointF(desktop_.windowOrigin(*panel_));
  // As Qt routes it: to the widget under the pointer, which passes an event it ignores to its
  // parent.
  QWidget* under = view().childAt(local.toPoint());
  // childAt() gives null where no child lies under the point, and the view itself then takes the
  // event.
  QWidget* receiver = under ? under : &view();
  const QPointF inReceiver = receiver->mapFrom(&view(), local);
  // Carries three positions: in the receiver, in the window and on the screen.
  QMouseEvent event(type, inReceiver, local, at, button, held, Qt::NoModifier);
  // sendEvent() returns after the handlers have run, so the event can live on the stack and a test
  // can check the outcome at once.
  QCoreApplication::sendEvent(receiver, &event);
}

}  // namespace KivoTest
