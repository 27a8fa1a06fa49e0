/*
 * Assembles a pet in stages: it picks or generates a sprite folder, points the catalogue and the
 * behaviour loader at it, settles which loop to use, then builds keep-awake, the controller and
 * last the service. The two public constructors delegate to a private one taking a loop pointer,
 * where null means the pet makes a ThreadedLoop of its own. The controller is created, started and
 * released through onLoop, so its work stays on that one loop.
 */
#include "tests/harness/HarnessPet.h"

#include <set>
#include <string>

#include "KivoApp/platform/InputActivity.h"
#include "KivoApp/platform/LogindInhibitor.h"
#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakePowerInhibitor.h"

namespace KivoTest {
namespace {

constexpr const char* kProfile = "cat";
constexpr int kGeneratedFrames = 4;

// The test behaviour file's idle clips, then every clip a default action plays.
void generateSpriteSet(SpriteSetFixture& set) {
  // A set, so a clip that several actions play, or that is also one of the idle clips, is added
  // only once.
  std::set<std::string_view> clips = {"stand", "sit"};
  for (const KivoApp::DefaultAction& action : KivoApp::defaultActions()) {
    if (action.command == KivoApp::DefaultCommand::playAnimation) {
      clips.insert(action.argument);
    }
  }
  for (const std::string_view clip : clips) {
    set.addClip({.name = std::string(clip), .frames = kGeneratedFrames});
  }
  set.writeManifest("{}");
  set.writeBehavior(EngineWorld::behavior());
}

}  // namespace

KivoApp::BundleLocation HarnessPet::prepareSprites(
    const std::optional<std::filesystem::path>& folder, SpriteSetFixture& generated,
    const TempFolder& links) {
  if (!folder) {
    generateSpriteSet(generated);
    return generated.location();
  }
  // The catalogue and the loader find their folder through a bundle; point one at `folder`.
  const std::filesystem::path bundle = links.makeFolder("kivo_KivoApp.bundle");
  // The link target is made absolute because a relative one would be resolved from the link's own
  // folder, not from the working directory, and would dangle.
  std::filesystem::create_directory_symlink(std::filesystem::absolute(*folder), bundle / "sprites");
  return {.bundleFolder = links.path(), .resourcesFolder = std::nullopt};
}

HarnessPet::HarnessPet(const std::optional<std::filesystem::path>& spritesFolder,
                       SystemServices services, KivoApp::Log& log)
    : HarnessPet(spritesFolder, services, log, nullptr) {}

HarnessPet::HarnessPet(const std::optional<std::filesystem::path>& spritesFolder,
                       SystemServices services, KivoApp::Log& log, KivoApp::MainLoop& loop)
    : HarnessPet(spritesFolder, services, log, &loop) {}

// Members initialise in the order the header declares them: generated_ and links_ exist before
// prepareSprites fills them, and ownLoop_ is set before loop_ may refer to it.
HarnessPet::HarnessPet(const std::optional<std::filesystem::path>& spritesFolder,
                       SystemServices services, KivoApp::Log& log, KivoApp::MainLoop* loop)
    : log_(log),
      location_(prepareSprites(spritesFolder, generated_, links_)),
      sprites_(location_, log),
      loader_(location_, log),
      idle_(services == SystemServices::desktop
                ? static_cast<KivoApp::IdleTimeSource&>(KivoApp::InputActivity::shared())
                : presentUser_),
      ownLoop_(loop ? nullptr : std::make_unique<KivoApp::ThreadedLoop>()),
      loop_(loop ? *loop : *ownLoop_) {
  if (services == SystemServices::desktop) {
    // emplace returns the new worker, so it is created and handed over in one expression.
    keepAwake_.emplace(log, loop_, logindWorker_.emplace(),
                       std::make_unique<KivoApp::LogindInhibitor>());
  } else {
    keepAwake_.emplace(log, loop_, loop_, std::make_unique<FakePowerInhibitor>());
  }
  // onLoop returns after the task has run, so controller_ is set by the time the service is built
  // from it.
  onLoop([this] {
    // At start, as the application's window does when it sizes its stage, not on the engine's
    // first look at a clip seconds later.
    sprites_.loadAll();
    controller_ = KivoApp::PetController::create(
        kProfile, KivoApp::PetController::Services{.loop = loop_,
                                                   .sprites = sprites_,
                                                   .loader = loader_,
                                                   .random = random_,
                                                   .wallClock = wallClock_,
                                                   .log = log_,
                                                   .keepAwake = *keepAwake_,
                                                   .idleTime = idle_});
    KivoApp::registerDefaultActions(controller_);
    controller_->startAutonomy();
  });
  service_ = std::make_shared<KivoApp::KivoService>(controller_, loop_, log_);
}

HarnessPet::~HarnessPet() {
  // The service was given the controller, so it goes first; otherwise the reset on the loop might
  // not drop the last reference.
  service_.reset();
  onLoop([this] { controller_.reset(); });
  if (ownLoop_) {
    // Stopped only now, since the controller's release above still needs the loop running.
    ownLoop_->stop();
  }
}

void HarnessPet::onLoop(const std::function<void()>& task) {
  if (ownLoop_) {
    ownLoop_->runSync(task);
  } else {
    // A direct call: with a caller's loop, this thread must already be the loop's own.
    task();
  }
}

}  // namespace KivoTest
