// Ten minutes of abuse of the whole installed pet on a real desktop (KIVO_SOAK_SECONDS changes
// the length): eight clients sending random control calls at once, state streams that read and
// streams that get stuck and come back, the pointer moving, the compositor stopped and started
// twice. Then the pet must still answer, every reading stream must have seen every broadcast in
// order, its resident memory, once every client has gone, must come back to within 5 MB of where
// it was after a warm-up that played every clip once (on a build without sanitizers), and the
// sanitizers must have nothing to report. Not part of the CTest suite: scripts/soak runs it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KivoAPI/KivoClient.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/e2e/PetDesktopTest.h"
#include "tests/e2e/PetProcess.h"
#include "tests/e2e/StallingStream.h"

namespace KivoTest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The final check walks client numbers 0 to kClients - 1, the same numbers that sayMarker() puts
// into the texts.
constexpr int kClients = 8;
constexpr int kReadingStreams = 14;
constexpr int kStallingStreams = 6;
constexpr auto kCallDeadline = seconds(30);
// How long the pet may take to hand back what the load took once its clients are gone.
constexpr auto kSettleDeadline = seconds(60);
// In kilobytes, the unit of residentKilobytes(): 5120 kB, so a pet at 80000 kB after the warm-up
// may end at 85120 kB at most.
constexpr long kResidentGrowthKilobytes = 5 * 1024;
// Neither this text nor the end marker has the form "soak <number> <number>", so checkMarker()
// never counts them as a client's say.
constexpr const char* kStartMarker = "soak start";
constexpr const char* kEndMarker = "soak end";

// Resident memory is checked only on a pet built without sanitizers (KIVO_SOAK_MEMORY=1): the
// sanitizer's allocator keeps freed memory on pages that still hold live data, so its resident
// size creeps under churn that the pet itself hands back.
bool measuresMemory() {
  const char* text = std::getenv("KIVO_SOAK_MEMORY");
  // Only the exact text "1" turns the check on; unset or anything else leaves it off.
  return text != nullptr && std::string(text) == "1";
}

seconds soakLength() {
  const char* text = std::getenv("KIVO_SOAK_SECONDS");
  // Unset means 600 seconds. The compositor's stops and starts are fractions of this length, so
  // they move with it.
  return seconds(text != nullptr ? std::atoi(text) : 600);
}

// Client 3's first say is "soak 3 0", its next "soak 3 1". ReadingStream::checkMarker() parses
// this form, so the two must change together.
std::string sayMarker(int client, int number) {
  return "soak " + std::to_string(client) + " " + std::to_string(number);
}

// What the soak saw go wrong, from any thread.
class Faults {
 public:
  void add(const std::string& fault) {
    std::lock_guard lock(mutex_);
    // Only the first kKept texts are stored, so a pet that fails every call can't fill the test's
    // memory. count_ goes on counting, so describe() may report 500 faults and list 40.
    if (faults_.size() < kKept) {
      faults_.push_back(fault);
    }
    ++count_;
  }
  std::string describe() const {
    std::lock_guard lock(mutex_);
    std::string text = std::to_string(count_) + " faults";
    for (const auto& fault : faults_) {
      text += "\n  " + fault;
    }
    return text;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return count_ == 0;
  }

 private:
  static constexpr std::size_t kKept = 40;
  mutable std::mutex mutex_;
  std::vector<std::string> faults_;
  std::size_t count_ = 0;
};

// A stream that reads everything: from the start marker's broadcast to the end marker's it
// folds every snapshot into a digest (equal digests: the same broadcasts in the same order) and
// checks that each client's say markers arrive one after another, none missing.
class ReadingStream {
 public:
  ReadingStream(std::shared_ptr<grpc::Channel> channel, int index)
      : client_(std::move(channel)), index_(index) {
    // Started in the constructor's body because the callback may run on another thread before the
    // constructor returns: by now the mutex and the counters, declared after call_, are
    // initialised.
    call_ = client_.streamState({}, [this](const kivo::Snapshot& snapshot) { take(snapshot); });
  }
  // The callback holds a pointer to this object, so the call is cancelled and its final status
  // awaited before the members go away.
  ~ReadingStream() {
    call_->cancel();
    call_->status().wait();
  }

  // True once the first snapshot is in. The test waits for this on every reader before it says the
  // start marker; a reader that joined later could miss that broadcast and never begin recording.
  bool subscribed() const {
    std::lock_guard lock(mutex_);
    return received_ > 0;
  }
  bool sawEnd() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  bool stillOpen() const {
    // A wait of zero seconds only polls: the status becomes ready when the stream ends.
    return call_->status().wait_for(seconds(0)) != std::future_status::ready;
  }
  // Blocks until the stream has ended. The test reaches it only after stillOpen() gave false,
  // since gtest evaluates a streamed message only when the check fails.
  std::string endStatus() const { return call_->status().get().error_message(); }
  std::pair<std::size_t, std::uint64_t> digest() const {
    std::lock_guard lock(mutex_);
    return {recorded_, digest_};
  }
  std::map<int, int> lastMarkers() const {
    std::lock_guard lock(mutex_);
    return lastMarker_;
  }
  std::vector<std::string> faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
  }

 private:
  void take(const kivo::Snapshot& snapshot) {
    std::lock_guard lock(mutex_);
    ++received_;
    // Snapshots before the start marker differ between readers, depending on when each subscribed,
    // and those after the end marker depend on when the test looks. Leaving both out makes the
    // digests comparable.
    if (ended_ || (!recording_ && snapshot.bubble_text() != kStartMarker)) {
      return;
    }
    recording_ = true;
    std::string bytes;
    snapshot.SerializeToString(&bytes);
    for (const char byte : bytes) {
      // Xor followed by a multiplication, wrapping at 64 bits, makes each step depend on all
      // earlier ones, so the same snapshots in another order give another digest.
      digest_ = (digest_ ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    }
    // Folding in the length marks where a snapshot ends. Without it "ab" then "c" would give the
    // same digest as "a" then "bc".
    digest_ = (digest_ ^ bytes.size()) * 1099511628211ULL;
    ++recorded_;
    // A bubble's text is repeated in snapshots sent for other changes while it shows. Checking
    // only when the text changes keeps a second snapshot with "soak 2 4" from looking like a
    // repeated say.
    if (snapshot.bubble_text() != bubble_) {
      bubble_ = snapshot.bubble_text();
      checkMarker();
    }
    // Set after the fold, so the first snapshot with the end marker is still part of the digest
    // and later ones are not.
    ended_ = snapshot.bubble_text() == kEndMarker;
  }

  void checkMarker() {
    static const std::regex marker("soak ([0-9]+) ([0-9]+)");
    std::smatch found;
    if (!std::regex_match(bubble_, found, marker)) {
      return;
    }
    const int client = std::stoi(found[1].str());
    const int number = std::stoi(found[2].str());
    // Each client numbers its says from 0, so the first one due is 0. If client 2's last was 4 and
    // "soak 2 6" arrives, 5 was due and a fault is kept.
    const int expected = lastMarker_.contains(client) ? lastMarker_[client] + 1 : 0;
    if (number != expected && faults_.size() < 10) {
      faults_.push_back("stream " + std::to_string(index_) + ": client " + std::to_string(client) +
                        "'s say " + std::to_string(number) + " arrived where " +
                        std::to_string(expected) + " was due");
    }
    // Follows the number that arrived, even a wrong one: after the gap from 4 to 6 the next one
    // due is 7, so one lost say gives one fault and not a fault for every later say.
    lastMarker_[client] = number;
  }

  KivoAPI::KivoClient client_;
  const int index_;
  std::shared_ptr<KivoAPI::StateStreamCall> call_;
  mutable std::mutex mutex_;
  std::size_t received_ = 0;
  bool recording_ = false;
  bool ended_ = false;
  std::size_t recorded_ = 0;
  std::uint64_t digest_ = 14695981039346656037ULL;
  std::string bubble_;
  std::map<int, int> lastMarker_;
  std::vector<std::string> faults_;
};

// One client of the soak: random calls, one at a time, each with a deadline, until stopped.
class RandomClient {
 public:
  RandomClient(std::shared_ptr<grpc::Channel> channel, int index, std::vector<std::string> actions,
               std::vector<std::string> clips, Faults& faults)
      : client_(std::move(channel), callsWithin(kCallDeadline)),
        index_(index),
        actions_(std::move(actions)),
        clips_(std::move(clips)),
        faults_(faults),
        random_(static_cast<unsigned>(index) * 7919U + 17U) {}

  // Runs on the client's own thread, the only one to use random_. The flag is read between calls,
  // so a call in progress is finished first, which can take up to kCallDeadline.
  void run(const std::atomic<bool>& stopping) {
    std::uniform_int_distribution<int> think(10, 120);
    while (!stopping) {
      callOnce();
      std::this_thread::sleep_for(milliseconds(think(random_)));
    }
  }
  // The number of say markers this client sent (0 ... saysSent() - 1).
  int saysSent() const { return says_; }
  int callsMade() const { return calls_; }

 private:
  template <class Reply>
  void expectOk(const char* method, std::future<KivoAPI::CallResult<Reply>> call) {
    // Waiting here is what keeps a client to one call at a time. A call that fails is counted too.
    const KivoAPI::CallResult<Reply> result = call.get();
    ++calls_;
    if (!result.ok()) {
      faults_.add("client " + std::to_string(index_) + ": " + method + " ended with status " +
                  std::to_string(result.status.error_code()) + " " + result.status.error_message());
    }
  }

  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  template <class Items>
  const auto& pick(const Items& items) {
    // The items must not be empty: size() - 1 would wrap round to the largest index.
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)];
  }

  void callOnce() {
    // Sixteen equally likely choices. Say has two of them, so about one call in eight sends a
    // marker.
    const int choice = std::uniform_int_distribution<int>(0, 15)(random_);
    switch (choice) {
      case 0: {
        kivo::PingRequest request;
        request.set_message(std::to_string(calls_));
        return expectOk("Ping", client_.ping(request));
      }
      case 1:
        return expectOk("GetState", client_.getState({}));
      case 2:
        return expectOk("ListActions", client_.listActions({}));
      case 3: {
        kivo::TriggerActionRequest request;
        // About one call in ten names an unknown action. expectOk() still applies, so the pet must
        // answer it with an OK status.
        request.set_id(uniform(0, 1) < 0.9 ? pick(actions_) : "no such action");
        return expectOk("TriggerAction", client_.triggerAction(request));
      }
      case 4: {
        kivo::PlayAnimationRequest request;
        request.set_name(pick(clips_));
        return expectOk("PlayAnimation", client_.playAnimation(request));
      }
      case 5:
      case 6: {
        kivo::SayRequest request;
        request.set_text(sayMarker(index_, says_));
        request.set_duration_seconds(uniform(0, 3));
        // The marker carries says_ before it is raised, so after n says the numbers sent are 0 to
        // n - 1. Waiting for the answer before the next say is what gives the readers an order to
        // check.
        expectOk("Say", client_.say(request));
        ++says_;
        return;
      }
      case 7: {
        kivo::SetBehaviorModeRequest request;
        request.set_mode(
            static_cast<kivo::Mode>(std::uniform_int_distribution<int>(0, 2)(random_)));
        return expectOk("SetBehaviorMode", client_.setBehaviorMode(request));
      }
      case 8: {
        kivo::SetVisibleRequest request;
        request.set_visible(uniform(0, 1) < 0.7);
        return expectOk("SetVisible", client_.setVisible(request));
      }
      case 9: {
        kivo::MoveToRequest request;
        // The range goes past the 1920 by 1080 area the pointer moves in, on every side, so
        // positions off that area are asked for as well.
        request.set_x(uniform(-200, 2000));
        request.set_y(uniform(-200, 1200));
        return expectOk("MoveTo", client_.moveTo(request));
      }
      case 10:
        return expectOk("Recenter", client_.recenter({}));
      case 11: {
        kivo::SetAppearanceRequest request;
        request.set_name(uniform(0, 1) < 0.8 ? "orange" : "no such colour");
        return expectOk("SetAppearance", client_.setAppearance(request));
      }
      case 12:
        return expectOk("ListAppearances", client_.listAppearances({}));
      case 13: {
        kivo::StartTaskRequest request;
        request.set_name("soak task " + std::to_string(index_));
        request.set_progress(uniform(0, 1));
        return expectOk("StartTask", client_.startTask(request));
      }
      case 14: {
        kivo::UpdateTaskRequest request;
        request.set_progress(uniform(0, 1));
        // Clients don't coordinate their tasks, so an update or a completion can come when no task
        // is running; it too must end with an OK status.
        return expectOk("UpdateTask", client_.updateTask(request));
      }
      default:
        return expectOk("CompleteTask", client_.completeTask({}));
    }
  }

  KivoAPI::KivoClient client_;
  const int index_;
  const std::vector<std::string> actions_;
  const std::vector<std::string> clips_;
  Faults& faults_;
  std::mt19937 random_;
  // Written by the client's thread and read by the test through saysSent() and callsMade().
  std::atomic<int> says_ = 0;
  std::atomic<int> calls_ = 0;
};

struct Clip {
  std::string name;
  milliseconds length;  // one pass through its frames
};

// The clips of the sprite set: its action folders, each with the frame count and rate its
// meta.json gives.
std::vector<Clip> clips() {
  static const std::regex frameCount("\"frameCount\"\\s*:\\s*([0-9]+)");
  static const std::regex fps("\"fps\"\\s*:\\s*([0-9.]+)");
  std::vector<Clip> found;
  for (const auto& entry : std::filesystem::directory_iterator(KIVO_SPRITES_DIR)) {
    if (!entry.is_directory()) {
      continue;
    }
    std::ifstream in(entry.path() / "meta.json");
    const std::string meta((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch frames;
    std::smatch rate;
    // A folder whose meta.json is absent or lacks either number is left out.
    if (std::regex_search(meta, frames, frameCount) && std::regex_search(meta, rate, fps)) {
      // 10 frames at 12 per second are 0.833 seconds, stored as 833 ms; the fraction of a
      // millisecond is cut off.
      const double seconds = std::stod(frames[1].str()) / std::stod(rate[1].str());
      found.push_back(
          {entry.path().filename().string(), milliseconds(static_cast<long>(seconds * 1000))});
    }
  }
  // A directory is listed in no particular order. Sorting gives the warm-up the same order on each
  // run and lets a client's seeded picks name the same clips.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return found;
}

// Resident memory of the pet every kInterval, for a reader of the soak's output.
class ResidentSamples {
 public:
  static constexpr auto kInterval = seconds(20);

  explicit ResidentSamples(const PetProcess& pet)
      : thread_([this, &pet] {
          std::unique_lock lock(mutex_);
          while (!stopped_) {
            samples_ += " " + std::to_string(pet.residentKilobytes().value_or(0) / 1024);
            // The wait releases the mutex, which lets stop() set the flag, and ends at once when
            // woken, so stopping doesn't take a whole interval.
            wake_.wait_for(lock, kInterval, [this] { return stopped_; });
          }
        }) {}
  ~ResidentSamples() { stop(); }
  ResidentSamples(const ResidentSamples&) = delete;
  ResidentSamples& operator=(const ResidentSamples&) = delete;

  // MB, one figure per interval.
  std::string stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    // A second call, such as the destructor's after the test's own, finds nothing to join and
    // returns the same text.
    if (thread_.joinable()) {
      thread_.join();
    }
    return samples_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::string samples_;
  // Declared last: members are initialised in this order, and the thread uses all the others as
  // soon as it starts.
  std::thread thread_;
};

class PetSoakTest : public PetDesktopTest {
 protected:
  // Plays every clip once, each for one pass through its frames.
  static void warmUp(KivoAPI::KivoClient& client, const std::vector<Clip>& all) {
    for (const Clip& clip : all) {
      kivo::PlayAnimationRequest request;
      request.set_name(clip.name);
      ASSERT_TRUE(client.playAnimation(request).get().ok()) << clip.name;
      // Without this pause the next request would follow directly on the answer, leaving the clip
      // no time to go through its frames.
      std::this_thread::sleep_for(clip.length);
    }
  }
};

TEST_F(PetSoakTest, SurvivesRandomClientsStuckStreamsPointerAndCompositorRestarts) {
  KivoAPI::KivoClient control(pet_->channel(), callsWithin(kCallDeadline));
  const std::vector<Clip> allClips = clips();
  ASSERT_FALSE(allClips.empty());
  warmUp(control, allClips);
  std::vector<std::string> clipNames;
  for (const Clip& clip : allClips) {
    clipNames.push_back(clip.name);
  }
  // The baseline is taken before any reader or random client exists, so what they cost the pet
  // counts as growth.
  const std::optional<long> warmResident = pet_->residentKilobytes();
  ASSERT_TRUE(warmResident);

  const auto listed = control.listActions({}).get();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> actions;
  for (const auto& action : listed.reply.actions()) {
    actions.push_back(action.id());
  }

  std::vector<std::unique_ptr<ReadingStream>> readers;
  for (int i = 0; i < kReadingStreams; ++i) {
    readers.push_back(std::make_unique<ReadingStream>(pet_->channel(), i));
  }
  ASSERT_TRUE(waitUntil(kCallDeadline, [&] {
    return std::all_of(readers.begin(), readers.end(), [](auto& r) { return r->subscribed(); });
  })) << "not every stream got its first snapshot";
  kivo::SayRequest start;
  start.set_text(kStartMarker);
  ASSERT_TRUE(control.say(start).get().ok());

  Faults faults;
  std::atomic<bool> stopping = false;
  // From here to the joins the test must not return early: destroying a thread that is still
  // joinable ends the whole program. Checks in between are therefore EXPECT, not ASSERT.
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<RandomClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(
        std::make_unique<RandomClient>(pet_->channel(), i, actions, clipNames, faults));
    // The pointer is copied into the thread because the vector may move its elements as it grows;
    // the client itself stays where it is.
    threads.emplace_back([&, client = clients.back().get()] { client->run(stopping); });
  }
  std::atomic<int> backlogEnds = 0;
  for (int i = 0; i < kStallingStreams; ++i) {
    threads.emplace_back([&, i] {
      auto stub = kivo::Kivo::NewStub(pet_->channel(true));
      std::mt19937 random(static_cast<unsigned>(i) + 101U);
      while (!stopping) {
        const auto stall = milliseconds(std::uniform_int_distribution<int>(12'000, 25'000)(random));
        const auto outcome = StallingStream::runOnce(*stub, stall, stopping);
        if (!outcome) {
          break;
        }
        // This is the end a stuck stream is meant to get, and the thread then opens another. Any
        // other status counts as a fault unless the soak is stopping.
        if (outcome->status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
          ++backlogEnds;
        } else if (!stopping) {
          faults.add("stuck stream " + std::to_string(i) + " ended with status " +
                     std::to_string(outcome->status.error_code()) + " " +
                     outcome->status.error_message() + " after " +
                     std::to_string(outcome->received) + " snapshots");
        }
      }
    });
  }
  threads.emplace_back([&] {
    std::mt19937 random(4242);
    while (!stopping) {
      const std::string x = std::to_string(std::uniform_int_distribution<int>(0, 1919)(random));
      const std::string y = std::to_string(std::uniform_int_distribution<int>(0, 1079)(random));
      DesktopProcess move({"xdotool", "mousemove", x, y}, {});
      // Waits for xdotool to exit before the next move, so the commands don't pile up.
      waitUntil(seconds(10), [&] { return !move.running(); });
      std::this_thread::sleep_for(
          milliseconds(std::uniform_int_distribution<int>(50, 400)(random)));
    }
  });

  ResidentSamples resident(*pet_);
  // At fixed points of the run the compositor goes away and comes back, twice.
  const std::vector<std::pair<double, std::function<void()>>> schedule{
      {0.2, [&] { desktop_->stopCompositor(); }},
      {0.35, [&] { EXPECT_TRUE(desktop_->startCompositor()) << "xcompmgr did not come back"; }},
      {0.6, [&] { desktop_->stopCompositor(); }},
      {0.75, [&] { EXPECT_TRUE(desktop_->startCompositor()) << "xcompmgr did not come back"; }},
  };
  const auto length = soakLength();
  const auto began = Clock::now();
  for (const auto& [point, action] : schedule) {
    // Measured from the start, so a slow action doesn't push back the later ones. With 600 seconds
    // the compositor stops at 120 and 360 and returns at 210 and 450.
    std::this_thread::sleep_until(began +
                                  std::chrono::duration_cast<Clock::duration>(length * point));
    action();
  }
  std::this_thread::sleep_until(began + length);
  stopping = true;
  const std::string residentOverTime = resident.stop();
  for (auto& thread : threads) {
    thread.join();
  }

  // Afterwards: the pet answers, and every reader saw the same broadcasts up to the end marker.
  kivo::PingRequest ping;
  const auto pong = control.ping(ping).get();
  EXPECT_TRUE(pong.ok() && pong.reply.message() == "pong") << pong.status.error_message();
  kivo::SetVisibleRequest visible;
  visible.set_visible(true);
  EXPECT_TRUE(control.setVisible(visible).get().ok());
  kivo::SayRequest end;
  end.set_text(kEndMarker);
  // Said only after every client thread has been joined, so no client's say can follow it and each
  // reader stops at the same broadcast.
  ASSERT_TRUE(control.say(end).get().ok());
  EXPECT_TRUE(waitUntil(kCallDeadline, [&] {
    return std::all_of(readers.begin(), readers.end(), [](auto& r) { return r->sawEnd(); });
  })) << "not every reading stream saw the end marker";

  EXPECT_TRUE(faults.empty()) << faults.describe();
  // Without at least one such end the run would not have exercised the limit on a stuck stream's
  // backlog.
  EXPECT_GT(backlogEnds, 0) << "no stuck stream was ended for its backlog";
  int calls = 0;
  for (const auto& client : clients) {
    calls += client->callsMade();
  }
  const auto reference = readers.front()->digest();
  for (int i = 0; i < kReadingStreams; ++i) {
    const ReadingStream& reader = *readers[i];
    EXPECT_TRUE(reader.stillOpen()) << "reading stream " << i << " ended: " << reader.endStatus();
    EXPECT_EQ(reader.digest(), reference)
        << "reading stream " << i << " saw other broadcasts than stream 0";
    for (const auto& fault : reader.faults()) {
      ADD_FAILURE() << fault;
    }
    const auto markers = reader.lastMarkers();
    for (int c = 0; c < kClients; ++c) {
      const int sent = clients[c]->saysSent();
      // Numbers start at 0, so a last marker of 41 means 42 says. Gaps before it are already in
      // the reader's faults, so both checks together show that none is missing.
      const int seen = markers.contains(c) ? markers.at(c) + 1 : 0;
      EXPECT_EQ(seen, sent) << "reading stream " << i << " missed says of client " << c;
    }
  }

  // With every client gone, the pet hands back what the load took, down to where the warm-up
  // left it.
  readers.clear();
  clients.clear();
  std::optional<long> endResident = pet_->residentKilobytes();
  // When memory isn't checked, the wait is skipped and the single reading above serves the printed
  // line. Otherwise it is read again until it is within the limit; a size below the baseline
  // passes too.
  const bool settled = !measuresMemory() || waitUntil(kSettleDeadline, [&] {
    endResident = pet_->residentKilobytes();
    return endResident && *endResident - *warmResident <= kResidentGrowthKilobytes;
  });
  std::printf(
      "soak: %d calls, %zu broadcasts per reader, %d stuck streams ended with status 8; "
      "resident %ld kB after the warm-up, %ld kB at the end (MB every %lld s:%s); %d threads\n",
      calls, reference.first, backlogEnds.load(), *warmResident, endResident.value_or(0),
      static_cast<long long>(ResidentSamples::kInterval.count()), residentOverTime.c_str(),
      pet_->threads().value_or(0));
  EXPECT_TRUE(settled) << "resident memory grew by more than " << kResidentGrowthKilobytes
                       << " kB over the soak";

  const std::optional<int> status = pet_->stop();
  ASSERT_TRUE(status) << "the pet did not end on SIGTERM";
  EXPECT_EQ(describeWaitStatus(*status), "exit 0") << pet_->log();
  // Read after the pet has exited, because a leak check reports only as the process ends.
  for (const std::string& report : pet_->sanitizerReports()) {
    ADD_FAILURE() << report;
  }
}

}  // namespace
}  // namespace KivoTest
