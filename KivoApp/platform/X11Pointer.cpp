#include "KivoApp/platform/X11Pointer.h"

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xinput.h>

namespace KivoApp {
namespace {

// A pointer answer asked for longer ago than this (three frame ticks) is too old to use.
constexpr auto kOldestAnswer = std::chrono::milliseconds(100);
// The XInput2 version asked for: raw events reach the root window also during grabs from 2.1 on.
constexpr uint32_t kXiMajor = 2;
constexpr uint32_t kXiMinor = 2;

}  // namespace

std::unique_ptr<X11Pointer> X11Pointer::open() {
  int screenNumber = 0;
  xcb_connection_t* motion = xcb_connect(nullptr, &screenNumber);
  xcb_connection_t* questions = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(motion) || xcb_connection_has_error(questions)) {
    xcb_disconnect(motion);
    xcb_disconnect(questions);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(motion));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  std::unique_ptr<X11Pointer> pointer(new X11Pointer(motion, questions, screens.data->root));
  pointer->openRawMotion();
  return pointer;
}

X11Pointer::X11Pointer(xcb_connection_t* motion, xcb_connection_t* questions, uint32_t root)
    : motion_(motion), questions_(questions), root_(root) {}

X11Pointer::~X11Pointer() {
  xcb_disconnect(questions_);
  xcb_disconnect(motion_);
}

void X11Pointer::openRawMotion() {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(motion_, &xcb_input_id);
  if (!extension || !extension->present) {
    return;
  }
  xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
      motion_, xcb_input_xi_query_version(motion_, kXiMajor, kXiMinor), nullptr);
  rawMotion_ = version && version->major_version >= kXiMajor;
  std::free(version);
  xiOpcode_ = extension->major_opcode;
}

int X11Pointer::socket() const {
  return xcb_get_file_descriptor(motion_);
}

void X11Pointer::reportMotion(bool on) {
  if (!rawMotion_ || on == rawMotionSelected_) {
    return;
  }
  rawMotionSelected_ = on;
  // A pointer warped by a program has no raw motion; core motion on the root window (where
  // the window manager listens too) shows it wherever no window in between takes it.
  const uint32_t rootEvents = on ? static_cast<uint32_t>(XCB_EVENT_MASK_POINTER_MOTION) : 0U;
  xcb_change_window_attributes(motion_, root_, XCB_CW_EVENT_MASK, &rootEvents);
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL, 1},
         on ? static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0U};
  xcb_input_xi_select_events(motion_, root_, 1, &mask.head);
  xcb_flush(motion_);
}

bool X11Pointer::takeMotion(bool fromSocket) {
  bool motion = false;
  while (xcb_generic_event_t* event =
             fromSocket ? xcb_poll_for_event(motion_) : xcb_poll_for_queued_event(motion_)) {
    if ((event->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
      motion = true;
    } else if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
      const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      motion = motion ||
               (generic->extension == xiOpcode_ && generic->event_type == XCB_INPUT_RAW_MOTION);
    }
    std::free(event);
  }
  return motion;
}

void X11Pointer::forgetQuestion() {
  if (question_) {
    xcb_discard_reply(questions_, *question_);
    question_.reset();
  }
}

void X11Pointer::askAhead() {
  question_ = xcb_query_pointer(questions_, root_).sequence;
  askedAt_ = std::chrono::steady_clock::now();
  xcb_flush(questions_);
}

bool X11Pointer::questionRecent() const {
  return question_ && std::chrono::steady_clock::now() - askedAt_ <= kOldestAnswer;
}

void X11Pointer::renewQuestion() {
  if (!questionRecent()) {
    forgetQuestion();
    askAhead();
  }
}

std::optional<PointerServer::Position> X11Pointer::position(Reading reading) {
  xcb_query_pointer_reply_t* answer = nullptr;
  if (reading == Reading::fresh) {
    // Asked after the motion selection on its connection: a move after this answer is reported.
    answer = xcb_query_pointer_reply(motion_, xcb_query_pointer(motion_, root_), nullptr);
  } else if (reading == Reading::recent) {
    void* reply = nullptr;
    if (!questionRecent()) {
      forgetQuestion();
      question_ = xcb_query_pointer(questions_, root_).sequence;  // answered fresh, waited for
    } else if (xcb_poll_for_reply(questions_, *question_, &reply, nullptr) != 0) {
      // The answer asked ahead has come: taken with one read, without waiting on the socket.
      question_.reset();
    }
    answer = question_ ? xcb_query_pointer_reply(questions_, {*question_}, nullptr)
                       : static_cast<xcb_query_pointer_reply_t*>(reply);
    askAhead();
  } else {
    void* reply = nullptr;
    if (!question_ || xcb_poll_for_reply(questions_, *question_, &reply, nullptr) != 0) {
      answer = static_cast<xcb_query_pointer_reply_t*>(reply);
      askAhead();
    }
  }
  if (!answer) {
    return std::nullopt;
  }
  const Position position{.x = answer->root_x, .y = answer->root_y};
  std::free(answer);
  return position;
}

}  // namespace KivoApp
