/*
 * Launches the installed pet as a child process with a prepared environment, then learns about it
 * from its files and from /proc. The constructor builds the environment and starts the process.
 * waitUntilListening polls the pet's log for its address and keeps it in target_, which channel
 * connects to, so it has to succeed first. stop and waitForEnd poll until the process is gone and
 * return a raw wait status, which describeWaitStatus puts into words. Logs and reports stay in the
 * folder, so they can be read after the end.
 */
#include "tests/e2e/PetProcess.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/desktop/WaitUntil.h"

namespace KivoTest {

namespace {

// A read window this small fills within seconds of broadcasts when nobody reads.
constexpr int kSmallReadWindowBytes = 4096;

// A file that does not exist yet reads as empty text, so a log can be polled before the pet has
// created it.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings an installed copy reads at start: the first-run launch-at-login question counts
// as answered, so no dialog comes up 3.2 s into a case.
constexpr const char* kAnsweredSettings = "[General]\nkivo.launchAtLogin.asked=true\n";

// The runtime and settings folders of the pet's user, made once: a second pet finds the first's
// lock there.
std::vector<std::string> userEnvironment(const std::filesystem::path& user) {
  const std::filesystem::path runtime = user / "runtime";
  const std::filesystem::path config = user / "config";
  std::filesystem::create_directories(runtime);
  // Set after creation, so the umask has no say: a runtime directory must be open to its owner
  // alone.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(config / "kivo");
  // An existing file is kept: a test that writes its own kivo.conf beforehand decides whether the
  // first-run question counts as answered.
  if (!std::filesystem::exists(config / "kivo" / "kivo.conf")) {
    std::ofstream(config / "kivo" / "kivo.conf") << kAnsweredSettings;
  }
  return {"XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CONFIG_HOME=" + config.string()};
}

// The suite's installed copy, or the one KIVO_PET_PROGRAM names (the soak's build without
// sanitizers).
std::string petProgram() {
  // An empty variable counts as unset.
  const char* program = std::getenv("KIVO_PET_PROGRAM");
  return program != nullptr && *program != '\0' ? program : KIVO_INSTALLED_PROGRAM;
}

std::vector<std::string> sanitizerEnvironment(const std::filesystem::path& folder) {
  // A prefix, not a file name: the sanitizer runtimes append a dot and the process id, as in
  // sanitizer.1234, and sanitizerReports looks for that prefix.
  const std::string reports = (folder / "sanitizer").string();
  return {
      // No quarantine, freed pages handed back and short allocation stacks (the sanitizer
      // keeps every distinct one for good), so that resident memory shows what the pet keeps,
      // not what the sanitizer holds.
      "ASAN_OPTIONS=log_path=" + reports +
          ":detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
          ":allocator_release_to_os_interval_ms=1000:malloc_context_size=8",
      "LSAN_OPTIONS=suppressions=" KIVO_LSAN_SUPPRESSIONS ":print_suppressions=0",
      "UBSAN_OPTIONS=log_path=" + reports + ":print_stacktrace=1",
  };
}

}  // namespace

PetProcess::PetProcess(const std::filesystem::path& folder,
                       const std::optional<std::filesystem::path>& user)
    : folder_(folder) {
  std::filesystem::create_directories(folder_);
  auto environment = sanitizerEnvironment(folder_);
  const auto users = userEnvironment(user.value_or(folder_));
  environment.insert(environment.end(), users.begin(), users.end());
  environment.push_back("KIVO_LOG_FILE=" + (folder_ / "kivo.log").string());
  environment.push_back("KIVO_HOST=127.0.0.1");
  // Port 0 lets the system pick a free port, so pets can run side by side; the log tells which one
  // it became.
  environment.push_back("KIVO_PORT=0");
  process_ = std::make_unique<DesktopProcess>(
      std::vector<std::string>{petProgram()},
      DesktopProcess::Options{.log = folder_ / "output.log", .environment = environment});
  pid_ = process_->pid();
}

PetProcess::~PetProcess() {
  // With the default grace this can block for 20 s before the pet is killed.
  stop();
}

bool PetProcess::waitUntilListening(std::chrono::milliseconds deadline) {
  const std::regex listening("listening on (127\\.0\\.0\\.1:[0-9]+)");
  return waitUntil(deadline,
                   [&] {
                     std::smatch found;
                     const std::string lines = readFile(folder_ / "kivo.log");
                     if (std::regex_search(lines, found, listening)) {
                       target_ = found[1].str();
                       return true;
                     }
                     // An ended pet also finishes the wait, so a failed start does not use up the
                     // deadline; the check of target_ below then turns it into false.
                     return !process_->running();
                   }) &&
         !target_.empty();
}

std::shared_ptr<grpc::Channel> PetProcess::channel(bool smallReadWindow) const {
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  if (smallReadWindow) {
    // The bandwidth probe would enlarge the window by itself and undo the small size set next.
    arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, kSmallReadWindowBytes);
  }
  return grpc::CreateCustomChannel(target_, grpc::InsecureChannelCredentials(), arguments);
}

std::optional<long> PetProcess::residentKilobytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      // Skips the six characters of the label; stol passes over the blanks and stops at the unit,
      // so "VmRSS:   51234 kB" gives 51234.
      return std::stol(line.substr(6));
    }
  }
  return std::nullopt;
}

std::optional<int> PetProcess::threads() const {
  std::error_code error;
  // The error_code form makes a process that is gone an absent result instead of an exception. The
  // folder holds one entry per thread.
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid_) + "/task", error);
  if (error) {
    return std::nullopt;
  }
  return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

std::string PetProcess::output() const {
  return readFile(folder_ / "output.log");
}

std::string PetProcess::log() const {
  return "--- output\n" + output() + "--- log\n" + readFile(folder_ / "kivo.log");
}

// Leaks are reported as the process exits, so call this after stop or waitForEnd to include them.
std::vector<std::string> PetProcess::sanitizerReports() const {
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    if (entry.path().filename().string().starts_with("sanitizer.")) {
      reports.push_back(entry.path().string() + ":\n" + readFile(entry.path()));
    }
  }
  return reports;
}

std::optional<int> PetProcess::stop(std::chrono::milliseconds grace) {
  // A pet that has already ended gets no signal, and its status is returned below.
  if (process_->running()) {
    ::kill(process_->pid(), SIGTERM);
  }
  if (auto status = waitForEnd(grace)) {
    return status;
  }
  // The absent result lets a caller tell a forced end from one the pet managed itself.
  process_->kill();
  return std::nullopt;
}

std::optional<int> PetProcess::waitForEnd(std::chrono::milliseconds deadline) {
  if (!waitUntil(deadline, [&] { return !process_->running(); })) {
    return std::nullopt;
  }
  return process_->waitStatus();
}

// Takes the raw value from wait, not an exit code: 768 reads "exit 3", and 139, which is 128 + 11,
// reads "signal 11 (core dumped)".
std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) {
    return "exit " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) +
           (WCOREDUMP(status) ? " (core dumped)" : "");
  }
  return "status " + std::to_string(status);
}

}  // namespace KivoTest
