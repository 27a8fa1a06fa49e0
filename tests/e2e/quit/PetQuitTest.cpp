// The whole installed pet ends soon after it says "kivo shutting down", whatever is open at the
// time: control clients with calls and state streams over gRPC and gRPC-Web, a menu, the
// first-run question, a second SIGTERM while the farewell plays, or a sound server that went
// away. A liveness check with a
// generous bound, not a measurement of speed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "KivoAPI/KivoClient.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/e2e/PetDesktopTest.h"
#include "tests/e2e/PetProcess.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

constexpr auto kDeadline = std::chrono::seconds(30);
// From the time stamp of "kivo shutting down" to the end of the process.
constexpr auto kEndAfterShutdownLine = std::chrono::seconds(1);
// A second quit request this long after the first, while the farewell plays.
constexpr auto kSecondQuitAfter = std::chrono::milliseconds(300);
constexpr const char* kShutdownPattern = "\\n([0-9]+\\.[0-9]+) \\[INFO\\] kivo shutting down\\n";

// What is open when the pet is asked to quit; each keeps its part alive until the pet ends.
struct OpenWork {
  const char* name;
  std::function<std::shared_ptr<void>(PetProcess&, TestDesktop&)> open;
  bool secondQuit = false;
  bool unansweredFirstRun = false;  // a pet whose user has not answered the first-run question
};

void PrintTo(const OpenWork& work, std::ostream* out) {
  *out << work.name;
}

std::shared_ptr<KivoAPI::KivoClient> clientOf(PetProcess& pet) {
  return std::make_shared<KivoAPI::KivoClient>(pet.channel(), callsWithin(kDeadline));
}

// A gRPC state stream that has delivered its first snapshot.
std::shared_ptr<void> openGrpcStream(PetProcess& pet, TestDesktop&) {
  auto client = clientOf(pet);
  auto snapshots = std::make_shared<std::atomic<int>>(0);
  auto call = client->streamState({}, [snapshots](const kivo::Snapshot&) { ++*snapshots; });
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return *snapshots > 0; })) << "no snapshot";
  return std::make_shared<std::pair<decltype(client), decltype(call)>>(client, call);
}

// A gRPC client whose last call ended just now: its connection is open and the server's quiet
// limit runs.
std::shared_ptr<void> pingOverGrpc(PetProcess& pet, TestDesktop&) {
  auto client = clientOf(pet);
  EXPECT_TRUE(client->ping({}).get().ok());
  return client;
}

// A gRPC-Web state stream over HTTP/1.1 that has delivered its first snapshot.
std::shared_ptr<void> openWebStream(PetProcess& pet, TestDesktop&) {
  const auto port = firstMatch(pet.target(), ":([0-9]+)$");
  auto client = std::make_shared<TcpClient>(std::stoi(port.value_or("0")));
  const std::string emptyRequest(5, '\0');  // one data frame holding an empty message
  client->write(
      "POST /kivo.Kivo/StreamState HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/grpc-web+proto\r\nX-Grpc-Web: 1\r\n"
      "Content-Length: 5\r\n\r\n" +
      emptyRequest);
  const std::string head = client->readUntil("\r\n\r\n", kDeadline);
  EXPECT_NE(head.find("200 OK"), std::string::npos) << head;
  EXPECT_TRUE(client->readAtLeast(head.size() + 1, kDeadline)) << "no snapshot";
  return client;
}

// The visible windows of `pid`, one id a line.
std::string windowsOf(pid_t pid) {
  return commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid));
}

// The cat's right-click menu, open beside it.
std::shared_ptr<void> openCatMenu(PetProcess& pet, TestDesktop&) {
  const std::string before = windowsOf(pet.pid());
  const WindowGeometry window = windowGeometry(firstMatch(before, "([0-9]+)").value_or(""));
  const std::string root =
      firstMatch(commandOutput("xwininfo -root"), "Window id: (0x[0-9a-f]+)").value_or("");
  // Somewhere on the cat, above the band kept for the control bar in the middle of the window:
  // the pet takes the pointer there at its next frame.
  bool onCat = false;
  for (int dy = 30; dy < 120 && !onCat; dy += 15) {
    const std::string at = std::to_string(window.x + window.width / 2) + " " +
                           std::to_string(window.y + window.height - 151 - dy);
    onCat = waitUntil(std::chrono::seconds(2), [&] {
      commandOutput("xdotool mousemove " + at);
      const auto under =
          firstMatch(commandOutput("xdotool getmouselocation --shell"), "WINDOW=([0-9]+)");
      return under && std::stoul(*under) != std::stoul(root, nullptr, 16);
    });
  }
  EXPECT_TRUE(onCat) << "the pointer never reached the cat";
  commandOutput("xdotool click 3");
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return windowsOf(pet.pid()) != before; }))
      << "no menu shown";
  return nullptr;
}

// The first-run question, shown a few seconds after the start.
std::shared_ptr<void> waitForQuestion(PetProcess& pet, TestDesktop&) {
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    std::istringstream windows(windowsOf(pet.pid()));
    return std::distance(std::istream_iterator<std::string>(windows),
                         std::istream_iterator<std::string>()) >= 2;
  })) << "no question shown";
  return nullptr;
}

std::shared_ptr<void> endSoundServer(PetProcess&, TestDesktop& desktop) {
  desktop.stopSoundServer();
  return nullptr;
}

class PetQuitTest : public PetDesktopTest, public testing::WithParamInterface<OpenWork> {};

TEST_P(PetQuitTest, EndsSoonAfterSayingItShutsDown) {
  const OpenWork& work = GetParam();
  if (work.unansweredFirstRun) {
    pet_.reset();
    const std::filesystem::path user = desktop_->logFolder() / "unanswered";
    std::filesystem::create_directories(user / "config" / "kivo");
    std::ofstream(user / "config" / "kivo" / "kivo.conf") << "[General]\n";
    pet_ = std::make_unique<PetProcess>(desktop_->logFolder() / "asked", user);
    ASSERT_TRUE(pet_->waitUntilListening()) << pet_->log();
  }
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !windowsOf(pet_->pid()).empty(); }))
      << "no pet window";
  const std::shared_ptr<void> kept = work.open(*pet_, *desktop_);
  ASSERT_FALSE(HasFailure()) << pet_->log();

  ::kill(pet_->pid(), SIGTERM);
  if (work.secondQuit) {
    ASSERT_TRUE(waitUntil(
        kDeadline, [&] { return pet_->log().find("] quit requested") != std::string::npos; }));
    std::this_thread::sleep_for(kSecondQuitAfter);  // the user's pause, not a wait for the pet
    ::kill(pet_->pid(), SIGTERM);
  }
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !pet_->running(); })) << pet_->log();
  const auto ended = std::chrono::system_clock::now();
  const auto stamp = firstMatch(pet_->log(), kShutdownPattern);
  ASSERT_TRUE(stamp) << pet_->log();
  const auto said = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(std::stod(*stamp))));
  EXPECT_LT(ended - said, kEndAfterShutdownLine)
      << std::chrono::duration_cast<std::chrono::milliseconds>(ended - said).count()
      << " ms after the line\n"
      << pet_->log();
  EXPECT_EQ(describeWaitStatus(*pet_->process().waitStatus()), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(
    Open, PetQuitTest,
    testing::Values(OpenWork{"nothing", [](PetProcess&, TestDesktop&) { return nullptr; }},
                    OpenWork{"second quit", [](PetProcess&, TestDesktop&) { return nullptr; },
                             true},
                    OpenWork{"grpc call just ended", pingOverGrpc},
                    OpenWork{"grpc state stream", openGrpcStream},
                    OpenWork{"grpc state stream second quit", openGrpcStream, true},
                    OpenWork{"web state stream", openWebStream}, OpenWork{"cat menu", openCatMenu},
                    OpenWork{"cat menu second quit", openCatMenu, true},
                    OpenWork{"sound server gone", endSoundServer},
                    OpenWork{"first run question", waitForQuestion, false, true},
                    OpenWork{"first run question second quit", waitForQuestion, true, true}),
    [](const testing::TestParamInfo<OpenWork>& info) {
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

}  // namespace
}  // namespace KivoTest
