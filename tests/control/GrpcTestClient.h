// A real grpc++ client for the transport tests: generic unary calls and a server-stream reader
// that can hold off reading (to test back-pressure) or cancel (to test a vanishing peer).
//
//   GrpcTestClient client(port);
//   auto [status, reply] = client.unary(FakeRpcHandler::kEcho, "hi");
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

namespace KivoTest {

class GrpcTestClient {
 public:
  static constexpr std::chrono::seconds kWaitLimit{20};

  struct UnaryResult {
    grpc::Status status;
    std::string reply;
  };

  explicit GrpcTestClient(int port);

  // One call with wait_for_ready off: it fails at once when the channel cannot connect.
  UnaryResult unary(const std::string& method, const std::string& request);

  // True once the channel has left READY, as it does when the server sends GOAWAY; false after
  // `limit`.
  bool waitUntilNotReady(std::chrono::milliseconds limit);

  grpc::GenericStub& stub() { return stub_; }

 private:
  std::shared_ptr<grpc::Channel> channel_;
  grpc::GenericStub stub_;
};

// One server-streaming call: the request goes out at once; replies are read only after
// startReading() unless `readAtOnce`.
class StreamReader final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
 public:
  StreamReader(grpc::GenericStub& stub, const std::string& method, const std::string& request,
               bool readAtOnce = true);
  // Cancels the call if it is still open and waits for its end.
  ~StreamReader() override;

  void startReading();
  void cancel() { context_.TryCancel(); }

  // True once `count` messages have arrived (false after the wait limit).
  bool waitForMessages(std::size_t count);
  // The call's status once it ended; empty after the wait limit.
  std::optional<grpc::Status> waitForEnd();
  std::vector<std::string> messages() const;

  void OnReadDone(bool ok) override;
  void OnDone(const grpc::Status& status) override;

 private:
  grpc::ClientContext context_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer incoming_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::optional<grpc::Status> status_;
};

std::string toString(const grpc::ByteBuffer& buffer);
grpc::ByteBuffer toBuffer(const std::string& bytes);

}  // namespace KivoTest
