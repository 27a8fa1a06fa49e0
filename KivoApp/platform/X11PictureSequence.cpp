#include "KivoApp/platform/X11PictureSequence.h"

#include <sys/socket.h>

// Xlib's macros stay below every other include.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "KivoApp/platform/SyncCounters.h"

namespace KivoApp {
namespace {

// The SYNC extension's clock: milliseconds of the server, as a counter.
constexpr const char* kServerTimeCounter = "SERVERTIME";

// Whether the connection is a local socket: only there does the server see a hang-up of a
// connection that waits (over TCP it reads the end only once the wait is over).
bool isLocal(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

}  // namespace

struct X11PictureSequence::Player {
  std::unique_ptr<XConnection> x;
  XSyncCounter serverTime = 0;
  int64_t serverMillisecondsAtOpen = 0;
  Clock::time_point openedAt;
  uint32_t window = 0;
  GC gc = nullptr;
  std::vector<Pixmap> pixmaps;
  int width = 0;
  int height = 0;
  Clock::time_point lastShown;  // when the last picture of the last play shows

  ~Player() {
    if (gc) {
      XFreeGC(x->display(), gc);  // Xlib's own record of it; the server's goes with the client
    }
  }

  // A connection whose server has the SERVERTIME counter, and what it reads now; null else.
  static std::unique_ptr<Player> open() {
    auto player = std::make_unique<Player>();
    player->x = XConnection::open();
    if (!player->x) {
      return nullptr;
    }
    Display* display = player->x->display();
    if (!isLocal(ConnectionNumber(display))) {
      return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    XSyncValue now;
    if (!XSyncQueryExtension(display, &eventBase, &errorBase) ||
        !XSyncInitialize(display, &major, &minor) ||
        (player->serverTime = SyncCounters::named(display, kServerTimeCounter)) == 0 ||
        XSyncQueryCounter(display, player->serverTime, &now) == 0 || player->x->lost()) {
      return nullptr;
    }
    player->serverMillisecondsAtOpen = SyncCounters::integerOf(now);
    player->openedAt = Clock::now();
    return player;
  }

  // The cycle's pictures as pixmaps of the window's depth, and a context to copy them with.
  void keep(uint32_t target, uint8_t depth, std::span<const Picture> cycle) {
    Display* display = x->display();
    window = target;
    width = cycle.front().width;
    height = cycle.front().height;
    // A copy that reports no exposures: nothing reads this connection but for the drain at
    // each play.
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    for (const Picture& picture : cycle) {
      const Pixmap pixmap = XCreatePixmap(display, window, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), depth);
      // Only the masks come from the visual, and a ZPixmap put does not read them.
      XImage* image =
          XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), depth, ZPixmap, 0,
                       reinterpret_cast<char*>(const_cast<uint8_t*>(picture.pixels)),
                       static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                       static_cast<int>(picture.bytesPerLine));
      if (image) {
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        image->data = nullptr;  // the caller's pixels
        XDestroyImage(image);
      }
      pixmaps.push_back(pixmap);
    }
  }

  void play(std::size_t first, std::size_t count, std::chrono::milliseconds interval) {
    x->takeEvents([](const XEvent&) {});  // errors for a window gone, say: nothing to do
    Display* display = x->display();
    const Clock::time_point now = Clock::now();
    const int64_t serverNow =
        serverMillisecondsAtOpen +
        std::chrono::duration_cast<std::chrono::milliseconds>(now - openedAt).count();
    XSyncWaitCondition shownAt{};
    shownAt.trigger.counter = serverTime;
    shownAt.trigger.value_type = XSyncAbsolute;
    shownAt.trigger.test_type = XSyncPositiveComparison;
    XSyncMaxValue(&shownAt.event_threshold);  // no CounterNotify events
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) {
        shownAt.trigger.wait_value =
            SyncCounters::valueOf(serverNow + static_cast<int64_t>(i) * interval.count());
        XSyncAwait(display, &shownAt, 1);
      }
      XCopyArea(display, pixmaps[(first + i) % pixmaps.size()], window, gc, 0, 0,
                static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
    }
    XFlush(display);
    lastShown = now + interval * static_cast<int64_t>(count - 1);
  }
};

std::unique_ptr<X11PictureSequence> X11PictureSequence::open() {
  std::unique_ptr<X11PictureSequence> sequence(new X11PictureSequence());
  sequence->player_ = Player::open();
  if (!sequence->player_) {
    return nullptr;
  }
  return sequence;
}

X11PictureSequence::X11PictureSequence() = default;

X11PictureSequence::~X11PictureSequence() {
  stop();
}

bool X11PictureSequence::keeps(uint32_t window, std::span<const Picture> cycle) const {
  return player_ && !player_->x->lost() && player_->window == window &&
         player_->pixmaps.size() == cycle.size() && player_->width == cycle.front().width &&
         player_->height == cycle.front().height;
}

bool X11PictureSequence::play(uint32_t window, uint8_t depth, std::span<const Picture> cycle,
                              std::size_t first, std::size_t count,
                              std::chrono::milliseconds interval) {
  if (cycle.empty() || count == 0) {
    return false;
  }
  // A play that has not ended waits in the server: only a new connection starts at once. The
  // connection open() made keeps nothing yet and serves the first play.
  if (!keeps(window, cycle) || Clock::now() < player_->lastShown) {
    if (!player_ || player_->gc || player_->x->lost()) {
      stop();
      player_ = Player::open();
      if (!player_) {
        return false;
      }
    }
    player_->keep(window, depth, cycle);
  }
  player_->play(first, count, interval);
  return !player_->x->lost();
}

void X11PictureSequence::stop() {
  if (player_ && !player_->x->lost()) {
    // Closing waits for an answer, which a connection that waits in the server does not get
    // before its last turn. Hung up first, a local connection is closed by the server at once,
    // with every request it still holds: its hang-up reaches the server however it waits.
    ::shutdown(ConnectionNumber(player_->x->display()), SHUT_RDWR);
  }
  player_.reset();
}

}  // namespace KivoApp
