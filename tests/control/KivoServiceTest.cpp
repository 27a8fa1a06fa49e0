/*
 * Exercises the control service through fake calls and a main-thread loop that turns only when a
 * test asks for it. A request is serialized and handed to KivoService; work meant for the main
 * thread then waits until runPending() or advance(), and unary() joins both steps and decodes the
 * one reply. Commands change the pet controller, which tests read directly or through getState. In
 * the stream tests the pet's broadcasts pass through a send executor to each open call, while the
 * test decides when a send completes, fails or is cancelled.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoAPI/KivoMetadata.h"
#include "KivoAPI/MessageEquality.h"
#include "KivoApp/behavior/SnapshotStream.h"
#include "KivoApp/control/KivoMapping.h"
#include "KivoApp/control/KivoService.h"
#include "KivoApp/control/StateStreamPump.h"
#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/control/FakeRpcCall.h"
#include "tests/support/control/FakeSendExecutor.h"
#include "tests/support/model/LogRecorder.h"

namespace {

using KivoApp::KivoService;
using KivoApp::RpcStatus;
using KivoApp::StateStreamPump;
using KivoTest::ControllerWorld;
using KivoTest::FakeRpcCall;
using Methods = KivoAPI::KivoServerMetadata::Methods;
using ::testing::ElementsAre;

// The lengths matter to the tests: groom's two seconds decide how far the clip test has to advance
// the loop. The groom action also expects to find its clip here.
std::vector<KivoTest::FixtureClip> clips() {
  return {{.name = "groom", .seconds = 2}, {.name = "stand", .seconds = 1}};
}

class KivoServiceTest : public ::testing::Test {
 protected:
  // Starts a call; nothing posted to the main thread has run yet.
  std::shared_ptr<FakeRpcCall> start(
      const KivoAPI::MethodDescriptor& method, const google::protobuf::Message& request,
      FakeRpcCall::Sends sends = FakeRpcCall::Sends::completeAtOnce) {
    auto call = std::make_shared<FakeRpcCall>(std::string(method.path), sends);
    service->handle(call, request.SerializeAsString());
    return call;
  }

  // One unary call, with the main thread's turn, answered OK with exactly one reply.
  template <class Reply>
  Reply unary(const KivoAPI::MethodDescriptor& method, const google::protobuf::Message& request) {
    const auto call = start(method, request);
    world.loop().runPending();
    EXPECT_TRUE(call->status() && call->status()->code == 0) << method.name << " must succeed";
    const auto replies = call->sentAs<Reply>();
    EXPECT_EQ(replies.size(), 1u) << method.name;
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a failure is
    // only recorded above. The empty Reply keeps front() off an empty vector in that case.
    return replies.empty() ? Reply{} : replies.front();
  }

  kivo::ActionReply command(const KivoAPI::MethodDescriptor& method,
                            const google::protobuf::Message& request) {
    return unary<kivo::ActionReply>(method, request);
  }

  // This is a call through the service too, so it also runs whatever else is waiting on the main
  // thread.
  kivo::Snapshot state() {
    return unary<kivo::Snapshot>(Methods::getState, kivo::GetStateRequest{});
  }

  // Goes round the service, for changes and checks made directly on the controller.
  KivoApp::PetController& pet() { return world.pet(); }

  // world, log and sends have to stay declared above service: its initializer uses all three, and
  // members are destroyed in reverse order.
  ControllerWorld world{clips(), KivoTest::EngineWorld::behavior()};
  KivoTest::LogRecorder log;
  std::shared_ptr<KivoTest::FakeSendExecutor> sends =
      std::make_shared<KivoTest::FakeSendExecutor>();
  std::shared_ptr<KivoService> service =
      std::make_shared<KivoService>(world.petPointer(), world.loop(), log.log(), sends);
};

kivo::SayRequest sayFor(double seconds) {
  kivo::SayRequest request;
  request.set_text("hi");
  request.set_duration_seconds(seconds);
  return request;
}

// Takes a plain int so that numbers without an enumerator, such as 7 and -1, can be sent. proto3
// enumerations are open, so these values survive serialization and reach the service.
kivo::SetBehaviorModeRequest modeRequest(int number) {
  kivo::SetBehaviorModeRequest request;
  request.set_mode(static_cast<kivo::Mode>(number));
  return request;
}

kivo::SetAppearanceRequest appearanceRequest(const std::string& name) {
  kivo::SetAppearanceRequest request;
  request.set_name(name);
  return request;
}

kivo::TriggerActionRequest triggerRequest(const std::string& id) {
  kivo::TriggerActionRequest request;
  request.set_id(id);
  return request;
}

// Queries that stay off the main thread ------------------------------------------------------

TEST_F(KivoServiceTest, PingAnswersAtOnceWithTheMessageOrPong) {
  struct Case {
    std::string message;
    std::string answer;
  };
  // The single space comes back unchanged: only an empty message turns into pong, and nothing is
  // trimmed.
  for (const Case& c : {Case{"", "pong"}, Case{" ", " "}, Case{"hello", "hello"}}) {
    kivo::PingRequest request;
    request.set_message(c.message);
    const auto call = start(Methods::ping, request);
    const auto replies = call->sentAs<kivo::PingReply>();
    ASSERT_EQ(replies.size(), 1u) << "Ping must not wait for the main thread";
    EXPECT_EQ(replies[0].message(), c.answer);
  }
}

TEST_F(KivoServiceTest, ListAppearancesAnswersAtOnceWithThePaletteNames) {
  const auto call = start(Methods::listAppearances, kivo::ListAppearancesRequest{});
  const auto replies = call->sentAs<kivo::ListAppearancesReply>();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_THAT(replies[0].names(),
              ElementsAre("mycat", "gray", "orange", "black", "white", "blue", "pink"));
}

TEST_F(KivoServiceTest, EveryOtherMethodAnswersOnlyFromTheMainThread) {
  // Walking the method table puts a newly added method under this rule as well, unless it is named
  // as an exception below.
  for (const auto& method : Methods::all) {
    if (method == Methods::ping || method == Methods::listAppearances) {
      continue;
    }
    const auto call = start(method, kivo::GetStateRequest{});  // an empty body fits every one
    EXPECT_TRUE(call->sent().empty()) << method.name << " answered before the main thread ran";
    world.loop().runPending();
    // Looks for a sent message and not for a status, because the state stream answers but stays
    // open.
    EXPECT_FALSE(call->sent().empty()) << method.name << " did not answer";
    call->cancel();  // ends the state stream
  }
}

// Commands ------------------------------------------------------------------------------------

TEST_F(KivoServiceTest, CommandsReplyWithTheirFixedTexts) {
  kivo::PlayAnimationRequest play;
  play.set_name("nosuchclip");
  kivo::StartTaskRequest task;
  task.set_name("build");
  kivo::MoveToRequest move;
  move.set_x(10);
  move.set_y(20);
  kivo::SetVisibleRequest visible;
  visible.set_visible(true);
  struct Case {
    KivoAPI::MethodDescriptor method;
    // Not owned: points at the requests declared around the table, which live until the test ends.
    const google::protobuf::Message* request;
    bool ok;
    std::string message;
  };
  // Left unset, so visible reads as false, the proto3 default.
  const kivo::SetVisibleRequest hidden;
  const kivo::SayRequest say = sayFor(1);
  const kivo::RecenterRequest recenter;
  const kivo::UpdateTaskRequest update;
  const kivo::CompleteTaskRequest complete;
  const auto mode2 = modeRequest(2), mode7 = modeRequest(7), modeMinus = modeRequest(-1);
  const auto pink = appearanceRequest("pink"), capital = appearanceRequest("Pink");
  const auto groomCapital = triggerRequest("Groom"), empty = triggerRequest("");
  // The cases run in order against one pet, so updateTask and completeTask act on the task that
  // startTask began. Unknown clips, modes and appearances still give ok; only an action id that
  // nobody registered gives false. The appearance reply repeats the name as asked, even where
  // another one is stored.
  const Case cases[] = {
      {Methods::playAnimation, &play, true, "play nosuchclip"},
      {Methods::say, &say, true, "say"},
      {Methods::setBehaviorMode, &mode2, true, "mode doNotDisturb"},
      {Methods::setBehaviorMode, &mode7, true, "mode autonomous"},
      {Methods::setBehaviorMode, &modeMinus, true, "mode autonomous"},
      {Methods::setVisible, &hidden, true, "visible false"},
      {Methods::setVisible, &visible, true, "visible true"},
      {Methods::moveTo, &move, true, "move"},
      {Methods::recenter, &recenter, true, "recenter"},
      {Methods::setAppearance, &pink, true, "appearance pink"},
      {Methods::setAppearance, &capital, true, "appearance Pink"},
      {Methods::startTask, &task, true, "task started build"},
      {Methods::updateTask, &update, true, "task updated"},
      {Methods::completeTask, &complete, true, "task completed"},
      {Methods::triggerAction, &groomCapital, false, "unknown action Groom"},
      {Methods::triggerAction, &empty, false, "unknown action "},
  };
  for (const Case& c : cases) {
    const kivo::ActionReply reply = command(c.method, *c.request);
    EXPECT_EQ(reply.ok(), c.ok) << c.message;
    EXPECT_EQ(reply.message(), c.message);
    EXPECT_EQ(reply.GetReflection()->GetUnknownFields(reply).field_count(), 0);
  }
}

TEST_F(KivoServiceTest, SetBehaviorModeMapsNumbersAndFacesAheadForDoNotDisturb) {
  struct Case {
    int number;
    KivoApp::BehaviorMode mode;
  };
  // 7 follows 2 on purpose of order: the pet is in doNotDisturb by then, so the fallback must
  // really set autonomous and not just leave the mode alone.
  for (const Case& c :
       {Case{1, KivoApp::BehaviorMode::focused}, Case{2, KivoApp::BehaviorMode::doNotDisturb},
        Case{7, KivoApp::BehaviorMode::autonomous}, Case{-1, KivoApp::BehaviorMode::autonomous}}) {
    command(Methods::setBehaviorMode, modeRequest(c.number));
    EXPECT_EQ(pet().snapshot().mode, c.mode) << c.number;
  }
  // The loop above ended in autonomous, so the mode is set once more before the facing is read.
  command(Methods::setBehaviorMode, modeRequest(2));
  EXPECT_EQ(state().facing(), kivo::FACING_CENTER);
}

TEST_F(KivoServiceTest, SetAppearanceStoresGrayForUnknownNames) {
  command(Methods::setAppearance, appearanceRequest("pink"));
  EXPECT_EQ(state().appearance(), "pink");
  // Names are matched with their case. Since pink was stored just before, reading gray afterwards
  // shows that an unknown name replaces the old value and is not ignored.
  command(Methods::setAppearance, appearanceRequest("Pink"));
  EXPECT_EQ(state().appearance(), "gray");
}

TEST_F(KivoServiceTest, SayShowsTheBubbleForTheDefaultWhenTheDurationIsNotAboveZero) {
  struct Case {
    double asked;
    double shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with every number, so it counts as not above zero and gets the default of 3
  // seconds, like 0 and -5. 0.2 is above zero but is raised to half a second.
  for (const Case& c : {Case{0, 3}, Case{-5, 3}, Case{nan, 3}, Case{0.2, 0.5}, Case{1.5, 1.5}}) {
    command(Methods::say, sayFor(c.asked));
    EXPECT_EQ(pet().snapshot().bubbleText, "hi") << c.asked;
    // Looks shortly before and shortly after the expected end: for 1.5 the bubble must still show
    // at 1.45 and be gone at 1.55. It is gone at the end of each round, so the next one starts
    // without a bubble.
    world.loop().advance(c.shown - 0.05);
    EXPECT_EQ(pet().snapshot().bubbleText, "hi") << c.asked << " ended too early";
    world.loop().advance(0.1);
    EXPECT_EQ(pet().snapshot().bubbleText, "") << c.asked << " lasted too long";
  }
}

TEST_F(KivoServiceTest, UpdateTaskWithoutATaskChangesNothing) {
  // Discards the broadcasts counted so far, so the 0 below speaks for this command alone.
  world.takeBroadcasts();
  kivo::UpdateTaskRequest request;
  request.set_progress(0.5);
  EXPECT_EQ(command(Methods::updateTask, request).message(), "task updated");
  EXPECT_EQ(world.takeBroadcasts(), 0);
  EXPECT_FALSE(state().has_task());
}

TEST_F(KivoServiceTest, EmptyTaskIsPresentUntilCompleted) {
  // The request carries no name. Whether a task exists is told by the presence of the field, so an
  // empty name must not read as no task.
  command(Methods::startTask, kivo::StartTaskRequest{});
  const kivo::Snapshot started = state();
  ASSERT_TRUE(started.has_task());
  EXPECT_EQ(started.task().name(), "");
  command(Methods::completeTask, kivo::CompleteTaskRequest{});
  EXPECT_FALSE(state().has_task());
}

TEST_F(KivoServiceTest, MoveToReachesTheController) {
  kivo::MoveToRequest request;
  request.set_x(-40);
  // Negative and very large coordinates must come back exactly as sent, so no step on the way may
  // clamp or round them.
  request.set_y(1e6);
  command(Methods::moveTo, request);
  const kivo::Snapshot moved = state();
  EXPECT_EQ(moved.x(), -40);
  EXPECT_EQ(moved.y(), 1e6);
  EXPECT_EQ(moved.state(), kivo::STATE_WALKING);
}

TEST_F(KivoServiceTest, SetVisibleRunsHideAfterTheFlagIsSetAndBeforeTheReply) {
  std::vector<bool> visibleWhenRun;
  // Notes the flag as seen from inside the action. The single false expected below means both that
  // the action ran exactly once and that the pet was already hidden by then.
  pet().actions.registerAction("hide", "Hide",
                               [&] { visibleWhenRun.push_back(pet().snapshot().visible); });
  const auto call = start(Methods::setVisible, kivo::SetVisibleRequest{});
  world.loop().runPending();
  EXPECT_THAT(visibleWhenRun, ElementsAre(false));
  EXPECT_EQ(call->sentAs<kivo::ActionReply>().at(0).message(), "visible false");
}

TEST_F(KivoServiceTest, DefaultActionsAreListedInOrderAndTriggeredById) {
  KivoApp::registerDefaultActions(world.petPointer());
  const auto listed =
      unary<kivo::ListActionsReply>(Methods::listActions, kivo::ListActionsRequest{});
  // The counts must agree first, since the loop uses the table's positions to index the reply.
  ASSERT_EQ(listed.actions_size(), static_cast<int>(KivoApp::kDefaultActionCount));
  const auto table = KivoApp::defaultActions();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(listed.actions(static_cast<int>(i)).id(), table[i].id);
    EXPECT_EQ(listed.actions(static_cast<int>(i)).title(), table[i].title);
  }
  const kivo::ActionReply groom = command(Methods::triggerAction, triggerRequest("groom"));
  EXPECT_TRUE(groom.ok());
  EXPECT_EQ(groom.message(), "triggered groom");
  EXPECT_EQ(pet().snapshot().activeAnimation, "groom") << "the handler ran before the reply";
}

TEST_F(KivoServiceTest, DuplicateIdsAreListedTwiceAndTheLastOneRuns) {
  std::vector<std::string> ran;
  pet().actions.registerAction("x", "first", [&] { ran.push_back("first"); });
  pet().actions.registerAction("x", "second", [&] { ran.push_back("second"); });
  const auto listed =
      unary<kivo::ListActionsReply>(Methods::listActions, kivo::ListActionsRequest{});
  ASSERT_EQ(listed.actions_size(), 2);
  EXPECT_EQ(listed.actions(1).title(), "second");
  command(Methods::triggerAction, triggerRequest("x"));
  EXPECT_THAT(ran, ElementsAre("second"));
}

// The state stream ----------------------------------------------------------------------------

class StateStreamTest : public KivoServiceTest {
 protected:
  // An open call holds its subscription, which uses the loop: the peer leaves at the end.
  void TearDown() override {
    // A test may have cancelled or ended some of these calls already, so cancel() has to accept a
    // call that is over.
    for (const auto& call : calls_) {
      call->cancel();
    }
    // The subscription is dropped by work on the main thread, so the loop needs this turn while
    // world still exists.
    world.loop().runPending();
  }

  // The subscription is made on the main thread, so the stream exists only after the loop has
  // turned. A test that needs the moment before that uses start() directly, and such a call is not
  // cancelled by TearDown.
  std::shared_ptr<FakeRpcCall> subscribe(
      FakeRpcCall::Sends sends = FakeRpcCall::Sends::completeAtOnce) {
    auto call = start(Methods::streamState, kivo::StreamStateRequest{}, sends);
    world.loop().runPending();
    calls_.push_back(call);
    return call;
  }

 private:
  std::vector<std::shared_ptr<FakeRpcCall>> calls_;
};

TEST_F(StateStreamTest, FirstMessageIsTheCurrentStateThenOnePerBroadcast) {
  command(Methods::setAppearance, appearanceRequest("blue"));
  const auto call = subscribe();
  ASSERT_EQ(call->sent().size(), 1u);
  // state() goes through getState, so the stream and the query must show the same snapshot.
  EXPECT_EQ(call->sentAs<kivo::Snapshot>()[0], state());
  EXPECT_THAT(log.messages(), ElementsAre("INFO streamState client subscribed"));

  pet().setMode(KivoApp::BehaviorMode::focused);
  pet().setMode(KivoApp::BehaviorMode::focused);  // equal snapshots still travel
  // sentAs returns everything since the start of the call: the first snapshot and one message for
  // each setMode.
  const auto messages = call->sentAs<kivo::Snapshot>();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].mode(), kivo::MODE_FOCUSED);
  EXPECT_EQ(messages[1], messages[2]);
  EXPECT_FALSE(call->status()) << "the stream stays open";
}

TEST_F(StateStreamTest, ClipStartGivesThreeEqualMessagesAndOneMoreWhenItEnds) {
  const auto call = subscribe();
  pet().playAnimation("groom", false, true);
  const std::size_t afterStart = call->sent().size();
  EXPECT_EQ(afterStart, 1u + 3u);
  // groom lasts 2 seconds, so 2.5 passes its end: four messages so far, then a fifth.
  world.loop().advance(2.5);
  EXPECT_EQ(call->sent().size(), afterStart + 1);
}

TEST_F(StateStreamTest, EachSendWaitsForTheTransport) {
  const auto call = subscribe(FakeRpcCall::Sends::holdUntilCompleted);
  pet().setVisible(false);
  pet().setVisible(true);
  EXPECT_EQ(call->sent().size(), 1u) << "nothing more while the first send is in flight";
  // Each completion releases the next waiting message: the first lets out the hidden snapshot, the
  // second the visible one, and the third completes that last send with nothing left behind it.
  ASSERT_TRUE(call->completeSend());
  EXPECT_EQ(call->sent().size(), 2u);
  ASSERT_TRUE(call->completeSend());
  ASSERT_TRUE(call->completeSend());
  const auto messages = call->sentAs<kivo::Snapshot>();
  ASSERT_EQ(messages.size(), 3u) << "no snapshot is lost or merged";
  EXPECT_FALSE(messages[1].visible());
  EXPECT_TRUE(messages[2].visible());
}

TEST_F(StateStreamTest, CancelledPeerLogsUnsubscribedAndDropsTheSubscription) {
  const auto call = subscribe();
  EXPECT_EQ(pet().registeredStreams(), 1u);
  call->cancel();
  world.loop().runPending();
  EXPECT_EQ(pet().registeredStreams(), 0u);
  EXPECT_THAT(log.messages(), ElementsAre("INFO streamState client subscribed",
                                          "INFO streamState client unsubscribed"));
  pet().setMode(KivoApp::BehaviorMode::focused);
  EXPECT_EQ(call->sent().size(), 1u) << "nothing is sent after the peer left";
}

TEST_F(StateStreamTest, PeerLeavingBeforeTheSubscriptionLeavesNoneBehind) {
  const auto call = start(Methods::streamState, kivo::StreamStateRequest{});
  // The peer leaves while its subscription is still waiting on the loop, so the service has to
  // notice this when the turn comes, or the pet would keep a stream that nobody reads.
  call->cancel();
  world.loop().runPending();
  // A second turn covers work that the first one may have posted.
  world.loop().runPending();
  EXPECT_EQ(pet().registeredStreams(), 0u);
  EXPECT_TRUE(call->sent().empty());
}

TEST_F(StateStreamTest, FailedSendCountsAsThePeerLeaving) {
  const auto call = subscribe(FakeRpcCall::Sends::holdUntilCompleted);
  // Passing false reports that the transport did not take the message. No cancel follows, so the
  // failed send alone must end the subscription and the call.
  ASSERT_TRUE(call->completeSend(false));
  world.loop().runPending();
  EXPECT_EQ(pet().registeredStreams(), 0u);
  ASSERT_TRUE(call->status());
  EXPECT_NE(call->status()->code, 0);
  EXPECT_THAT(log.messages(), ElementsAre("INFO streamState client subscribed",
                                          "INFO streamState client unsubscribed"));
}

TEST_F(StateStreamTest, PeerVanishingMidSendLogsUnsubscribedOnce) {
  const auto call = subscribe(FakeRpcCall::Sends::holdUntilCompleted);
  pet().setMode(KivoApp::BehaviorMode::focused);
  call->cancel();  // the held send fails and the cancel notice runs
  world.loop().runPending();
  EXPECT_EQ(pet().registeredStreams(), 0u);
  // One departure is reported twice, by the failed send and by the cancel, yet it must give a
  // single unsubscribed line.
  EXPECT_THAT(log.messages(), ElementsAre("INFO streamState client subscribed",
                                          "INFO streamState client unsubscribed"));
}

// How a reader that stops reading falls behind the pet.
struct StoppedReaderCase {
  const char* what;
  // Runs while the first snapshot is sent but still held, so the reader is already one message
  // behind.
  std::function<void(ControllerWorld&)> fallBehind;
};

TEST_F(StateStreamTest, ReaderThatStopsReadingEndsWithResourceExhausted) {
  const StoppedReaderCase cases[] = {
      {"lags by too many snapshots",
       [](ControllerWorld& world) {
         // The <= makes one change more than kMaxLagSnapshots, which steps over the limit itself.
         for (std::size_t i = 0; i <= KivoApp::SnapshotStream::kMaxLagSnapshots; ++i) {
           world.pet().setVisible(i % 2 == 0);
         }
       }},
      {"lags for too long",
       [](ControllerWorld& world) {
         world.pet().setVisible(false);
         // count() gives the limit in seconds. One second more puts the reader past it, so the
         // change that follows is broadcast to a reader that is already late.
         world.loop().advance(
             std::chrono::duration<double>(KivoApp::SnapshotStream::kMaxLagTime).count() + 1);
         world.pet().setVisible(true);
       }},
      {"never takes the first snapshot, and no other comes",
       [](ControllerWorld& world) {
         // Nothing is broadcast in this case, so the passing of time alone has to end the call; a
         // check made only when a snapshot arrives would miss it.
         world.loop().advance(
             std::chrono::duration<double>(KivoApp::SnapshotStream::kMaxLagTime).count() + 1);
       }},
  };
  for (const StoppedReaderCase& c : cases) {
    // The cases share one pet and one log, so each starts from an empty log and must leave no
    // stream registered for the next.
    log.clear();
    const auto call = subscribe(FakeRpcCall::Sends::holdUntilCompleted);
    c.fallBehind(world);
    world.takePublished();
    world.loop().runPending();
    EXPECT_EQ(pet().registeredStreams(), 0u) << c.what << ": the pet lets go of the backlog";

    // The reader takes the one message in flight, unless the call ended while it was held
    // (then the transport still writes it ahead of the status), and learns that it must
    // subscribe again.
    call->completeSend();
    ASSERT_TRUE(call->status()) << c.what << ": the limit must end the call";
    EXPECT_EQ(call->status()->code, RpcStatus::kResourceExhausted) << c.what;
    EXPECT_EQ(call->status()->message, StateStreamPump::kBacklogMessage) << c.what;
    // Only the snapshot that was in flight ever went out; the waiting ones are dropped and not
    // delivered late.
    EXPECT_EQ(call->sent().size(), 1u) << c.what;
    // Ending a call at the limit logs no unsubscribed line, unlike a peer that leaves by itself.
    EXPECT_THAT(log.messages(), ElementsAre("INFO streamState client subscribed")) << c.what;
  }
}

TEST_F(StateStreamTest, ReadingClientGetsABurstOfLargeBubblesWhole) {
  const auto call = subscribe(FakeRpcCall::Sends::holdUntilCompleted);
  world.takePublished();
  // 31 broadcasts in one turn of the main thread while a 3 MiB bubble shows.
  pet().say(std::string(std::size_t{3} << 20, 'm'), 60);
  // Broadcasts caused by say() count as well, so the loop adds only as many as are still short of
  // 31.
  while (world.broadcasts() < 31) {
    pet().setVisible(world.broadcasts() % 2 == 0);
  }
  world.takePublished();
  std::size_t delivered = 0;
  // Completing a send lets the next message out, so this goes on until no send is held: one in
  // flight from the subscription and 31 behind it, 32 rounds in all.
  while (call->completeSend()) {
    ++delivered;
  }
  EXPECT_EQ(delivered, 1u + 31u) << "the current state, then every broadcast";
  // With 3 MiB of text in each, the burst stands for 31 * 3 = 93 MiB, and this amount alone must
  // not count as falling behind.
  EXPECT_FALSE(call->status()) << "a reader that reads stays subscribed";
  EXPECT_EQ(pet().registeredStreams(), 1u);
}

TEST_F(StateStreamTest, SeveralStreamsEachGetEveryBroadcast) {
  const auto first = subscribe();
  const auto second = subscribe();
  pet().setMode(KivoApp::BehaviorMode::focused);
  // Two messages each: the first snapshot and the broadcast, so neither stream takes a message
  // from the other.
  EXPECT_EQ(first->sent().size(), 2u);
  EXPECT_EQ(second->sent().size(), 2u);
}

TEST_F(StateStreamTest, BroadcastOnlyHandsTheSendsOverToTheSendExecutor) {
  const auto queued =
      std::make_shared<KivoTest::FakeSendExecutor>(KivoTest::FakeSendExecutor::Mode::queue);
  // Replaces the fixture's service before any call is made, so both subscriptions below use the
  // executor that keeps its work until runPending().
  service = std::make_shared<KivoService>(world.petPointer(), world.loop(), log.log(), queued);
  const auto first = subscribe();
  const auto second = subscribe();
  EXPECT_TRUE(first->sent().empty()) << "not even the first snapshot goes out on the main thread";
  queued->runPending();
  ASSERT_EQ(first->sent().size(), 1u);
  ASSERT_EQ(second->sent().size(), 1u);

  pet().setMode(KivoApp::BehaviorMode::focused);
  // The broadcast has left one task for each stream and started no send itself, so a slow
  // transport cannot hold up the main thread.
  EXPECT_EQ(queued->pendingCount(), 2u) << "one hand-over per stream";
  EXPECT_EQ(first->sent().size(), 1u);
  queued->runPending();
  EXPECT_EQ(first->sentAs<kivo::Snapshot>().back().mode(), kivo::MODE_FOCUSED);
  EXPECT_EQ(second->sentAs<kivo::Snapshot>().back().mode(), kivo::MODE_FOCUSED);
}

}  // namespace
