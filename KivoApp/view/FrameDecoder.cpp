#include "KivoApp/view/FrameDecoder.h"

#include <utility>
#include <vector>

#include "KivoApp/model/PngImage.h"

namespace KivoApp {

FrameDecoder::FrameDecoder(MainLoop& loop, SpriteLibrary& sprites)
    : loop_(loop),
      requests_(std::make_shared<Requests>(Requests{.sprites = sprites, .pending = {}})),
      worker_([this] { work(); }) {}

FrameDecoder::~FrameDecoder() {
  {
    const std::lock_guard lock(queue_.mutex);
    queue_.stopping = true;
  }
  queue_.changed.notify_all();
  worker_.join();
}

void FrameDecoder::decodeAhead(std::string_view clip, int64_t index) {
  std::optional<SpriteLibrary::EncodedFrame> frame = requests_->sprites.undecodedFrame(clip, index);
  if (!frame || !requests_->pending.insert(frame->id).second) {
    return;
  }
  {
    const std::lock_guard lock(queue_.mutex);
    queue_.waiting.push_back(std::move(*frame));
  }
  queue_.changed.notify_all();
}

void FrameDecoder::waitUntilPosted() {
  std::unique_lock lock(queue_.mutex);
  queue_.changed.wait(lock, [&] { return queue_.waiting.empty() && !queue_.decoding; });
}

std::size_t FrameDecoder::framesDecoded() const {
  const std::lock_guard lock(queue_.mutex);
  return queue_.decoded;
}

void FrameDecoder::work() {
  // Frames decoded one after another, posted together; a frame that failed to decode (none
  // does in practice) is posted without a picture, and the main thread decodes it on demand.
  std::vector<std::pair<std::size_t, Result<SpriteFrame>>> batch;
  std::unique_lock lock(queue_.mutex);
  while (true) {
    queue_.changed.wait(lock, [&] { return queue_.stopping || !queue_.waiting.empty(); });
    if (queue_.stopping) {
      return;
    }
    SpriteLibrary::EncodedFrame frame = std::move(queue_.waiting.front());
    queue_.waiting.pop_front();
    queue_.decoding = true;
    lock.unlock();
    // The catalogue checked these bytes when it counted the clip's frames.
    batch.emplace_back(frame.id, PngImage::decodeFrame(frame.png, PngImage::Checksums::skip));
    lock.lock();
    ++queue_.decoded;
    if (!queue_.waiting.empty()) {
      continue;
    }
    loop_.post([requests = std::weak_ptr(requests_), frames = std::move(batch)]() mutable {
      const std::shared_ptr<Requests> alive = requests.lock();
      if (!alive) {
        return;
      }
      for (auto& [id, decoded] : frames) {
        if (decoded) {
          alive->sprites.keepDecoded(id, std::move(decoded).value());
        }
        alive->pending.erase(id);
      }
    });
    batch = {};
    queue_.decoding = false;
    queue_.changed.notify_all();
  }
}

}  // namespace KivoApp
