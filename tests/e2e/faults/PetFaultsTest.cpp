// The whole installed pet on a real desktop while parts of the desktop fail under it: the sound
// server killed and started again, the window manager replaced, the tray host coming late and
// going away, the X server stopped, a second pet started beside it. The pet must keep answering
// and keep its window through what a desktop survives, end quickly and cleanly when its display
// goes away, and leave no sanitizer report in any case.
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "KivoAPI/KivoClient.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/e2e/PetDesktopTest.h"
#include "tests/e2e/PetProcess.h"

namespace KivoTest {
namespace {

constexpr auto kDeadline = std::chrono::seconds(30);
// A pet whose display went away ends within this.
constexpr auto kEndAfterDisplayLoss = std::chrono::seconds(10);
// The class of the pet's windows, its tray icon's among them.
constexpr const char* kPetClass = "kivo";

// True once xdotool finds a visible window of `pid` on $DISPLAY.
bool showsWindow(pid_t pid) {
  DesktopProcess search({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {});
  waitUntil(kDeadline, [&] { return !search.running(); });
  const auto status = search.waitStatus();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class PetFaultsTest : public PetDesktopTest {
 protected:
  void SetUp() override {
    PetDesktopTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    client_ = std::make_unique<KivoAPI::KivoClient>(pet_->channel(), callsWithin(kDeadline));
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return showsWindow(pet_->pid()); }));
  }

  // The pet answers a query and a command, and shows its window.
  void expectWorking(const std::string& when) {
    kivo::PingRequest ping;
    EXPECT_TRUE(client_->ping(ping).get().ok()) << when;
    kivo::SayRequest say;
    say.set_text(when);
    EXPECT_TRUE(client_->say(say).get().ok()) << when;
    const auto state = client_->getState({}).get();
    EXPECT_TRUE(state.ok() && state.reply.bubble_text() == when) << when;
    EXPECT_TRUE(waitUntil(kDeadline, [&] { return showsWindow(pet_->pid()); }))
        << when << ": no window";
  }

  void expectNoSanitizerReport() {
    for (const std::string& report : pet_->sanitizerReports()) {
      ADD_FAILURE() << report;
    }
  }

  std::unique_ptr<KivoAPI::KivoClient> client_;
};

struct RecoverableFault {
  const char* name;
  std::function<void(TestDesktop&)> inflict;
  std::function<bool(TestDesktop&)> recover;  // absent: the fault needs no recovery
};

class PetSurvivesTest : public PetFaultsTest,
                        public testing::WithParamInterface<RecoverableFault> {};

TEST_P(PetSurvivesTest, KeepsAnsweringAndShowingItsWindowThenQuitsCleanly) {
  const RecoverableFault& fault = GetParam();
  fault.inflict(*desktop_);
  expectWorking(std::string(fault.name) + ", during");
  if (fault.recover) {
    ASSERT_TRUE(fault.recover(*desktop_)) << fault.name << ": the desktop did not recover";
    expectWorking(std::string(fault.name) + ", after");
  }
  const std::optional<int> status = pet_->stop();
  ASSERT_TRUE(status) << "the pet did not end on SIGTERM";
  EXPECT_EQ(describeWaitStatus(*status), "exit 0") << pet_->log();
  expectNoSanitizerReport();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, PetSurvivesTest,
    testing::Values(
        RecoverableFault{"sound server killed",
                         [](TestDesktop& desktop) { desktop.killSoundServer(); },
                         [](TestDesktop& desktop) { return desktop.startSoundServer(); }},
        RecoverableFault{"window manager replaced",
                         [](TestDesktop& desktop) { EXPECT_TRUE(desktop.replaceWindowManager()); },
                         nullptr},
        RecoverableFault{"compositor stopped",
                         [](TestDesktop& desktop) { desktop.stopCompositor(); },
                         [](TestDesktop& desktop) { return desktop.startCompositor(); }}),
    [](const testing::TestParamInfo<RecoverableFault>& info) {
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

// trayer along the top of the screen, started after the pet.
std::unique_ptr<DesktopProcess> startTrayHost(const TestDesktop& desktop) {
  return std::make_unique<DesktopProcess>(
      std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                               "--width", "120", "--heighttype", "pixel", "--height", "24"},
      DesktopProcess::Options{.log = desktop.logFolder() / "trayer.log"});
}

// True once the window tree of the tray host `pid` holds a window of the pet (its class).
bool trayHolds(pid_t host, const std::string& petClass) {
  std::istringstream hosts(commandOutput("xdotool search --pid " + std::to_string(host)));
  for (std::string window; hosts >> window;) {
    const std::string tree = commandOutput("xwininfo -tree -id " + window);
    if (tree.find("(\"" + petClass + "\" ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(PetFaultsTest, TheTrayIconComesWithALateTrayHostAndThePetOutlivesTheHost) {
  std::unique_ptr<DesktopProcess> host = startTrayHost(*desktop_);
  ASSERT_TRUE(host->running());
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return trayHolds(host->pid(), kPetClass); }))
      << "the pet's icon never reached the tray host\n"
      << commandOutput("xwininfo -root -tree");
  expectWorking("tray host started late");

  host->stop();
  expectWorking("tray host stopped");
  host = startTrayHost(*desktop_);
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return trayHolds(host->pid(), kPetClass); }))
      << "the pet's icon did not come back to a new tray host";
  host->stop();

  const std::optional<int> status = pet_->stop();
  ASSERT_TRUE(status) << "the pet did not end on SIGTERM";
  EXPECT_EQ(describeWaitStatus(*status), "exit 0") << pet_->log();
  expectNoSanitizerReport();
}

TEST_F(PetFaultsTest, ASecondPetOfTheSameUserEndsAtOnceAndTheFirstKeepsAnswering) {
  PetProcess second(desktop_->logFolder() / "second", desktop_->logFolder() / "pet");
  const std::optional<int> status = second.waitForEnd(kDeadline);
  ASSERT_TRUE(status) << "the second pet still runs\n" << second.log();
  EXPECT_EQ(describeWaitStatus(*status), "exit 0") << second.log();
  const std::string output = second.output();
  EXPECT_FALSE(output.empty());
  EXPECT_EQ(output.find('\n'), output.size() - 1) << "not one line: " << output;
  for (const std::string& report : second.sanitizerReports()) {
    ADD_FAILURE() << report;
  }

  expectWorking("a second pet started");
  EXPECT_TRUE(pet_->running());
}

TEST_F(PetFaultsTest, EndsQuicklyAndCleanlyWhenTheXServerStops) {
  desktop_->stopXServer();
  EXPECT_FALSE(desktop_->xServerRunning());
  const std::optional<int> status = pet_->waitForEnd(kEndAfterDisplayLoss);
  ASSERT_TRUE(status) << "the pet still runs without its display\n" << pet_->log();
  EXPECT_TRUE(WIFEXITED(*status)) << describeWaitStatus(*status) << "\n" << pet_->log();
  expectNoSanitizerReport();
}

}  // namespace
}  // namespace KivoTest
