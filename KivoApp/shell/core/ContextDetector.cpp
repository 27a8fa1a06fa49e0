/*
 * Reduces one reading of the desktop to a single kind through an ordered chain of rules in which
 * the first match wins. sample() reads the frontmost application and the audio state, updates the
 * start of the current audio run, and then tries movie, video, terminal, coding, office and music,
 * with idle as the fallback. overlayFor() adds a secondary kind to the winner. Since audioOnSince_
 * is carried between samples, a positive sustain time can be met only by sampling repeatedly.
 */
#include "KivoApp/shell/core/ContextDetector.h"

#include <chrono>
#include <set>
#include <utility>

#include "KivoApp/behavior/LogNumbers.h"
#include "KivoApp/shell/core/WindowGeometry.h"

namespace KivoApp {

namespace {

bool anyIn(const std::set<std::string>& running, const std::set<std::string>& listed) {
  for (const std::string& id : running) {
    if (listed.contains(id)) {
      return true;
    }
  }
  return false;
}

MediaOverlay overlayFor(SystemActivity primary, bool sustainedAudio, bool musicRunning) {
  switch (primary) {
    case SystemActivity::video:
    case SystemActivity::movie:
      return MediaOverlay::video;
    case SystemActivity::terminal:
    case SystemActivity::coding:
    case SystemActivity::office:
      // An editor in front with a music application running and sustained sound gives coding with
      // a music overlay. Nothing checks that the music application is the one making the sound.
      return sustainedAudio && musicRunning ? MediaOverlay::music : MediaOverlay::none;
    case SystemActivity::idle:
    case SystemActivity::music:
      break;
  }
  return MediaOverlay::none;
}

}  // namespace

// The sets read config_ rather than the moved-from parameter. This relies on config_ being
// declared before them, since members are initialised in declaration order.
ContextDetector::ContextDetector(ContextConfig config, Sources sources)
    : config_(std::move(config)),
      sources_(sources),
      music_(config_.bundles("music")),
      video_(config_.bundles("video")),
      browser_(config_.bundles("browser")),
      office_(config_.bundles("office")),
      coding_(config_.bundles("coding")),
      terminal_(config_.bundles("terminal")) {}

ContextResult ContextDetector::sample(MainLoop::Clock::time_point now) {
  const FrontmostApplication front = sources_.workspace.frontmostApplication();

  if (sources_.audio.isPlaying()) {
    // Keeps the first time of the run, and a single silent sample ends it. With a sustain time of
    // 5 s, sound at 20 s, silence at 23 s and sound again at 24 s counts as sustained from 29 s,
    // not 25 s.
    audioOnSince_ = audioOnSince_.value_or(now);
  } else {
    audioOnSince_.reset();
  }
  const bool sustainedAudio =
      audioOnSince_ &&
      std::chrono::duration<double>(now - *audioOnSince_).count() >= config_.audioSustain();

  const std::set<std::string> running = sources_.workspace.runningApplicationIds();
  const bool frontVideo = video_.contains(front.appId) || browser_.contains(front.appId);
  const bool frontMusic = music_.contains(front.appId);
  const bool musicRunning = anyIn(running, music_);

  ContextResult result;
  const auto decide = [&](SystemActivity primary, double confidence, std::string reason) {
    result = {.primary = primary,
              .overlay = overlayFor(primary, sustainedAudio, musicRunning),
              .confidence = confidence,
              .reason = std::move(reason)};
  };
  // The window list and the idle time are asked for only when the movie rule needs them: each
  // costs round trips to the X server.
  const bool fullScreenVideo = sustainedAudio && frontVideo &&
                               WindowGeometry::coversScreen(sources_.windows.windowsOf(front.pid),
                                                            sources_.windows.screenSizes());
  const double idleSeconds = fullScreenVideo ? sources_.idleTime.idleSeconds() : 0;
  // The comparison is strict: with a limit of 60 s, exactly 60 s idle is still video. A
  // full-screen video that misses the limit falls through to the next rule.
  if (fullScreenVideo && idleSeconds > config_.movieIdle()) {
    decide(SystemActivity::movie, 0.95,
           "fullscreen video app + sustained audio + user idle " + logInteger(idleSeconds) + "s");
  } else if (sustainedAudio && frontVideo) {
    // This comes before the music rules, so a browser in front with a music application playing
    // behind it is classified as video.
    decide(SystemActivity::video, 0.9, "video app/browser front + sustained audio");
  } else if (terminal_.contains(front.appId)) {
    decide(SystemActivity::terminal, 0.85, "terminal app front (" + front.appId + ")");
  } else if (coding_.contains(front.appId)) {
    decide(SystemActivity::coding, 0.85, "coding app front (" + front.appId + ")");
  } else if (office_.contains(front.appId)) {
    decide(SystemActivity::office, 0.8, "office app front (" + front.appId + ")");
  } else if (sustainedAudio && frontMusic) {
    decide(SystemActivity::music, 0.75, "music app front + audio");
  } else if (sustainedAudio && musicRunning) {
    // Reached only when no earlier rule claimed the front application; behind a terminal, coding
    // or office application, music shows up as the overlay instead.
    decide(SystemActivity::music, 0.75, "music app running + audio");
  } else {
    decide(SystemActivity::idle, 0.5, "no salient activity");
  }
  return result;
}

}  // namespace KivoApp
