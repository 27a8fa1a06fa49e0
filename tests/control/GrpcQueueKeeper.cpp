// Keeps grpc++'s shared callback completion queue alive for the whole test run. grpc++ 1.51
// tears that queue down whenever its last user (a callback server or a channel that made a
// callback call) goes away and builds it again for the next; tests that create and destroy
// servers and channels one after another hit a double free in that cycle, and so does its
// final teardown at exit, so the keeper never lets go. The application has no channel of its
// own: only its server cycles the queue, when gRPC goes quiet (the grpc-quiet interop suite runs
// that cycle in kivo-harness).
#include <future>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

namespace {

// Any address: the call only has to make the channel take its callback queue.
constexpr const char* kUnusedAddress = "127.0.0.1:1";

class GrpcQueueKeeper final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Deliberately never released (still reachable, so no leak report): see above.
    static const auto* const channel = new std::shared_ptr<grpc::Channel>(
        grpc::CreateChannel(kUnusedAddress, grpc::InsecureChannelCredentials()));
    grpc::GenericStub stub(*channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now());
    grpc::Slice empty;
    const grpc::ByteBuffer request(&empty, 1);
    grpc::ByteBuffer reply;
    std::promise<void> done;
    stub.UnaryCall(&context, "/keeper/Hold", grpc::StubOptions(), &request, &reply,
                   [&done](const grpc::Status&) { done.set_value(); });
    done.get_future().wait();
  }
};

const auto* const kKeeper = ::testing::AddGlobalTestEnvironment(new GrpcQueueKeeper);

}  // namespace
