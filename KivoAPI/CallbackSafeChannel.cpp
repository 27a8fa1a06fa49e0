#include "KivoAPI/CallbackSafeChannel.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace KivoAPI {
namespace {

thread_local bool runsCallbacks = false;

// Where a channel waits when no thread could be started to let it go: the end of the process,
// on the thread that runs the static destructors, releases it.
void park(std::shared_ptr<grpc::ChannelInterface> channel) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<grpc::ChannelInterface>> parked;
  std::lock_guard hold(mutex);
  parked.push_back(std::move(channel));
}

void letGo(std::shared_ptr<grpc::ChannelInterface> channel) {
  if (!runsCallbacks) {
    return;  // `channel` ends here
  }
  try {
    std::thread([channel = std::move(channel)]() mutable { channel.reset(); }).detach();
  } catch (const std::system_error&) {
    park(std::move(channel));
  }
}

}  // namespace

std::shared_ptr<grpc::ChannelInterface> callbackSafe(
    std::shared_ptr<grpc::ChannelInterface> channel) {
  grpc::ChannelInterface* const raw = channel.get();
  return std::shared_ptr<grpc::ChannelInterface>(
      raw, [channel = std::move(channel)](grpc::ChannelInterface*) mutable {
        letGo(std::move(channel));
      });
}

void noteCallbackThread() {
  runsCallbacks = true;
}

}  // namespace KivoAPI
