// The hub of the pet: owns the behaviour engine and the command registry, runs the autonomous
// loop, keeps the published snapshot and broadcasts every change to the attached window, the
// change listeners and the open state streams. Everything outside the behaviour core acts on the
// pet here; it acts on the screen only through its window.
//
//   auto pet = PetController::create("cat", services);
//   pet->startAutonomy();
//   pet->playAnimation("groom", false, true);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KivoApp/behavior/ActionRegistry.h"
#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/ListenerList.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetWindow.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/SnapshotStream.h"
#include "KivoApp/behavior/Subscription.h"
#include "KivoApp/behavior/TickGrid.h"
#include "KivoApp/behavior/WallClock.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/ContextConfig.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/PetSnapshot.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

class PetControllerInspector;

// Main thread only: every operation, every handler it calls and every task it schedules run
// there; callers on other threads switch to it first. Only the state streams may be read on
// other threads. Held by shared_ptr (create()); its tasks hold it weakly and do nothing once
// it is gone. No operation fails or reports an error.
class PetController : public std::enable_shared_from_this<PetController> {
 public:
  // The services the controller and its engine use; each must outlive the controller.
  struct Services {
    MainLoop& loop;
    SpriteLibrary& sprites;
    BehaviorConfigLoader& loader;
    RandomSource& random;
    WallClock& wallClock;
    Log& log;
    KeepAwake& keepAwake;
    IdleTimeSource& idleTime;
  };

  // A point in screen points, origin at the bottom left, y up.
  struct Point {
    double x = 0;
    double y = 0;
  };

  // Cursor distances in points: nearer than kFacingDeadZone the cat looks straight ahead,
  // nearer than kLookDistance it is looking at the cursor.
  static constexpr double kFacingDeadZone = 60;
  static constexpr double kLookDistance = 600;
  // Shortest wait of the autonomous loop between ticks, and shortest bubble, in seconds.
  static constexpr double kShortestTickWait = 0.1;
  // Longest the loop waits for input while the cat sleeps, in seconds.
  static constexpr double kLongestRestingWait = 1.0;
  // A tick may run this share of the wait between ticks after its time, when the main loop
  // wakes then for something else (the view's next frame, mostly): it saves the loop a wake-up
  // of its own. The view's frames of a still pet come about as often as the ticks, so a window
  // of nearly a whole wait holds one of them most of the time; it ends before the next tick's
  // time, so two ticks never run together.
  static constexpr double kTickSlackShare = 0.9;
  static constexpr double kShortestBubble = 0.5;
  // The profile whose busy variants every controller uses for remote tasks, and the variant
  // a task starts when that list is empty.
  static constexpr std::string_view kBusyVariantsProfile = "cat";
  static constexpr std::string_view kFallbackBusyVariant = "write";

  // Constructor access for create() only (make_shared needs a public constructor).
  class Passkey {
    friend class PetController;
    Passkey() = default;
  };

  // Builds the controller for `profileId`: the engine loads that profile through the loader
  // (logging the load), the engine's change callback is installed and the snapshot is
  // synchronised once. Never fails: a missing or broken behaviour file gives the fallback.
  static std::shared_ptr<PetController> create(const std::string& profileId, Services services);
  PetController(Passkey, const std::string& profileId, Services services);
  PetController(const PetController&) = delete;
  PetController& operator=(const PetController&) = delete;

  // ---- Published state.

  // The published state, read in place (a long bubble text is not copied): valid for the
  // controller's life and always current, so copy it to keep one moment's state. Main thread
  // only, like every member; other threads receive copies through stateUpdates().
  const PetSnapshot& snapshot() const { return snapshot_; }
  // The engine's posture as it is now: a request changes it at once, before the engine reports
  // the change with its first clip.
  Posture posture() const { return engine_.posture(); }
  BehaviorEngine::ActivityState activityState() const { return engine_.activityState(); }
  bool isExiting() const { return engine_.isExiting(); }
  bool isWallHidden() const { return activityState() == BehaviorEngine::ActivityState::peek; }
  bool keepAwakeActive() const { return services_.keepAwake.active(); }
  // The profile's context section; absent switches context awareness off.
  const std::optional<ContextConfig>& contextConfig() const;
  // The busy variants of the profile "cat" ("write", "phone" when it names none), read once.
  const std::vector<std::string>& busyVariants();

  // The pet's command registry, created empty with the controller and never replaced.
  ActionRegistry actions;

  // A new stream whose first element is the current snapshot, then one per broadcast. It ends
  // when its reader cancels or releases it, on any thread (then it is unregistered on the main
  // thread's next turn), or when its reader lags past SnapshotStream's limits; the controller
  // never ends one otherwise. A stream does not keep the controller alive (once the controller
  // is gone it receives nothing more), but it uses the loop: release streams before the loop.
  std::shared_ptr<SnapshotStream> stateUpdates();
  // Streams still registered: open ones, and ended ones until their clean-up has run.
  std::size_t registeredStreams() const { return continuations_.size(); }

  // Calls the window's petChanged, then every change listener in the order added, then pushes
  // the snapshot into every registered stream; never deduplicated.
  void broadcast();

  // ---- The window and the change listeners.

  // Drives `window` from now on, in place of any window attached before; it must stay alive
  // until it is detached. Without a window the controller's moves, slides and recenters reach
  // no screen, and a hide without a side goes to the right.
  void attachWindow(PetWindow& window);
  // Detaches `window` when it is the attached one.
  void detachWindow(const PetWindow& window);

  using ChangeListener = std::function<void(const PetSnapshot&)>;
  // Adds `listener`, which every broadcast calls after the window with the snapshot being
  // broadcast, until the returned subscription ends (on the main thread; after the controller is
  // gone it ends nothing). A listener ended during a broadcast is not called again, not even by
  // that broadcast; one added during a broadcast is called from the next one.
  [[nodiscard]] Subscription addChangeListener(ChangeListener listener);

  // The cat's centre on screen; written by the window, read by updateMouse.
  Point catCenter;

  // Stores the window origin in the snapshot without a broadcast.
  void updatePosition(double x, double y);

  // ---- Loop and cursor.

  // (Re)starts the autonomous loop: max(profile tick, kShortestTickWait) seconds before every
  // tick; the tick value is read now, once. The previous loop never ticks again.
  void startAutonomy();
  // Feeds the cursor's offset from catCenter to the engine and updates facing and looking.
  void updateMouse(Point cursor);

  // ---- State changes made by the controller itself.

  // Broadcast also when nothing changed; doNotDisturb also faces the cat ahead.
  void setMode(BehaviorMode mode);
  void setVisible(bool visible);
  // Stores the palette named exactly `name`, else "gray".
  void setAppearance(const std::string& name);
  // Shows `text` for max(duration, kShortestBubble) seconds: NaN counts as the shortest, an
  // infinite or huge duration as the longest wait the loop represents.
  void say(const std::string& text, double duration);
  // Walks the window to (x, y); back to idle after the clip "stand" has played once. A
  // coordinate that is not finite refuses the move: nothing happens.
  void moveTo(double x, double y);
  void recenter();
  // Opens a remote task (replacing an open one) and starts a random busy variant unless the cat
  // already works. A progress that is not finite is stored as 0.
  void startTask(const std::string& name, double progress);
  // Sets the open task's progress (unclamped); no-op without a task or for a non-finite value.
  void updateTask(double progress);
  void completeTask();
  void beginDragging();
  void endDragging();
  void reactToClick();
  // Clears a stale sleeping state (snapshot sleeping, posture not); never wakes a sleeping cat.
  void wake();
  void toggleKeepAwake();
  // Hides at `side`, else the provider's nearest side, else the right; no-op while hidden.
  void hideToWall(std::optional<WallSide> side, bool walk);
  void comeOutFromWall();
  // A session mirroring `kind` with a random variant whose three clips exist; no-op for idle
  // or without a context section.
  void startSystemActivity(SystemActivity kind, bool persistent);
  // The variants of `kind` in the context section whose enter, loop and done clips all exist.
  std::vector<std::string> usableVariants(SystemActivity kind) const;
  // Plays the quit clip and returns how long it lasts (1 s when not catalogued).
  double playFarewell();

  // ---- Commands forwarded to the engine; they broadcast through the engine's changes.

  void playAnimation(const std::string& name, bool lockClick, bool userInitiated);
  void lieRest();
  void swapToSit();
  void swapToStand();
  void playIntro();
  // Sleeps until woken, or wakes after `autoWakeAfter` seconds; a non-finite time counts as
  // none (sleep until woken).
  void sleep(std::optional<double> autoWakeAfter);
  void rest(const std::string& variant);
  void wakeUp();
  void work(const std::string& variant);
  void stopWork();
  void fish();
  void play();
  void stopPlay();
  void stopSystemActivity();
  void playBreakActions(int64_t count);

 private:
  friend class PetControllerInspector;

  // Snapshot derivation from the engine, run by its change callback; always broadcasts.
  void syncFromEngine();
  // What the pet does by the snapshot's and the engine's account: emoting with a bubble, busy
  // with a task, sleeping, emoting while a clip plays, else `otherwise`.
  PetState derivedState(PetState otherwise) const;

  // What a write of the engine's inputs changes besides the mode and the task flag, which always
  // follow the snapshot; what it leaves empty the engine keeps ({} refreshes those two alone). The
  // bubble flag follows the text at a tick and before the requests that read it, and is set by
  // every say: the cat emotes after an empty one until the next tick.
  struct EngineInputChange {
    struct Cursor {
      double dx = 0;
      double dy = 0;
      double dist = 0;
    };
    std::optional<PetState> state = std::nullopt;
    std::optional<bool> hasBubble = std::nullopt;
    std::optional<double> systemIdleSeconds = std::nullopt;
    std::optional<Cursor> cursor = std::nullopt;
  };
  // The one writer of the engine's inputs: builds the whole value and hands it over.
  void updateEngineInputs(const EngineInputChange& change);
  bool hasBubbleText() const { return !snapshot_.bubbleText.empty(); }
  // Sets the snapshot's state and the engine's petState.
  void setState(PetState state);
  // Tick `index` of the loop `generation`, which ticks with the configured `tick`, at its time
  // on the loop's grid, or up to tickSlack_ later along with another wake-up of the loop.
  void scheduleTick(uint64_t generation, double tick, int64_t index);
  // Ticks, then waits for the next tick; while the sleeping cat can only wait for input and the
  // idle-time source tells when input comes, the loop waits for that, a broadcast, the nap's end
  // or kLongestRestingWait instead, so a sleeping pet does not wake the process five times a
  // second for nothing.
  void autonomousStep(uint64_t generation, double tick, int64_t index);
  // Ends such a wait: the loop ticks at its next tick time, as if it had ticked all along.
  void resumeTicks();
  void endBubble();
  void settleAfterMove(uint64_t settleId);
  std::string freshStreamKey();

  Services services_;
  PetSnapshot snapshot_;
  BehaviorEngine engine_;
  std::optional<std::vector<std::string>> busyVariants_;
  PetWindow* window_ = nullptr;
  ListenerList<const PetSnapshot&> listeners_;
  // The open streams by key; held weakly: releasing a stream ends it.
  std::vector<std::pair<std::string, std::weak_ptr<SnapshotStream>>> continuations_;
  Timer sayTask_;
  Timer tickTask_;
  uint64_t loopGeneration_ = 0;
  double loopTick_ = 0;  // the running loop's tick
  // The running loop's tick times (tick 0 when it started), and how late a tick may run.
  TickGrid ticks_{MainLoop::delayFor(kShortestTickWait)};
  double tickSlack_ = 0;
  // While the loop waits for input: its last tick.
  std::optional<int64_t> restingTick_;
  std::map<uint64_t, Timer> settleTasks_;
  uint64_t nextSettleId_ = 0;
};

}  // namespace KivoApp
