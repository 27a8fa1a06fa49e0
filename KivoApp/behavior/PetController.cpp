/*
 * Keeps one snapshot of the pet and passes it on: commands and engine callbacks alter snapshot_,
 * then broadcast() hands one copy to the window, the listeners and the streams, in that order.
 * Facts reach the engine through updateEngineInputs(), and the engine's own changes come back
 * through onChanged into syncFromEngine(). A chain of one-shot timers ticks the engine on a fixed
 * grid and stretches its waits while the cat sleeps and input can be reported. Timers, stream end
 * handlers and the engine callback hold the controller weakly, so an instance has to come from
 * create() for weak_from_this() to work.
 */
#include "KivoApp/behavior/PetController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KivoApp/behavior/VariantClips.h"
#include "KivoApp/model/ClipNames.h"
#include "KivoApp/model/PaletteLibrary.h"

namespace KivoApp {

namespace {

constexpr std::string_view kNoUsableVariantPrefix = "system activity ";
constexpr std::string_view kNoUsableVariantSuffix = " has no usable variant, skip";
const std::vector<std::string> kDefaultBusyVariants{"write", "phone"};

// Where the cat looks for a cursor at (dx, dy) from its centre, `dist` away.
Facing facingFor(double dx, double dy, double dist) {
  // Tested first, so a cursor close to the centre never turns the head: (30, 40) is 50 away and
  // gives center, while a distance of exactly 60 already picks a side.
  if (dist < PetController::kFacingDeadZone) {
    return Facing::center;
  }
  // The larger offset decides. The comparison is strict, so a tie such as (100, 100) counts as
  // vertical and gives up; in the horizontal branch dx cannot be zero.
  if (std::abs(dy) < std::abs(dx)) {
    return dx > 0 ? Facing::right : Facing::left;
  }
  return dy > 0 ? Facing::up : Facing::down;
}

// The autonomous loop's wait: NaN and anything below the shortest wait (a negative tick too)
// wait the shortest time.
double waitBetweenTicks(double tick) {
  // The order of the comparison matters: NaN >= x is false and so picks the shortest wait, whereas
  // std::max(tick, shortest) would hand the NaN through.
  return tick >= PetController::kShortestTickWait ? tick : PetController::kShortestTickWait;
}

}  // namespace

std::shared_ptr<PetController> PetController::create(const std::string& profileId,
                                                     Services services) {
  auto controller = std::make_shared<PetController>(Passkey{}, profileId, services);
  std::weak_ptr<PetController> weak = controller;
  // Installed only now because a weak pointer needs the finished shared_ptr. It must be weak: the
  // engine is a member of the controller, so an owning capture would form a cycle that keeps both
  // alive.
  controller->engine_.onChanged = [weak] {
    if (auto self = weak.lock()) {
      self->syncFromEngine();
    }
  };
  // Changes the engine made while it was being constructed had no callback to report to, so the
  // snapshot is filled once by hand.
  controller->syncFromEngine();
  return controller;
}

PetController::PetController(Passkey, const std::string& profileId, Services services)
    : services_(services),
      engine_(services.loop, services.sprites, services.loader, profileId, services.random,
              services.wallClock, services.log) {}

const std::optional<ContextConfig>& PetController::contextConfig() const {
  return engine_.config().profile.context;
}

const std::vector<std::string>& PetController::busyVariants() {
  // The optional marks whether the list was read, so an empty list is remembered too and the
  // profile is not loaded again.
  if (!busyVariants_) {
    const BehaviorConfig cat = services_.loader.load(std::string(kBusyVariantsProfile));
    // The defaults replace only an absent list. A list that is present but empty stays empty, and
    // startTask() then uses kFallbackBusyVariant.
    busyVariants_ = cat.profile.busyVariants.value_or(kDefaultBusyVariants);
  }
  return *busyVariants_;
}

// ---- Publishing.

void PetController::syncFromEngine() {
  snapshot_.activeAnimation = engine_.activeAnimation();
  snapshot_.mirrored = engine_.mirrored();
  // Walking and dragging belong to the controller and end in settleAfterMove() and endDragging(),
  // so a clip change in between must not overwrite them. Looking at the cursor survives as the
  // fallback, since only updateMouse() can tell when it is over. Only the snapshot's state is
  // written here; the engine's petState catches up at the next tick or setState().
  if (snapshot_.state != PetState::walking && snapshot_.state != PetState::dragging) {
    snapshot_.state = derivedState(
        snapshot_.state == PetState::lookingAtCursor ? PetState::lookingAtCursor : PetState::idle);
  }
  broadcast();
}

PetState PetController::derivedState(PetState otherwise) const {
  // The order of these tests is the priority: a bubble hides an open task, and a task hides sleep.
  // A cat with a task and no bubble is therefore busy even while a clip plays.
  if (!snapshot_.bubbleText.empty()) {
    return PetState::emoting;
  }
  if (snapshot_.task) {
    return PetState::busy;
  }
  if (engine_.posture() == Posture::sleeping) {
    return PetState::sleeping;
  }
  if (!engine_.activeAnimation().empty()) {
    return PetState::emoting;
  }
  return otherwise;
}

void PetController::broadcast() {
  // A change may give the sleeping cat's ticks something to do again.
  resumeTicks();
  // One immutable copy serves the window, the listeners and every stream.
  const auto published = std::make_shared<const PetSnapshot>(snapshot_);
  // Streams opened by a listener or a reader's wake-up already start with this snapshot, so
  // only the ones registered now are visited.
  const std::size_t count = continuations_.size();
  if (window_) {
    window_->petChanged(*published);
  }
  listeners_.notify(*published);
  const MainLoop::Clock::time_point now = services_.loop.now();
  // Visited by index because a push or a listener may register a stream and make the vector
  // reallocate, which would invalidate iterators. The end handler posts its removal instead of
  // erasing in place, so ending a stream during this pass does not shift the entries.
  for (std::size_t i = 0; i < count; ++i) {
    // An entry whose reader has released the stream no longer locks and is passed over until its
    // posted clean-up removes it.
    if (auto stream = continuations_[i].second.lock()) {
      stream->push(published, now);
    }
  }
}

void PetController::attachWindow(PetWindow& window) {
  // Nothing is sent on attaching; the window first hears of the pet at the next broadcast.
  window_ = &window;
}

void PetController::detachWindow(const PetWindow& window) {
  // The comparison lets a window that was already replaced detach late without cutting off its
  // successor.
  if (window_ == &window) {
    window_ = nullptr;
  }
}

Subscription PetController::addChangeListener(ChangeListener listener) {
  return listeners_.add(std::move(listener));
}

std::shared_ptr<SnapshotStream> PetController::stateUpdates() {
  std::string key = freshStreamKey();
  // The end handler runs on the reader's thread. It holds the controller weakly, so releasing
  // a stream there never destroys the controller, and leaves the clean-up to the main thread.
  auto stream =
      std::make_shared<SnapshotStream>([weak = weak_from_this(), &loop = services_.loop, key] {
        loop.post([weak, key] {
          if (auto controller = weak.lock()) {
            std::erase_if(controller->continuations_,
                          [&key](const auto& entry) { return entry.first == key; });
          }
        });
      });
  // The end handler captured its own copy of the key, so this one can be moved. The entry is weak,
  // which leaves the caller as the stream's owner.
  continuations_.emplace_back(std::move(key), stream);
  stream->push(std::make_shared<const PetSnapshot>(snapshot_), services_.loop.now());
  return stream;
}

// Draws 128 random bits, fixes the six that mark the version and variant, and draws again if a
// registered stream already has the key. The third group of the text therefore starts with 4 and
// the fourth with 8, 9, a or b.
std::string PetController::freshStreamKey() {
  static constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  static constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
  for (;;) {
    const auto high = static_cast<uint64_t>(services_.random.uniformInt(kLowest, kHighest));
    const auto low = static_cast<uint64_t>(services_.random.uniformInt(kLowest, kHighest));
    // A version-4 UUID: the version nibble 4, the variant bits 10.
    const uint64_t versioned = (high & ~uint64_t{0xF000}) | uint64_t{0x4000};
    const uint64_t varianted = (low & ~(uint64_t{0x3} << 62)) | (uint64_t{0x2} << 62);
    // Thirty-two hex digits, four hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(versioned >> 32),
                  static_cast<unsigned>((versioned >> 16) & 0xFFFF),
                  static_cast<unsigned>(versioned & 0xFFFF), static_cast<unsigned>(varianted >> 48),
                  static_cast<unsigned long long>(varianted & 0xFFFF'FFFF'FFFFULL));
    std::string key(text);
    const bool taken = std::any_of(continuations_.begin(), continuations_.end(),
                                   [&key](const auto& entry) { return entry.first == key; });
    if (!taken) {
      return key;
    }
  }
}

void PetController::updatePosition(double x, double y) {
  snapshot_.x = x;
  snapshot_.y = y;
}

// ---- Loop and cursor.

void PetController::startAutonomy() {
  // A restart forgets any wait for input of the previous loop, so its skipped ticks are not
  // credited to the new one.
  tickTask_.cancel();
  restingTick_.reset();
  // The engine is later given this configured value, not the bounded wait: a tick of 0.05 waits
  // 0.1 s but passes 0.05 to the engine.
  loopTick_ = engine_.config().profile.tick;
  const double wait = waitBetweenTicks(loopTick_);
  ticks_ = TickGrid(MainLoop::delayFor(wait));
  ticks_.start(services_.loop.now());
  tickSlack_ = wait * kTickSlackShare;
  // The new generation makes a step of the earlier loop return without effect, even one that is
  // running now and has caused this restart. Tick 0 is the start itself, so the first one
  // scheduled is 1.
  scheduleTick(++loopGeneration_, loopTick_, 1);
}

void PetController::scheduleTick(uint64_t generation, double tick, int64_t index) {
  std::weak_ptr<PetController> weak = weak_from_this();
  // Assigning the timer cancels the one it replaces, so at most one tick is pending and
  // rescheduling is how resumeTicks() shortens a wait.
  tickTask_ = ticks_.schedule(
      services_.loop, index,
      [weak, generation, tick](int64_t due) {
        if (auto self = weak.lock()) {
          self->autonomousStep(generation, tick, due);
        }
      },
      tickSlack_);
}

void PetController::autonomousStep(uint64_t generation, double tick, int64_t index) {
  if (generation != loopGeneration_) {
    return;
  }
  // Brings the engine up to date before it decides anything: syncFromEngine() may have changed the
  // snapshot's state alone, and say() may have set the bubble flag for an empty text.
  updateEngineInputs({.state = snapshot_.state,
                      .hasBubble = hasBubbleText(),
                      .systemIdleSeconds = services_.idleTime.idleSeconds()});
  // The ticks not run while the loop waited for input still recover the cat's fatigue.
  const int64_t lengths = restingTick_ ? std::max<int64_t>(1, index - *restingTick_) : 1;
  // Cleared before the tick, because a change made by the tick broadcasts, and broadcast() calls
  // resumeTicks(), which would otherwise schedule against the finished wait.
  restingTick_.reset();
  engine_.tick(tick * static_cast<double>(lengths));
  if (generation != loopGeneration_) {  // the tick restarted the loop
    return;
  }
  // The next tick keeps to the grid however late this one ran; one missed altogether (the
  // main thread was held up) is skipped, not made up.
  const int64_t next = std::max(index + 1, ticks_.firstFrom(services_.loop.now()));
  if (engine_.sleepsUntilInput()) {
    // Set before notifyOnInput() because resumeTicks() does nothing without it, and the callback
    // may come during that call.
    restingTick_ = index;
    // The idle source's report of input is not trusted alone: the loop still looks once in a
    // while, and at the nap's end.
    MainLoop::Clock::time_point wakeAt =
        ticks_.time(index) + MainLoop::delayFor(kLongestRestingWait);
    if (const auto& napEnd = engine_.napWakeAt()) {
      wakeAt = std::min(wakeAt, *napEnd);
    }
    // With a wait of 0.2 s and a last tick of 10, the one-second limit leads to tick 15. If
    // nothing comes earlier, that step counts 15 - 10 = 5 lengths and ticks the engine with five
    // times the configured value.
    scheduleTick(generation, tick, std::max(next, ticks_.firstFrom(wakeAt)));
    // Set up first: input that has come already calls back at once.
    std::weak_ptr<PetController> weak = weak_from_this();
    if (services_.idleTime.notifyOnInput([weak] {
          if (auto self = weak.lock()) {
            self->resumeTicks();
          }
        })) {
      return;
    }
    // The source cannot report input, so the long wait is undone and the ordinary next tick
    // replaces the timer set above.
    restingTick_.reset();
  }
  scheduleTick(generation, tick, next);
}

void PetController::resumeTicks() {
  // restingTick_ stays set on purpose: the step that runs next needs it to count the skipped
  // lengths. Several broadcasts before that step only reschedule the same tick, and the lower
  // bound keeps tick times from repeating.
  if (restingTick_) {
    scheduleTick(loopGeneration_, loopTick_,
                 std::max(*restingTick_ + 1, ticks_.firstFrom(services_.loop.now())));
  }
}

void PetController::updateMouse(Point cursor) {
  const double dx = cursor.x - catCenter.x;
  const double dy = cursor.y - catCenter.y;
  const double dist = std::sqrt(dx * dx + dy * dy);
  // The engine gets the cursor before the early returns, so it stays informed in doNotDisturb and
  // while the pet is busy, although facing and state then stay as they are.
  updateEngineInputs({.cursor = EngineInputChange::Cursor{.dx = dx, .dy = dy, .dist = dist}});
  if (snapshot_.mode == BehaviorMode::doNotDisturb) {
    return;
  }
  if (snapshot_.state != PetState::idle && snapshot_.state != PetState::lookingAtCursor) {
    return;
  }
  const Facing facing = facingFor(dx, dy, dist);
  const bool facingChanged = facing != snapshot_.facing;
  snapshot_.facing = facing;
  // Each call broadcasts at most once, and a cursor that changes neither the state nor the facing
  // causes none. For an idle cat, a cursor coming from 700 to 500 points away starts the looking
  // state; at exactly 600 it ends.
  if (dist < kLookDistance && snapshot_.state == PetState::idle) {
    setState(PetState::lookingAtCursor);
    broadcast();
  } else if (dist >= kLookDistance && snapshot_.state == PetState::lookingAtCursor) {
    setState(PetState::idle);
    broadcast();
  } else if (facingChanged) {
    broadcast();
  }
}

// ---- State changes made by the controller itself.

void PetController::setState(PetState state) {
  snapshot_.state = state;
  updateEngineInputs({.state = state});
}

// Starts from the engine's current inputs, so fields the caller leaves empty keep their value.
// Mode and task flag are taken from the snapshot every time, which is why callers change the
// snapshot first and then call this, if need be with {}. It does not broadcast.
void PetController::updateEngineInputs(const EngineInputChange& change) {
  BehaviorEngine::Inputs inputs = engine_.inputs;
  inputs.mode = snapshot_.mode;
  inputs.hasTask = snapshot_.task.has_value();
  if (change.state) {
    inputs.petState = *change.state;
  }
  if (change.hasBubble) {
    inputs.hasBubble = *change.hasBubble;
  }
  if (change.systemIdleSeconds) {
    inputs.systemIdleSeconds = *change.systemIdleSeconds;
  }
  if (change.cursor) {
    inputs.cursorDX = change.cursor->dx;
    inputs.cursorDY = change.cursor->dy;
    inputs.cursorDist = change.cursor->dist;
  }
  engine_.inputs = inputs;
}

void PetController::wake() {
  // Applies only when the engine has already left the sleeping posture but the snapshot still says
  // sleeping. Commands call it first so that they do not build on that leftover state.
  if (snapshot_.state == PetState::sleeping && engine_.posture() != Posture::sleeping) {
    setState(PetState::idle);
    broadcast();
  }
}

void PetController::setMode(BehaviorMode mode) {
  snapshot_.mode = mode;
  updateEngineInputs({});
  if (mode == BehaviorMode::doNotDisturb) {
    // The cat keeps facing ahead in this mode because updateMouse() returns before it touches the
    // facing.
    snapshot_.facing = Facing::center;
  }
  broadcast();
}

void PetController::setVisible(bool visible) {
  snapshot_.visible = visible;
  broadcast();
}

void PetController::setAppearance(const std::string& name) {
  snapshot_.appearance = std::string(PaletteLibrary::appearanceFor(name));
  broadcast();
}

void PetController::say(const std::string& text, double duration) {
  wake();
  // An earlier bubble's timer is dropped so that it cannot cut the new text short.
  sayTask_.cancel();
  snapshot_.bubbleText = text;
  snapshot_.state = PetState::emoting;
  // Marked even for an empty text: the cat emotes until the next tick reads the text.
  updateEngineInputs({.state = PetState::emoting, .hasBubble = true});
  broadcast();
  // MainLoop::after bounds an infinite or huge wait to its longest delay.
  const double wait = std::isnan(duration) ? kShortestBubble : std::max(duration, kShortestBubble);
  std::weak_ptr<PetController> weak = weak_from_this();
  sayTask_ = services_.loop.after(wait, [weak] {
    if (auto self = weak.lock()) {
      self->endBubble();
    }
  });
}

void PetController::endBubble() {
  // Its storage goes too: clear() or assigning an empty string keeps a long text's megabytes.
  std::string().swap(snapshot_.bubbleText);
  updateEngineInputs({.hasBubble = false});
  // An open task or a playing clip still accounts for the pet, so only a pet with neither is set
  // to idle here.
  if (!snapshot_.task && engine_.activeAnimation().empty()) {
    setState(PetState::idle);
  }
  broadcast();
}

void PetController::moveTo(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return;
  }
  wake();
  snapshot_.x = x;
  snapshot_.y = y;
  // Set before the window is moved, so that engine changes arriving during the walk find the
  // walking state and leave it alone.
  setState(PetState::walking);
  if (window_) {
    window_->moveWindow(x, y);
  }
  broadcast();
  const uint64_t settleId = nextSettleId_++;
  std::weak_ptr<PetController> weak = weak_from_this();
  // Each move keeps its own timer under its own id, so a later move does not cancel the settling
  // of an earlier one.
  settleTasks_.emplace(settleId, services_.loop.after(services_.sprites.duration(ClipNames::stand),
                                                      [weak, settleId] {
                                                        if (auto self = weak.lock()) {
                                                          self->settleAfterMove(settleId);
                                                        }
                                                      }));
}

void PetController::settleAfterMove(uint64_t settleId) {
  // This destroys the Timer whose callback is running, which only sets the shared cancelled flag
  // and keeps the map from growing with every move.
  settleTasks_.erase(settleId);
  if (!snapshot_.task && engine_.activeAnimation().empty()) {
    setState(PetState::idle);
    broadcast();
  } else if (snapshot_.state == PetState::walking) {
    // The walk ends in what holds the pet now, a task or a clip. A walking state left here would
    // last until something else set the state: the engine's changes leave it alone, and the
    // autonomous loop stands still while the pet walks.
    setState(derivedState(PetState::idle));
    broadcast();
  }
}

void PetController::recenter() {
  wake();
  if (window_) {
    window_->recenter();
  }
}

void PetController::startTask(const std::string& name, double progress) {
  wake();
  snapshot_.task = PetTask{.name = name,
                           .progress = std::isfinite(progress) ? progress : 0.0,
                           .startedAt = services_.wallClock.now()};
  setState(PetState::busy);
  broadcast();
  // A cat already at work keeps its present variant; only the task's name, progress and start time
  // are replaced.
  if (engine_.posture() == Posture::working) {
    return;
  }
  const std::vector<std::string>& variants = busyVariants();
  work(variants.empty() ? std::string(kFallbackBusyVariant)
                        : variants[services_.random.index(variants.size())]);
}

void PetController::updateTask(double progress) {
  if (!snapshot_.task || !std::isfinite(progress)) {
    return;
  }
  snapshot_.task->progress = progress;
  broadcast();
}

void PetController::completeTask() {
  // The task goes first and the engine's flag follows, so the stop request below is made with
  // inputs that no longer report a task.
  snapshot_.task.reset();
  updateEngineInputs({});
  if (engine_.posture() == Posture::working) {
    engine_.requestStopWork();
    broadcast();
  } else if (snapshot_.state == PetState::busy) {
    setState(PetState::idle);
    broadcast();
    broadcast();
  } else {
    broadcast();
  }
}

void PetController::beginDragging() {
  wake();
  if (snapshot_.state != PetState::dragging) {
    setState(PetState::dragging);
    broadcast();
  }
}

void PetController::endDragging() {
  // A drag whose state was replaced meanwhile, for example by say(), is not ended here, so the
  // newer state stands.
  if (snapshot_.state == PetState::dragging) {
    setState(PetState::idle);
    broadcast();
  }
}

void PetController::reactToClick() {
  if (engine_.posture() == Posture::sleeping) {
    engine_.requestWakeUp();
  }
  // The posture is read again because the wake-up request may have changed it at once; a cat that
  // sleeps on keeps its state.
  if (engine_.posture() != Posture::sleeping) {
    wake();
  }
}

void PetController::toggleKeepAwake() {
  services_.keepAwake.setActive(!services_.keepAwake.active(), KeepAwake::kReason);
  broadcast();
}

void PetController::hideToWall(std::optional<WallSide> side, bool walk) {
  if (isWallHidden()) {
    return;
  }
  // An explicit side wins, then the attached window's nearest one. The engine and the window are
  // given the same side and the same walk flag, so clip and movement agree.
  const WallSide chosen = side ? *side : window_ ? window_->nearestWallSide() : WallSide::right;
  wake();
  engine_.requestHide(chosen, walk);
  if (window_) {
    window_->slideToWall(chosen, walk);
  }
}

void PetController::comeOutFromWall() {
  if (!isWallHidden()) {
    return;
  }
  engine_.requestComeOut();
  if (window_) {
    window_->stopWallSlide();
  }
}

void PetController::startSystemActivity(SystemActivity kind, bool persistent) {
  if (kind == SystemActivity::idle) {
    return;
  }
  const std::optional<ContextConfig>& context = contextConfig();
  if (!context) {
    return;
  }
  wake();
  // say() sets the bubble flag even for an empty text, so it is taken from the actual text again
  // before a request that reads it.
  updateEngineInputs({.hasBubble = hasBubbleText()});
  const std::vector<std::string> usable = usableVariants(kind);
  const std::string id(toString(kind));
  if (usable.empty()) {
    services_.log.info(std::string(kNoUsableVariantPrefix) + id +
                       std::string(kNoUsableVariantSuffix));
    return;
  }
  const std::string& variant = usable[services_.random.index(usable.size())];
  engine_.requestActivitySession(id, variant, context->hold(), persistent);
}

std::vector<std::string> PetController::usableVariants(SystemActivity kind) const {
  std::vector<std::string> usable;
  const std::optional<ContextConfig>& context = contextConfig();
  if (!context) {
    return usable;
  }
  // Keeps the order of the configured list and drops the variants without clips, so the caller's
  // random draw can only hit one that can be played.
  for (const std::string& variant : context->variantList(kind)) {
    if (hasVariantClips(services_.sprites, variant)) {
      usable.push_back(variant);
    }
  }
  return usable;
}

double PetController::playFarewell() {
  // Returns at once; the length is handed back because nothing here waits for the clip to finish.
  engine_.playFarewell();
  return services_.sprites.duration(ClipNames::portalOut);
}

// ---- Commands forwarded to the engine.

void PetController::playAnimation(const std::string& name, bool lockClick, bool userInitiated) {
  wake();
  // Refreshed for the same reason as in startSystemActivity(): between say("") and the next tick
  // the flag would claim a bubble that has no text.
  updateEngineInputs({.hasBubble = hasBubbleText()});
  engine_.requestPlayAction(name, lockClick, userInitiated);
}

void PetController::lieRest() {
  wake();
  updateEngineInputs({});
  engine_.requestLieRest();
}

void PetController::swapToSit() {
  wake();
  engine_.requestSwapToSit();
}

void PetController::swapToStand() {
  wake();
  engine_.requestSwapToStand();
}

void PetController::playIntro() {
  engine_.playIntro();
}

void PetController::sleep(std::optional<double> autoWakeAfter) {
  wake();
  updateEngineInputs({.hasBubble = hasBubbleText()});
  engine_.requestSleep(autoWakeAfter);
}

void PetController::rest(const std::string& variant) {
  wake();
  updateEngineInputs({.hasBubble = hasBubbleText()});
  engine_.requestRest(variant, std::nullopt, false);
}

void PetController::wakeUp() {
  // wake() is not enough here, since it only tidies the snapshot after the posture has changed;
  // the engine has to be asked to end the sleep.
  engine_.requestWakeUp();
}

void PetController::work(const std::string& variant) {
  // Also reached from startTask(), where the {} below passes on the task flag again but leaves the
  // bubble flag untouched.
  wake();
  updateEngineInputs({});
  engine_.requestWork(variant);
}

void PetController::stopWork() {
  engine_.requestStopWork();
}

void PetController::fish() {
  wake();
  updateEngineInputs({.hasBubble = hasBubbleText()});
  engine_.requestFish();
}

void PetController::play() {
  wake();
  updateEngineInputs({.hasBubble = hasBubbleText()});
  engine_.requestPlay();
}

void PetController::stopPlay() {
  engine_.requestStopPlay();
}

void PetController::stopSystemActivity() {
  engine_.requestStopActivity();
}

void PetController::playBreakActions(int64_t count) {
  engine_.playBreakActions(count);
}

}  // namespace KivoApp
