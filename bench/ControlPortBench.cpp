// The control port end to end: unary GetState through the front door (sniffing, grpc++ generic
// service, routing, main-thread hop) side by side with a plain grpc++ server on a direct port
// that answers the same bytes without a hop, with 1 and 16 callers (p50, p99, calls/s), plus
// the front door over a handler that skips the hop, to split the difference; and
// StreamState fan-out, 100 open streams, time from one broadcast to its receipt on every
// stream. Targets: front-door p50 at most 1.3 x direct; every stream gets every broadcast;
// fan-out p99 under 5 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include "KivoAPI/kivo.grpc.pb.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/control/KivoMapping.h"
#include "KivoApp/control/KivoServer.h"
#include "KivoApp/control/KivoService.h"
#include "KivoApp/model/Log.h"
#include "tests/support/QuietPetServices.h"

namespace {

using Clock = std::chrono::steady_clock;
using KivoApp::PetController;

constexpr int kFanOutStreams = 100;
constexpr std::chrono::seconds kWaitLimit{10};
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kP50 = 0.50;
constexpr double kP99 = 0.99;

// Answers every call with the same bytes, on grpc++'s own threads: the reference.
class FixedReplyService final : public grpc::CallbackGenericService {
 public:
  explicit FixedReplyService(std::string reply) : reply_(std::move(reply)) {}

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext*) override {
    class Reactor final : public grpc::ServerGenericBidiReactor {
     public:
      explicit Reactor(const std::string& reply) {
        grpc::Slice slice(reply);
        reply_ = grpc::ByteBuffer(&slice, 1);
        StartRead(&request_);
      }
      void OnReadDone(bool ok) override {
        if (ok) {
          StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
        } else {
          Finish(grpc::Status::OK);
        }
      }
      void OnDone() override { delete this; }

     private:
      grpc::ByteBuffer request_;
      grpc::ByteBuffer reply_;
    };
    return new Reactor(reply_);
  }

 private:
  std::string reply_;
};

// Answers every call with the same bytes on the transport's thread, as the service's unary
// replies do (one write-and-finish) but without the main-thread hop: splits the front
// door's overhead into transport and hop.
class FixedReplyHandler final : public KivoApp::RpcHandler {
 public:
  explicit FixedReplyHandler(std::string reply) : reply_(std::move(reply)) {}
  void handle(std::shared_ptr<KivoApp::RpcCall> call, std::string) override { call->reply(reply_); }

 private:
  std::string reply_;
};

// One headless pet behind the front door and the reference server beside it, for the whole run.
struct World {
  World() {
    KivoApp::Log& log = services.log;
    std::string snapshotBytes;
    loop.runSync([&] {
      controller = PetController::create("cat", services.over(loop));
      snapshotBytes =
          KivoApp::KivoMapping::toProtoSnapshot(controller->snapshot()).SerializeAsString();
    });
    service = std::make_shared<KivoApp::KivoService>(controller, loop, log);
    frontDoor = std::make_unique<KivoApp::KivoServer>(service, "127.0.0.1", 0, log);
    frontDoor->start();
    frontDoorPort = frontDoor->waitUntilStarted(kWaitLimit).value_or(0);

    noHopDoor = std::make_unique<KivoApp::KivoServer>(
        std::make_shared<FixedReplyHandler>(snapshotBytes), "127.0.0.1", 0, log);
    noHopDoor->start();
    noHopPort = noHopDoor->waitUntilStarted(kWaitLimit).value_or(0);

    reference = std::make_unique<FixedReplyService>(snapshotBytes);
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &directPort);
    builder.RegisterCallbackGenericService(reference.get());
    direct = builder.BuildAndStart();
  }

  ~World() {
    direct->Shutdown();
    noHopDoor.reset();
    frontDoor.reset();
    service.reset();
    loop.runSync([this] { controller.reset(); });
    loop.stop();
  }

  static World& shared() {
    static World world;
    return world;
  }

  std::shared_ptr<grpc::Channel> channel(int port) const {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // one connection per caller
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                     grpc::InsecureChannelCredentials(), arguments);
  }

  KivoTest::QuietPetServices services;
  KivoApp::ThreadedLoop loop;
  std::shared_ptr<PetController> controller;
  std::shared_ptr<KivoApp::KivoService> service;
  std::unique_ptr<KivoApp::KivoServer> frontDoor;
  int frontDoorPort = 0;
  std::unique_ptr<KivoApp::KivoServer> noHopDoor;
  int noHopPort = 0;
  std::unique_ptr<FixedReplyService> reference;
  std::unique_ptr<grpc::Server> direct;
  int directPort = 0;
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

void reportLatencies(benchmark::State& state, const std::vector<double>& micros) {
  state.counters["p50_us"] =
      benchmark::Counter(percentile(micros, kP50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] =
      benchmark::Counter(percentile(micros, kP99), benchmark::Counter::kAvgThreads);
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void getStateRoundTrip(benchmark::State& state, int port) {
  World& world = World::shared();
  auto stub = kivo::Kivo::NewStub(world.channel(port));
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    grpc::ClientContext context;
    kivo::Snapshot reply;
    const auto start = Clock::now();
    const grpc::Status status = stub->GetState(&context, kivo::GetStateRequest(), &reply);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!status.ok()) {
      state.SkipWithError(status.error_message().c_str());
      break;
    }
  }
  reportLatencies(state, micros);
}

void BM_GetStateFrontDoor(benchmark::State& state) {
  getStateRoundTrip(state, World::shared().frontDoorPort);
}
void BM_GetStateFrontDoorNoHop(benchmark::State& state) {
  getStateRoundTrip(state, World::shared().noHopPort);
}
void BM_GetStateDirect(benchmark::State& state) {
  getStateRoundTrip(state, World::shared().directPort);
}
BENCHMARK(BM_GetStateFrontDoor)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_GetStateFrontDoorNoHop)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_GetStateDirect)->Threads(1)->Threads(16)->UseRealTime();

// kFanOutStreams readers of StreamState on one completion-queue thread, noting when each
// message came: the figure is the server's fan-out, not the scheduling of 100 client threads.
class FanOut {
 public:
  explicit FanOut(int port) {
    World& world = World::shared();
    for (int i = 0; i < kFanOutStreams; ++i) {
      auto reader = std::make_unique<Reader>(world.channel(port));
      reader->stream = reader->stub->PrepareAsyncStreamState(&reader->context,
                                                             kivo::StreamStateRequest(), &queue_);
      reader->stream->StartCall(reader.get());
      readers_.push_back(std::move(reader));
    }
    thread_ = std::thread([this] { drain(); });
    waitForMessages(1);  // every stream's first message: the current snapshot
  }

  ~FanOut() {
    for (auto& reader : readers_) {
      reader->context.TryCancel();
    }
    thread_.join();
  }

  // True once every stream has received `count` messages in all.
  bool waitForMessages(std::int64_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] {
      return std::all_of(readers_.begin(), readers_.end(),
                         [&](const auto& reader) { return reader->received >= count; });
    });
  }

  // Microseconds from `sent` to the arrival of each stream's latest message.
  std::vector<double> delaysSince(Clock::time_point sent) {
    std::lock_guard lock(mutex_);
    std::vector<double> micros;
    for (const auto& reader : readers_) {
      micros.push_back(
          std::chrono::duration<double, std::micro>(reader->lastArrival - sent).count());
    }
    return micros;
  }

 private:
  struct Reader {
    explicit Reader(std::shared_ptr<grpc::Channel> channel)
        : stub(kivo::Kivo::NewStub(std::move(channel))) {}
    std::unique_ptr<kivo::Kivo::Stub> stub;
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientAsyncReader<kivo::Snapshot>> stream;
    kivo::Snapshot snapshot;
    bool started = false;
    bool ended = false;
    grpc::Status status;
    std::int64_t received = 0;      // mutex_
    Clock::time_point lastArrival;  // mutex_
  };

  // Every event is "the call started" or "a message arrived" for the reader it names; a failed
  // event ends that reader's stream.
  void drain() {
    std::size_t open = readers_.size();
    void* tag = nullptr;
    bool ok = false;
    while (open > 0 && queue_.Next(&tag, &ok)) {
      auto* reader = static_cast<Reader*>(tag);
      if (reader->ended) {
        --open;  // Finish() completed
        continue;
      }
      if (!ok) {
        reader->ended = true;
        reader->stream->Finish(&reader->status, reader);
        continue;
      }
      if (reader->started) {
        std::lock_guard lock(mutex_);
        ++reader->received;
        reader->lastArrival = Clock::now();
        changed_.notify_all();
      }
      reader->started = true;
      reader->stream->Read(&reader->snapshot, reader);
    }
    queue_.Shutdown();
    while (queue_.Next(&tag, &ok)) {
    }
  }

  grpc::CompletionQueue queue_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

void BM_StreamStateFanOut(benchmark::State& state) {
  World& world = World::shared();
  FanOut fanOut(world.frontDoorPort);
  std::vector<double> micros;
  std::int64_t broadcasts = 1;
  for (auto _ : state) {
    const auto sent = Clock::now();
    world.loop.post([&world] { world.controller->broadcast(); });
    ++broadcasts;
    if (!fanOut.waitForMessages(broadcasts)) {
      state.SkipWithError("a stream missed a broadcast");
      break;
    }
    const auto delays = fanOut.delaysSince(sent);
    micros.insert(micros.end(), delays.begin(), delays.end());
  }
  state.counters["streams"] = kFanOutStreams;
  state.counters["p50_us"] = percentile(micros, kP50);
  state.counters["p99_us"] = percentile(micros, kP99);
}
BENCHMARK(BM_StreamStateFanOut)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
