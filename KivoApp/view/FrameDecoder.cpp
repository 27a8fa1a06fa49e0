#include "KivoApp/view/FrameDecoder.h"

#include <utility>
#include <vector>

#include <pthread.h>

#include "KivoApp/model/PngImage.h"

namespace KivoApp {

FrameDecoder::FrameDecoder(MainLoop& loop, SpriteLibrary& sprites, ScaledFrames& scaled)
    : loop_(loop),
      requests_(std::make_shared<Requests>(
          Requests{.sprites = sprites, .scaled = scaled, .pending = {}})),
      worker_([this] { work(); }) {}

FrameDecoder::~FrameDecoder() {
  {
    const std::lock_guard lock(queue_.mutex);
    queue_.stopping = true;
  }
  queue_.changed.notify_all();
  worker_.join();
}

bool FrameDecoder::decodeAhead(std::string_view clip, int64_t index, QSize deviceSize,
                               bool mirror) {
  Job job{.id = 0,
          .png = {},
          .decoded = requests_->sprites.decodedImage(clip, index),
          .size = deviceSize,
          .mirror = mirror};
  if (job.decoded) {
    if (requests_->scaled.has(job.decoded, deviceSize, mirror)) {
      return false;
    }
    job.id = requests_->sprites.storedFrame(clip, index)->id;
  } else if (std::optional<SpriteLibrary::EncodedFrame> encoded =
                 requests_->sprites.undecodedFrame(clip, index)) {
    job.id = encoded->id;
    job.png = std::move(encoded->png);
  } else {
    return false;  // no frames
  }
  if (!requests_->pending.insert(job.id).second) {
    return true;
  }
  {
    const std::lock_guard lock(queue_.mutex);
    queue_.waiting.push_back(std::move(job));
  }
  queue_.changed.notify_all();
  return true;
}

void FrameDecoder::waitUntilPosted() {
  std::unique_lock lock(queue_.mutex);
  queue_.changed.wait(lock, [&] { return queue_.waiting.empty() && !queue_.working; });
}

std::size_t FrameDecoder::framesDecoded() const {
  const std::lock_guard lock(queue_.mutex);
  return queue_.decoded;
}

void FrameDecoder::keep(Requests& requests, std::vector<Made>& made) {
  for (Made& each : made) {
    std::shared_ptr<const SpriteFrame> frame = std::move(each.job.decoded);
    if (each.frame) {
      frame = requests.sprites.keepDecoded(each.job.id, std::move(*each.frame));
    }
    if (frame) {
      requests.scaled.keep(frame, each.job.size, each.job.mirror, std::move(each.scaled));
    }
    requests.pending.erase(each.job.id);
  }
}

void FrameDecoder::work() {
  ::pthread_setname_np(::pthread_self(), "kivo-frames");
  std::vector<Made> batch;
  std::vector<uint8_t> whole;  // room for a frame drawn whole, while jobs come one after another
  std::unique_lock lock(queue_.mutex);
  while (true) {
    queue_.changed.wait(lock, [&] { return queue_.stopping || !queue_.waiting.empty(); });
    if (queue_.stopping) {
      return;
    }
    Made made{.job = std::move(queue_.waiting.front()), .frame = std::nullopt, .scaled = {}};
    queue_.waiting.pop_front();
    queue_.working = true;
    lock.unlock();
    const SpriteFrame* frame = made.job.decoded.get();
    if (!frame) {
      // The catalogue checked these bytes when it counted the clip's frames.
      Result<SpriteFrame> decoded = PngImage::decodeFrame(made.job.png, PngImage::Checksums::skip);
      made.job.png = {};
      if (decoded) {
        made.frame = std::move(decoded).value();
        frame = &*made.frame;
      }
    }
    if (frame) {
      made.scaled = ScaledFrames::scale(*frame, made.job.size, made.job.mirror, whole);
    }
    lock.lock();
    queue_.decoded += !made.job.decoded;
    batch.push_back(std::move(made));
    if (!queue_.waiting.empty()) {
      continue;
    }
    loop_.post([requests = std::weak_ptr(requests_), made = std::move(batch)]() mutable {
      if (const std::shared_ptr<Requests> alive = requests.lock()) {
        keep(*alive, made);
      }
    });
    batch = {};
    whole = {};
    queue_.working = false;
    queue_.changed.notify_all();
  }
}

}  // namespace KivoApp
