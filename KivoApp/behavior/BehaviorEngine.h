// The cat's mind: a tick-driven state machine that chooses idle loops and actions, looks at and
// reacts to the cursor, escalates while the user is away and runs the rest, sleep, work, fish,
// play, system-activity and wall sessions through its own sequence runner. Only the pet
// controller holds it; it reports every visible change through `onChanged`.
//
//   BehaviorEngine engine(loop, sprites, loader, "cat", random, clock, log);
//   engine.onChanged = [] { /* publish a snapshot */ };
//   engine.requestPlayAction("groom", false, true);  // "user action groom plays now"
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/SequenceRunner.h"
#include "KivoApp/behavior/WallClock.h"
#include "KivoApp/model/BehaviorConfig.h"
#include "KivoApp/model/EnumText.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/SequenceStep.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

class BehaviorConfigLoader;
class BehaviorEngineInspector;

// Main thread only: every operation, every input write and every read of the published fields.
// The engine keeps references to the loop, the sprite catalogue, the random source, the clock
// and the log; they must outlive it. No request ever fails towards its caller: it is played,
// stored in a slot, queued or dropped, as each operation states.
class BehaviorEngine {
 public:
  using Clock = MainLoop::Clock;
  using TimePoint = Clock::time_point;

  // What holds the cat.
  enum class LoopPhase { idle, action, persistent };

  // The coarse state the control bar, context awareness and the pet panel read.
  enum class ActivityState { none, write, phone, knit, fish, sleep, play, peek, activity };

  struct QueuedAction {
    std::string name;
    bool lockClick = false;
    bool operator==(const QueuedAction&) const = default;
  };

  // A session request waiting for the cat to be free; one case per kind of session.
  struct PendingWork {
    std::string variant;
    bool operator==(const PendingWork&) const = default;
  };
  struct PendingRest {
    std::string variant;
    bool operator==(const PendingRest&) const = default;
  };
  struct PendingActivity {
    std::string id;
    std::string variant;
    double holdSeconds = 0;
    bool persistent = false;
    bool operator==(const PendingActivity&) const = default;
  };
  struct PendingFish {
    bool operator==(const PendingFish&) const = default;
  };
  struct PendingPlay {
    bool operator==(const PendingPlay&) const = default;
  };
  using PendingState =
      std::variant<PendingWork, PendingRest, PendingActivity, PendingFish, PendingPlay>;

  // Capacity of the queue of autonomous actions.
  static constexpr int64_t maxQueue = 3;

  // The distance before the controller has written a cursor position: the engine neither looks
  // nor reacts at this distance (nor at a NaN one).
  static constexpr double kNoCursorDistance = std::numeric_limits<double>::max();

  // What the engine reads of the world around it. The controller writes the whole value before
  // every tick and whenever one of its parts changes; the engine writes petState too, where its
  // operations say.
  struct Inputs {
    BehaviorMode mode = BehaviorMode::autonomous;
    bool hasTask = false;
    bool hasBubble = false;
    PetState petState = PetState::idle;
    double systemIdleSeconds = 1'000'000;
    double cursorDX = 0;  // screen points, cursor minus the cat's centre
    double cursorDY = 0;  // y grows upwards
    double cursorDist = kNoCursorDistance;
  };

  // Takes its configuration as loaded for the profile; schedules the first idle activity and
  // look. Does not call onChanged.
  BehaviorEngine(MainLoop& loop, SpriteLibrary& sprites, BehaviorConfig config,
                 RandomSource& random, WallClock& wallClock, Log& log);
  // The same with the configuration that `loader` gives for `profileId` (the controller passes
  // "cat"); the loader writes its line on the first load of the id.
  BehaviorEngine(MainLoop& loop, SpriteLibrary& sprites, BehaviorConfigLoader& loader,
                 const std::string& profileId, RandomSource& random, WallClock& wallClock,
                 Log& log);
  // Cancels the running sequence, so no handler of this engine runs after it is gone.
  ~BehaviorEngine();
  BehaviorEngine(const BehaviorEngine&) = delete;
  BehaviorEngine& operator=(const BehaviorEngine&) = delete;

  // ---- Published fields (written only by the engine).
  const BehaviorConfig& config() const { return config_; }
  const std::string& idleStateId() const { return idleStateId_; }
  Posture posture() const { return posture_; }
  LoopPhase phase() const { return phase_; }
  const std::string& activeAnimation() const { return activeAnimation_; }
  bool isPlaying() const { return isPlaying_; }
  bool fishSession() const { return fishSession_; }
  const std::optional<std::string>& systemActivityId() const { return systemActivityId_; }
  bool isExiting() const { return isExiting_; }
  bool wallHidden() const { return wallHidden_; }
  bool mirrored() const { return mirrored_; }

  // Derived afresh on every read from the session flags, the posture and the work variant.
  ActivityState activityState() const;

  // ---- The decision step.

  // One tick of `seconds` (the configured tick length). A non-finite length recovers no fatigue.
  void tick(double seconds);
  // True while a tick can do no more than recover fatigue, answer input that returns and end a
  // nap at napWakeAt(): the cat sleeps in a session, no input came within the returning-input
  // window of the last tick, and no nap end is past due. Until input comes, a change is
  // reported or the nap ends, ticks then change nothing but fatigue, which recovers as much
  // from one tick of n tick lengths as from n ticks.
  bool sleepsUntilInput() const;
  // When a nap ends by itself; none while the cat is awake or sleeps until input or a request.
  const std::optional<TimePoint>& napWakeAt() const { return napWakeAt_; }

  // ---- Action dispatch.

  // Plays, stores, queues or drops a named action; the name is lower-cased (ASCII) first. The
  // words "wake", "sit", "idle", "stand_sit" and "emote" are commands.
  void requestPlayAction(const std::string& name, bool lockClick, bool userInitiated);
  // The launch clip "portalin", when catalogued.
  void playIntro();
  // The quit clip "portalout", when catalogued; the engine stays in its exit state afterwards.
  void playFarewell();

  // ---- Rest, sleep and work.

  // Rests in the variant `id` (a configured sequence, or the built-in sleep for "sleep").
  // `autoWakeAfter` wakes the cat after that many seconds (at least 1); `autonomous` marks a
  // rest that returning input may end.
  void requestRest(const std::string& id, std::optional<double> autoWakeAfter, bool autonomous);
  void requestSleep(std::optional<double> autoWakeAfter);
  // Ends a rest or sleep (with its exit sequence when configured); no-op unless sleeping.
  void requestWakeUp();
  void requestWork(const std::string& variant);
  // Ends work (or a fish session) with the variant's "done" clip when present.
  void requestStopWork();

  // ---- Posture changes.
  void requestLieRest();
  void requestSwapToSit();
  void requestSwapToStand();

  // ---- Fish, play, system activity and wall.
  void requestFish();
  void requestStopFish();
  void requestPlay();
  void requestStopPlay();
  // Up to `count` shuffled play actions as ordinary autonomous requests.
  void playBreakActions(int64_t count);
  // A session mirroring the user's activity `id` with the clips of `variant`; held until stopped
  // when `persistent`, else for about `holdSeconds`.
  void requestActivitySession(const std::string& id, const std::string& variant, double holdSeconds,
                              bool persistent);
  void requestStopActivity();
  // Hides at the screen edge `side` (drawn mirrored at the left), walking there when `walk`.
  void requestHide(WallSide side, bool walk);
  void requestComeOut();

  // ---- Inputs and change notification.

  Inputs inputs;
  // Called synchronously after every visible change; may be empty.
  std::function<void()> onChanged;

 private:
  friend class BehaviorEngineInspector;

  using ClipHandler = std::function<void(const std::string&)>;

  // Thresholds and fixed values of the behaviour.
  static constexpr double kReturningInputSeconds = 0.8;
  static constexpr double kAutoRestMinimumSeconds = 2;
  static constexpr double kMinimumIdleWait = 0.2;
  static constexpr double kMinimumLookWait = 0.5;
  static constexpr double kMinimumLookFactor = 0.05;
  static constexpr double kRhythmJitterLow = 0.7;
  static constexpr double kRhythmJitterHigh = 1.4;
  static constexpr double kSecondsPerMinute = 60;
  static constexpr double kMinimumNapSeconds = 1;
  static constexpr double kReactAnyDirectionDistance = 12;
  static constexpr double kLookMinimumDistance = 40;
  static constexpr double kMinimumSessionLoopHold = 2;
  static constexpr double kLiePostPause = 1.0;
  static constexpr int64_t kSameLookLimit = 3;

  // ---- Scheduling and shared helpers (BehaviorEngine.cpp).
  bool rhythmOn() const { return rhythm_.has_value(); }
  // The rhythm's pace at the wall clock's time; requires rhythmOn().
  RhythmPace rhythmPace() const;
  bool fatigueOn() const;
  double fatigueSlow() const;
  void scheduleIdleAction();
  void scheduleLookAt();
  bool isPlayingNormalAction() const;
  void notifyChanged();
  // now() plus `seconds`, with NaN as 0 and huge or infinite values clamped, so no deadline is
  // ever out of reach of the clock's arithmetic.
  TimePoint later(double seconds) const;
  // A uniform draw from a configured range: the bounds are ordered, and a non-finite bound
  // takes the default range's bound.
  double drawRange(double min, double max, double defaultMin, double defaultMax);
  bool present(std::string_view clip);
  double clipDuration(std::string_view clip);
  void setIdleUnlessOccupied();
  // Shows the cat acting (emoting) unless a task keeps it busy.
  void emoteUnlessBusy();
  void rememberIdleState();
  // Cancels the running sequence to put something else in its place, and clears what only its
  // end would have cleared: the click lock, the exit flag of an exit clip, the flags of a play,
  // fish or system-activity session and the mirroring of a come-out, so that none of them
  // outlives it. A wall hide stays: only coming out ends it.
  void interruptSequence();
  enum class QueueOnStart { keep, clear };
  // The start steps of a session: interrupt the running sequence, forget the single clip,
  // remember the idle state (from the idle phase) and perhaps clear the queue.
  void beginSession(QueueOnStart queue);
  void standardClip(const std::string& clip);
  ClipHandler standardClipHandler();
  void standardEnd();
  void startSteps(std::vector<SequenceStep> steps, ClipHandler onClip,
                  std::function<void()> onComplete);

  // ---- Action dispatch (BehaviorEngineDispatch.cpp).
  void handleUserAction(const std::string& name, bool lockClick);
  void enqueueAction(const std::string& name, bool lockClick);
  bool beginExitForUserAction();
  void startActionNow(const std::string& name, bool lockClick);
  bool canStartAction(bool lockClick) const;
  void playSingleClip(const std::string& name, bool lockClick);
  void finishActionReturnToIdle();
  void returnToIdleStanding();
  void cancelAll();

  // ---- Rest, sleep and work (BehaviorEngineRest.cpp).
  void fallbackSleep(std::optional<double> autoWakeAfter);
  // Whether requestRest(id, ...) on a cat that is not sleeping would enter a rest state.
  bool restCanStart(const std::string& id);
  std::optional<std::string> pickRestVariant();
  void finishWake();
  void standAfterWork();
  bool workVariantUsable(const std::string& variant);
  void fallbackWork(const std::string& variant);

  // ---- Posture changes (BehaviorEnginePosture.cpp).
  void applyHold(const ActionDef& from);
  void fallbackLieRest();
  void fallbackSwapToSit();
  void fallbackSwapToStand();

  // ---- Fish, play, activity and wall (BehaviorEngineSessions.cpp).
  std::vector<std::string> pickFishSession();
  static std::optional<std::string> fishVariantOf(const std::string& clip);
  // The profile's play actions that the sprite set has, in their configured order.
  std::vector<std::string> presentPlayActions();
  std::vector<std::string> pickPlayActions();
  // The first `count` entries of `names` after a uniform shuffle.
  std::vector<std::string> shuffledPrefix(std::vector<std::string> names, int64_t count);
  // The variant's enter, loop and done clips lasting about `seconds` in all, the loop at least
  // kMinimumSessionLoopHold; a non-finite time counts as 0.
  std::vector<SequenceStep> timedVariantSteps(const std::string& variant, double seconds);
  void finishExitClip();

  // ---- Idle choice, looks and reactions (BehaviorEngineIdle.cpp).
  std::optional<std::string> reactActionForCursor();
  std::optional<std::string> lookActionForCursor();
  std::vector<const ActionDef*> autonomyPool();
  std::optional<std::string> pickNonLookAction();
  std::optional<std::string> pickIdleActivity();
  void runIdleCadence();
  void playIdleFiller(const std::string& name);

  // ---- The tick's stages (BehaviorEngineTick.cpp); the bool ones return true when the tick
  // ends there.
  bool quiet() const;                // idle phase, no sequence, no active animation
  bool freeAt(TimePoint now) const;  // quiet, past neutralUntil and nothing queued
  bool attentive() const;            // standing, and idle or looking at the cursor
  bool cursorKnown() const;          // the controller has written a cursor position
  bool runPendingUserAction();
  bool runPendingState(TimePoint now);
  bool runQueue(TimePoint now);
  bool reactToLingeringCursor(TimePoint now);
  void lookAtCursor(TimePoint now);
  bool escalateAbsence(TimePoint now);
  void wakeFromNap(TimePoint now);

  MainLoop& loop_;
  SpriteLibrary& sprites_;
  RandomSource& random_;
  WallClock& wallClock_;
  Log& log_;

  // ---- The fields, in their documented order.
  BehaviorConfig config_;
  // config_'s rhythm with its periods read once; present exactly when the rhythm is on.
  std::optional<RhythmTimetable> rhythm_;
  std::string idleStateId_;
  Posture posture_ = Posture::standing;
  LoopPhase phase_ = LoopPhase::idle;
  std::string activeAnimation_;
  bool clickLocked_ = false;
  std::string busyVariant_ = "write";
  bool isPlaying_ = false;
  bool fishSession_ = false;
  std::optional<std::string> fishCurrentVariant_;
  std::optional<std::string> systemActivityId_;
  std::optional<std::string> systemActivityVariant_;
  std::optional<PendingState> pendingState_;
  std::optional<QueuedAction> pendingUserAction_;
  bool isExiting_ = false;
  bool wallHidden_ = false;
  bool mirrored_ = false;

  std::optional<std::string> persistentActionId_;
  std::optional<std::string> rememberedIdleStateId_;
  SequenceRunner runner_;
  std::optional<std::string> singleClip_;
  std::optional<TimePoint> nextIdleActionAt_;
  std::optional<TimePoint> nextLookAt_;
  std::optional<TimePoint> nearSince_;
  TimePoint nextReactAt_ = TimePoint::min();
  std::optional<TimePoint> napWakeAt_;
  std::optional<TimePoint> sleepStartedAt_;
  double fatigue_ = 0;
  std::optional<std::string> lastLookDir_;
  int64_t sameLookCount_ = 0;
  bool awayForcedDone_ = false;
  bool awayRestDone_ = false;
  bool autoSleeping_ = false;
  std::vector<QueuedAction> actionQueue_;
  // maxQueue is the static constant above.
  TimePoint neutralUntil_ = TimePoint::min();
};

template <>
struct EnumText<BehaviorEngine::ActivityState> {
  static constexpr bool listed = true;
  static constexpr std::array<std::string_view, 9> names{
      "none", "write", "phone", "knit", "fish", "sleep", "play", "peek", "activity"};
};

}  // namespace KivoApp
