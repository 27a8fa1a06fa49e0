/*
 * Runs the window program as a separate process, passing the options as flags and reading the
 * mapped window's id from its ready pipe; a later request reaches it as a signal.
 */
#include "tests/desktop/TestWindow.h"

#include <csignal>

namespace KivoTest {

namespace {

std::vector<std::string> argumentsFor(const TestWindow::Options& options) {
  std::vector<std::string> arguments{
      KIVO_TEST_WINDOW_PROGRAM,
      "--size=" + std::to_string(options.width) + "x" + std::to_string(options.height)};
  if (!options.gtkApplicationId.empty()) {
    arguments.push_back("--gtk-application-id=" + options.gtkApplicationId);
  }
  if (!options.kdeDesktopFile.empty()) {
    arguments.push_back("--kde-desktop-file=" + options.kdeDesktopFile);
  }
  if (!options.wmClass.empty()) {
    arguments.push_back("--class=" + options.wmClass);
  }
  if (options.pid) {
    arguments.push_back("--pid=" + std::to_string(*options.pid));
  }
  if (options.activate) {
    arguments.emplace_back("--activate");
  }
  if (options.fullScreen) {
    arguments.emplace_back("--fullscreen");
  }
  return arguments;
}

}  // namespace

TestWindow::TestWindow(const Options& options) {
  for (int attempt = 0; attempt < kAttempts && !id_; ++attempt) {
    // Assigning ends the program of a failed attempt, so its late window cannot stay beside the
    // new one.
    process_ = std::make_unique<DesktopProcess>(
        argumentsFor(options),
        DesktopProcess::Options{.log = {}, .readyPipe = true, .environment = {}});
    if (const auto line = process_->readLine(kAttemptDeadline)) {
      id_ = std::stoul(*line);
    }
  }
}

// The program's SIGUSR1 handler only sets a flag; its event loop then sends the request.
void TestWindow::leaveFullScreen() {
  ::kill(process_->pid(), SIGUSR1);
}

}  // namespace KivoTest
