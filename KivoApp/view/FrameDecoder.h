// Gets sprite frames ready on a worker thread before they are shown: decoded into the
// catalogue's cache and scaled to their device size into the view's scaled frames, so that a
// frame change finds its picture at hand instead of decoding and scaling it in the frame tick.
// The worker sleeps while nothing is asked for, and wakes nobody when it is done: the main thread
// takes what it made when it next looks at frames.
//
//   FrameDecoder decoder(sprites, scaledFrames);
//   decoder.decodeAhead("groom", 4, QSize(160, 150), false);
//   decoder.keepMade();  // in a later pass, before its frames are looked at
#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/ScaledFrames.h"

namespace KivoApp {

// Main thread only, but for the worker it owns. A frame the main thread decoded or scaled itself
// meanwhile stays as it was. `sprites` and `scaled` must outlive the decoder; its destructor ends
// the worker after the frame in progress, and what the main thread has not kept is dropped.
class FrameDecoder {
 public:
  FrameDecoder(SpriteLibrary& sprites, ScaledFrames& scaled);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Has the clip's frame at the wrapped `index` decoded and scaled to `deviceSize` (mirrored
  // when `mirror` is set) on the worker, unless both are at hand or it is on its way already.
  // True while the frame is on its way: asked now or before and not kept yet.
  bool decodeAhead(std::string_view clip, int64_t index, QSize deviceSize, bool mirror);
  // Puts the frames the worker has made so far into the caches. Cheap when there are none.
  void keepMade();
  // Blocks until every frame asked for is made, for callers that run the main loop on virtual
  // time (tests and benchmarks) and must see the frames kept at the next keepMade().
  void waitUntilMade();
  // Frames the worker has decoded so far (a frame only scaled is not one).
  std::size_t framesDecoded() const;

 private:
  // One frame to get ready: its PNG bytes, or the frame when the catalogue has it decoded.
  struct Job {
    std::size_t id = 0;
    std::string png;
    std::shared_ptr<const SpriteFrame> decoded;
    QSize size;
    bool mirror = false;
  };
  // A job done; `frame` is empty when the job had its frame or the decode failed (none does in
  // practice; the main thread decodes it on demand then).
  struct Made {
    Job job;
    std::optional<SpriteFrame> frame;
    QImage scaled;
  };
  // What the worker and the main thread share.
  struct Queue {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> waiting;
    std::vector<Made> made;  // not kept yet
    bool working = false;    // a job taken from `waiting` is not in `made` yet
    bool stopping = false;
    std::size_t decoded = 0;
  };
  void work();

  SpriteLibrary& sprites_;
  ScaledFrames& scaled_;
  std::unordered_set<std::size_t> pending_;  // frames on their way, by id
  Queue queue_;
  std::thread worker_;
};

}  // namespace KivoApp
