#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include "KivoApp/platform/X11WindowServer.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/platform/PrivateXServer.h"

// Xlib last: its macros break other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace KivoApp {
namespace {

using Kind = WindowServer::Event::Kind;
using testing::ElementsAre;
using testing::IsEmpty;

// A window server on a private Xvfb without a window manager, and a second client playing the
// compositing manager and the window's owner.
class X11WindowServerTest : public KivoTest::OnPrivateXServer<X11WindowServer> {
 protected:
  void SetUpOnServer() override {
    window = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 16, 16, 0, 0, 0);
    XSync(other, False);
  }

  // What the server reports, kind and window, until `count` events came or the deadline passed.
  std::vector<std::pair<Kind, unsigned long>> eventsFromTheSocket(std::size_t count) {
    std::vector<std::pair<Kind, unsigned long>> events;
    KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] {
      pollfd socket{.fd = service->socket(), .events = POLLIN, .revents = 0};
      ::poll(&socket, 1, 0);
      service->takeEvents(
          [&](const WindowServer::Event& e) { events.emplace_back(e.kind, e.window); });
      return events.size() >= count;
    });
    return events;
  }

  std::vector<Kind> unannouncedEvents() {
    std::vector<Kind> kinds;
    service->takeUnannouncedEvents([&](const WindowServer::Event& e) { kinds.push_back(e.kind); });
    return kinds;
  }

  std::vector<XRectangle> shape(int kind) {
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(other, window, kind, &count, &ordering);
    std::vector<XRectangle> list(rectangles, rectangles + count);
    XFree(rectangles);
    return list;
  }

  // Format-32 items as on the wire (Xlib widens them to longs, sign included).
  std::optional<std::vector<uint32_t>> cardinals(const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(other, window, XInternAtom(other, property, False), 0, 16, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
      return std::nullopt;
    }
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    std::vector<uint32_t> list(items, items + count);
    XFree(data);
    return list;
  }

  Window window = 0;
};

// The compositor's selection taken and let go reports one change each, through the socket or,
// read along with the reply to another request, through the unannounced take alone.
TEST_F(X11WindowServerTest, ReportsCompositorChanges) {
  EXPECT_FALSE(service->compositorPresent());
  const Atom selection = XInternAtom(other, "_NET_WM_CM_S0", False);
  XSetSelectionOwner(other, selection, window, CurrentTime);
  XSync(other, False);
  EXPECT_THAT(eventsFromTheSocket(1), ElementsAre(std::pair(Kind::compositorChanged, 0UL)));
  EXPECT_TRUE(service->compositorPresent());

  XDestroyWindow(other, window);
  XSync(other, False);
  service->anyButtonDown();  // a round trip: the event arrives ahead of its reply
  EXPECT_THAT(unannouncedEvents(), ElementsAre(Kind::compositorChanged));
  EXPECT_FALSE(service->compositorPresent());
  EXPECT_THAT(unannouncedEvents(), IsEmpty());
}

// A watched window's map, move and re-parenting reach the server; an unwatched one's do not.
TEST_F(X11WindowServerTest, ReportsAWatchedWindowsEvents) {
  const Window unwatched =
      XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
  const Window frame = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 32, 32, 0, 0, 0);
  service->watchWindow(window);
  service->anyButtonDown();  // the selection is in place before the other client acts
  XMapWindow(other, unwatched);
  XMapWindow(other, window);
  XMoveWindow(other, window, 20, 20);
  XReparentWindow(other, window, frame, 0, 0);
  XSync(other, False);
  EXPECT_THAT(eventsFromTheSocket(4),
              ElementsAre(std::pair(Kind::mapped, window), std::pair(Kind::configured, window),
                          std::pair(Kind::reparented, window), std::pair(Kind::mapped, window)));
}

TEST_F(X11WindowServerTest, SetsShapesAndPins) {
  service->setInputShape(window, false);
  service->setBoundingShape(window,
                            std::vector<WindowServer::Rectangle>{{0, 0, 4, 4}, {2, 4, 8, 2}});
  service->pinToAllDesktops(window, false);
  service->flush();
  XSync(other, False);
  service->anyButtonDown();  // the requests are done
  EXPECT_THAT(shape(ShapeInput), IsEmpty());
  const std::vector<XRectangle> bounding = shape(ShapeBounding);
  ASSERT_EQ(bounding.size(), 2U);
  EXPECT_EQ(bounding[1].x, 2);
  EXPECT_EQ(bounding[1].y, 4);
  EXPECT_EQ(bounding[1].width, 8);
  EXPECT_EQ(bounding[1].height, 2);
  EXPECT_THAT(cardinals("_NET_WM_DESKTOP"), testing::Optional(ElementsAre(0xFFFFFFFFU)));
  EXPECT_THAT(
      cardinals("_NET_WM_STATE"),
      testing::Optional(ElementsAre(XInternAtom(other, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                    XInternAtom(other, "_NET_WM_STATE_SKIP_PAGER", False))));

  // Back to the whole window, both shapes.
  service->setInputShape(window, true);
  service->setBoundingShape(window, std::nullopt);
  service->flush();
  service->anyButtonDown();
  for (const int kind : {ShapeInput, ShapeBounding}) {
    const std::vector<XRectangle> whole = shape(kind);
    ASSERT_EQ(whole.size(), 1U);
    EXPECT_EQ(whole[0].width, 16);
    EXPECT_EQ(whole[0].height, 16);
  }
}

// A mapped window is pinned through the window manager: client messages to the root window.
TEST_F(X11WindowServerTest, PinsAMappedWindowThroughTheWindowManager) {
  XSelectInput(other, DefaultRootWindow(other), SubstructureNotifyMask);
  XSync(other, False);
  service->pinToAllDesktops(window, true);
  service->flush();
  std::vector<std::pair<Atom, uint32_t>> messages;  // type, first item as on the wire
  KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] {
    while (XPending(other) > 0) {
      XEvent event;
      XNextEvent(other, &event);
      if (event.type == ClientMessage && event.xclient.window == window) {
        messages.emplace_back(event.xclient.message_type,
                              static_cast<uint32_t>(event.xclient.data.l[0]));
      }
    }
    return messages.size() >= 2;
  });
  EXPECT_THAT(messages,
              ElementsAre(std::pair(XInternAtom(other, "_NET_WM_DESKTOP", False), 0xFFFFFFFFU),
                          std::pair(XInternAtom(other, "_NET_WM_STATE", False), 1U)));
}

}  // namespace
}  // namespace KivoApp
