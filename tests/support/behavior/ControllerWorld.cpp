/*
 * Fills the sprite folder first, then builds the library, loader, keep-awake and controller over
 * it, and last adds a listener that appends each snapshot to published_. That vector is both the
 * record and the broadcast count: takeBroadcasts() measures its growth against counted_, and
 * takePublished() empties it. The controller's services refer to members declared before pet_, so
 * these are destroyed after the world lets go of it.
 */
#include "tests/support/behavior/ControllerWorld.h"

#include <utility>

namespace KivoTest {

ControllerWorld::ControllerWorld(const std::vector<FixtureClip>& clips,
                                 const std::string& behaviorJson, uint64_t seed,
                                 const Furnish& furnish, ManualLoop::Wakes wakes)
    : loop_(wakes), random_(seed) {
  for (const FixtureClip& clip : clips) {
    spriteSet_.addClip(clip);
  }
  spriteSet_.writeManifest("{}");
  spriteSet_.writeBehavior(behaviorJson);
  // Must run before the library and loader are built, so that they start from the finished files;
  // calling an empty std::function would throw.
  if (furnish) {
    furnish(spriteSet_);
  }
  sprites_ = std::make_unique<KivoApp::SpriteLibrary>(spriteSet_.location(), resourceLog_.log());
  loader_ =
      std::make_unique<KivoApp::BehaviorConfigLoader>(spriteSet_.location(), resourceLog_.log());
  auto inhibitor = std::make_unique<FakePowerInhibitor>();
  // Taken before the move, which leaves the local pointer null.
  inhibitor_ = inhibitor.get();
  keepAwake_ = std::make_unique<KivoApp::KeepAwake>(log_.log(), loop_, loop_, std::move(inhibitor));
  pet_ = KivoApp::PetController::create("cat",
                                        KivoApp::PetController::Services{.loop = loop_,
                                                                         .sprites = *sprites_,
                                                                         .loader = *loader_,
                                                                         .random = random_,
                                                                         .wallClock = clock_,
                                                                         .log = log_.log(),
                                                                         .keepAwake = *keepAwake_,
                                                                         .idleTime = idle_});
  recording_ = pet_->addChangeListener(
      [this](const KivoApp::PetSnapshot& snapshot) { published_.push_back(snapshot); });
}

ControllerWorld::~ControllerWorld() = default;

int64_t ControllerWorld::takeBroadcasts() {
  const int64_t fresh = broadcasts() - counted_;
  counted_ = broadcasts();
  return fresh;
}

std::vector<KivoApp::PetSnapshot> ControllerWorld::takePublished() {
  // broadcasts() drops to 0 with the vector, so a kept count of 5 would make the next
  // takeBroadcasts() return -5.
  counted_ = 0;
  return std::exchange(published_, {});
}

std::vector<std::string> ControllerWorld::takeLines() {
  std::vector<std::string> lines = log_.messages();
  log_.clear();
  return lines;
}

}  // namespace KivoTest
