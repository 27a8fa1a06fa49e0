/*
 * Derives the paths a pet process uses from one folder, so the environment handed over at start
 * and the log searched afterwards name the same files. The constructor makes the runtime and
 * settings folders before a process can need them. The log queries ask for the log's text anew on
 * each call, so they can be polled while the pet runs.
 */
#include "tests/app/PetHome.h"

#include <fstream>
#include <utility>

#include "tests/desktop/DesktopCommands.h"

namespace KivoTest {

PetHome::PetHome(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_ / "runtime");
  // Replacing sets exactly owner read, write and execute, whatever the umask or an earlier run
  // left.
  std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  std::filesystem::create_directories(config());
}

std::vector<std::string> PetHome::environment() const {
  return {"XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
          "XDG_CONFIG_HOME=" + config().string(), "KIVO_LOG_FILE=" + log().string(), "KIVO_PORT=0",
          "LSAN_OPTIONS=suppressions=" KIVO_LSAN_SUPPRESSIONS ":print_suppressions=0"};
}

std::unique_ptr<DesktopProcess> PetHome::start(const std::vector<std::string>& argv,
                                               const std::string& output) const {
  return std::make_unique<DesktopProcess>(
      argv, DesktopProcess::Options{.log = folder_ / output, .environment = environment()});
}

void PetHome::answerFirstRunQuestion() const {
  std::filesystem::create_directories(settingsFile().parent_path());
  // The temporary stream closes at the end of this statement, so a pet started next finds the text
  // written out; earlier settings are truncated.
  std::ofstream(settingsFile()) << "[General]\nkivo.launchAtLogin.asked=true\n";
}

bool PetHome::logged(const std::string& message) const {
  // The bracket before and the newline after anchor the message: "kivo ready" does not match "kivo
  // ready soon" or a half-written line.
  return fileText(log()).find("] " + message + "\n") != std::string::npos;
}

std::optional<int> PetHome::controlPort() const {
  // The digits must run from the last colon to the newline, so "[::]:50051" gives 50051.
  const auto port = firstMatch(fileText(log()), "\\] grpc server listening on [^\\n]*:([0-9]+)\\n");
  return port ? std::optional<int>(std::stoi(*port)) : std::nullopt;
}

}  // namespace KivoTest
