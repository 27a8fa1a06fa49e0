/*
 * Follows state streams from subscription to removal. A stream is filled by the controller's
 * broadcasts, emptied by its reader and ended by release, cancelling or a backlog that is too
 * large or too old. Its entry in the controller's registry goes later, in a turn of the main loop,
 * so the tests run the loop by hand between ending a stream and counting the rest. Snapshots
 * recorded by the world's own listener serve as the expected content.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/PetController.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"

namespace {

using KivoApp::PetSnapshot;
using KivoApp::SnapshotStream;
using KivoTest::ControllerWorld;
using KivoTest::EngineWorld;

// Every snapshot waiting in `stream`, in order.
std::vector<PetSnapshot> drain(SnapshotStream& stream) {
  // Takes the snapshots out, so a second call returns just what came in between. It leaves the
  // stream open, and an ended stream yields nothing.
  std::vector<PetSnapshot> read;
  while (auto snapshot = stream.tryPop()) {
    read.push_back(*snapshot);
  }
  return read;
}

class PetControllerStreamTest : public testing::Test {
 protected:
  ControllerWorld world{{{.name = "groom", .seconds = 2}}, EngineWorld::behavior()};
  // Refers to the pet that the world owns, so it must not be used after releasePet().
  KivoApp::PetController& pet = world.pet();
};

TEST_F(PetControllerStreamTest, FirstElementIsTheCurrentSnapshot) {
  pet.setAppearance("blue");
  pet.updatePosition(3, 4);  // stored without a broadcast, yet part of the current snapshot
  auto stream = pet.stateUpdates();
  const std::vector<PetSnapshot> read = drain(*stream);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], pet.snapshot());
  EXPECT_EQ(read[0].x, 3);
}

TEST_F(PetControllerStreamTest, EveryStreamGetsEveryLaterBroadcastInOrder) {
  auto first = pet.stateUpdates();
  pet.setVisible(false);
  auto second = pet.stateUpdates();
  pet.playAnimation("groom", false, true);
  world.loop().advance(2);
  // Setting the same colour twice broadcasts two equal snapshots, and the stream must deliver both
  // instead of merging them.
  pet.setAppearance("pink");
  pet.setAppearance("pink");

  std::vector<PetSnapshot> expected{PetSnapshot{}};
  for (const PetSnapshot& published : world.published()) {
    expected.push_back(published);
  }
  EXPECT_EQ(drain(*first), expected);
  // The second stream began with the snapshot of its own moment, after setVisible.
  expected.erase(expected.begin(), expected.begin() + 2);
  expected.insert(expected.begin(), world.published()[0]);
  EXPECT_EQ(drain(*second), expected);
  EXPECT_EQ(pet.registeredStreams(), 2u);
}

TEST_F(PetControllerStreamTest, ReleasedStreamLeavesTheRegistryOnTheNextTurn) {
  auto kept = pet.stateUpdates();
  auto released = pet.stateUpdates();
  released.reset();
  // Releasing the stream only leaves work for the loop, so the registry still counts it here.
  EXPECT_EQ(pet.registeredStreams(), 2u);
  pet.setVisible(false);  // a broadcast in between does no harm
  world.loop().runPending();
  EXPECT_EQ(pet.registeredStreams(), 1u);
  EXPECT_EQ(drain(*kept).size(), 2u);
}

TEST_F(PetControllerStreamTest, CancelledStreamEndsForItsReaderAndIsRemoved) {
  auto stream = pet.stateUpdates();
  stream->cancel();
  pet.setVisible(false);
  // The opening snapshot was not read before the cancel and is gone with it.
  EXPECT_FALSE(stream->tryPop().has_value());
  EXPECT_EQ(stream->endReason(), SnapshotStream::EndReason::cancelled);
  world.loop().runPending();
  EXPECT_EQ(pet.registeredStreams(), 0u);
}

TEST_F(PetControllerStreamTest, StreamCancelledOnAnotherThreadIsRemovedOnTheMainThread) {
  auto stream = pet.stateUpdates();
  // Joining makes sure the cancel is complete, so the count of one below shows that removal waits
  // for the loop and is not done on the other thread.
  std::thread([&] { stream->cancel(); }).join();
  EXPECT_EQ(pet.registeredStreams(), 1u);
  world.loop().runPending();
  EXPECT_EQ(pet.registeredStreams(), 0u);
}

TEST_F(PetControllerStreamTest, UnreadStreamEndsWhenItsBacklogPassesTheLimit) {
  auto unread = pet.stateUpdates();
  auto reader = pet.stateUpdates();
  // The current snapshot plus this many broadcasts fill the backlog exactly.
  for (std::size_t i = 1; i < SnapshotStream::kMaxLagSnapshots; ++i) {
    pet.setVisible(i % 2 == 0);
    reader->tryPop();
  }
  EXPECT_FALSE(unread->endReason().has_value());
  pet.setVisible(true);
  EXPECT_EQ(unread->endReason(), SnapshotStream::EndReason::backlogLimit);
  EXPECT_FALSE(unread->tryPop().has_value());
  EXPECT_FALSE(reader->endReason().has_value());
  world.loop().runPending();
  EXPECT_EQ(pet.registeredStreams(), 1u);

  // An overrun costs the reader its backlog, but a new subscription starts afresh with the current
  // state.
  auto again = pet.stateUpdates();
  EXPECT_EQ(drain(*again), std::vector<PetSnapshot>{pet.snapshot()});
}

TEST_F(PetControllerStreamTest, UnreadStreamEndsWhenItsOldestSnapshotWaitedTooLong) {
  auto unread = pet.stateUpdates();
  auto reader = pet.stateUpdates();
  // The opening snapshot now has waited exactly the limit when the broadcast comes. One second
  // more and the next broadcast ends the unread stream.
  world.loop().advance(std::chrono::duration<double>(SnapshotStream::kMaxLagTime).count());
  pet.setVisible(false);
  EXPECT_FALSE(unread->endReason().has_value()) << "a lag of exactly the limit is kept";
  EXPECT_EQ(drain(*reader).size(), 2u);
  world.loop().advance(1);
  pet.setVisible(true);
  EXPECT_EQ(unread->endReason(), SnapshotStream::EndReason::backlogLimit);
  EXPECT_EQ(drain(*reader).size(), 1u) << "a reader that keeps up lags by nothing";
}

TEST_F(PetControllerStreamTest, OpenStreamDoesNotKeepTheControllerAlive) {
  auto stream = pet.stateUpdates();
  // A weak pointer does not own the controller, so it can tell whether the stream does.
  const std::weak_ptr<KivoApp::PetController> controller = world.petPointer();
  world.releasePet();  // the owner lets go, on the main thread
  EXPECT_TRUE(controller.expired()) << "the controller must end with its owner, on the main thread";
  // Released on a reader thread, the stream leaves a clean-up that finds no controller.
  std::thread([released = std::move(stream)]() mutable { released.reset(); }).join();
  world.loop().runPending();
}

TEST_F(PetControllerStreamTest, StreamOpenedByAChangeListenerStartsWithThatSnapshotOnce) {
  std::shared_ptr<SnapshotStream> opened;
  const KivoApp::Subscription opener = pet.addChangeListener([&](const PetSnapshot&) {
    // The stream opens in the middle of a broadcast. It must not get the snapshot twice, once as
    // its opening element and once as the broadcast still under way.
    if (!opened) {
      opened = pet.stateUpdates();
    }
  });
  pet.setVisible(false);
  EXPECT_EQ(drain(*opened).size(), 1u);
  pet.setVisible(true);
  EXPECT_EQ(drain(*opened).size(), 1u);
}

TEST_F(PetControllerStreamTest, ReaderWokenAsynchronouslyReadsEachBroadcast) {
  auto stream = pet.stateUpdates();
  std::vector<PetSnapshot> read;
  // Reads until nothing waits and registers again unless the stream has ended, so the chain stops
  // with the stream. The first direct call takes the opening snapshot; two broadcasts then make
  // three.
  std::function<void()> readAll = [&] {
    while (auto snapshot = stream->tryPop()) {
      read.push_back(*snapshot);
    }
    if (!stream->endReason()) {
      stream->notifyWhenReady(readAll);
    }
  };
  readAll();
  pet.setVisible(false);
  pet.setMode(KivoApp::BehaviorMode::focused);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read.back(), pet.snapshot());
}

}  // namespace
