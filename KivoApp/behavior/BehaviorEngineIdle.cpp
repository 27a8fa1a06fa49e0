// BehaviorEngine: the choosers the tick consults when nobody commands the cat: cursor reactions
// and looks by sector, the autonomy pool, the weighted idle choice and the idle filler.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"

namespace KivoApp {

namespace {

// The array always holds three names, so the "down" row carries two empty views after "reactdown",
// and a reader of the table has to skip them.
struct ReactRow {
  std::string_view direction;
  std::array<std::string_view, 3> clips;  // empty names pad the shorter rows
};

// The reaction clips of each direction, in their fixed order.
constexpr std::array<ReactRow, 8> kReactDirVariants{{
    {"up", {"reactup1", "reactup2", "reactup3"}},
    {"down", {"reactdown"}},
    {"left", {"reactleft1", "reactleft2"}},
    {"right", {"reactright1", "reactright2"}},
    {"upleft", {"reactupleft"}},
    {"upright", {"reactupright"}},
    {"downleft", {"reactdownleft1", "reactdownleft2"}},
    {"downright", {"reactdownright1", "reactdownright2"}},
}};

// The half-open range gives a boundary angle to exactly one row: 22.5 degrees belongs to
// "upright", not to "right".
struct Sector {
  double from;  // degrees, included
  double to;    // degrees, excluded
  std::string_view direction;
  std::string_view look;
};

// The seven 45-degree rows join without gaps from -157.5 to 157.5. The wedge that remains
// straddles 180, where atan2 jumps from +180 to -180, so no single from/to pair could describe it.
constexpr std::array<Sector, 7> kSectors{{
    {-22.5, 22.5, "right", "lookright"},
    {22.5, 67.5, "upright", "lookupright"},
    {67.5, 112.5, "up", "lookup"},
    {112.5, 157.5, "upleft", "lookupleft"},
    {-67.5, -22.5, "downright", "lookdownright"},
    {-112.5, -67.5, "down", "lookdown"},
    {-157.5, -112.5, "downleft", "lookdownleft"},
}};
// Its bounds are never compared. It is what the search returns when no row matches, and just its
// two names are read.
constexpr Sector kLeftSector{0, 0, "left", "lookleft"};

// The sector of the cursor offset; an angle no row holds (NaN included) is left.
const Sector& sectorOf(double dx, double dy) {
  // Positive dy counts as up. An offset of (1, 1) gives 45 and so "upright", (-1, 0) gives 180 and
  // falls through to left, and (0, 0) gives 0, which is "right".
  const double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi;
  for (const Sector& sector : kSectors) {
    if (sector.from <= degrees && degrees < sector.to) {
      return sector;
    }
  }
  return kLeftSector;
}

// The reference points into the action itself, so it must not outlive the config entry it was
// taken from.
const std::string& playNameOf(const ActionDef& action) {
  return action.clip ? *action.clip : action.id;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Collects the present clips twice in one pass, those of the wanted direction and those of all
// directions, so a direction without artwork still gets a reaction. Nothing is returned only when
// no reaction clip is present at all.
std::optional<std::string> BehaviorEngine::reactActionForCursor() {
  // Closer than kReactAnyDirectionDistance the offset is ignored and the reaction is "up".
  const std::string_view direction = inputs.cursorDist < kReactAnyDirectionDistance
                                         ? std::string_view("up")
                                         : sectorOf(inputs.cursorDX, inputs.cursorDY).direction;
  std::vector<std::string> inDirection;
  std::vector<std::string> anywhere;
  for (const ReactRow& row : kReactDirVariants) {
    for (const std::string_view clip : row.clips) {
      // The empty test comes first so that padding is never looked up as a clip.
      if (clip.empty() || !present(std::string(clip))) {
        continue;
      }
      anywhere.emplace_back(clip);
      if (row.direction == direction) {
        inDirection.emplace_back(clip);
      }
    }
  }
  const std::vector<std::string>& candidates = inDirection.empty() ? anywhere : inDirection;
  if (candidates.empty()) {
    return std::nullopt;
  }
  return candidates[random_.index(candidates.size())];
}

// Unlike a reaction, a look never borrows another direction: if the clip of the cursor's sector is
// missing, there is no look.
std::optional<std::string> BehaviorEngine::lookActionForCursor() {
  if (inputs.cursorDist < kLookMinimumDistance) {
    return std::nullopt;
  }
  std::string look(sectorOf(inputs.cursorDX, inputs.cursorDY).look);
  if (!present(look)) {
    return std::nullopt;
  }
  return look;
}

// The pointers refer to elements of config_.actions, so use the pool at once and don't keep it
// across a change of that list.
std::vector<const ActionDef*> BehaviorEngine::autonomyPool() {
  std::vector<const ActionDef*> pool;
  const std::string_view postureWord = toString(posture_);
  for (const ActionDef& action : config_.actions) {
    // An action with no trigger at all passes; just a trigger naming something else excludes it.
    if (action.trigger && *action.trigger != "autonomy") {
      continue;
    }
    // A clip is tested by its own name. Without one, the id doubles as the clip name, but only for
    // loopType "action"; anything else leaves this null and is dropped.
    const std::string* tested = nullptr;
    if (action.clip) {
      tested = &*action.clip;
    } else if (action.loopType && *action.loopType == "action") {
      tested = &action.id;
    }
    if (!tested || !present(*tested)) {
      continue;
    }
    if (action.requiresPosture && *action.requiresPosture != postureWord) {
      continue;
    }
    if (action.requiresIdle && *action.requiresIdle != idleStateId_) {
      continue;
    }
    pool.push_back(&action);
  }
  return pool;
}

// Draws evenly and ignores the weights that pickIdleActivity uses. Idle loops are left out by play
// name, and the click list serves when no other action remains.
std::optional<std::string> BehaviorEngine::pickNonLookAction() {
  const std::vector<std::string> loops = config_.profile.idleLoopList();
  std::vector<std::string> names;
  for (const ActionDef* action : autonomyPool()) {
    if (!contains(loops, playNameOf(*action))) {
      names.push_back(playNameOf(*action));
    }
  }
  if (!names.empty()) {
    return names[random_.index(names.size())];
  }
  sprites_.loadAll();  // the manifest's lists are read by the registration
  const auto& clicks = sprites_.randomClick();
  if (clicks.empty()) {
    return std::nullopt;
  }
  return clicks[random_.index(clicks.size())];
}

std::optional<std::string> BehaviorEngine::pickIdleActivity() {
  const ProfileConfig& profile = config_.profile;
  const std::vector<std::string> loops = profile.idleLoopList();
  std::vector<std::pair<std::string, double>> entries;
  const double loopWeight = profile.idleLoopW();
  if (loopWeight > 0) {
    // Each present loop gets the full weight, not a share of it: three loops at weight 2 add 6 to
    // the total.
    for (const std::string& loop : loops) {
      if (present(loop)) {
        entries.emplace_back(loop, loopWeight);
      }
    }
  }
  for (const ActionDef* action : autonomyPool()) {
    const std::string& name = playNameOf(*action);
    // A clip lasting exactly the threshold still takes the medium factor.
    const double factor =
        clipDuration(name) > profile.longThresholdSec() ? profile.longW() : profile.mediumW();
    const double weight = action->weight.value_or(1) * factor;
    // Zero, negative and NaN weights stay out, so the draw below only ever subtracts positive
    // amounts.
    if (weight > 0) {
      entries.emplace_back(name, weight);
    }
  }
  double total = 0;
  for (const auto& entry : entries) {
    total += entry.second;
  }
  // Written as a negation so that a NaN total is caught along with zero. The first loop is then
  // the answer, which relies on the loop list having at least one name.
  if (!(total > 0) || !std::isfinite(total)) {
    return loops.front();
  }
  // The draw is over [0, total): the closed range's upper end is moved just inside.
  double r = std::min(random_.uniform(0, total), std::nextafter(total, 0.0));
  // Walks the weights until the draw is used up. With a=1, b=3 and r=2.5, a leaves 1.5 and b
  // leaves -1.5, so b is picked; r=1 reaches 0 at a and picks a.
  for (const auto& entry : entries) {
    r -= entry.second;
    if (r <= 0) {
      return entry.first;
    }
  }
  // Reached only if rounding leaves a small remainder; the positive total proves that entries is
  // not empty.
  return entries.back().first;
}

void BehaviorEngine::runIdleCadence() {
  if (posture_ != Posture::standing ||
      (inputs.petState != PetState::idle && inputs.petState != PetState::lookingAtCursor)) {
    return;
  }
  const std::optional<std::string> activity = pickIdleActivity();
  if (!activity) {
    return;
  }
  // The choice is routed by name: an idle loop plays as filler directly on the runner, anything
  // else goes through requestPlayAction like other actions.
  if (contains(config_.profile.idleLoopList(), *activity)) {
    log_.info(BehaviorEngineLines::idleFiller(*activity));
    playIdleFiller(*activity);
    return;
  }
  const auto state = config_.idleState(idleStateId_);
  sprites_.loadAll();
  const std::string label = state ? state->action : sprites_.defaultIdle();
  log_.info(BehaviorEngineLines::idleAction(label, *activity, clipDuration(*activity)));
  requestPlayAction(*activity, false, false);
}

// singleClip_ marks the filler as the current clip for as long as it runs, and the completion
// callback uses it to tell whether the filler still owns the animation state.
void BehaviorEngine::playIdleFiller(const std::string& name) {
  runner_.cancel();
  singleClip_ = name;
  activeAnimation_ = name;
  notifyChanged();
  // The name is captured by value because the callback can run after the caller's string is gone.
  runner_.startSingle(name, nullptr, [this, name] {
    // If something else has replaced or cleared singleClip_, this completion is stale and must not
    // wipe the newer state or schedule another idle action.
    if (singleClip_ != name) {
      return;
    }
    singleClip_.reset();
    activeAnimation_.clear();
    scheduleIdleAction();
    notifyChanged();
  });
}

}  // namespace KivoApp
