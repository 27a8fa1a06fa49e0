/*
 * Drives KivoAsyncProvider with fake calls to check how a path and a body become one typed
 * operation, and how replies and the final status travel back. RecordingProvider implements the
 * operations: it notes which one ran with which request and answers without delay. The KivoRouting
 * fixture creates a FakeRpcCall for a path, passes it with the body to handle() and returns it, so
 * a test can read both what the provider received and what the caller got.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoAPI/MessageEquality.h"
#include "KivoApp/control/KivoAsyncProvider.h"
#include "tests/support/control/FakeRpcCall.h"

namespace {

using namespace std::string_literals;
using KivoApp::KivoAsyncProvider;
using KivoApp::RpcStatus;
using KivoTest::FakeRpcCall;

// Records which operation ran with which request, and answers with an empty reply (a
// StreamState call gets two empty snapshots and OK).
class RecordingProvider : public KivoAsyncProvider {
 public:
  struct Call {
    std::string operation;
    std::string requestType;
    // The request serialized again after decoding, so a test can parse it and see what survived
    // the routing.
    std::string requestBytes;
  };
  // Grows until it is cleared, so a test that loops over paths has to clear it before reading
  // index 0.
  std::vector<Call> calls;

  void ping(kivo::PingRequest r, Respond<kivo::PingReply> done) override {
    answer("ping", r, done);
  }
  void getState(kivo::GetStateRequest r, Respond<kivo::Snapshot> done) override {
    answer("getState", r, done);
  }
  void streamState(kivo::StreamStateRequest r, SnapshotResponses stream) override {
    record("streamState", r);
    // The second send starts from the completion of the first, and finish from that of the second,
    // so one message is in flight at a time and the status comes last. The handle is captured by
    // value because the parameter is gone when a held send completes after this method has
    // returned.
    stream->send(kivo::Snapshot{}, [stream](bool) {
      stream->send(kivo::Snapshot{}, [stream](bool) { stream->finish(RpcStatus::ok()); });
    });
  }
  void listActions(kivo::ListActionsRequest r, Respond<kivo::ListActionsReply> done) override {
    answer("listActions", r, done);
  }
  void triggerAction(kivo::TriggerActionRequest r, Respond<kivo::ActionReply> done) override {
    answer("triggerAction", r, done);
  }
  void playAnimation(kivo::PlayAnimationRequest r, Respond<kivo::ActionReply> done) override {
    answer("playAnimation", r, done);
  }
  void say(kivo::SayRequest r, Respond<kivo::ActionReply> done) override { answer("say", r, done); }
  void setBehaviorMode(kivo::SetBehaviorModeRequest r, Respond<kivo::ActionReply> done) override {
    answer("setBehaviorMode", r, done);
  }
  void setVisible(kivo::SetVisibleRequest r, Respond<kivo::ActionReply> done) override {
    answer("setVisible", r, done);
  }
  void moveTo(kivo::MoveToRequest r, Respond<kivo::ActionReply> done) override {
    answer("moveTo", r, done);
  }
  void recenter(kivo::RecenterRequest r, Respond<kivo::ActionReply> done) override {
    answer("recenter", r, done);
  }
  void setAppearance(kivo::SetAppearanceRequest r, Respond<kivo::ActionReply> done) override {
    answer("setAppearance", r, done);
  }
  void listAppearances(kivo::ListAppearancesRequest r,
                       Respond<kivo::ListAppearancesReply> done) override {
    answer("listAppearances", r, done);
  }
  void startTask(kivo::StartTaskRequest r, Respond<kivo::ActionReply> done) override {
    answer("startTask", r, done);
  }
  void updateTask(kivo::UpdateTaskRequest r, Respond<kivo::ActionReply> done) override {
    answer("updateTask", r, done);
  }
  void completeTask(kivo::CompleteTaskRequest r, Respond<kivo::ActionReply> done) override {
    answer("completeTask", r, done);
  }

 private:
  // Takes the base Message type, so the descriptor reports the type that routing really decoded,
  // with its package, such as kivo.PingRequest.
  void record(const char* operation, const google::protobuf::Message& request) {
    calls.push_back({operation, request.GetDescriptor()->full_name(), request.SerializeAsString()});
  }
  // Reply is deduced from the callback, which gives each override an empty message of its own
  // reply type. Recording comes first, so the entry exists before the reply goes out.
  template <class Request, class Reply>
  void answer(const char* operation, const Request& request, const Respond<Reply>& done) {
    record(operation, request);
    done(Reply{});
  }
};

class KivoRouting : public ::testing::Test {
 protected:
  // The default empty body is a valid encoding of a proto3 message with all its fields at their
  // defaults, so it decodes for every method.
  std::shared_ptr<FakeRpcCall> route(const std::string& path, const std::string& body = "") {
    auto call = std::make_shared<FakeRpcCall>(path);
    provider.handle(call, body);
    return call;
  }

  // gtest builds a new fixture for each test, so the list of calls starts empty.
  RecordingProvider provider;
};

TEST_F(KivoRouting, EachPathReachesItsOwnOperationWithItsRequestType) {
  struct Case {
    std::string path;
    std::string operation;
    std::string requestType;
  };
  const Case cases[] = {
      {"/kivo.Kivo/Ping", "ping", "kivo.PingRequest"},
      {"/kivo.Kivo/GetState", "getState", "kivo.GetStateRequest"},
      {"/kivo.Kivo/StreamState", "streamState", "kivo.StreamStateRequest"},
      {"/kivo.Kivo/ListActions", "listActions", "kivo.ListActionsRequest"},
      {"/kivo.Kivo/TriggerAction", "triggerAction", "kivo.TriggerActionRequest"},
      {"/kivo.Kivo/PlayAnimation", "playAnimation", "kivo.PlayAnimationRequest"},
      {"/kivo.Kivo/Say", "say", "kivo.SayRequest"},
      {"/kivo.Kivo/SetBehaviorMode", "setBehaviorMode", "kivo.SetBehaviorModeRequest"},
      {"/kivo.Kivo/SetVisible", "setVisible", "kivo.SetVisibleRequest"},
      {"/kivo.Kivo/MoveTo", "moveTo", "kivo.MoveToRequest"},
      {"/kivo.Kivo/Recenter", "recenter", "kivo.RecenterRequest"},
      {"/kivo.Kivo/SetAppearance", "setAppearance", "kivo.SetAppearanceRequest"},
      {"/kivo.Kivo/ListAppearances", "listAppearances", "kivo.ListAppearancesRequest"},
      {"/kivo.Kivo/StartTask", "startTask", "kivo.StartTaskRequest"},
      {"/kivo.Kivo/UpdateTask", "updateTask", "kivo.UpdateTaskRequest"},
      {"/kivo.Kivo/CompleteTask", "completeTask", "kivo.CompleteTaskRequest"},
  };
  for (const Case& c : cases) {
    provider.calls.clear();
    const auto call = route(c.path);
    // Has to stop the test on failure, since the next lines read calls[0].
    ASSERT_EQ(provider.calls.size(), 1u) << c.path;
    EXPECT_EQ(provider.calls[0].operation, c.operation) << c.path;
    EXPECT_EQ(provider.calls[0].requestType, c.requestType) << c.path;
    ASSERT_TRUE(call->status()) << c.path << " must finish";
    EXPECT_EQ(call->status()->code, 0) << c.path;
    const std::size_t replies = c.operation == "streamState" ? 2 : 1;
    EXPECT_EQ(call->sent().size(), replies) << c.path;
  }
}

TEST_F(KivoRouting, UnknownPathsAnswerUnimplementedWithThePathAsSent) {
  // Near misses of real paths: wrong case in the method or the service, an unknown method or
  // service, a slash too many or too few, and the empty path. Routing must therefore compare the
  // whole path exactly.
  const std::string paths[] = {"/kivo.Kivo/ping",
                               "/kivo.Kivo/Pong",
                               "/Kivo.Kivo/Ping",
                               "/kivo.Kivo/Ping/",
                               "kivo.Kivo/Ping",
                               "/other.Svc/Ping",
                               ""};
  for (const std::string& path : paths) {
    const auto call = route(path);
    ASSERT_TRUE(call->status()) << path;
    EXPECT_EQ(call->status()->code, RpcStatus::kUnimplemented) << path;
    // The path is quoted as it came, so the empty one gives '' is not implemented.
    EXPECT_EQ(call->status()->message, "'" + path + "' is not implemented");
    EXPECT_TRUE(call->sent().empty()) << path;
  }
  EXPECT_TRUE(provider.calls.empty()) << "no operation runs for an unroutable call";
}

TEST_F(KivoRouting, UndecodableBodyAnswersInternalWithoutCallingTheProvider) {
  struct Case {
    const char* path;
    std::string body;
  };
  // 0x0a is the tag of field 1 with a length: 0x05 then announces five bytes where two follow, and
  // in c3 28 the second byte cannot continue the first. 0x09 is field 1 as a 64-bit value, which
  // needs eight bytes and gets two. The s suffix keeps the zero bytes of that body, where a plain
  // literal would end at the first one.
  const Case cases[] = {
      {"/kivo.Kivo/Ping", "\x0a\x05hi"s},             // length beyond the input
      {"/kivo.Kivo/Ping", "\x0a\x02\xc3\x28"s},       // invalid UTF-8 in a string field
      {"/kivo.Kivo/SetAppearance", "\x0a\x01\xff"s},  // invalid UTF-8 in a string field
      {"/kivo.Kivo/StreamState", "\xff"s},            // truncated varint tag
      {"/kivo.Kivo/MoveTo", "\x09\x00\x00"s},         // truncated double
  };
  for (const Case& c : cases) {
    const auto call = route(c.path, c.body);
    ASSERT_TRUE(call->status()) << c.path;
    EXPECT_EQ(call->status()->code, RpcStatus::kInternal) << c.path;
    EXPECT_EQ(call->status()->message, "unknown error processing request");
    EXPECT_TRUE(call->sent().empty()) << c.path;
  }
  EXPECT_TRUE(provider.calls.empty());
}

// Protobuf puts field numbers and wire types on the wire but no message names. SayRequest's text
// has the same number and type as PingRequest's message, so the bytes decode as a Ping without
// error.
TEST_F(KivoRouting, BodyIsDecodedAsTheRoutedMethodsRequestByFieldNumber) {
  kivo::SayRequest say;
  say.set_text("hello");
  say.set_duration_seconds(2.0);
  route("/kivo.Kivo/Ping", say.SerializeAsString());

  ASSERT_EQ(provider.calls.size(), 1u);
  kivo::PingRequest ping;
  ASSERT_TRUE(ping.ParseFromString(provider.calls[0].requestBytes));
  EXPECT_EQ(ping.message(), "hello");
  // The field has by now been decoded by the routing, encoded by record() and decoded again above,
  // so unknown fields survive the whole path.
  EXPECT_EQ(ping.GetReflection()->GetUnknownFields(ping).field_count(), 1)
      << "the duration stays as an unknown field";
}

// Holding the send pulls apart two steps that otherwise both happen inside handle(), which makes
// their order visible.
TEST_F(KivoRouting, UnaryReplyIsSentBeforeTheCallFinishes) {
  auto call =
      std::make_shared<FakeRpcCall>("/kivo.Kivo/Ping", FakeRpcCall::Sends::holdUntilCompleted);
  provider.handle(call, "");
  EXPECT_EQ(call->sent().size(), 1u);
  EXPECT_FALSE(call->status()) << "finish waits for the transport to take the reply";
  call->completeSend();
  ASSERT_TRUE(call->status());
  EXPECT_EQ(call->status()->code, 0);
}

}  // namespace
