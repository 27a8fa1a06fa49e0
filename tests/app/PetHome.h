// One user's folders for the installed `kivo` on the test desktop: a runtime folder (where the
// one-pet-per-user lock lives), a settings folder (settings file, autostart entry) and the log
// file, all under a folder the test chooses. Pets started from one home count as one user's.
//
//   PetHome home(desktop.logFolder() / "home");
//   auto kivo = home.start({KIVO_INSTALLED_PROGRAM}, "kivo-output.log");
//   waitUntil(deadline, [&] { return home.logged("kivo ready"); });
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/DesktopProcess.h"

namespace KivoTest {

class PetHome {
 public:
  // Creates the folders (the runtime folder private, as a session's is).
  explicit PetHome(std::filesystem::path folder);

  // XDG_RUNTIME_DIR, XDG_CONFIG_HOME, KIVO_LOG_FILE, KIVO_PORT=0 (any free port) and the
  // sanitizer's suppressions of leaks inside the libraries the pet uses.
  std::vector<std::string> environment() const;

  // Starts `argv` with environment(), its output in `output` under the home folder.
  std::unique_ptr<DesktopProcess> start(const std::vector<std::string>& argv,
                                        const std::string& output) const;

  // Writes the settings a user has once the first-run question was answered, so that no
  // question shows.
  void answerFirstRunQuestion() const;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path log() const { return folder_ / "kivo.log"; }
  std::filesystem::path settingsFile() const { return config() / "kivo" / "kivo.conf"; }
  std::filesystem::path autostartEntry() const { return config() / "autostart" / "kivo.desktop"; }

  // Whether the log holds the line with this message.
  bool logged(const std::string& message) const;
  // The control port the pet's server reports listening on; absent before it does.
  std::optional<int> controlPort() const;

 private:
  std::filesystem::path config() const { return folder_ / "config"; }

  std::filesystem::path folder_;
};

}  // namespace KivoTest
