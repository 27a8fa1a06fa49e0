// The program entry's first step: the offline render modes, which run before any Qt object
// exists and need no display. "--render" writes a contact sheet of every clip's first frame,
// "--capture" 300 frames of a fixed script; both print one line and give the exit status.
//
//   if (auto status = KivoMain::runOfflineMode(argc, argv)) return *status;
//   // otherwise: the application
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/shell/core/OfflineMode.h"

namespace KivoApp::KivoMain {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;

// Runs the render mode that the arguments choose (OfflineMode) over the process-wide sprite
// catalogue, writing to standard output and error, and returns its exit status; absent means
// application mode, and nothing has been done then.
std::optional<int> runOfflineMode(int argc, char** argv);

// The same over `sprites` and the given streams; `arguments` start with the program name.
std::optional<int> runOfflineMode(std::span<const std::string> arguments, SpriteLibrary& sprites,
                                  std::ostream& out, std::ostream& err);

// "--render": the sheet to `mode.output`, replacing any file or link there; then
// "wrote PATH (1270xH)" and kSuccess. A clip without frames gets "missing frame NAME" on `err`.
// When the sheet cannot be made, encoded or written: one error line, no "wrote" line, kFailure.
int renderSheet(const OfflineMode& mode, SpriteLibrary& sprites, std::ostream& out,
                std::ostream& err);

// "--capture": files f_0000.png to f_0299.png in `mode.output` (created with its parents; the
// default folder in /tmp created 0700, or used only when it is this user's own directory). Then
// "captured 300 frames to FOLDER" and kSuccess when every file was written; otherwise one error
// line per file that was not, and kFailure.
int captureFrames(const OfflineMode& mode, SpriteLibrary& sprites, std::ostream& out,
                  std::ostream& err);

}  // namespace KivoApp::KivoMain
