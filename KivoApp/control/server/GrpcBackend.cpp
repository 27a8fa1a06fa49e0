#include "KivoApp/control/server/GrpcBackend.h"

#include <grpc/grpc.h>
#include <grpc/support/cpu.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_posix.h>

#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/control/server/GrpcCall.h"

// grpc++ 1.51 takes no channel argument or environment setting for the size of its own thread
// pools: it asks this function, once per pool, and would start a poller per two cores and an
// event-engine thread per core of the machine. A desktop pet serves a reader or two, so this
// process answers for grpc with a desktop pet's share. grpc's per-core tables and its current-core
// look-up ask the same function, so they stay consistent with it. The build exports the symbol
// so that the grpc libraries bind to it.
extern "C" unsigned gpr_cpu_num_cores(void) {
  return KivoApp::ControlLimits::kGrpcCores;
}

namespace KivoApp {
namespace {

template <class Duration>
int milliseconds(Duration duration) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

class GenericService final : public grpc::CallbackGenericService {
 public:
  GenericService(std::shared_ptr<RpcHandler> handler, std::shared_ptr<OpenCalls> calls)
      : handler_(std::move(handler)), calls_(std::move(calls)) {}

  grpc::ServerGenericBidiReactor* CreateReactor(
      grpc::GenericCallbackServerContext* context) override {
    return GrpcCall::createReactor(context, handler_, calls_);
  }

 private:
  std::shared_ptr<RpcHandler> handler_;
  std::shared_ptr<OpenCalls> calls_;
};

}  // namespace

GrpcBackend::GrpcBackend(std::shared_ptr<OpenCalls> calls,
                         std::unique_ptr<grpc::CallbackGenericService> service,
                         std::unique_ptr<grpc::Server> server)
    : calls_(std::move(calls)), service_(std::move(service)), server_(std::move(server)) {}

GrpcBackend::~GrpcBackend() = default;

Result<std::unique_ptr<GrpcBackend>> GrpcBackend::start(std::shared_ptr<RpcHandler> handler) {
  auto calls = std::make_shared<OpenCalls>();
  auto service = std::make_unique<GenericService>(std::move(handler), calls);
  grpc::ServerBuilder builder;
  builder.RegisterCallbackGenericService(service.get());
  builder.SetMaxReceiveMessageSize(static_cast<int>(ControlLimits::kMaxMessageBytes));
  builder.SetDefaultCompressionAlgorithm(GRPC_COMPRESS_NONE);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, ControlLimits::kMaxConcurrentStreams);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_FRAME_SIZE, ControlLimits::kMaxFrameBytes);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS,
                             milliseconds(ControlLimits::kKeepaliveInterval));
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS,
                             milliseconds(ControlLimits::kKeepaliveTimeout));
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS,
                             milliseconds(ControlLimits::kMinClientPingInterval));
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, ControlLimits::kMaxPingStrikes);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) {
    return Failure{"the grpc++ server did not start"};
  }
  return std::unique_ptr<GrpcBackend>(
      new GrpcBackend(std::move(calls), std::move(service), std::move(server)));
}

void GrpcBackend::adopt(int fd) {
  calls_->touch();
  grpc::AddInsecureChannelFromFd(server_.get(), fd);
}

std::optional<OpenCalls::Clock::time_point> GrpcBackend::quietSince() const {
  return calls_->quietSince();
}

void GrpcBackend::shutdown(std::chrono::steady_clock::duration grace) {
  server_->Shutdown(std::chrono::system_clock::now() +
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(grace));
  server_->Wait();
}

}  // namespace KivoApp
