#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/view/PictureServer.h"
#include "tests/platform/PrivateXServer.h"

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
