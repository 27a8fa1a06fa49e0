/*
 * Turns grpc++'s callback API into blocking calls for a test thread. A unary call parks its caller
 * on a promise that the completion callback fulfils. A stream runs as a reactor: grpc++ calls back
 * on its own threads, the callbacks store messages and the final status under a mutex, and the
 * waiting methods sleep on a condition variable until what they need is there. The two conversion
 * helpers carry raw bytes in both directions, so no protobuf types are involved.
 */
#include "tests/control/GrpcTestClient.h"

#include <future>

namespace KivoTest {

std::string toString(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  (void)buffer.Dump(&slices);
  std::string out;
  for (const auto& slice : slices) {
    out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
  }
  return out;
}

grpc::ByteBuffer toBuffer(const std::string& bytes) {
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

GrpcTestClient::GrpcTestClient(int port)
    : channel_(grpc::CreateChannel("127.0.0.1:" + std::to_string(port),
                                   grpc::InsecureChannelCredentials())),
      stub_(channel_) {}

GrpcTestClient::UnaryResult GrpcTestClient::unary(const std::string& method,
                                                  const std::string& request) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + kWaitLimit);
  const grpc::ByteBuffer requestBuffer = toBuffer(request);
  grpc::ByteBuffer replyBuffer;
  std::promise<grpc::Status> done;
  // The callback and the call use locals of this function by reference; blocking on the future
  // below keeps them alive until the call has completed.
  stub_.UnaryCall(&context, method, grpc::StubOptions(), &requestBuffer, &replyBuffer,
                  [&done](grpc::Status status) { done.set_value(std::move(status)); });
  grpc::Status status = done.get_future().get();
  return {status, toString(replyBuffer)};
}

// GetState(false) only looks and never asks an idle channel to connect. A channel that is not
// READY to begin with therefore gives true at once.
bool GrpcTestClient::waitUntilNotReady(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::system_clock::now() + limit;
  while (channel_->GetState(false) == GRPC_CHANNEL_READY) {
    if (!channel_->WaitForStateChange(GRPC_CHANNEL_READY, deadline)) {
      return false;
    }
  }
  return true;
}

StreamReader::StreamReader(grpc::GenericStub& stub, const std::string& method,
                           const std::string& request, bool readAtOnce)
    : request_(toBuffer(request)) {
  // Operations started before StartCall() are held back until it runs, so the first write and read
  // are in place before any callback can arrive. The request sits in a member because grpc++ needs
  // the buffer until the write is done.
  stub.PrepareBidiStreamingCall(&context_, method, grpc::StubOptions(), this);
  StartWriteLast(&request_, grpc::WriteOptions());
  if (readAtOnce) {
    StartRead(&incoming_);
  }
  StartCall();
}

// OnDone is the reactor's last callback, so the object may go only after it. This wait has no time
// limit.
StreamReader::~StreamReader() {
  context_.TryCancel();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return status_.has_value(); });
}

void StreamReader::startReading() {
  StartRead(&incoming_);
}

// A false `ok` means that no further message will come, so no new read is started; the status
// follows in OnDone. The buffer is reused, hence the copy before the next read.
void StreamReader::OnReadDone(bool ok) {
  if (!ok) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(toString(incoming_));
    changed_.notify_all();
  }
  StartRead(&incoming_);
}

void StreamReader::OnDone(const grpc::Status& status) {
  std::lock_guard lock(mutex_);
  status_ = status;
  // Notifying under the lock keeps the condition variable alive: the destructor cannot return from
  // its wait until the mutex is released.
  changed_.notify_all();
}

bool StreamReader::waitForMessages(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, GrpcTestClient::kWaitLimit,
                           [&] { return messages_.size() >= count; });
}

std::optional<grpc::Status> StreamReader::waitForEnd() {
  std::unique_lock lock(mutex_);
  // The wait's result is not needed: after a timeout `status_` is still empty, and that is what
  // the caller gets.
  changed_.wait_for(lock, GrpcTestClient::kWaitLimit, [&] { return status_.has_value(); });
  return status_;
}

std::vector<std::string> StreamReader::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace KivoTest
