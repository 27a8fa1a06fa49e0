/*
 * Checks a queue that carries snapshots from a pushing side to a reading side: their order, the
 * readiness callback, the ways the stream ends and the limits on a slow reader. The push time is
 * an argument, so the lag cases use invented moments and need no sleeping. Most tests play both
 * sides on one thread, while the last two block in next() on a second thread. The callback given
 * to the constructor counts how often a stream ends.
 */
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "KivoApp/behavior/SnapshotStream.h"

namespace {

using KivoApp::PetSnapshot;
using KivoApp::SnapshotStream;
using EndReason = SnapshotStream::EndReason;
using Clock = KivoApp::MainLoop::Clock;
using std::chrono::milliseconds;

// A moment on the loop's clock, `since` after the start of the test.
Clock::time_point at(Clock::duration since = {}) {
  return Clock::time_point{} + since;
}

// The x value doubles as a label that tells snapshots apart after the trip, and the bubble text is
// only there to give a snapshot bulk.
std::shared_ptr<const PetSnapshot> snapshotAt(double x, std::string bubble = "") {
  PetSnapshot snapshot;
  snapshot.x = x;
  snapshot.bubbleText = std::move(bubble);
  return std::make_shared<const PetSnapshot>(std::move(snapshot));
}

struct StreamFixture : testing::Test {
  int ends = 0;
  // Keep this after the counter: the stream's destructor can run the callback, and members are
  // destroyed in reverse order, so the counter is still there.
  SnapshotStream stream{[this] { ++ends; }};
};

TEST_F(StreamFixture, KeepsSnapshotsInOrderUntilRead) {
  EXPECT_TRUE(stream.push(snapshotAt(1), at()));
  EXPECT_TRUE(stream.push(snapshotAt(2), at()));
  EXPECT_EQ(stream.tryPop()->x, 1);
  // This does not block, because the second snapshot is already waiting.
  EXPECT_EQ(stream.next()->x, 2);
  EXPECT_FALSE(stream.tryPop().has_value());
  EXPECT_FALSE(stream.endReason().has_value());
}

TEST_F(StreamFixture, NotifyWhenReadyRunsAtOnceWhenASnapshotWaits) {
  stream.push(snapshotAt(1), at());
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  EXPECT_EQ(ready, 1);
}

TEST_F(StreamFixture, NotifyWhenReadyRunsOnceOnTheNextPush) {
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  EXPECT_EQ(ready, 0);
  stream.push(snapshotAt(1), at());
  stream.push(snapshotAt(2), at());
  EXPECT_EQ(ready, 1) << "one-shot";
}

TEST_F(StreamFixture, CancelWakesTheReaderEndsOnceAndRefusesLaterPushes) {
  stream.push(snapshotAt(1), at());
  // Emptying the queue first matters: with a snapshot waiting, the callback below would run at
  // once and prove nothing about cancel().
  stream.tryPop();
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  stream.cancel();
  stream.cancel();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(stream.endReason(), EndReason::cancelled);
  EXPECT_FALSE(stream.push(snapshotAt(2), at()));
  // On an ended stream next() returns empty instead of blocking; otherwise this single-threaded
  // test would hang.
  EXPECT_FALSE(stream.next().has_value());
  int lateReady = 0;
  stream.notifyWhenReady([&] { ++lateReady; });
  EXPECT_EQ(lateReady, 1) << "an ended stream is ready at once";
}

TEST(SnapshotStreamLife, DestructionEndsTheStreamWithoutCallingTheReader) {
  int ends = 0;
  int ready = 0;
  {
    SnapshotStream stream([&] { ++ends; });
    // Nothing was pushed, so this callback is still pending when the scope closes.
    stream.notifyWhenReady([&] { ++ready; });
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ready, 0);
}

struct LagCase {
  const char* what;
  std::size_t waiting;    // untaken snapshots pushed at the start
  Clock::duration later;  // when one more is pushed
  bool ends;
};

TEST(SnapshotStreamLag, ReaderLaggingPastALimitLosesTheBacklogAndTheStream) {
  // Both limits are inclusive. With kMaxLagSnapshots - 1 waiting, one more push fills the queue
  // exactly and is accepted; with kMaxLagSnapshots waiting, it is one too many. Likewise an age of
  // exactly kMaxLagTime passes and one millisecond more ends the stream.
  const LagCase cases[] = {
      {"as many as the limit", SnapshotStream::kMaxLagSnapshots - 1, {}, false},
      {"one more than the limit", SnapshotStream::kMaxLagSnapshots, {}, true},
      {"oldest waited the limit", 1, SnapshotStream::kMaxLagTime, false},
      {"oldest waited longer", 1, SnapshotStream::kMaxLagTime + milliseconds(1), true},
  };
  for (const LagCase& c : cases) {
    int ends = 0;
    SnapshotStream stream([&] { ++ends; });
    for (std::size_t i = 0; i < c.waiting; ++i) {
      stream.push(snapshotAt(static_cast<double>(i)), at());
    }
    // The push that crosses a limit is itself refused, and the checks below show that it ends the
    // stream too.
    EXPECT_EQ(stream.push(snapshotAt(-1), at(c.later)), !c.ends) << c.what;
    if (c.ends) {
      EXPECT_EQ(stream.endReason(), EndReason::backlogLimit) << c.what;
      EXPECT_EQ(ends, 1) << c.what;
      EXPECT_FALSE(stream.tryPop().has_value()) << c.what << ": the backlog goes with the stream";
    } else {
      EXPECT_FALSE(stream.endReason().has_value()) << c.what;
    }
  }
}

TEST_F(StreamFixture, LagCountsFromTheOldestSnapshotNotYetTaken) {
  stream.push(snapshotAt(0), at());
  stream.push(snapshotAt(1), at(SnapshotStream::kMaxLagTime));
  stream.tryPop();
  // With L for kMaxLagTime, the snapshot from 0 is gone and the oldest left dates from L, so at 2L
  // the lag is exactly L and passes. Counted from the first push it would be 2L and end the
  // stream.
  EXPECT_TRUE(stream.push(snapshotAt(2), at(2 * SnapshotStream::kMaxLagTime)));
  stream.tryPop();
  stream.tryPop();
  EXPECT_TRUE(stream.push(snapshotAt(3), at(std::chrono::hours(1))))
      << "a quiet hour with nothing waiting is no lag";
  EXPECT_FALSE(stream.endReason().has_value());
}

TEST_F(StreamFixture, BurstOfLargeSnapshotsIsKeptForAReaderThatTakesThem) {
  // 31 broadcasts while a 3 MiB bubble shows, all at one moment of the main thread.
  const auto large = snapshotAt(0, std::string(std::size_t{3} << 20, 'm'));
  // All the pushes share one 3 MiB snapshot, so 31 of them stand for 93 MiB when counted one by
  // one. Neither that size nor the burst may end the stream.
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(stream.push(large, at())) << "snapshot " << i;
  }
  int taken = 0;
  while (stream.tryPop()) {
    ++taken;
  }
  EXPECT_EQ(taken, 31);
  EXPECT_FALSE(stream.endReason().has_value());
}

TEST_F(StreamFixture, ReaderThatKeepsUpNeverHitsTheLimit) {
  // Three times the limit passes through in total, but each round takes what it pushed, so no more
  // than one snapshot ever waits.
  for (std::size_t i = 0; i < 3 * SnapshotStream::kMaxLagSnapshots; ++i) {
    ASSERT_TRUE(stream.push(snapshotAt(static_cast<double>(i)), at(std::chrono::seconds(i))));
    ASSERT_EQ(stream.tryPop()->x, static_cast<double>(i));
  }
}

TEST_F(StreamFixture, NextBlocksUntilAnotherThreadPushesOrEnds) {
  std::optional<PetSnapshot> first;
  std::optional<PetSnapshot> afterEnd;
  // Both results are written by the reader and looked at only after join(), which orders the two
  // threads' accesses.
  std::thread reader([&] {
    first = stream.next();
    afterEnd = stream.next();
  });
  stream.push(snapshotAt(7), at());
  stream.cancel();
  reader.join();
  // The cancel may overtake the read, which then finds the stream ended.
  if (first) {
    EXPECT_EQ(first->x, 7);
  }
  EXPECT_FALSE(afterEnd.has_value());
}

TEST(SnapshotStreamThreads, ReaderOnAnotherThreadGetsEverySnapshotInOrder) {
  // Below the backlog limit, so however far the reader falls behind nothing is lost.
  static constexpr int kCount = 5000;
  SnapshotStream stream([] {});
  int received = 0;
  bool ordered = true;
  std::thread reader([&] {
    while (auto snapshot = stream.next()) {
      // Before the increment, received equals the x expected next, so a lost, repeated or swapped
      // snapshot clears the flag for good.
      ordered = ordered && snapshot->x == received;
      // The reader leaves by count because nothing ends this stream; one more next() would block
      // and join() would never return.
      if (++received == kCount) {
        return;
      }
    }
  });
  for (int i = 0; i < kCount; ++i) {
    // EXPECT rather than ASSERT: an early return would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_TRUE(stream.push(snapshotAt(i), at()));
  }
  reader.join();
  EXPECT_EQ(received, kCount);
  EXPECT_TRUE(ordered);
}

}  // namespace
