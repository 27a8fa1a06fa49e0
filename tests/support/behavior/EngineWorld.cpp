/*
 * Assembles one engine over a generated sprite set and drives it by hand. behavior() supplies JSON
 * that the constructor can decode; run() then alternates loop time with engine ticks, and changes
 * the engine reports pass through onChanged into changes_ and shown_. Moving the loop alone, as
 * advance() does, calls no tick.
 */
#include "tests/support/behavior/EngineWorld.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "KivoApp/model/BehaviorConfigCodec.h"

namespace KivoTest {

namespace {
// Far enough that no test sees an idle activity or a look unless it asks for them.
constexpr std::string_view kQuietCadences =
    R"("idleActionEvery": {"min": 1000, "max": 1000}, "lookAtCursorEvery": {"min": 1000, "max": 1000})";
constexpr double kFarCursor = 1000;
}  // namespace

std::string EngineWorld::behavior(const std::string& profileMembers, const std::string& actions) {
  std::string members = profileMembers;
  // Both cadences are added or neither: naming one key leaves the other to the caller. Empty
  // members get them too, so the comma after the idle states is always followed by a member.
  if (members.find("idleActionEvery") == std::string::npos &&
      members.find("lookAtCursorEvery") == std::string::npos) {
    members = members.empty() ? std::string(kQuietCadences)
                              : members + ", " + std::string(kQuietCadences);
  }
  return R"({"profile": {"id": "test", "tick": 0.25, "defaultIdle": "stand", "idleStates": [
      {"id": "stand", "action": "stand_sit", "posture": "standing"},
      {"id": "sit", "action": "sitrest", "posture": "sitting"}], )" +
         members + R"(}, "actions": [)" + actions + "]}";
}

EngineWorld::EngineWorld(const std::vector<Clip>& clips, const std::string& behaviorJson,
                         const std::vector<std::string>& randomClick, uint64_t seed)
    : random_(seed) {
  for (const Clip& clip : clips) {
    spriteSet_.addClip({.name = clip.name, .seconds = clip.seconds, .sticky = clip.sticky});
  }
  std::string manifest = R"({"randomClick": [)";
  for (std::size_t i = 0; i < randomClick.size(); ++i) {
    // The names groom and wave become "groom", "wave"; no names leave an empty array. Names go in
    // unescaped, so they must not contain quotes.
    manifest += (i == 0 ? "\"" : ", \"") + randomClick[i] + "\"";
  }
  spriteSet_.writeManifest(manifest + "]}");
  sprites_ = std::make_unique<KivoApp::SpriteLibrary>(spriteSet_.location(), catalogueLog_.log());
  auto config = KivoApp::BehaviorConfigCodec::decode(behaviorJson);
  if (!config) {
    // A broken fixture is a fault of the test itself; nothing can run without an engine.
    std::fprintf(stderr, "fixture behaviour file does not decode: %s\n", config.error().c_str());
    std::abort();
  }
  engine_ = std::make_unique<KivoApp::BehaviorEngine>(loop_, *sprites_, std::move(config).value(),
                                                      random_, clock_, log_.log());
  engine_->inputs.systemIdleSeconds = 0;
  engine_->inputs.cursorDX = kFarCursor;
  engine_->inputs.cursorDY = 0;
  engine_->inputs.cursorDist = kFarCursor;
  // Every notification after this point counts in changes_, but shown_ grows only when the clip
  // differs from the last: a, a, b, a is kept as a, b, a.
  engine_->onChanged = [this] {
    ++changes_;
    const std::string& clip = engine_->activeAnimation();
    if (shown_.empty() || shown_.back() != clip) {
      shown_.push_back(clip);
    }
  };
}

EngineWorld::~EngineWorld() = default;

std::vector<std::string> EngineWorld::takeLines() {
  std::vector<std::string> lines = log_.messages();
  log_.clear();
  return lines;
}

void EngineWorld::run(double seconds) {
  // Timers due within a step run before its tick. Steps are whole: 2.0 gives 8 ticks, 0.3 gives 2
  // and moves time by 0.5, and 0 gives none.
  for (double passed = 0; passed < seconds; passed += kTick) {
    loop_.advance(kTick);
    engine_->tick(kTick);
  }
}

double EngineWorld::secondsUntil(KivoApp::BehaviorEngine::TimePoint at) const {
  return std::chrono::duration<double>(at - loop_.now()).count();
}

}  // namespace KivoTest
