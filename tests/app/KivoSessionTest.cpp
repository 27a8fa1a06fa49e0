// A person's session with the installed program on a real X desktop (Xvfb, openbox, xcompmgr, a
// session bus, trayer as the tray host), step after step on one pet as a person goes through
// them: the first-run question answered, the cat over another window whose clicks still arrive,
// the control bar, clicks and drags, hiding at the wall, both menus, a terminal in front, the
// window manager replaced, a full-screen window, quitting from the tray and the autostart entry
// starting the pet again. What the test checks is what a person or a control client sees: windows
// (xwininfo), pixels, the pet's log and its state over the control port. Screenshots of each step
// stay under the build folder.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include "KivoAPI/KivoClient.h"
#include "tests/app/PetHome.h"
#include "tests/app/PetWindows.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoTest {
namespace {

// Generous: the sanitizer build is slow on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The band under the cat kept for the control bar, and where the middle button of the bar's
// first row stands above the window's bottom edge (the bar's top is 4 points under the cat, its
// padding 9 points, its buttons 26 high), in pixels at scale 1.
constexpr int kBarReserve = 151;
constexpr int kFirstBarRow = kBarReserve - 4 - 9 - 13;
// A drag as a hand makes it: this many steps, xdotool pausing between them.
constexpr int kDragSteps = 10;

std::string point(QPoint p) {
  return std::to_string(p.x()) + " " + std::to_string(p.y());
}

void xdotool(const std::string& arguments) {
  commandOutput("xdotool " + arguments);
}

// The window the window manager framed `id` in; empty for a top-level window without a frame.
std::string frameOf(const std::string& id) {
  const std::string tree = commandOutput("xwininfo -tree -id " + id);
  return firstMatch(tree, "Parent window id: 0x[0-9a-f]+ (\\(the root window\\))")
             ? ""
             : firstMatch(tree, "Parent window id: (0x[0-9a-f]+)").value_or("");
}

// Client windows from the bottom of the stack to its top, as the window manager reports them.
std::vector<unsigned long> stackingOrder() {
  std::vector<unsigned long> ids;
  const std::string output = commandOutput("xprop -root _NET_CLIENT_LIST_STACKING");
  const std::regex id("0x[0-9a-f]+");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), id);
       it != std::sregex_iterator(); ++it) {
    ids.push_back(std::stoul(it->str(), nullptr, 16));
  }
  return ids;
}

// Whether the window manager stacks `upper` above `lower`; false when either is not listed.
bool stackedAbove(unsigned long upper, unsigned long lower) {
  const std::vector<unsigned long> order = stackingOrder();
  const auto top = std::find(order.begin(), order.end(), upper);
  const auto bottom = std::find(order.begin(), order.end(), lower);
  return top != order.end() && bottom != order.end() && top > bottom;
}

int area(const WindowGeometry& g) {
  return g.width * g.height;
}

// What the screen shows in `g` now.
QImage grab(const WindowGeometry& g, const std::filesystem::path& file) {
  std::filesystem::remove(file);
  commandOutput("import -window root -crop " + std::to_string(g.width) + "x" +
                std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y) +
                " +repage " + file.string());
  return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

bool sameColour(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8;
}

// Pixels of `rows` that differ between two shots of one window.
int differingPixels(const QImage& a, const QImage& b, int fromRow, int toRow) {
  int count = 0;
  for (int y = std::max(fromRow, 0); y < std::min({toRow, a.height(), b.height()}); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      count += sameColour(a.pixelColor(x, y), b.pixelColor(x, y)) ? 0 : 1;
    }
  }
  return count;
}

// Columns of `row` where two shots of one window differ.
int differingColumns(const QImage& a, const QImage& b, int row) {
  int count = 0;
  for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
    count += sameColour(a.pixelColor(x, row), b.pixelColor(x, row)) ? 0 : 1;
  }
  return count;
}

// The highest row from `fromRow` down to the bar's band where anything is drawn over what the
// window's corner shows; the window's height when nothing is.
int topOfDrawing(const QImage& shot, int fromRow = 0) {
  const QColor background = shot.pixelColor(2, 2);
  for (int y = fromRow; y < shot.height() - kBarReserve; ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (!sameColour(shot.pixelColor(x, y), background)) {
        return y;
      }
    }
  }
  return shot.height();
}

// xev's window: every button press it receives, at its root position.
class WindowBelow {
 public:
  WindowBelow(const WindowGeometry& g, const std::filesystem::path& log)
      : log_(log),
        process_({"xev", "-geometry",
                  std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                      std::to_string(g.x) + "+" + std::to_string(g.y),
                  "-event", "button", "-event", "structure"},
                 {.log = log}) {}

  bool mapped() const { return fileText(log_).find("MapNotify") != std::string::npos; }

  bool received(QPoint at) const {
    const std::string text = fileText(log_);
    const std::regex press("ButtonPress event[\\s\\S]*?root:\\((-?[0-9]+),(-?[0-9]+)\\)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), press);
         it != std::sregex_iterator(); ++it) {
      if (std::stoi((*it)[1]) == at.x() && std::stoi((*it)[2]) == at.y()) {
        return true;
      }
    }
    return false;
  }

 private:
  std::filesystem::path log_;
  DesktopProcess process_;
};

// Every snapshot the pet's state stream delivers, in order. Its owner ends the pet first: a
// call ended from this side while the pet streams has been seen to upset the gRPC runtime.
class StateRecorder {
 public:
  // How long the stream may take to end once the pet has gone.
  static constexpr auto kStreamEnds = std::chrono::seconds(10);

  explicit StateRecorder(KivoAPI::KivoClient& client)
      : call_(client.streamState({}, [this](const kivo::Snapshot& snapshot) {
          const std::lock_guard lock(mutex_);
          seen_.push_back(snapshot);
        })) {}
  ~StateRecorder() {
    if (call_->status().wait_for(kStreamEnds) != std::future_status::ready) {
      call_->cancel();
      call_->status().wait();
    }
  }
  StateRecorder(const StateRecorder&) = delete;
  StateRecorder& operator=(const StateRecorder&) = delete;

  // A place in the stream: what came after it is what a later step did.
  std::size_t mark() const {
    const std::lock_guard lock(mutex_);
    return seen_.size();
  }
  // Whether the snapshots after `mark` went through `states` in this order (others between).
  bool sawSince(std::size_t mark, std::initializer_list<kivo::State> states) const {
    const std::lock_guard lock(mutex_);
    auto wanted = states.begin();
    for (std::size_t i = mark; i < seen_.size() && wanted != states.end(); ++i) {
      if (seen_[i].state() == *wanted) {
        ++wanted;
      }
    }
    return wanted == states.end();
  }
  // The states of the last snapshots, for a reader of a failure.
  std::string recent() const {
    const std::lock_guard lock(mutex_);
    std::string names;
    for (std::size_t i = seen_.size() > 12 ? seen_.size() - 12 : 0; i < seen_.size(); ++i) {
      names += kivo::State_Name(seen_[i].state()) + " ";
    }
    return names;
  }
  std::optional<kivo::Snapshot> latest() const {
    const std::lock_guard lock(mutex_);
    return seen_.empty() ? std::nullopt : std::optional(seen_.back());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<kivo::Snapshot> seen_;
  std::shared_ptr<KivoAPI::StateStreamCall> call_;
};

// The one desktop and pet the steps share, built before the first step.
struct Session {
  std::unique_ptr<TestDesktop> desktop;
  std::unique_ptr<DesktopProcess> trayHost;
  std::unique_ptr<PetHome> home;
  std::unique_ptr<DesktopProcess> kivo;
  std::string window;
  WindowGeometry place;
  std::unique_ptr<WindowBelow> below;
  std::string belowWindow;
  std::unique_ptr<KivoAPI::KivoClient> client;
  std::unique_ptr<StateRecorder> states;
  WindowGeometry trayMenu;
  std::string failure;
};

class KivoSessionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session();
    session_->failure = startSession(*session_);
  }

  static void TearDownTestSuite() {
    if (session_->kivo) {
      session_->kivo->stop(kDeadline);
    }
    delete session_;
    session_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(s().failure, "") << (s().home ? fileText(s().home->log()) : "");
  }

  void TearDown() override {
    std::filesystem::create_directories(KIVO_SCREENSHOTS);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    commandOutput("import -window root " + std::string(KIVO_SCREENSHOTS) + "/session-" + name +
                  ".png");
  }

  static Session& s() { return *session_; }

  // trayer along the top-left of the screen; the pet with a home of its own; xev below the
  // pet's place; a control client and a state stream.
  static std::string startSession(Session& session) {
    session.desktop = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = true, .sessionBus = true, .sound = false});
    if (!session.desktop->ready()) {
      return session.desktop->failure();
    }
    session.trayHost = startTrayHost(session.desktop->logFolder());
    session.home = std::make_unique<PetHome>(session.desktop->logFolder() / "home");
    xdotool("mousemove 5 5");
    session.kivo = session.home->start({KIVO_INSTALLED_PROGRAM}, "kivo-output.log");
    std::optional<int> port;
    if (!waitUntil(kDeadline, [&] {
          return session.home->logged("kivo ready") && (port = session.home->controlPort());
        })) {
      return "the pet never got ready";
    }
    // The pet's window is its largest: the tray icon is small and the question comes later.
    if (!waitUntil(kDeadline, [&] {
          for (const std::string& id : visibleWindowsOf(session.kivo->pid())) {
            const WindowGeometry g = windowGeometry(id);
            if (area(g) > area(session.place)) {
              session.window = id;
              session.place = g;
            }
          }
          return area(session.place) > 100 * 100;
        })) {
      return "no pet window";
    }
    const WindowGeometry& g = session.place;
    constexpr int kRoomAround = 100;
    session.below = std::make_unique<WindowBelow>(
        WindowGeometry{g.x - kRoomAround, g.y - kRoomAround, kScreenWidth - g.x + kRoomAround,
                       kScreenHeight - g.y + kRoomAround},
        session.desktop->logFolder() / "xev.log");
    if (!waitUntil(kDeadline, [&] { return session.below->mapped(); })) {
      return "the window below never mapped";
    }
    session.belowWindow = windowUnderPointer({g.x - kRoomAround / 2, g.y + g.height / 2});
    xdotool("mousemove 5 5");
    session.client = std::make_unique<KivoAPI::KivoClient>(grpc::CreateChannel(
        "127.0.0.1:" + std::to_string(*port), grpc::InsecureChannelCredentials()));
    session.states = std::make_unique<StateRecorder>(*session.client);
    if (!waitUntil(kDeadline, [&] { return session.states->latest().has_value(); })) {
      return "no state from the control port";
    }
    return "";
  }

  WindowGeometry petPlace() const { return windowGeometry(s().window); }

  QImage shot() const { return grab(petPlace(), s().desktop->logFolder() / "pet.png"); }

  // A point on the cat's body: the drawn pixel nearest the middle above the bar's band.
  std::optional<QPoint> catPoint() const {
    const WindowGeometry g = petPlace();
    const QImage image = shot();
    if (image.isNull()) {
      return std::nullopt;
    }
    const QColor background = image.pixelColor(2, 2);
    const int feet = image.height() - kBarReserve;
    for (int dy = 20; dy < 90; dy += 4) {
      for (int dx = 0; dx < 40; dx += 2) {
        for (const int sign : {1, -1}) {
          const QPoint p(image.width() / 2 + sign * dx, feet - dy);
          if (image.rect().contains(p) && !sameColour(image.pixelColor(p), background)) {
            return p + QPoint(g.x, g.y);
          }
        }
      }
    }
    return std::nullopt;
  }

  // The pointer over the cat, once the pet takes clicks there (it switches at its next frame).
  std::optional<QPoint> pointAtCat() const {
    std::optional<QPoint> cat;
    waitUntil(kDeadline, [&] {
      cat = catPoint();
      return cat && windowUnderPointer(*cat) != s().belowWindow;
    });
    return cat;
  }

  void setMode(kivo::Mode mode) const {
    kivo::SetBehaviorModeRequest request;
    request.set_mode(mode);
    ASSERT_TRUE(s().client->setBehaviorMode(request).get().ok());
  }

  bool stateIsAny(std::initializer_list<kivo::State> states) const {
    const auto latest = s().states->latest();
    return latest && std::find(states.begin(), states.end(), latest->state()) != states.end();
  }

  // The cat at rest: no clip of a click or a command playing.
  bool atRest() const { return stateIsAny({kivo::STATE_IDLE, kivo::STATE_LOOKING_AT_CURSOR}); }

  // The highest drawn row of the cat alone (from `fromRow` down) over a little more than a
  // meow's 1.8 s: the lowest top among the shots, so that no bubble counts.
  int headTop(int fromRow = 0) const {
    int head = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    while (std::chrono::steady_clock::now() < end) {
      head = std::max(head, topOfDrawing(shot(), fromRow));
    }
    return head;
  }

  // Presses the cat and moves the pointer by `by` in steps, as a hand does, then lets go.
  void dragCat(QPoint from, QPoint by) const {
    xdotool("mousemove " + point(from) + " mousedown 1");
    for (int step = 1; step <= kDragSteps; ++step) {
      xdotool("mousemove " + point(from + by * step / kDragSteps) + " sleep 0.05");
    }
    xdotool("mouseup 1");
  }

  std::optional<QPoint> trayIcon() const { return KivoTest::trayIcon(s().kivo->pid()); }

  // The pet's menu once it shows.
  std::optional<std::string> openMenu(QPoint at, int button) const {
    return KivoTest::openMenu(s().kivo->pid(), at, button, kDeadline);
  }

  // Moves through the open menu with the keyboard: `first` until the menu shows that it took
  // the key (an item lights up), then `keys`.
  bool chooseWithKeys(const std::string& menu, const std::string& first,
                      const std::string& keys) const {
    const std::filesystem::path file = s().desktop->logFolder() / "menu.png";
    QImage drawn;
    if (!waitUntil(kDeadline, [&] {
          const QImage previous = drawn;
          drawn = grab(windowGeometry(menu), file);
          return !drawn.isNull() && drawn == previous;
        })) {
      return false;
    }
    constexpr auto kKeyShows = std::chrono::seconds(5);
    if (!waitUntil(kDeadline, [&] {
          xdotool("key " + first);
          return waitUntil(kKeyShows, [&] { return grab(windowGeometry(menu), file) != drawn; });
        })) {
      return false;
    }
    xdotool("key " + keys);
    return true;
  }

  static Session* session_;
};

Session* KivoSessionTest::session_ = nullptr;

TEST_F(KivoSessionTest, TheInstalledCopyAsksOnceAndTheAnswerWritesTheAutostartEntry) {
  std::optional<std::string> dialog;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return (dialog = dialogWindow()).has_value(); }))
      << "no window titled Kivo";
  xdotool("windowactivate --sync " + *dialog + " key Return");
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return s().home->logged("first-run launch-at-login accepted, applied=true");
  })) << fileText(s().home->log());
  EXPECT_TRUE(s().home->logged("login item enabled"));
  EXPECT_NE(fileText(s().home->autostartEntry()).find("\nExec="), std::string::npos);
  EXPECT_NE(fileText(s().home->settingsFile()).find("kivo.launchAtLogin.asked=true"),
            std::string::npos);
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return !dialogWindow(); }))
      << "the question stays on the screen";
  // From here on no autonomous clips: what the cat does is what the person did.
  setMode(kivo::MODE_DO_NOT_DISTURB);
}

TEST_F(KivoSessionTest, TheIntroPlayedAndClicksBesideTheCatReachTheWindowBelow) {
  EXPECT_TRUE(s().home->logged("play portal intro on launch"));
  const WindowGeometry g = petPlace();
  EXPECT_EQ(g.x + g.width, kScreenWidth - 24);
  for (const QPoint p :
       {QPoint(g.x + 2, g.y + 2), QPoint(g.x + g.width - 3, g.y + 2),
        QPoint(g.x + 2, g.y + g.height - 3), QPoint(g.x + g.width / 2, g.y + g.height - 3)}) {
    xdotool("mousemove " + point(p) + " click 1");
    EXPECT_TRUE(waitUntil(kDeadline, [&] { return s().below->received(p); }))
        << p.x() << "," << p.y() << " did not arrive below";
  }
}

TEST_F(KivoSessionTest, HoveringShowsTheBarWhoseButtonsStartAndStopKnitting) {
  xdotool("mousemove 5 5");
  const WindowGeometry g = petPlace();
  const int barTop = g.height - kBarReserve;
  const int firstRow = g.height - kFirstBarRow;
  const QImage away = shot();
  // The bar as it shows while the pointer hovers the cat: its first row's width tells the idle
  // bar (three buttons) from a session's (one).
  const auto barWidthOnHover = [&](auto isWanted) {
    return pointAtCat() && waitUntil(kDeadline, [&] {
             const QImage now = shot();
             return differingPixels(away, now, barTop, g.height) > 0 &&
                    isWanted(differingColumns(away, now, firstRow));
           });
  };
  const auto threeButtons = [](int width) { return width > 150; };
  const auto oneButton = [](int width) { return width > 40 && width < 120; };
  const auto noBar = [&] { return differingPixels(away, shot(), barTop, g.height) < 200; };
  ASSERT_TRUE(barWidthOnHover(threeButtons)) << "no idle bar";

  // The first row's middle button, "织毛衣"; the session's one button, "不织辣", stands there too.
  const QPoint button(g.x + g.width / 2, g.y + firstRow);
  xdotool("mousemove " + point(button) + " click 1");
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return s().home->logged("enter work sequence variant=knit");
  })) << fileText(s().home->log());
  xdotool("mousemove 5 5");
  ASSERT_TRUE(waitUntil(kDeadline, noBar)) << "the bar stays after a command";
  ASSERT_TRUE(barWidthOnHover(oneButton)) << "no bar of the knitting session";

  xdotool("mousemove " + point(button) + " click 1");
  xdotool("mousemove 5 5");
  ASSERT_TRUE(waitUntil(kDeadline, noBar)) << "the bar stays after a command";
  EXPECT_TRUE(barWidthOnHover(threeButtons)) << "still knitting";
  xdotool("mousemove 5 5");
}

TEST_F(KivoSessionTest, AClickMeowsAndPlaysAClipADoubleClickLiesDownAndAnotherStandsUp) {
  xdotool("mousemove 5 5");
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return atRest(); })) << s().states->recent();
  const int standing = headTop();
  ASSERT_TRUE(pointAtCat());
  std::size_t before = s().states->mark();
  xdotool("click 1");
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return topOfDrawing(shot()) < standing - 8; }))
      << "no meow above the head (row " << standing << ")";
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    return s().states->sawSince(before, {kivo::STATE_EMOTING});
  })) << "no click clip";
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return atRest(); })) << s().states->recent();

  // A double click on the standing cat lays it down, and it stays so (the pet emotes while it
  // holds the rest). Only the rows of the cat count, not a bubble above it.
  const int catRows = standing - 4;
  before = s().states->mark();
  ASSERT_TRUE(pointAtCat());
  xdotool("click --repeat 2 --delay 120 1");
  ASSERT_TRUE(
      waitUntil(kDeadline, [&] { return s().states->sawSince(before, {kivo::STATE_EMOTING}); }));
  xdotool("mousemove 5 5");
  int lying = standing;
  int earlier = -1;
  ASSERT_TRUE(waitUntil(kDeadline,
                        [&] {
                          earlier = std::exchange(lying, headTop(catRows));
                          return lying > standing + 8 && lying == earlier;
                        }))
      << "the cat did not lie down: its head stays at row " << lying;

  // Another double click stands it up: the press, the clip, then the pet at rest.
  before = s().states->mark();
  ASSERT_TRUE(pointAtCat());
  xdotool("click --repeat 2 --delay 120 1");
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return s().states->sawSince(
        before, {kivo::STATE_DRAGGING, kivo::STATE_IDLE, kivo::STATE_EMOTING, kivo::STATE_IDLE});
  })) << s().states->recent();
  xdotool("mousemove 5 5");
  EXPECT_NEAR(headTop(catRows), standing, 4) << "the cat did not stand up";
}

TEST_F(KivoSessionTest, ADragMovesTheCatWithThePointerAndOnePastTheEdgeHidesItAtTheWall) {
  const WindowGeometry start = petPlace();
  const std::optional<QPoint> cat = pointAtCat();
  ASSERT_TRUE(cat);
  const QPoint by(-600, -300);
  const std::size_t before = s().states->mark();
  dragCat(*cat, by);
  EXPECT_TRUE(
      waitUntil(kDeadline, [&] { return s().states->sawSince(before, {kivo::STATE_DRAGGING}); }));
  WindowGeometry moved;
  EXPECT_TRUE(waitUntil(kDeadline,
                        [&] {
                          moved = petPlace();
                          return moved.x == start.x + by.x() && moved.y == start.y + by.y();
                        }))
      << "the window is at " << moved.x << "," << moved.y;
  // The control port reports the same place, bottom-left based.
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    const auto state = s().client->getState({}).get();
    return state.ok() && state.reply.x() == moved.x &&
           state.reply.y() == kScreenHeight - moved.y - moved.height;
  }));

  // Dragged until the cat sticks out beyond the right edge: it hides at that wall.
  const std::optional<QPoint> again = pointAtCat();
  ASSERT_TRUE(again);
  // The pointer stays on the screen; the cat's right half goes beyond it.
  dragCat(*again, {kScreenWidth - 20 - again->x(), 0});
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return s().home->logged("enter wall-hide (side=right walk=false mirror=false)");
  })) << fileText(s().home->log());
  WindowGeometry hidden;
  EXPECT_TRUE(waitUntil(kDeadline,
                        [&] {
                          const WindowGeometry previous = hidden;
                          hidden = petPlace();
                          return hidden.x == previous.x && hidden.x < kScreenWidth &&
                                 hidden.x + hidden.width > kScreenWidth;
                        }))
      << "the window does not stand at the right wall: x " << hidden.x;
}

TEST_F(KivoSessionTest, TheTrayMenuOpensAndItsComeOutItemBringsTheCatOut) {
  std::optional<QPoint> icon;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return (icon = trayIcon()).has_value(); }))
      << "no icon in the tray";
  const std::optional<std::string> menu = openMenu(*icon, 1);
  ASSERT_TRUE(menu) << "no menu";
  s().trayMenu = windowGeometry(*menu);
  xdotool("mousemove 600 600");
  // "玩耍藏起 Play & Hide" is the tenth category; "Come out" the fifth of its items.
  ASSERT_TRUE(chooseWithKeys(*menu, "Down",
                             "Down Down Down Down Down Down Down Down Down Right "
                             "Down Down Down Down Return"));
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    return s().home->logged("come out from wall (mirror=false)");
  })) << fileText(s().home->log());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return atRest(); })) << s().states->recent();
  // Home again, through the control port.
  ASSERT_TRUE(s().client->recenter({}).get().ok());
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    const WindowGeometry g = petPlace();
    return g.x == s().place.x && g.y == s().place.y;
  }));
}

TEST_F(KivoSessionTest, ARightClickOnTheCatOpensTheSameMenuBesideIt) {
  const std::optional<QPoint> cat = pointAtCat();
  ASSERT_TRUE(cat);
  const std::optional<std::string> menu = openMenu(*cat, 3);
  ASSERT_TRUE(menu) << "no menu";
  const WindowGeometry shown = windowGeometry(*menu);
  EXPECT_LT(shown.x + shown.width, cat->x()) << "the menu covers the cat";
  EXPECT_EQ(shown.width, s().trayMenu.width);
  EXPECT_EQ(shown.height, s().trayMenu.height);
  xdotool("key Escape");
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    const auto windows = visibleWindowsOf(s().kivo->pid());
    return std::find(windows.begin(), windows.end(), *menu) == windows.end();
  })) << "the menu stays open";
  xdotool("mousemove 5 5");
}

TEST_F(KivoSessionTest, AnXtermInFrontIsTakenForTerminalWork) {
  setMode(kivo::MODE_AUTONOMOUS);
  DesktopProcess xterm({"xterm"}, {.log = s().desktop->logFolder() / "xterm.log"});
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    return s().home->logged(
        "context committed: terminal (overlay=none, terminal app front (XTerm)) -> start session");
  })) << fileText(s().home->log());
  xterm.stop();
  setMode(kivo::MODE_DO_NOT_DISTURB);
}

// A new window manager frames every window anew and must learn the pet's input region again:
// the first click beside the cat after it took over reaches the window below, and the first
// click on the cat reaches the cat.
TEST_F(KivoSessionTest, ClicksPassBesideTheCatAndReachTheCatRightAfterTheWindowManagerIsReplaced) {
  xdotool("mousemove 5 5");
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return atRest(); })) << s().states->recent();
  const WindowGeometry g = petPlace();
  const QPoint onBelow(g.x - 50, g.y + g.height / 2);
  const QPoint beside(g.x + 2, g.y + g.height / 2);
  const std::string oldFrame = frameOf(s().window);
  const std::string oldBelow = s().belowWindow;
  ASSERT_TRUE(s().desktop->replaceWindowManager());
  // The window below is framed after the pet, so both have their new frames once it has one.
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    const std::string frame = frameOf(s().window);
    return !frame.empty() && frame != oldFrame;
  })) << "the new window manager did not frame the pet";
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    s().belowWindow = windowUnderPointer(onBelow);
    return !s().belowWindow.empty() && s().belowWindow != oldBelow;
  })) << "the new window manager did not frame the window below";

  // Where a click beside the cat goes is where the pointer's window is; the pet's new frame
  // must not keep it.
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(beside) == s().belowWindow; }))
      << "the pet's new frame takes the pointer beside the cat";
  xdotool("click 1");
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return s().below->received(beside); }))
      << "the first click beside the cat did not arrive below";

  const std::optional<QPoint> cat = pointAtCat();
  ASSERT_TRUE(cat) << "the cat no longer takes the pointer";
  const std::size_t before = s().states->mark();
  xdotool("click 1");
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    return s().states->sawSince(before, {kivo::STATE_EMOTING});
  })) << "the first click on the cat did not reach it";
  EXPECT_FALSE(s().below->received(*cat)) << "the click on the cat went through it";
  xdotool("mousemove 5 5");
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return atRest(); })) << s().states->recent();
}

// A focused full-screen window is stacked above every other window, the pet's too, as the
// window manager keeps it; the pet is on top again as soon as another window has the focus or
// the window leaves full screen.
TEST_F(KivoSessionTest, AFullScreenWindowCoversThePetOnlyWhileItIsFocusedAndFullScreen) {
  xdotool("mousemove 5 5");
  const unsigned long pet = std::stoul(s().window);
  // The full-screen window and the window below are white; the cat is not.
  const auto catPixels = [&] {
    const QImage image = shot();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        count += sameColour(image.pixelColor(x, y), Qt::white) ? 0 : 1;
      }
    }
    return count;
  };
  constexpr int kCatShows = 500;
  ASSERT_GT(catPixels(), kCatShows) << "no cat before the full-screen window";
  TestWindow fullScreen({.activate = true, .fullScreen = true});
  ASSERT_TRUE(fullScreen.id()) << "the full-screen window did not map";
  const unsigned long screen = *fullScreen.id();
  const auto covered = [&] { return stackedAbove(screen, pet) && catPixels() == 0; };
  const auto petOnTop = [&] { return stackedAbove(pet, screen) && catPixels() > kCatShows; };
  EXPECT_TRUE(waitUntil(kDeadline, covered)) << "the focused full-screen window does not cover";

  const std::optional<std::string> other =
      firstMatch(commandOutput("xdotool search --onlyvisible --name '^Event Tester$'"), "([0-9]+)");
  ASSERT_TRUE(other) << "no window below";
  xdotool("windowactivate --sync " + *other);
  EXPECT_TRUE(waitUntil(kDeadline, petOnTop)) << "the pet stays under an unfocused full screen";

  xdotool("windowactivate --sync " + std::to_string(screen));
  EXPECT_TRUE(waitUntil(kDeadline, covered)) << "focused again, the full screen does not cover";

  fullScreen.leaveFullScreen();
  EXPECT_TRUE(waitUntil(kDeadline, petOnTop)) << "the pet stays under a window out of full screen";
}

TEST_F(KivoSessionTest, TheTrayQuitItemSaysGoodbyeAndEndsWithStatusZero) {
  const std::optional<QPoint> icon = trayIcon();
  ASSERT_TRUE(icon);
  const std::optional<std::string> menu = openMenu(*icon, 1);
  ASSERT_TRUE(menu) << "no menu";
  xdotool("mousemove 600 600");
  // "Quit Kivo" is the last item.
  ASSERT_TRUE(chooseWithKeys(*menu, "Up", "Return"));
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !s().kivo->running(); }));
  EXPECT_EQ(s().kivo->exitStatus(), 0) << fileText(s().home->folder() / "kivo-output.log");
  const std::string lines = fileText(s().home->log());
  const auto quit = lines.find("] quit requested -> play portal farewell first\n");
  const auto farewell = lines.find("] play portal farewell before quit\n");
  const auto shutdown = lines.find("] kivo shutting down\n");
  ASSERT_NE(quit, std::string::npos) << lines;
  EXPECT_LT(quit, farewell);
  EXPECT_LT(farewell, shutdown);
  EXPECT_NE(shutdown, std::string::npos);
}

TEST_F(KivoSessionTest, TheAutostartEntryStartsThePetAgain) {
  const std::optional<std::string> exec =
      firstMatch(fileText(s().home->autostartEntry()), "\nExec=([^\n]*)");
  ASSERT_TRUE(exec) << "no Exec line";
  ASSERT_FALSE(s().kivo->running());
  const std::size_t readyBefore = fileText(s().home->log()).rfind("] kivo ready\n");
  // The entry's quoting (a double-quoted path) reads the same to a shell.
  const std::unique_ptr<DesktopProcess> started =
      s().home->start({"sh", "-c", "exec " + *exec}, "autostarted-output.log");
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    return fileText(s().home->log()).rfind("] kivo ready\n") != readyBefore;
  })) << fileText(s().home->folder() / "autostarted-output.log");
  started->stop(kDeadline);
  EXPECT_EQ(started->exitStatus(), 0);
}

}  // namespace
}  // namespace KivoTest
