// The pointer on a connection of its own, without Qt: where it is, asked one question ahead so
// that a frame tick never waits for the server, and its motion (XInput2 raw motion, and core
// motion on the root window), reported only while asked for. X11Pointer (platform) is the real
// one; X11Desktop turns its readings into Qt's logical pixels and its motion into the waits of
// Desktop::whenPointerMoves().
//
//   server.reportMotion(true);
//   if (server.takeMotion(true)) ...  // when socket() is readable
#pragma once

#include <optional>

namespace KivoApp {

// Main thread only.
class PointerServer {
 public:
  // How fresh a reading must be, and what it may wait for.
  enum class Reading {
    fresh,   // asked now, waited for: for answering a mouse event
    recent,  // asked at most one reading before, within a few frame ticks
    ahead,   // asked at the reading before, however long ago, and never waited for
  };
  // Device pixels of the root window.
  struct Position {
    int x = 0;
    int y = 0;
  };

  virtual ~PointerServer() = default;

  // Whether the server reports motion; without it reportMotion() does nothing.
  virtual bool reportsMotion() const = 0;
  // The connection's socket: readable when motion reports (or other events) wait there.
  virtual int socket() const = 0;
  // Selects the motion reports on or off; reportingMotion() tells which.
  virtual void reportMotion(bool on) = 0;
  virtual bool reportingMotion() const = 0;
  // Takes the connection's events, from its socket too when `fromSocket` (else only those read
  // along with a reply); true when one of them was motion.
  virtual bool takeMotion(bool fromSocket) = 0;

  // `fresh` asks now and waits, leaving a question asked ahead alone. `recent` takes the answer
  // to the question asked ahead within a few frame ticks (asked now and waited for when there is
  // none) and asks the next one. `ahead` takes the answer to the question asked ahead however
  // old, only when it has arrived, and asks the next one. None when the server does not answer
  // (yet). Waiting for an answer may read events the socket no longer announces: takeMotion(false)
  // takes them.
  virtual std::optional<Position> position(Reading reading) = 0;
  // Asks again now a question asked ahead that is too old for the next reading: the motion that
  // wakes a reader gives the answer time to arrive before the reading.
  virtual void renewQuestion() = 0;
};

}  // namespace KivoApp
