#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>

#include "KivoApp/platform/XConnection.h"
#include "tests/platform/PrivateXServer.h"

// Xlib last: its macros break other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace KivoApp {
namespace {

// Property changes on the root window made by another client reach the connection under test,
// whether they wait in its socket or were read along with a reply; with nothing new nothing is
// handed over. Taking only the unannounced events leaves those in the socket to its watch.
TEST(XConnection, TakeEventsHandsOverWhatArrivedWithoutWaiting) {
  const KivoTest::PrivateXServer x;
  if (!x.running()) {
    GTEST_SKIP() << "Xvfb is not available";
  }
  const auto connection = XConnection::open();
  ASSERT_TRUE(connection);
  Display* other = x.other();
  Display* display = connection->display();
  const Atom property = XInternAtom(display, "KIVO_TEST_PROPERTY", False);
  XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
  XSync(display, False);

  enum class Take { all, unannounced };
  const struct {
    const char* name;
    int changes;
    bool replyAfter;  // a round trip of the connection under test reads the events first
    Take take;
    int handedOver;
  } cases[] = {
      {"nothing new", 0, false, Take::all, 0},
      {"events in the socket", 2, false, Take::all, 2},
      {"events read along with a reply", 2, true, Take::all, 2},
      {"unannounced only, nothing new", 0, false, Take::unannounced, 0},
      {"unannounced only, events in the socket", 2, false, Take::unannounced, 0},
      {"the socket's events, left to its watch", 0, false, Take::all, 2},
      {"unannounced only, events read along with a reply", 2, true, Take::unannounced, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.changes; ++i) {
      const long value = i;
      XChangeProperty(other, DefaultRootWindow(other), property, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XSync(other, False);
    if (c.replyAfter) {
      XSync(display, False);
    } else if (c.changes > 0) {
      pollfd socket{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      ASSERT_EQ(::poll(&socket, 1, 5000), 1) << "the events never came";
    }
    int seen = 0;
    const auto count = [&](const XEvent& event) {
      seen += event.type == PropertyNotify && event.xproperty.atom == property ? 1 : 0;
    };
    if (c.take == Take::all) {
      connection->takeEvents(count);
    } else {
      connection->takeUnannouncedEvents(count);
    }
    EXPECT_EQ(seen, c.handedOver);
  }
  EXPECT_FALSE(connection->lost());
}

}  // namespace
}  // namespace KivoApp
