/*
 * Runs KivoClient against a real gRPC server in the same process and compares what the client
 * reports with what the server received. RecordingServer listens on a free loopback port, and its
 * reactor records a call before answering it, so a test can look at `calls()` once the call is
 * over. The unary tests draw on one table that holds the future and callback style of a method,
 * and RecordingFactory shows which interceptors were asked for and in what order they ran.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>
#include <gtest/gtest.h>

#include "KivoAPI/KivoClient.h"
#include "KivoAPI/KivoMetadata.h"

namespace {

using KivoAPI::CallOptions;
using KivoAPI::CallResult;
using KivoAPI::ClientInterceptor;
using KivoAPI::ClientInterceptors;
using KivoAPI::KivoClient;
using Methods = KivoAPI::KivoClientMetadata::Methods;
using ::testing::ElementsAre;

// Upper bound for waiting on futures, for the calls made with `bounded` and for the server's
// shutdown. It is reached only when something hangs.
constexpr auto kWait = std::chrono::seconds(10);

// A received buffer may consist of several slices, so they are joined in order before the bytes
// are compared.
std::string bytesOf(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  (void)buffer.Dump(&slices);
  std::string bytes;
  for (const auto& slice : slices) {
    bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
  }
  return bytes;
}

grpc::ByteBuffer bufferOf(const std::string& bytes) {
  // This constructor copies the bytes, so the buffer stays valid after `bytes` is gone.
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

// What the server saw of one call.
struct SeenCall {
  std::string path;
  std::vector<std::string> tags;  // values of the request header "x-tag", in order
  std::string request;
};

// An in-process server that answers every path on its own: Ping echoes its request, other
// unary paths answer an empty message, StreamState sends three snapshots (states 0, 1, 2)
// and finishes, or, with the header "x-hold", stays open until the client cancels.
class RecordingServer {
 public:
  RecordingServer() {
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free one, and BuildAndStart stores the choice in port_.
    // `address` is therefore useful only after construction.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    // The generic service receives calls as raw bytes under any path, so no generated service has
    // to be registered and the path can be recorded as it was sent.
    builder.RegisterCallbackGenericService(&service_);
    server_ = builder.BuildAndStart();
  }
  // The deadline matters for streams that are still held open: after kWait gRPC cancels them,
  // where a shutdown without a deadline would go on waiting.
  ~RecordingServer() { server_->Shutdown(std::chrono::system_clock::now() + kWait); }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenCall> calls() const {
    // Reactors record on gRPC's threads, so the list is copied under the lock and the caller gets
    // a snapshot of its own.
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Serves one call as a chain of reactions: the read started in the constructor leads to
  // OnReadDone, which records the call and starts a write, and OnWriteDone then either writes
  // again or finishes. gRPC allows one write at a time, so the next one starts only from
  // OnWriteDone.
  class Reactor : public grpc::ServerGenericBidiReactor {
   public:
    Reactor(RecordingServer& server, grpc::GenericCallbackServerContext* context)
        : server_(server), context_(context) {
      StartRead(&in_);
    }

    void OnReadDone(bool ok) override {
      // The client closed its side without sending a message, so there is nothing to record or
      // echo.
      if (!ok) {
        Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
        return;
      }
      SeenCall seen{context_->method(), {}, bytesOf(in_)};
      const auto& headers = context_->client_metadata();
      // Metadata is a multimap, and equal keys keep their order, which the tests on tag order rely
      // on. The values are not null-terminated, so they are copied by pointer and size.
      for (auto [it, end] = headers.equal_range("x-tag"); it != end; ++it) {
        seen.tags.emplace_back(it->second.data(), it->second.size());
      }
      hold_ = headers.count("x-hold") > 0;
      // Recorded before the first write, so the entry exists by the time the client sees a reply.
      server_.record(seen);
      if (seen.path == Methods::streamState.path) {
        writeSnapshot();
        return;
      }
      // Zero bytes parse as a protobuf message with all fields at their defaults, so one empty
      // answer fits all the reply types.
      out_ = bufferOf(seen.path == Methods::ping.path ? seen.request : "");
      StartWrite(&out_);
    }

    void OnWriteDone(bool ok) override {
      if (!ok) {
        Finish(grpc::Status::CANCELLED);
      } else if (context_->method() == Methods::streamState.path && (hold_ || written_ < 3)) {
        writeSnapshot();
      } else {
        Finish(grpc::Status::OK);
      }
    }

    void OnCancel() override {
      // A cancellation can arrive before or after the call parks. Whichever side comes second sees
      // the other's flag under the lock and calls Finish, so a parked call is finished once and
      // never left open.
      std::lock_guard lock(parkMutex_);
      cancelled_ = true;
      if (parked_) {
        Finish(grpc::Status::CANCELLED);
      }
    }
    void OnDone() override { delete this; }  // grpc's callback API: the reactor owns itself

   private:
    void writeSnapshot() {
      if (hold_ && written_ == 1) {
        // One snapshot, then stay open until the client cancels.
        std::lock_guard lock(parkMutex_);
        parked_ = true;
        if (cancelled_) {
          Finish(grpc::Status::CANCELLED);
        }
        return;
      }
      kivo::Snapshot snapshot;
      // The counter doubles as the state number, so the snapshots carry 0, 1 and 2 in the order of
      // writing.
      snapshot.set_state(static_cast<kivo::State>(written_++));
      out_ = bufferOf(snapshot.SerializeAsString());
      StartWrite(&out_);
    }

    RecordingServer& server_;
    grpc::GenericCallbackServerContext* context_;
    // Both buffers are members because gRPC goes on using them after StartRead and StartWrite
    // return, until the matching reaction runs.
    grpc::ByteBuffer in_;
    grpc::ByteBuffer out_;
    bool hold_ = false;
    int written_ = 0;
    // Guards the two flags below, since OnCancel may run at the same time as the other reactions.
    std::mutex parkMutex_;
    bool parked_ = false;
    bool cancelled_ = false;
  };

  class Service : public grpc::CallbackGenericService {
   public:
    explicit Service(RecordingServer& server) : server_(server) {}
    grpc::ServerGenericBidiReactor* CreateReactor(
        grpc::GenericCallbackServerContext* context) override {
      // Freed by the reactor itself in OnDone, so no owner is kept here.
      return new Reactor(server_, context);
    }

   private:
    RecordingServer& server_;
  };

  void record(SeenCall seen) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(seen));
  }

  mutable std::mutex mutex_;
  std::vector<SeenCall> calls_;
  Service service_{*this};
  int port_ = 0;
  // Declared last and so destroyed first: the service, the list and the mutex must outlive the
  // server whose calls use them.
  std::unique_ptr<grpc::Server> server_;
};

// Defaults for the tests' clients: no call outlives kWait, so a fault fails instead of hanging.
CallOptions bounded() {
  CallOptions options;
  options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kWait);
  return options;
}

// Starts from `bounded` because options given to a call replace the defaults as a whole; without
// that, the call would lose its time limit along with the default headers.
CallOptions withHeader(std::string key, std::string value) {
  CallOptions options = bounded();
  options.metadata.emplace_back(std::move(key), std::move(value));
  return options;
}

CallOptions tagged(std::string tag) {
  return withHeader("x-tag", std::move(tag));
}

class KivoClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<grpc::Channel> channel() {
    return grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials());
  }

  // The outcome of a call; a failed status is reported with its code and message.
  template <class Reply>
  static CallResult<Reply> await(std::future<CallResult<Reply>> future) {
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
    CallResult<Reply> result = future.get();
    EXPECT_TRUE(result.ok()) << "status " << result.status.error_code() << ": "
                             << result.status.error_message();
    return result;
  }

  // Must come before `client`: the channel needs the port, which is known only once the server has
  // started.
  RecordingServer server;
  KivoClient client{channel(), bounded()};
};

// Starts one unary call of a method, future-style or callback-style, and waits for its status.
struct UnaryCase {
  KivoAPI::MethodDescriptor method;
  std::function<grpc::Status(KivoClient&)> future;
  std::function<grpc::Status(KivoClient&)> callback;
};

// Deduces the request and reply types from the two member pointers and hides them behind
// std::function, so that methods with different types fit into one vector. The request is left at
// its defaults, as only the path and the status matter to the callers.
template <class Request, class Reply>
UnaryCase unaryCase(KivoAPI::MethodDescriptor method,
                    std::future<CallResult<Reply>> (KivoClient::*future)(const Request&,
                                                                         KivoClient::Options),
                    void (KivoClient::*callback)(const Request&, KivoAPI::Completion<Reply>,
                                                 KivoClient::Options)) {
  return {method,
          [future](KivoClient& client) { return (client.*future)(Request{}, {}).get().status; },
          [callback](KivoClient& client) {
            // The promise can live on the stack and be captured by reference, because `get` holds
            // this frame until the callback has delivered the status.
            std::promise<grpc::Status> status;
            (client.*callback)(
                Request{}, [&status](CallResult<Reply> result) { status.set_value(result.status); },
                {});
            return status.get_future().get();
          }};
}

// Two tests take their calls from this table, so a new unary operation needs a row here to be
// covered by them. The order of the rows is also the order in which the paths are expected.
std::vector<UnaryCase> unaryCases() {
  using C = KivoClient;
  return {
      unaryCase(Methods::ping, &C::ping, &C::pingAsync),
      unaryCase(Methods::getState, &C::getState, &C::getStateAsync),
      unaryCase(Methods::listActions, &C::listActions, &C::listActionsAsync),
      unaryCase(Methods::triggerAction, &C::triggerAction, &C::triggerActionAsync),
      unaryCase(Methods::playAnimation, &C::playAnimation, &C::playAnimationAsync),
      unaryCase(Methods::say, &C::say, &C::sayAsync),
      unaryCase(Methods::setBehaviorMode, &C::setBehaviorMode, &C::setBehaviorModeAsync),
      unaryCase(Methods::setVisible, &C::setVisible, &C::setVisibleAsync),
      unaryCase(Methods::moveTo, &C::moveTo, &C::moveToAsync),
      unaryCase(Methods::recenter, &C::recenter, &C::recenterAsync),
      unaryCase(Methods::setAppearance, &C::setAppearance, &C::setAppearanceAsync),
      unaryCase(Methods::listAppearances, &C::listAppearances, &C::listAppearancesAsync),
      unaryCase(Methods::startTask, &C::startTask, &C::startTaskAsync),
      unaryCase(Methods::updateTask, &C::updateTask, &C::updateTaskAsync),
      unaryCase(Methods::completeTask, &C::completeTask, &C::completeTaskAsync),
  };
}

TEST_F(KivoClientTest, EveryUnaryOperationSendsItsTablePathInBothStyles) {
  // A call is over before the next one starts, so the server's record has a fixed order.
  for (const UnaryCase& c : unaryCases()) {
    EXPECT_TRUE(c.future(client).ok()) << c.method.name;
    EXPECT_TRUE(c.callback(client).ok()) << c.method.name;
  }
  std::vector<std::string> expected;
  // Two entries for one row: the future style came first, then the callback style.
  for (const UnaryCase& c : unaryCases()) {
    expected.emplace_back(c.method.path);
    expected.emplace_back(c.method.path);
  }
  std::vector<std::string> sent;
  for (const SeenCall& seen : server.calls()) {
    sent.push_back(seen.path);
  }
  EXPECT_EQ(sent, expected);
}

TEST_F(KivoClientTest, RequestAndReplyTravelUnchanged) {
  kivo::PingRequest request;
  // A character outside ASCII, three bytes in UTF-8, shows that text passes through unaltered.
  request.set_message("喵");
  const auto result = await(client.ping(request));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.reply.message(), "喵") << "the test server echoes Ping";
  // Compares the raw request bytes as well, since an echoed reply alone would not show what went
  // over the wire.
  EXPECT_EQ(server.calls().at(0).request, request.SerializeAsString());
}

TEST_F(KivoClientTest, PerCallOptionsReplaceTheDefaultsWhole) {
  // The three calls below go from no options of their own, to a different tag, to options that are
  // empty.
  client.setDefaultCallOptions(tagged("default"));
  ASSERT_TRUE(await(client.getState({})).ok());
  ASSERT_TRUE(await(client.getState({}, tagged("call"))).ok());
  ASSERT_TRUE(await(client.getState({}, CallOptions{})).ok());
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_THAT(calls[0].tags, ElementsAre("default"));
  EXPECT_THAT(calls[1].tags, ElementsAre("call"));
  EXPECT_TRUE(calls[2].tags.empty()) << "empty per-call options still replace the defaults";
}

// Eight threads append 200 entries each, so 1600 must be there at the end. If a change read the
// options, altered a copy and wrote it back without a lock, two threads could overwrite each other
// and the count would fall short.
TEST_F(KivoClientTest, ConcurrentInPlaceChangesLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kChangesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kChangesEach; ++i) {
        client.changeDefaultCallOptions(
            [](CallOptions& options) { options.metadata.emplace_back("x-tag", "t"); });
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(client.defaultCallOptions().metadata.size(),
            static_cast<std::size_t>(kThreads * kChangesEach));
}

TEST_F(KivoClientTest, ExpiredDeadlineEndsTheCallWithDeadlineExceeded) {
  CallOptions options;
  options.timeout = std::chrono::milliseconds(-1000);  // already passed when the call starts
  // Takes the result directly, since `await` would report a failed status as an error and here the
  // failure is the point.
  const auto result = client.say({}, options).get();
  EXPECT_EQ(result.status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST_F(KivoClientTest, UnreachableServerIsReportedAsUnavailable) {
  // Port 1 on the loopback has no listener; the call fails instead of waiting for it.
  KivoClient client(grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials()));
  // This local client hides the fixture's and has no default timeout, so the wait below is what
  // keeps the test from hanging.
  auto future = client.ping({});
  ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(future.get().status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

// Interceptors ---------------------------------------------------------------------------------

// Adds the header x-tag: <name> and records the status it saw afterwards.
template <class Request, class Reply>
class TaggingInterceptor : public ClientInterceptor<Request, Reply> {
 public:
  TaggingInterceptor(std::string name, std::vector<std::string>& log) : name_(name), log_(log) {}
  void beforeCall(grpc::ClientContext& context, const Request&) override {
    // AddMetadata takes effect only before the call starts, which is why the tag is added here.
    // The server then sees it after the tags that came from the call options.
    context.AddMetadata("x-tag", name_);
    log_.push_back("before " + name_);
  }
  void afterCall(const grpc::Status& status) override {
    log_.push_back("after " + name_ + (status.ok() ? " ok" : " failed"));
  }

 private:
  std::string name_;
  // Refers to the factory's own log, so the factory must outlive the interceptors it hands out.
  std::vector<std::string>& log_;
};

// Records which operation the client asked for; GetState and StreamState get two interceptors.
class RecordingFactory : public KivoAPI::KivoClientInterceptorFactory {
 public:
  // Names of the operations asked for, in order; `log` below collects the lines of all
  // interceptors made by this factory.
  std::vector<std::string> asked;
  std::vector<std::string> log;

  // The position in the returned list sets the order of the `beforeCall` steps; `afterCall` runs
  // from the back.
  template <class Request, class Reply>
  ClientInterceptors<Request, Reply> two(const char* operation) {
    asked.emplace_back(operation);
    return {std::make_shared<TaggingInterceptor<Request, Reply>>("first", log),
            std::make_shared<TaggingInterceptor<Request, Reply>>("second", log)};
  }
  template <class Request, class Reply>
  ClientInterceptors<Request, Reply> none(const char* operation) {
    // The question is noted even though no interceptor is handed out, so a test can tell that the
    // client asked.
    asked.emplace_back(operation);
    return {};
  }

  // The override passes its own operation name in lower camel case, because a test derives the
  // same spelling from the method table.
  ClientInterceptors<kivo::PingRequest, kivo::PingReply> pingInterceptors() override {
    return none<kivo::PingRequest, kivo::PingReply>("ping");
  }
  ClientInterceptors<kivo::GetStateRequest, kivo::Snapshot> getStateInterceptors() override {
    return two<kivo::GetStateRequest, kivo::Snapshot>("getState");
  }
  ClientInterceptors<kivo::StreamStateRequest, kivo::Snapshot> streamStateInterceptors() override {
    return two<kivo::StreamStateRequest, kivo::Snapshot>("streamState");
  }
  ClientInterceptors<kivo::ListActionsRequest, kivo::ListActionsReply> listActionsInterceptors()
      override {
    return none<kivo::ListActionsRequest, kivo::ListActionsReply>("listActions");
  }
  ClientInterceptors<kivo::TriggerActionRequest, kivo::ActionReply> triggerActionInterceptors()
      override {
    return none<kivo::TriggerActionRequest, kivo::ActionReply>("triggerAction");
  }
  ClientInterceptors<kivo::PlayAnimationRequest, kivo::ActionReply> playAnimationInterceptors()
      override {
    return none<kivo::PlayAnimationRequest, kivo::ActionReply>("playAnimation");
  }
  ClientInterceptors<kivo::SayRequest, kivo::ActionReply> sayInterceptors() override {
    return none<kivo::SayRequest, kivo::ActionReply>("say");
  }
  ClientInterceptors<kivo::SetBehaviorModeRequest, kivo::ActionReply> setBehaviorModeInterceptors()
      override {
    return none<kivo::SetBehaviorModeRequest, kivo::ActionReply>("setBehaviorMode");
  }
  ClientInterceptors<kivo::SetVisibleRequest, kivo::ActionReply> setVisibleInterceptors() override {
    return none<kivo::SetVisibleRequest, kivo::ActionReply>("setVisible");
  }
  ClientInterceptors<kivo::MoveToRequest, kivo::ActionReply> moveToInterceptors() override {
    return none<kivo::MoveToRequest, kivo::ActionReply>("moveTo");
  }
  ClientInterceptors<kivo::RecenterRequest, kivo::ActionReply> recenterInterceptors() override {
    return none<kivo::RecenterRequest, kivo::ActionReply>("recenter");
  }
  ClientInterceptors<kivo::SetAppearanceRequest, kivo::ActionReply> setAppearanceInterceptors()
      override {
    return none<kivo::SetAppearanceRequest, kivo::ActionReply>("setAppearance");
  }
  ClientInterceptors<kivo::ListAppearancesRequest, kivo::ListAppearancesReply>
  listAppearancesInterceptors() override {
    return none<kivo::ListAppearancesRequest, kivo::ListAppearancesReply>("listAppearances");
  }
  ClientInterceptors<kivo::StartTaskRequest, kivo::ActionReply> startTaskInterceptors() override {
    return none<kivo::StartTaskRequest, kivo::ActionReply>("startTask");
  }
  ClientInterceptors<kivo::UpdateTaskRequest, kivo::ActionReply> updateTaskInterceptors() override {
    return none<kivo::UpdateTaskRequest, kivo::ActionReply>("updateTask");
  }
  ClientInterceptors<kivo::CompleteTaskRequest, kivo::ActionReply> completeTaskInterceptors()
      override {
    return none<kivo::CompleteTaskRequest, kivo::ActionReply>("completeTask");
  }
};

TEST_F(KivoClientTest, EachMethodAsksOnlyItsOwnFactoryOperation) {
  auto factory = std::make_shared<RecordingFactory>();
  client.setInterceptors(factory);
  for (const UnaryCase& c : unaryCases()) {
    // Emptied for each round, so that ElementsAre proves a single question and not just that the
    // right one was among them.
    factory->asked.clear();
    c.future(client);
    std::string expected(c.method.name);
    // Lowers the first letter by its ASCII distance: "GetState" becomes "getState". This needs
    // method names that start with a capital.
    expected[0] = static_cast<char>(expected[0] - 'A' + 'a');
    EXPECT_THAT(factory->asked, ElementsAre(expected)) << c.method.name;
  }
}

TEST_F(KivoClientTest, InterceptorsRunInOrderBeforeAndInReverseAfter) {
  auto factory = std::make_shared<RecordingFactory>();
  client.setInterceptors(factory);
  // With a default tag present, the check below also fixes where it stands: metadata from the
  // options goes out ahead of what the interceptors add.
  client.setDefaultCallOptions(tagged("default"));
  ASSERT_TRUE(await(client.getState({})).ok());
  EXPECT_THAT(server.calls().at(0).tags, ElementsAre("default", "first", "second"));
  EXPECT_THAT(factory->log,
              ElementsAre("before first", "before second", "after second ok", "after first ok"));
}

TEST_F(KivoClientTest, WithoutAFactoryCallsCarryNoInterceptors) {
  auto factory = std::make_shared<RecordingFactory>();
  client.setInterceptors(factory);
  // Clears the client's pointer in place. The test still holds the factory, so it can check
  // afterwards that nothing was asked.
  client.changeInterceptors([](auto& current) { current.reset(); });
  ASSERT_TRUE(await(client.getState({})).ok());
  EXPECT_TRUE(factory->asked.empty());
  EXPECT_TRUE(server.calls().at(0).tags.empty());
}

// The state stream -----------------------------------------------------------------------------

TEST_F(KivoClientTest, StreamDeliversEverySnapshotInOrderThenTheStatus) {
  std::mutex mutex;
  std::vector<int> states;
  auto call = client.streamState({}, [&](const kivo::Snapshot& snapshot) {
    // Snapshots arrive on a gRPC thread, so the list is locked here and again when the test reads
    // it.
    std::lock_guard lock(mutex);
    states.push_back(snapshot.state());
  });
  ASSERT_EQ(call->status().wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(call->status().get().ok());
  std::lock_guard lock(mutex);
  EXPECT_THAT(states, ElementsAre(0, 1, 2));
  EXPECT_EQ(server.calls().at(0).path, Methods::streamState.path);
}

TEST_F(KivoClientTest, CancellingTheStreamEndsItWithCancelled) {
  std::promise<void> first;
  // The held stream sends exactly one snapshot, which matters because setting the promise a second
  // time would throw.
  auto call = client.streamState(
      {}, [&first](const kivo::Snapshot&) { first.set_value(); }, withHeader("x-hold", "1"));
  // Waiting for that snapshot ensures that the stream is really running when it is cancelled, not
  // still being set up.
  ASSERT_EQ(first.get_future().wait_for(kWait), std::future_status::ready);
  call->cancel();
  ASSERT_EQ(call->status().wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(call->status().get().error_code(), grpc::StatusCode::CANCELLED);
}

TEST_F(KivoClientTest, StreamAsksTheStreamStateFactoryOperation) {
  auto factory = std::make_shared<RecordingFactory>();
  client.setInterceptors(factory);
  // A stream without a snapshot callback still runs to its final status, and the interceptor tags
  // travel with it as with a unary call.
  auto call = client.streamState({}, nullptr);
  ASSERT_EQ(call->status().wait_for(kWait), std::future_status::ready);
  EXPECT_THAT(factory->asked, ElementsAre("streamState"));
  EXPECT_THAT(server.calls().at(0).tags, ElementsAre("first", "second"));
}

}  // namespace
