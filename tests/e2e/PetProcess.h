// The whole pet as a user runs it, on the test desktop: the installed `kivo`, started with its
// log and the sanitizer reports in a folder of the caller's, read from the outside (/proc, its
// log, its exit) and ended by its pid. The one place that names the pet's command line.
//
//   PetProcess pet(desktop.logFolder() / "pet");
//   ASSERT_TRUE(pet.waitUntilListening()) << pet.log();
//   KivoAPI::KivoClient client(pet.channel());
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/channel.h>

#include "tests/desktop/DesktopProcess.h"

namespace KivoTest {

class PetProcess {
 public:
  // Generous: the sanitizer build starts slowly on a loaded machine.
  static constexpr std::chrono::milliseconds kStartDeadline = std::chrono::seconds(90);

  // Starts the pet on $DISPLAY; `folder` (created) receives its output, log and reports. The
  // user's runtime and settings folders (the one-pet lock, the answered first-run question) are
  // under `user`, by default under `folder`: a second pet of the same user shares them.
  explicit PetProcess(const std::filesystem::path& folder,
                      const std::optional<std::filesystem::path>& user = std::nullopt);
  ~PetProcess();
  PetProcess(const PetProcess&) = delete;
  PetProcess& operator=(const PetProcess&) = delete;

  // Waits until the control port listens; false when the pet ended or did not get there.
  bool waitUntilListening(std::chrono::milliseconds deadline = kStartDeadline);
  // "127.0.0.1:PORT" once listening.
  const std::string& target() const { return target_; }
  // A channel of its own to the control port (no subchannel shared with other channels).
  std::shared_ptr<grpc::Channel> channel(bool smallReadWindow = false) const;

  DesktopProcess& process() { return *process_; }
  pid_t pid() const { return pid_; }
  bool running() { return process_->running(); }

  // From /proc while it runs.
  std::optional<long> residentKilobytes() const;
  std::optional<int> threads() const;

  // What the pet wrote to standard output and error.
  std::string output() const;
  // The pet's output and log file, for failure messages and log-line checks.
  std::string log() const;
  // Reports the address, leak and undefined-behaviour sanitizers wrote, one text per report.
  std::vector<std::string> sanitizerReports() const;

  // SIGTERM; the wait status once it ended within `grace` (SIGKILL after it: absent).
  std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::seconds(20));
  // The wait status once it has ended by itself within `deadline`, else absent.
  std::optional<int> waitForEnd(std::chrono::milliseconds deadline);

 private:
  std::filesystem::path folder_;
  std::unique_ptr<DesktopProcess> process_;
  pid_t pid_ = -1;
  std::string target_;
};

// "exit 0", "exit 3", "signal 11 (core dumped)": a wait status for a reader.
std::string describeWaitStatus(int status);

}  // namespace KivoTest
