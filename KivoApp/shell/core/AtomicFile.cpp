#include "KivoApp/shell/core/AtomicFile.h"

#include <cerrno>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KivoApp::AtomicFile {
namespace {

// Short and fixed, so a target name near the system's length limit still gets a temporary file:
// the prefix and kRandomLetters letters drawn from kLetters, drawn again while the name is taken.
constexpr std::string_view kTemporaryPrefix = ".kivo-write-";
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLetters = 6;
constexpr int kNameAttempts = 100;
// The modes asked for when the file is created; the kernel takes the umask off.
constexpr mode_t kOwnerMode = S_IRUSR | S_IWUSR;
constexpr mode_t kSharedMode = kOwnerMode | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

Failure systemFailure(int code) {
  return Failure{std::system_category().message(code)};
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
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

// Creates a file of a new name in `folder` that nobody else has opened, with `mode` less the
// umask (the way a program creates a file the user asked for); -1 with errno set on failure.
int createTemporary(const std::filesystem::path& folder, mode_t mode, std::string& path) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name(kTemporaryPrefix);
    for (int i = 0; i < kRandomLetters; ++i) {
      name += kLetters[letter(random)];
    }
    path = (folder / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;  // errno is EEXIST
}

}  // namespace

Status write(const std::filesystem::path& target, std::string_view bytes, Durability durability,
             Access access) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary;
  const int fd =
      createTemporary(folder, access == Access::shared ? kSharedMode : kOwnerMode, temporary);
  if (fd < 0) {
    return systemFailure(errno);
  }
  const bool synced = durability == Durability::synced;
  bool written = writeAll(fd, bytes) && (!synced || ::fsync(fd) == 0);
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
  return Status::success();
}

}  // namespace KivoApp::AtomicFile
