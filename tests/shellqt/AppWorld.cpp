/*
 * Builds an application delegate on fakes and temporary folders, and records what it logs and when
 * it asks to end. The constructor writes the sprite set to disk, connects the log to the recorder
 * and hands every service to the delegate; launching then posts the start-up and turns the virtual
 * loop once. Log lines can arrive from the server's thread as well as the test's, so the list of
 * lines is read and written under a mutex. Ending the application only raises a counter and notes
 * the virtual time, so a test can go on afterwards.
 */
#include "tests/shellqt/AppWorld.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakePowerInhibitor.h"

namespace KivoTest {
namespace {

// Limits a wait for another thread, which runs in real time and is not moved by the virtual loop.
constexpr std::chrono::seconds kServerStartLimit{30};

std::vector<FixtureClip> withIdleClips(std::vector<FixtureClip> clips) {
  clips.push_back({.name = "stand"});
  clips.push_back({.name = "sit"});
  return clips;
}

// Writes the manifest and the behaviour file; the location of the finished set.
KivoApp::BundleLocation furnish(const SpriteSetFixture& set, const AppWorld::Options& options) {
  // Runs inside the initialiser of the sprite library, so both files are on disk before the
  // library and the behaviour loader are built on this location.
  set.writeManifest("{}");
  set.writeBehavior(options.behavior.empty() ? EngineWorld::behavior() : options.behavior);
  return set.location();
}

std::optional<KivoApp::InstalledCopy> installedCopy(const AppWorld::Options& options) {
  if (!options.installed) {
    return std::nullopt;
  }
  return KivoApp::InstalledCopy{.executable = "/opt/kivo/bin/kivo", .prefix = "/opt/kivo"};
}

std::filesystem::path autostartFolder(const TempFolder& home, const AppWorld::Options& options) {
  if (!options.autostartBroken) {
    return home.path() / ".config" / "autostart";
  }
  // A regular file where a folder must be: the entry cannot be written.
  std::ofstream(home.path() / "blocker") << "not a folder";
  // The stream above was a temporary, so the file is already written and closed here.
  return home.path() / "blocker" / "autostart";
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// environment variables are set first, and the mutex and the list of lines exist before the log
// whose observer uses them. Reordering the declarations can break this.
AppWorld::AppWorld(const Options& options)
    : port_("KIVO_PORT", options.port),
      host_("KIVO_HOST", options.host),
      log_(KivoApp::Log::Options{
          .filePath = logFolder_.path() / "kivo.log",
          .standardError = false,
          .systemLog = false,
          .observer = [this](KivoApp::LogLevel level,
                             const std::string& message) { record(level, message); }}),
      spriteSet_(withIdleClips(options.clips)),
      sprites_(furnish(spriteSet_, options), log_),
      loader_(spriteSet_.location(), log_),
      keepAwake_(log_, loop_, loop_, std::make_unique<FakePowerInhibitor>()),
      loginItem_(installedCopy(options), autostartFolder(home_, options), log_) {
  // Captured by value in the exit callback below, which outlives this constructor.
  const double start = loop_.nowSeconds();
  delegate_ = std::make_unique<KivoApp::AppDelegate>(
      KivoApp::AppDelegate::Services{.loop = loop_,
                                     .log = log_,
                                     .sprites = sprites_,
                                     .spritesLocation = spriteSet_.location(),
                                     .loader = loader_,
                                     .random = random_,
                                     .wallClock = clock_,
                                     .keepAwake = keepAwake_,
                                     .idleTime = idle_,
                                     .desktop = desktop_,
                                     .defaults = defaults_,
                                     .alerts = alerts_,
                                     .folders = folders_,
                                     .trayHost = trayHost_,
                                     .loginItem = loginItem_,
                                     .workspace = workspace_,
                                     .windows = windows_,
                                     .audio = audio_,
                                     .exitApplication = [this, start] {
                                       // A repeated exit overwrites the time, so the time belongs
                                       // to the latest one.
                                       ++exits_;
                                       exitedAt_ = loop_.nowSeconds() - start;
                                     }});
}

AppWorld::~AppWorld() {
  // The delegate goes while the log, the loop and the fakes it was given still exist. Lines logged
  // on the way out are still recorded.
  delegate_.reset();
}

void AppWorld::launch() {
  delegate_->scheduleLaunch();
  loop_.advance(0);
  // The server binds on its own thread: let its line come before anything a test does next.
  if (const KivoApp::KivoServer* server = delegate_->server()) {
    server->waitUntilStarted(kServerStartLimit);
  }
}

void AppWorld::record(KivoApp::LogLevel level, const std::string& message) {
  const std::string line = (level == KivoApp::LogLevel::info ? "INFO " : "ERROR ") + message;
  {
    // The lock ends before the callback runs. The callback may call lines() or logged(), which
    // take the same mutex, and a second lock on the same thread would hang.
    std::lock_guard lock(linesMutex_);
    lines_.push_back(line);
  }
  if (onLine) {
    onLine(line);
  }
}

std::vector<std::string> AppWorld::lines() const {
  // Returns a copy made under the lock, so the caller can walk through it while the server's
  // thread goes on logging.
  std::lock_guard lock(linesMutex_);
  return lines_;
}

bool AppWorld::logged(const std::string& line) const {
  // Matches a whole line including its level prefix, not a part of one.
  const std::vector<std::string> all = lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

}  // namespace KivoTest
