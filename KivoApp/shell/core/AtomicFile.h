// Whole-file writes that a reader sees complete or not at all, and that replace whatever sits at
// the target (a planted symbolic link included) instead of writing through it: the bytes go to
// a temporary file created exclusively in the target's folder, which is then renamed over it.
//
//   Status written = AtomicFile::write(path, png, Durability::buffered, Access::shared);
//   if (!written) std::cerr << "cannot write " << path << ": " << written.error() << "\n";
#pragma once

#include <filesystem>
#include <string_view>

#include "KivoApp/model/Result.h"

namespace KivoApp::AtomicFile {

enum class Durability {
  buffered,  // the rename is atomic; the bytes reach the disk when the system flushes them
  synced,    // the file and the rename are on the disk before write() returns
};

enum class Access {
  owner,   // mode 0600: for files in folders other users can look into
  shared,  // the mode a new file gets (0666 less the umask and the folder's default ACL): for a
           // path the user named
};

// Writes `bytes` as the file `target`, a new file whose mode `access` gives (a replaced file's
// mode is not kept). On failure the target is unchanged, no temporary file is left, and the
// Failure holds the system's error message.
Status write(const std::filesystem::path& target, std::string_view bytes, Durability durability,
             Access access = Access::owner);

}  // namespace KivoApp::AtomicFile
