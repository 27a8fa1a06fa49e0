/*
 * Decodes and scales sprite frames on one worker thread, ahead of their use. decodeAhead() queues
 * a job, work() carries it out with the mutex released, and keepMade() hands the results to the
 * sprite library and the scaled frames, which the worker never touches itself. The mutex guards
 * the queue; pending_ has no lock, so decodeAhead() and keepMade() must be called from the same
 * thread.
 */
#include "KivoApp/view/FrameDecoder.h"

#include <utility>
#include <vector>

#include <pthread.h>

#include "KivoApp/model/PngImage.h"

namespace KivoApp {

// The thread starts inside the initializer list, so every member work() uses must be declared
// before worker_.
FrameDecoder::FrameDecoder(SpriteLibrary& sprites, ScaledFrames& scaled)
    : sprites_(sprites), scaled_(scaled), worker_([this] { work(); }) {}

FrameDecoder::~FrameDecoder() {
  {
    // Setting the flag under the mutex keeps the worker from missing it between its check and its
    // sleep. A job in progress is finished before the join returns; those still waiting are
    // dropped.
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
          .decoded = sprites_.decodedImage(clip, index),
          .size = deviceSize,
          .mirror = mirror};
  if (job.decoded) {
    if (scaled_.has(job.decoded, deviceSize, mirror)) {
      return false;
    }
    job.id = sprites_.storedFrame(clip, index)->id;
  } else if (std::optional<SpriteLibrary::EncodedFrame> encoded =
                 sprites_.undecodedFrame(clip, index)) {
    job.id = encoded->id;
    job.png = std::move(encoded->png);
  } else {
    return false;  // no frames
  }
  // Pending jobs are keyed by frame id alone: until keepMade() removes the id, another request for
  // that frame adds no job, whatever its size or mirroring.
  if (!pending_.insert(job.id).second) {
    return true;
  }
  {
    const std::lock_guard lock(queue_.mutex);
    queue_.waiting.push_back(std::move(job));
  }
  queue_.changed.notify_all();
  return true;
}

// On return the results may still be in the queue; keepMade() has to run before the caches hold
// them.
void FrameDecoder::waitUntilMade() {
  std::unique_lock lock(queue_.mutex);
  queue_.changed.wait(lock, [&] { return queue_.waiting.empty() && !queue_.working; });
}

std::size_t FrameDecoder::framesDecoded() const {
  const std::lock_guard lock(queue_.mutex);
  return queue_.decoded;
}

void FrameDecoder::keepMade() {
  if (pending_.empty()) {
    return;  // nothing asked for: no lock
  }
  std::vector<Made> made;
  {
    const std::lock_guard lock(queue_.mutex);
    // Swapping the list out keeps the lock short, so the worker is not held up while the caches
    // are filled.
    std::swap(made, queue_.made);
  }
  for (Made& each : made) {
    std::shared_ptr<const SpriteFrame> frame = std::move(each.job.decoded);
    if (each.frame) {
      frame = sprites_.keepDecoded(each.job.id, std::move(*each.frame));
    }
    if (frame) {
      scaled_.keep(frame, each.job.size, each.job.mirror, std::move(each.scaled));
    }
    // The id is released even when decoding failed and nothing was kept, so the frame can be
    // requested again.
    pending_.erase(each.job.id);
  }
}

void FrameDecoder::work() {
  ::pthread_setname_np(::pthread_self(), "kivo-frames");
  std::vector<uint8_t> whole;  // room for a frame drawn whole, while jobs come one after another
  std::unique_lock lock(queue_.mutex);
  while (true) {
    queue_.changed.wait(lock, [&] { return queue_.stopping || !queue_.waiting.empty(); });
    if (queue_.stopping) {
      return;
    }
    Made made{.job = std::move(queue_.waiting.front()), .frame = std::nullopt, .scaled = {}};
    queue_.waiting.pop_front();
    // Set under the same lock as the pop, so waitUntilMade() cannot see an empty queue while the
    // last job is still in hand.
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
    // Adds 1 for a job that arrived encoded, even if decoding failed, and 0 for one that only
    // needed scaling. It must come before made is moved from.
    queue_.decoded += !made.job.decoded;
    queue_.made.push_back(std::move(made));
    if (!queue_.waiting.empty()) {
      continue;
    }
    whole = {};
    queue_.working = false;
    queue_.changed.notify_all();
  }
}

}  // namespace KivoApp
