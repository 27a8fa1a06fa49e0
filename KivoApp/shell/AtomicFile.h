// Whole-file writes that a reader sees complete or not at all, and that replace whatever sits at
// the target (a planted symbolic link included) instead of writing through it: the bytes go to
// a temporary file created exclusively in the target's folder, which is then renamed over it.
//
//   if (auto failure = AtomicFile::write(path, png, AtomicFile::Durability::buffered))
//     std::cerr << "cannot write " << path << ": " << failure->description << "\n";
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "KivoApp/model/Result.h"

namespace KivoApp::AtomicFile {

enum class Durability {
  buffered,  // the rename is atomic; the bytes reach the disk when the system flushes them
  synced,    // the file and the rename are on the disk before write() returns
};

// Writes `bytes` as the file `target` with mode 0600. On failure the target is unchanged, no
// temporary file is left, and the Failure holds the system's error message.
std::optional<Failure> write(const std::filesystem::path& target, std::string_view bytes,
                             Durability durability);

}  // namespace KivoApp::AtomicFile
