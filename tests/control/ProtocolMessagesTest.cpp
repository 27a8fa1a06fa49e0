/*
 * Pins down the wire format, the schema's descriptors and the equality rules of the generated
 * messages. Most tests go through two helpers, one turning a message into bytes and the other
 * turning bytes into a fresh message, so the expected bytes can be written out exactly and checked
 * in either direction. The first group covers what is written, kept or refused; the second covers
 * what makes two messages equal. The first group compares whole messages as well, so it leans on
 * the equality that the second one checks.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoAPI/MessageEquality.h"
#include "KivoAPI/ProtoPackage.h"
#include "KivoAPI/kivo.pb.h"

namespace {

using namespace std::string_literals;

std::string encode(const google::protobuf::Message& message) {
  return message.SerializeAsString();
}

// A failed parse is recorded without ending the test, and the caller then gets whatever was parsed
// up to that point. Tests that expect a refusal call ParseFromString themselves instead.
template <class M>
M decode(const std::string& bytes) {
  M message;
  EXPECT_TRUE(message.ParseFromString(bytes)) << "bytes should decode";
  return message;
}

TEST(ProtocolMessages, PackageIsKivo) {
  EXPECT_EQ(KivoAPI::protoPackage, "kivo");
  EXPECT_EQ(kivo::Snapshot::descriptor()->full_name(), "kivo.Snapshot");
  EXPECT_EQ(kivo::Snapshot::descriptor()->file()->package(), KivoAPI::protoPackage);
}

TEST(ProtocolMessages, SnapshotFieldNumbersAndJsonNamesAreTheTable) {
  struct Field {
    int number;
    const char* name;
    const char* json;
  };
  const Field fields[] = {{1, "state", "state"},
                          {2, "mode", "mode"},
                          {3, "facing", "facing"},
                          {4, "appearance", "appearance"},
                          {5, "visible", "visible"},
                          {6, "bubble_text", "bubbleText"},
                          {8, "task", "task"},
                          {9, "x", "x"},
                          {10, "y", "y"}};
  const auto* descriptor = kivo::Snapshot::descriptor();
  // Equal counts, together with finding each row's number below, prove that the schema has no
  // field outside the table. A new field therefore needs a new row here.
  ASSERT_EQ(descriptor->field_count(), static_cast<int>(std::size(fields)));
  EXPECT_EQ(descriptor->FindFieldByNumber(7), nullptr) << "number 7 must stay unused";
  for (const Field& expected : fields) {
    const auto* field = descriptor->FindFieldByNumber(expected.number);
    ASSERT_NE(field, nullptr) << expected.name;
    EXPECT_EQ(field->name(), expected.name);
    EXPECT_EQ(field->json_name(), expected.json);
  }
  EXPECT_EQ(kivo::SayRequest::descriptor()->FindFieldByNumber(2)->json_name(), "durationSeconds");
}

TEST(ProtocolMessages, EnumerationsListDeclaredValuesInNumberOrder) {
  EXPECT_EQ(kivo::State_descriptor()->value_count(), 7);
  EXPECT_EQ(kivo::Mode_descriptor()->value_count(), 3);
  EXPECT_EQ(kivo::Facing_descriptor()->value_count(), 5);
  EXPECT_EQ(kivo::State_Name(kivo::STATE_LOOKING_AT_CURSOR), "STATE_LOOKING_AT_CURSOR");
  EXPECT_EQ(kivo::Mode_Name(kivo::MODE_DO_NOT_DISTURB), "MODE_DO_NOT_DISTURB");
  EXPECT_EQ(kivo::Facing_Name(kivo::FACING_DOWN), "FACING_DOWN");
}

struct EncodingCase {
  const char* what;
  kivo::Snapshot snapshot;
  std::string bytes;
};

kivo::Snapshot withEmptyTask() {
  kivo::Snapshot snapshot;
  snapshot.mutable_task();
  return snapshot;
}

kivo::Snapshot walking() {
  kivo::Snapshot snapshot;
  snapshot.set_state(kivo::STATE_WALKING);
  return snapshot;
}

kivo::Snapshot negativeZeroX() {
  kivo::Snapshot snapshot;
  snapshot.set_x(-0.0);
  return snapshot;
}

TEST(ProtocolMessages, SnapshotEncodesOnlyNonZeroFields) {
  // The s suffix keeps the full length of a literal; as a plain char pointer it would end at its
  // first zero byte. A tag is the field number times 8 plus the wire type, so the task (field 8,
  // length-delimited type 2) starts with 8 * 8 + 2 = 0x42, and the zero after it is its length.
  const EncodingCase cases[] = {
      {"all zero, no task", kivo::Snapshot{}, ""},
      {"present but empty task", withEmptyTask(), "\x42\x00"s},
      {"state walking", walking(), "\x08\x02"s},
      {"x = -0.0", negativeZeroX(), "\x49\x00\x00\x00\x00\x00\x00\x00\x80"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.snapshot), c.bytes) << c.what;
    // Message equality takes -0.0 and +0.0 as the same, so in the last case only the byte check
    // above notices the sign.
    EXPECT_EQ(decode<kivo::Snapshot>(c.bytes), c.snapshot) << c.what;
  }
}

TEST(ProtocolMessages, ClearedTaskEncodesToNothing) {
  kivo::Snapshot snapshot = withEmptyTask();
  snapshot.clear_task();
  EXPECT_FALSE(snapshot.has_task());
  EXPECT_EQ(encode(snapshot), "");
}

TEST(ProtocolMessages, ReadingAbsentTaskLeavesItAbsent) {
  kivo::Snapshot snapshot;
  // The const accessor hands out a shared default instance when the task is absent, so reading
  // creates nothing. Calling mutable_task() is what makes it present.
  EXPECT_EQ(snapshot.task().name(), "");
  EXPECT_FALSE(snapshot.has_task());
  snapshot.mutable_task()->set_progress(0.5);
  EXPECT_TRUE(snapshot.has_task());
}

TEST(ProtocolMessages, UnknownFieldSevenIsKeptAndWrittenAfterKnownFields) {
  // 0x38 is 7 * 8 + 0, a varint record for the unused number 7. It was read before y was set, yet
  // comes out after it, because unknown records are appended once the known fields are written.
  kivo::Snapshot snapshot = decode<kivo::Snapshot>("\x38\x05"s);
  snapshot.set_y(1.0);
  EXPECT_EQ(encode(snapshot), "\x51\x00\x00\x00\x00\x00\x00\xf0\x3f\x38\x05"s);
}

TEST(ProtocolMessages, UnrecognisedEnumNumbersStayInTheField) {
  kivo::Snapshot nine = decode<kivo::Snapshot>("\x08\x09"s);
  EXPECT_EQ(static_cast<int>(nine.state()), 9);
  // The number must not move to the unknown fields: it would then be missing from state() and be
  // written in a different place.
  EXPECT_EQ(nine.GetReflection()->GetUnknownFields(nine).field_count(), 0);
  EXPECT_EQ(encode(nine), "\x08\x09"s);

  kivo::Snapshot explicitIdle = decode<kivo::Snapshot>("\x08\x00"s);
  EXPECT_EQ(explicitIdle.state(), kivo::STATE_IDLE);
  // A zero that was explicitly on the wire leaves no trace, since the field does not record
  // whether it was set.
  EXPECT_EQ(encode(explicitIdle), "");

  kivo::SetBehaviorModeRequest minusOne;
  minusOne.set_mode(static_cast<kivo::Mode>(-1));
  // A negative enum number is sign-extended to 64 bits before it is written as a varint. Each byte
  // carries 7 bits, so -1 takes nine 0xff bytes for 63 bits and a final 0x01 for the last one.
  EXPECT_EQ(encode(minusOne), "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s);
  EXPECT_EQ(static_cast<int>(decode<kivo::SetBehaviorModeRequest>(encode(minusOne)).mode()), -1);
}

// The first literal is split before "a" and "b" because both are hex digits and would otherwise be
// taken into the \x01 escape in front of them. The "n" further down is no hex digit and needs no
// split.
TEST(ProtocolMessages, RepeatedRecordsOfSingularFieldsMerge) {
  // Field 1 twice: the last text wins.
  EXPECT_EQ(decode<kivo::PingRequest>("\x0a\x01"
                                      "a\x0a\x01"
                                      "b"s)
                .message(),
            "b");
  // Field 8 twice: the second Task merges into the first (name kept, progress replaced).
  const std::string first = "\x42\x03\x0a\x01n"s;
  // The length 9 covers one tag byte and the eight bytes of the double 0.5. No name is included,
  // so the merge has nothing to replace "n" with.
  const std::string second = "\x42\x09\x11\x00\x00\x00\x00\x00\x00\xe0\x3f"s;
  kivo::Snapshot snapshot = decode<kivo::Snapshot>(first + second);
  EXPECT_EQ(snapshot.task().name(), "n");
  EXPECT_EQ(snapshot.task().progress(), 0.5);
}

TEST(ProtocolMessages, EmptyRequestsKeepEveryRecordAsUnknown) {
  // Two records, a string in field 1 and a varint in field 2. The request declares neither, so
  // both must come back unchanged and in the same order.
  const std::string records = "\x0a\x02hi\x10\x01"s;
  kivo::GetStateRequest request = decode<kivo::GetStateRequest>(records);
  EXPECT_EQ(encode(kivo::GetStateRequest{}), "");
  EXPECT_EQ(encode(request), records);
}

TEST(ProtocolMessages, EmptyListElementsAreWritten) {
  kivo::ListAppearancesReply reply;
  reply.add_names("");
  reply.add_names("gray");
  EXPECT_EQ(encode(reply), "\x0a\x00\x0a\x04gray"s);
}

TEST(ProtocolMessages, InvalidUtf8InAStringFailsTheWholeDecode) {
  kivo::PingRequest request;
  // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
  EXPECT_FALSE(request.ParseFromString("\x0a\x02\xc3\x28"s));
}

TEST(ProtocolMessages, TruncatedInputFailsTheDecode) {
  kivo::PingRequest request;
  // The length says 5 bytes and only 2 follow.
  EXPECT_FALSE(request.ParseFromString("\x0a\x05hi"s));
}

TEST(ProtocolMessages, NestingBeyondTheLimitFailsTheDecode) {
  // Unknown groups of field 7 nest; the decoder accepts 99 levels and refuses 120.
  const auto nestedGroups = [](int depth) {
    // 0x3b is 7 * 8 + 3, which opens a group, and 0x3c is 7 * 8 + 4, which closes it. Each opening
    // has its closing, so depth alone decides whether the parse fails.
    return std::string(depth, '\x3b') + std::string(depth, '\x3c');
  };
  kivo::Snapshot snapshot;
  EXPECT_TRUE(snapshot.ParseFromString(nestedGroups(99)));
  EXPECT_FALSE(snapshot.ParseFromString(nestedGroups(120)));
}

// Equality ------------------------------------------------------------------------------------

TEST(MessageEquality, DoublesCompareNumerically) {
  EXPECT_EQ(negativeZeroX(), kivo::Snapshot{}) << "-0.0 equals +0.0";
  kivo::SayRequest nan;
  nan.set_duration_seconds(std::numeric_limits<double>::quiet_NaN());
  // Both sides are the same object, so a shortcut that compares addresses first would break this.
  EXPECT_NE(nan, nan) << "NaN equals nothing, itself included";
}

TEST(MessageEquality, TaskPresenceCounts) {
  EXPECT_NE(withEmptyTask(), kivo::Snapshot{});
  EXPECT_EQ(withEmptyTask(), withEmptyTask());
}

TEST(MessageEquality, EnumsCompareByNumber) {
  kivo::Snapshot a = decode<kivo::Snapshot>("\x08\x09"s);
  kivo::Snapshot b;
  b.set_state(static_cast<kivo::State>(9));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, walking());
}

TEST(MessageEquality, UnknownFieldsCompareByteForByte) {
  EXPECT_NE(decode<kivo::Snapshot>("\x38\x05"s), kivo::Snapshot{});
  EXPECT_NE(decode<kivo::Snapshot>("\x38\x05"s), decode<kivo::Snapshot>("\x38\x06"s));
  EXPECT_EQ(decode<kivo::Snapshot>("\x38\x05"s), decode<kivo::Snapshot>("\x38\x05"s));
}

TEST(MessageEquality, ListsCompareByLengthAndOrder) {
  kivo::ListActionsReply ab;
  ab.add_actions()->set_id("a");
  ab.add_actions()->set_id("b");
  kivo::ListActionsReply ba;
  ba.add_actions()->set_id("b");
  ba.add_actions()->set_id("a");
  kivo::ListActionsReply a;
  a.add_actions()->set_id("a");
  EXPECT_EQ(ab, ab);
  EXPECT_NE(ab, ba);
  EXPECT_NE(ab, a);
}

TEST(MessageEquality, MessagesOfDifferentTypesAreUnequal) {
  // Both messages are default-constructed and carry no data, which leaves the type as the only
  // difference.
  EXPECT_FALSE(KivoAPI::messagesEqual(kivo::GetStateRequest{}, kivo::StreamStateRequest{}));
}

}  // namespace
