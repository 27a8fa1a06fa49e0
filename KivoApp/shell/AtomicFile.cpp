/*
 * Writes the bytes to a temporary file, syncs it if asked, then renames it over the target. Until
 * the rename the target is untouched, and a failure once the temporary file exists removes that
 * file again.
 */
#include "KivoApp/shell/AtomicFile.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace KivoApp::AtomicFile {
namespace {

// Short and fixed, so a target name near the system's length limit still gets a temporary file.
constexpr const char* kTemporaryName = ".kivo-write-XXXXXX";

Failure systemFailure(int code) {
  return Failure{std::system_category().message(code)};
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes; the loop goes on with the rest.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // The rename has happened either way; a folder that cannot be synced changes nothing.
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::optional<Failure> write(const std::filesystem::path& target, std::string_view bytes,
                             Durability durability) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (folder / kTemporaryName).string();
  // Fills in the X's in place, so `temporary` then holds the real name that the rename and the
  // unlink use.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return systemFailure(errno);
  }
  const bool synced = durability == Durability::synced;
  // The sync comes before the rename, or a crash could leave the target's name on bytes that never
  // reached the disk.
  bool written = writeAll(fd, bytes) && (!synced || ::fsync(fd) == 0);
  // Saved now, since the close and the unlink can overwrite errno.
  int code = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    code = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    code = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return systemFailure(code);
  }
  if (synced) {
    syncFolder(folder);
  }
  return std::nullopt;
}

}  // namespace KivoApp::AtomicFile
