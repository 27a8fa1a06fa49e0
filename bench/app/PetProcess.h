// The program `kivo` started on a test desktop with a control port of its own, its log under the
// desktop's log folder and a control-port client for it; ended when destroyed.
//
//   KivoBench::PetProcess pet(desktop, config, "kivo-0", KIVO_PROGRAM);
//   if (pet.ready()) pet.client().triggerAction(request).get();
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "KivoAPI/KivoClient.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/support/model/TempFolder.h"

namespace KivoBench {

class PetProcess {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the pet may take to start and to answer a call; how long it may take to quit.
  static constexpr auto kDeadline = std::chrono::seconds(60);
  static constexpr auto kQuitLimit = std::chrono::seconds(30);

  // `name` names its log files; a `runtime` folder replaces the desktop's XDG_RUNTIME_DIR (each
  // pet of one user needs its own to run beside another).
  PetProcess(const KivoTest::TestDesktop& desktop, const KivoTest::TempFolder& config,
             const std::string& name, const std::string& program,
             const KivoTest::TempFolder* runtime = nullptr);
  ~PetProcess();
  PetProcess(const PetProcess&) = delete;
  PetProcess& operator=(const PetProcess&) = delete;

  // Writes the settings of a user who has answered the first-run question into the settings
  // folder `config`, so that no question shows.
  static void answerFirstRunQuestion(const KivoTest::TempFolder& config);

  // Milliseconds from exec to the first answered Ping; absent when none came.
  std::optional<double> firstPing();

  // Milliseconds from exec to "kivo ready", by the line's own time stamp; absent when it never
  // came.
  std::optional<double> ready();

  KivoAPI::KivoClient& client() { return *client_; }
  // Closes the client's connection, so that the pet has no peer until the next call (which
  // connects again).
  void hangUp();
  pid_t pid() const { return process_.pid(); }
  bool running() { return process_.running(); }

 private:
  std::vector<std::string> environment(const KivoTest::TempFolder& config,
                                       const KivoTest::TempFolder* runtime) const;

  int port_;
  std::filesystem::path log_;
  Clock::time_point started_;
  std::chrono::system_clock::time_point startedWall_;
  KivoTest::DesktopProcess process_;
  std::unique_ptr<KivoAPI::KivoClient> client_;
};

}  // namespace KivoBench
