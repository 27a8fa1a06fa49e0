// The application's start-up: the behaviour file loads with the delegate, the fifteen steps run
// in order once the loop turns (seen through the log lines and what exists when each is
// written), and the server gets the endpoint the environment names.
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/shellqt/AppWorld.h"
#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using testing::StartsWith;

constexpr double kScreenWidth = 1920;
// The fake desktop's available geometry ends 40 pixels above the screen's bottom.
constexpr double kAvailableBottom = 40;

// With a context section, so context awareness runs.
std::string contextBehavior() {
  return EngineWorld::behavior(R"("context": {"coding": ["code"]})");
}

// What has been built at the moment a line is logged.
struct Progress {
  std::size_t actions = 0;
  bool panelShown = false;
  bool mousePolling = false;
  bool contextAwareness = false;
  bool server = false;

  bool operator==(const Progress&) const = default;
};

void PrintTo(const Progress& p, std::ostream* out) {
  *out << "{actions " << p.actions << ", panel " << p.panelShown << ", mouse " << p.mousePolling
       << ", context " << p.contextAwareness << ", server " << p.server << "}";
}

TEST(AppDelegateStartup, TheDelegateLoadsTheBehaviourFileAndStartsOnlyWhenTheLoopTurns) {
  AppWorld world({});
  ASSERT_FALSE(world.lines().empty());
  EXPECT_THAT(world.lines().front(), StartsWith("INFO behavior config loaded"));
  EXPECT_EQ(world.delegate().controller()->actions.all().size(), 0U);

  world.delegate().scheduleLaunch();
  EXPECT_FALSE(world.logged("INFO kivo starting up")) << "start-up is posted, not run in place";
  EXPECT_EQ(world.delegate().panel(), nullptr);
  world.loop().advance(0);
  EXPECT_TRUE(world.logged("INFO kivo ready"));
}

TEST(AppDelegateStartup, StepsRunInOrder) {
  AppWorld world({.clips = {{.name = "portalin", .seconds = 1}}, .behavior = contextBehavior()});
  std::map<std::string, Progress> seen;
  const std::vector<std::string> rows = {
      "INFO kivo starting up",
      "INFO tray walk animation loaded: frames=0",
      "INFO play portal intro on launch",
      "INFO context awareness started (debounce=3s cooldown=5s breakMax=2)",
      "INFO kivo ready",
  };
  world.onLine = [&](const std::string& line) {
    if (std::find(rows.begin(), rows.end(), line) == rows.end()) {
      return;  // also the server's lines, on its own thread
    }
    const KivoApp::AppDelegate& delegate = world.delegate();
    seen[line] = {.actions = delegate.controller()->actions.all().size(),
                  .panelShown = delegate.panel() && delegate.panel()->isVisible(),
                  .mousePolling = delegate.mouse() && delegate.mouse()->running(),
                  .contextAwareness = delegate.contextCoordinator() != nullptr,
                  .server = delegate.server() != nullptr};
  };
  world.launch();
  world.onLine = nullptr;

  const std::size_t all = KivoApp::kDefaultActionCount;
  // Step 1; 2 to 4 before the tray (5); 6 and 7 before the intro (8); 9 and 10 before the
  // server (12); 15 last.
  const std::map<std::string, Progress> expected = {
      {rows[0], {}},
      {rows[1], {.actions = all, .panelShown = true}},
      {rows[2], {.actions = all, .panelShown = true, .mousePolling = true}},
      {rows[3],
       {.actions = all, .panelShown = true, .mousePolling = true, .contextAwareness = true}},
      {rows[4],
       {.actions = all,
        .panelShown = true,
        .mousePolling = true,
        .contextAwareness = true,
        .server = true}},
  };
  EXPECT_EQ(seen, expected);

  std::vector<std::string> order;
  for (const std::string& line : world.lines()) {
    if (std::find(rows.begin(), rows.end(), line) != rows.end()) {
      order.push_back(line);
    }
  }
  EXPECT_EQ(order, rows);
}

TEST(AppDelegateStartup, ThePanelStands24PointsInsideTheLowerRightCorner) {
  AppWorld world({});
  world.launch();
  const KivoApp::PetPanel& panel = *world.delegate().panel();
  const KivoApp::Point origin = panel.origin();
  EXPECT_DOUBLE_EQ(origin.x + panel.width(), kScreenWidth - 24);
  EXPECT_DOUBLE_EQ(origin.y, kAvailableBottom + 24);
  // Reported to the controller.
  const KivoApp::PetSnapshot& snapshot = world.delegate().controller()->snapshot();
  EXPECT_DOUBLE_EQ(snapshot.x, origin.x);
  EXPECT_DOUBLE_EQ(snapshot.y, origin.y);
}

TEST(AppDelegateStartup, TheRightClickMenuIsTheTraysMenu) {
  AppWorld world({});
  world.launch();
  const auto& provider = world.delegate().panel()->catView().contextMenuProvider;
  ASSERT_TRUE(provider);
  QMenu* menu = provider();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, world.delegate().tray()->currentMenu());
  EXPECT_EQ(menu->actions().front()->text(), "Kivo Cat");
}

TEST(AppDelegateStartup, WithoutAContextSectionThereIsNoContextAwareness) {
  AppWorld world({});
  world.launch();
  EXPECT_EQ(world.delegate().contextCoordinator(), nullptr);
  EXPECT_TRUE(world.logged("INFO context awareness disabled (no profile.context)"));
  EXPECT_TRUE(world.logged("INFO kivo ready"));
}

TEST(AppDelegateStartup, WithoutAScreenThePanelStaysWhereItWasBuilt) {
  AppWorld world({});
  world.desktop().screenList.clear();
  world.launch();
  EXPECT_TRUE(world.delegate().panel()->isVisible());
  EXPECT_TRUE(world.logged("INFO kivo ready"));
}

// Launches `world` and puts the pointer `distance` points to the left of the cat, level with
// it, for one poll of the cursor.
KivoApp::PetController& launchWithPointerLeftOfTheCat(AppWorld& world, double distance) {
  world.launch();
  KivoApp::PetController& pet = *world.delegate().controller();
  const KivoApp::Point center{pet.catCenter.x, pet.catCenter.y};
  world.desktop().movePointer({center.x - distance, 1080 - center.y});
  world.loop().advance(KivoApp::MouseTracker::kInterval);
  return pet;
}

TEST(AppDelegateStartup, TheCursorReachesTheControllerInScreenPoints) {
  AppWorld world({});
  // Far to the left of the cat and level with it: the cat looks left.
  const KivoApp::PetController& pet = launchWithPointerLeftOfTheCat(world, 400);
  EXPECT_EQ(pet.snapshot().facing, KivoApp::Facing::left);
}

TEST(AppDelegateStartup, AChangeHandsTheStillCursorToThePetAgainAtTheNextPoll) {
  AppWorld world({});
  KivoApp::PetController& pet = launchWithPointerLeftOfTheCat(world, 100);
  ASSERT_EQ(pet.snapshot().state, KivoApp::PetState::lookingAtCursor);
  // The bubble's end makes the cat idle; only a fresh hand-over of the cursor, which has not
  // moved, makes it look at the cursor again.
  pet.say("meow", 1);
  world.loop().advance(1 + KivoApp::MouseTracker::kInterval);
  EXPECT_EQ(pet.snapshot().state, KivoApp::PetState::lookingAtCursor);
}

struct EndpointCase {
  std::optional<std::string> port;
  std::optional<std::string> host;
  std::int64_t expectedPort;
  std::string expectedHost;
};

class AppDelegateEndpoint : public testing::TestWithParam<EndpointCase> {};

// Values that cannot bind, so no case takes a real port: the server gets them unchanged.
TEST_P(AppDelegateEndpoint, TheServerGetsTheEnvironmentsEndpointUnnarrowed) {
  const EndpointCase& c = GetParam();
  AppWorld world({.port = c.port, .host = c.host});
  world.launch();
  ASSERT_NE(world.delegate().server(), nullptr);
  EXPECT_EQ(world.delegate().server()->port(), c.expectedPort);
  EXPECT_EQ(world.delegate().server()->host(), c.expectedHost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateEndpoint,
    testing::Values(EndpointCase{"70000", "127.0.0.1", 70000, "127.0.0.1"},
                    EndpointCase{"+4294967296", "127.0.0.1", 4294967296, "127.0.0.1"},
                    EndpointCase{"-1", "127.0.0.1", -1, "127.0.0.1"},
                    // Set but empty: a host that fails to resolve, never every interface.
                    EndpointCase{"0", "", 0, ""}));

}  // namespace
}  // namespace KivoTest
