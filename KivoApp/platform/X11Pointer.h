// The pointer on xcb connections of its own: XInput2 raw motion with core motion on the root
// window while motion is asked for, and fresh readings, on the connection whose socket is
// watched; the questions asked ahead on a second one, so that their answers, which nobody waits
// for, never wake the watcher.
//
//   std::unique_ptr<X11Pointer> pointer = X11Pointer::open();  // null without a display
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "KivoApp/view/PointerServer.h"

struct xcb_connection_t;

namespace KivoApp {

// Main thread only.
class X11Pointer final : public PointerServer {
 public:
  // A connection to $DISPLAY; null when there is none.
  static std::unique_ptr<X11Pointer> open();
  ~X11Pointer() override;
  X11Pointer(const X11Pointer&) = delete;
  X11Pointer& operator=(const X11Pointer&) = delete;

  bool reportsMotion() const override { return rawMotion_; }
  int socket() const override;
  void reportMotion(bool on) override;
  bool reportingMotion() const override { return rawMotionSelected_; }
  bool takeMotion(bool fromSocket) override;
  std::optional<Position> position(Reading reading) override;
  void renewQuestion() override;

 private:
  X11Pointer(xcb_connection_t* motion, xcb_connection_t* questions, uint32_t root);
  void openRawMotion();
  void forgetQuestion();
  void askAhead();
  bool questionRecent() const;

  xcb_connection_t* motion_;     // motion reports and fresh readings; its socket is watched
  xcb_connection_t* questions_;  // the questions asked ahead
  uint32_t root_;
  std::optional<unsigned int> question_;  // the sequence number of the question asked ahead
  std::chrono::steady_clock::time_point askedAt_;
  uint8_t xiOpcode_ = 0;
  bool rawMotion_ = false;
  bool rawMotionSelected_ = false;
};

}  // namespace KivoApp
