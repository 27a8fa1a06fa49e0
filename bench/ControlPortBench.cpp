// The control port end to end: unary GetState through the front door (sniffing, grpc++ generic
// service, routing, main-thread hop) side by side with a plain grpc++ server on a direct port
// that answers the same bytes without a hop, with 1 and 16 callers (p50, p99, calls/s), plus
// the front door over a handler that skips the hop, to split the difference; and
// StreamState fan-out, 100 open streams read by another process over 100 connections and
// over one, time from one broadcast to its receipt on every stream. Targets: front-door p50 at
// most 1.3 x direct; every stream gets every broadcast; fan-out p99 under 5 ms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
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
#include "tests/support/behavior/QuietPetServices.h"
#include "tests/support/model/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using KivoApp::PetController;

constexpr int kFanOutStreams = 100;
constexpr std::chrono::seconds kWaitLimit{10};
constexpr double kNanosecondsPerMicrosecond = 1e3;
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

// Nanoseconds on the steady clock, which every process of the machine shares.
std::int64_t steadyNanoseconds(Clock::time_point point) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
}

// Microseconds from `sentNanoseconds` to each arrival time on a line of the readers.
std::vector<double> delaysSince(std::int64_t sentNanoseconds, const std::string& arrivals) {
  std::vector<double> micros;
  std::istringstream numbers(arrivals);
  std::int64_t arrival = 0;
  while (numbers >> arrival) {
    micros.push_back(static_cast<double>(arrival - sentNanoseconds) / kNanosecondsPerMicrosecond);
  }
  return micros;
}

// kFanOutStreams StateStream readers in a process of their own (as peers are), over
// state.range(0) connections; the figure is the time from one broadcast on the main thread
// to its arrival on each stream. "main_us" is how long the broadcast held the main thread.
void BM_StreamStateFanOut(benchmark::State& state) {
  World& world = World::shared();
  KivoTest::ChildProcess readers({KIVO_STATE_STREAM_READERS, std::to_string(world.frontDoorPort),
                                  std::to_string(kFanOutStreams), std::to_string(state.range(0))});
  if (readers.firstLine() != "ready") {
    state.SkipWithError("the readers did not get their first messages");
    return;
  }
  std::vector<double> micros;
  std::vector<double> mainMicros;
  for (auto _ : state) {
    const std::int64_t sent = steadyNanoseconds(Clock::now());
    world.loop.post([&world, &mainMicros] {
      const auto start = Clock::now();
      world.controller->broadcast();
      mainMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    });
    const std::optional<std::string> arrivals = readers.nextLine();
    const std::vector<double> delays =
        arrivals ? delaysSince(sent, *arrivals) : std::vector<double>{};
    if (delays.size() != static_cast<std::size_t>(kFanOutStreams)) {
      state.SkipWithError("a stream missed a broadcast");
      break;
    }
    micros.insert(micros.end(), delays.begin(), delays.end());
  }
  world.loop.runSync([] {});  // the last broadcast has written its figure
  state.counters["streams"] = kFanOutStreams;
  state.counters["p50_us"] = percentile(micros, kP50);
  state.counters["p99_us"] = percentile(micros, kP99);
  state.counters["main_us"] = percentile(mainMicros, kP50);
}
BENCHMARK(BM_StreamStateFanOut)
    ->ArgName("connections")
    ->Arg(kFanOutStreams)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
