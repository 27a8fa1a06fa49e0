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

std::shared_ptr<const PetSnapshot> snapshotAt(double x, std::string bubble = "") {
  PetSnapshot snapshot;
  snapshot.x = x;
  snapshot.bubbleText = std::move(bubble);
  return std::make_shared<const PetSnapshot>(std::move(snapshot));
}

struct StreamFixture : testing::Test {
  int ends = 0;
  SnapshotStream stream{[this] { ++ends; }};
};

TEST_F(StreamFixture, KeepsSnapshotsInOrderUntilRead) {
  EXPECT_TRUE(stream.push(snapshotAt(1)));
  EXPECT_TRUE(stream.push(snapshotAt(2)));
  EXPECT_EQ(stream.tryPop()->x, 1);
  EXPECT_EQ(stream.next()->x, 2);
  EXPECT_FALSE(stream.tryPop().has_value());
  EXPECT_FALSE(stream.endReason().has_value());
}

TEST_F(StreamFixture, NotifyWhenReadyRunsAtOnceWhenASnapshotWaits) {
  stream.push(snapshotAt(1));
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  EXPECT_EQ(ready, 1);
}

TEST_F(StreamFixture, NotifyWhenReadyRunsOnceOnTheNextPush) {
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  EXPECT_EQ(ready, 0);
  stream.push(snapshotAt(1));
  stream.push(snapshotAt(2));
  EXPECT_EQ(ready, 1) << "one-shot";
}

TEST_F(StreamFixture, CancelWakesTheReaderEndsOnceAndRefusesLaterPushes) {
  stream.push(snapshotAt(1));
  stream.tryPop();
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });
  stream.cancel();
  stream.cancel();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(stream.endReason(), EndReason::cancelled);
  EXPECT_FALSE(stream.push(snapshotAt(2)));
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
    stream.notifyWhenReady([&] { ++ready; });
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ready, 0);
}

TEST_F(StreamFixture, BacklogPastTheByteLimitEndsTheStreamAndFreesIt) {
  const std::string bubble(std::size_t{1} << 20, 'm');
  const std::size_t each = SnapshotStream::byteSize(*snapshotAt(0, bubble));
  const std::size_t fitting = SnapshotStream::kMaxBacklogBytes / each;
  for (std::size_t i = 0; i < fitting; ++i) {
    ASSERT_TRUE(stream.push(snapshotAt(static_cast<double>(i), bubble))) << "snapshot " << i;
  }
  int ready = 0;
  stream.notifyWhenReady([&] { ++ready; });  // a snapshot waits: runs at once
  EXPECT_FALSE(stream.push(snapshotAt(-1, bubble)));
  EXPECT_EQ(stream.endReason(), EndReason::backlogLimit);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(stream.tryPop().has_value()) << "the backlog is dropped with the stream";
}

TEST_F(StreamFixture, ReaderThatKeepsUpNeverHitsTheLimit) {
  for (std::size_t i = 0; i < 3 * SnapshotStream::kMaxBacklogSnapshots; ++i) {
    ASSERT_TRUE(stream.push(snapshotAt(static_cast<double>(i))));
    ASSERT_EQ(stream.tryPop()->x, static_cast<double>(i));
  }
}

TEST_F(StreamFixture, NextBlocksUntilAnotherThreadPushesOrEnds) {
  std::optional<PetSnapshot> first;
  std::optional<PetSnapshot> afterEnd;
  std::thread reader([&] {
    first = stream.next();
    afterEnd = stream.next();
  });
  stream.push(snapshotAt(7));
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
      ordered = ordered && snapshot->x == received;
      if (++received == kCount) {
        return;
      }
    }
  });
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(stream.push(snapshotAt(i)));
  }
  reader.join();
  EXPECT_EQ(received, kCount);
  EXPECT_TRUE(ordered);
}

}  // namespace
