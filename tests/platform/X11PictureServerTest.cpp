#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/view/PictureServer.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/platform/PrivateXServer.h"

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "KivoApp/platform/SyncCounters.h"

namespace KivoApp {
namespace {

constexpr int kSide = 8;

// Pictures put on the windows of a connection of the test's own, as on Qt's, read back by
// another client.
class X11PictureServerTest : public KivoTest::OnPrivateXServer<X11WindowServer> {
 protected:
  void SetUpOnServer() override {
    owner = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(owner), 0);
    pictures = service->picturesOn(owner);
    ASSERT_TRUE(pictures);
    window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, kSide, kSide, 0, 0, 0);
    XMapWindow(other, window);
    XSync(other, False);
  }

  void TearDown() override {
    pictures.reset();
    if (owner != nullptr) {
      xcb_disconnect(owner);
    }
  }

  uint32_t pixelAt(int x, int y) {
    XImage* image = XGetImage(other, window, x, y, 1, 1, AllPlanes, ZPixmap);
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel;
  }

  xcb_connection_t* owner = nullptr;
  std::unique_ptr<PictureServer> pictures;
  Window window = 0;
};

// Whole rows and a part of them, each drawing exactly the area it names.
TEST_F(X11PictureServerTest, PutsTheAreaOfThePicture) {
  ASSERT_TRUE(pictures->prepareWindow(window));
  std::vector<uint32_t> words(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      words[y * kSide + x] = 0xFF000000U | static_cast<uint32_t>(x << 16 | y << 8 | 0x40);
    }
  }
  const PictureServer::Picture picture{.pixels = reinterpret_cast<const uint8_t*>(words.data()),
                                       .width = kSide,
                                       .height = kSide,
                                       .bytesPerLine = kSide * 4};
  const struct {
    const char* name;
    PictureServer::Rectangle area;
  } cases[] = {
      {"whole rows", {.x = 0, .y = 2, .width = kSide, .height = 3}},
      {"part of rows", {.x = 3, .y = 5, .width = 2, .height = 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XSetWindowBackground(other, window, 0);
    XClearWindow(other, window);
    XSync(other, False);
    ASSERT_TRUE(pictures->put(window, picture, c.area));
    std::free(xcb_get_input_focus_reply(owner, xcb_get_input_focus(owner),
                                        nullptr));  // a round trip: the put is done
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const bool inside = x >= c.area.x && x < c.area.x + c.area.width && y >= c.area.y &&
                            y < c.area.y + c.area.height;
        EXPECT_EQ(pixelAt(x, y), inside ? (words[y * kSide + x] & 0xFFFFFFU) : 0U)
            << "at " << x << "," << y;
      }
    }
  }
}

// Solid pictures of one colour each, the size of the test's window.
class SolidPictures {
 public:
  explicit SolidPictures(const std::vector<uint32_t>& colours) {
    for (const uint32_t colour : colours) {
      words_.emplace_back(kSide * kSide, 0xFF000000U | colour);
    }
    for (const auto& words : words_) {
      pictures_.push_back({.pixels = reinterpret_cast<const uint8_t*>(words.data()),
                           .width = kSide,
                           .height = kSide,
                           .bytesPerLine = kSide * 4});
    }
  }
  std::span<const PictureServer::Picture> cycle() const { return pictures_; }

 private:
  std::vector<std::vector<uint32_t>> words_;
  std::vector<PictureServer::Picture> pictures_;
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
// Turns between the first and the last of the stopped pictures: time for a slow first look.
constexpr std::size_t kStoppedGreens = 10;
constexpr std::chrono::milliseconds kTurn{150};

// Holds `display` in the server until the server's own clock has gone `wait` further.
void waitForServerTime(Display* display, std::chrono::milliseconds wait) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  ASSERT_TRUE(XSyncQueryExtension(display, &eventBase, &errorBase));
  ASSERT_TRUE(XSyncInitialize(display, &major, &minor));
  const XSyncCounter serverTime = SyncCounters::named(display, "SERVERTIME");
  ASSERT_NE(serverTime, 0U);
  XSyncValue now;
  ASSERT_TRUE(XSyncQueryCounter(display, serverTime, &now));
  XSyncWaitCondition later{};
  later.trigger.counter = serverTime;
  later.trigger.value_type = XSyncRelative;
  XSyncIntToValue(&later.trigger.wait_value, static_cast<int>(wait.count()));
  later.trigger.test_type = XSyncPositiveComparison;
  XSyncMaxValue(&later.event_threshold);
  XSyncAwait(display, &later, 1);
  XSync(display, False);
}

// A busy machine may read the window too late for a picture; what it reads keeps the order.
TEST_F(X11PictureServerTest, PicturesInTurnShowOneAfterAnotherWithoutTheCaller) {
  ASSERT_TRUE(pictures->prepareWindow(window));
  const SolidPictures solids({kRed, kGreen, kBlue, kWhite});
  ASSERT_TRUE(pictures->putInTurn(window, solids.cycle(), 1, 6, kTurn));
  const std::vector<uint32_t> turns{kGreen, kBlue, kWhite, kRed, kGreen, kBlue};
  std::vector<uint32_t> seen;
  EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] {
    const uint32_t now = pixelAt(0, 0);
    const bool before = seen.empty() && now == 0;  // the window's black, until the first turn
    if (!before && (seen.empty() || seen.back() != now)) {
      seen.push_back(now);
    }
    return std::find(seen.begin(), seen.end(), kRed) != seen.end() && now == kBlue;
  }));
  auto turn = turns.begin();
  for (const uint32_t colour : seen) {
    turn = std::find(turn, turns.end(), colour);
    ASSERT_NE(turn, turns.end()) << "a picture out of its turn: " << std::hex << colour;
    ++turn;
  }
}

// Stopped at once, not at the end of the turns: the last turn's blue never shows.
TEST_F(X11PictureServerTest, StoppedPicturesInTurnShowNoMore) {
  ASSERT_TRUE(pictures->prepareWindow(window));
  std::vector<uint32_t> colours{kRed};
  colours.insert(colours.end(), kStoppedGreens, kGreen);
  colours.push_back(kBlue);
  const SolidPictures solids(colours);
  ASSERT_TRUE(pictures->putInTurn(window, solids.cycle(), 0, colours.size(), kTurn));
  ASSERT_TRUE(
      KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] { return pixelAt(0, 0) != 0; }));
  pictures->stopInTurn();
  waitForServerTime(other, static_cast<int>(colours.size()) * kTurn);  // past the last turn
  EXPECT_NE(pixelAt(0, 0), kBlue);
}

TEST_F(X11PictureServerTest, AWindowWithoutPixelsTakesNoPuts) {
  XSetWindowAttributes attributes{};
  const Window inputOnly = XCreateWindow(other, DefaultRootWindow(other), 0, 0, 4, 4, 0, 0,
                                         InputOnly, CopyFromParent, 0, &attributes);
  XSync(other, False);
  EXPECT_FALSE(pictures->prepareWindow(inputOnly));
}

TEST_F(X11PictureServerTest, ReadsExposures) {
  xcb_expose_event_t expose{};
  expose.response_type = XCB_EXPOSE | 0x80;  // sent by a client
  expose.window = 42;
  expose.x = 1;
  expose.y = 2;
  expose.width = 3;
  expose.height = 4;
  const std::optional<PictureServer::Exposure> exposure = pictures->exposureOf(&expose);
  ASSERT_TRUE(exposure);
  EXPECT_EQ(exposure->window, 42U);
  EXPECT_EQ(exposure->area.x, 1);
  EXPECT_EQ(exposure->area.height, 4);
  xcb_generic_event_t map{};
  map.response_type = XCB_MAP_NOTIFY;
  EXPECT_FALSE(pictures->exposureOf(&map));
}

}  // namespace
}  // namespace KivoApp
