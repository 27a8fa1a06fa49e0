// Classifies what the user is doing right now (music, video, a movie, office work, coding, a
// terminal, nothing salient) from the frontmost and running applications, the audio output,
// the user's idle time and the frontmost window's size. Sampled once a second by the
// context-awareness coordinator; it decides nothing about sessions.
//
//   ContextResult result = detector.sample(loop.now());
#pragma once

#include <optional>
#include <set>
#include <string>

#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/ContextConfig.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/shell/core/AudioActivity.h"
#include "KivoApp/shell/core/WindowListSource.h"
#include "KivoApp/shell/core/WorkspaceSource.h"

namespace KivoApp {

struct ContextResult {
  SystemActivity primary = SystemActivity::idle;
  MediaOverlay overlay = MediaOverlay::none;
  double confidence = 0;  // fixed per rule, informative only
  std::string reason{};   // names the rule that fired, for the log

  bool operator==(const ContextResult&) const = default;
};

// Main thread only.
class ContextDetector {
 public:
  // What a sample reads; each must outlive the detector.
  struct Sources {
    WorkspaceSource& workspace;
    WindowListSource& windows;
    AudioActivity& audio;
    IdleTimeSource& idleTime;
  };

  ContextDetector(ContextConfig config, Sources sources);

  // One classification at `now` (the coordinator's loop time). Its only side effect is the
  // start of the current run of audio output, kept between samples.
  ContextResult sample(MainLoop::Clock::time_point now);

 private:
  ContextConfig config_;
  Sources sources_;
  // The application-id lists of the config, as sets once.
  std::set<std::string> music_, video_, browser_, office_, coding_, terminal_;
  std::optional<MainLoop::Clock::time_point> audioOnSince_;
};

}  // namespace KivoApp
