// Decodes sprite frames on a worker thread before they are shown and hands them to the catalogue
// on the main thread, so that a frame change finds its frame decoded instead of decoding it in
// the frame tick. The worker sleeps while nothing is asked for.
//
//   FrameDecoder decoder(loop, sprites);
//   decoder.decodeAhead("groom", 4);  // groom's frame 4 reaches the catalogue's cache soon
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

// Main thread only, but for the worker it owns. Decoded frames come back through
// MainLoop::post, as many as were decoded one after another in one post; a frame the main
// thread decoded itself meanwhile stays as it was. `loop` and `sprites` must outlive the
// decoder; its destructor ends the worker after the decode in progress, and what it has not
// posted is dropped.
class FrameDecoder {
 public:
  FrameDecoder(MainLoop& loop, SpriteLibrary& sprites);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Decodes the clip's frame at the wrapped `index` on the worker, unless the catalogue has it
  // decoded or it is on its way already.
  void decodeAhead(std::string_view clip, int64_t index);
  // Blocks until every frame asked for is decoded and posted, for callers that run the main
  // loop on virtual time (tests and benchmarks) and must see the frames kept next.
  void waitUntilPosted();
  // Frames the worker has decoded so far.
  std::size_t framesDecoded() const;

 private:
  // What the worker and the main thread share.
  struct Queue {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<SpriteLibrary::EncodedFrame> waiting;
    bool decoding = false;  // a frame taken from `waiting` is not posted yet
    bool stopping = false;
    std::size_t decoded = 0;
  };
  // The main thread's side: frames asked for and not kept yet. Posts reach it while it lives.
  struct Requests {
    SpriteLibrary& sprites;
    std::unordered_set<std::size_t> pending;
  };

  void work();

  MainLoop& loop_;
  std::shared_ptr<Requests> requests_;
  Queue queue_;
  std::thread worker_;
};

}  // namespace KivoApp
