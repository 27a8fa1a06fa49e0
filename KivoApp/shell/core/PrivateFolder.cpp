/*
 * Makes folders with mkdir() and turns errno into a Failure message. One function walks a whole
 * path and takes the folders it meets; the other makes a single folder and checks the type and
 * owner of one already there.
 */
#include "KivoApp/shell/core/PrivateFolder.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace KivoApp::PrivateFolder {
namespace {

constexpr mode_t kPrivateMode = 0700;

Failure systemFailure(int code) {
  return Failure{std::system_category().message(code)};
}

bool isFolder(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

Status create(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kPrivateMode) == 0) {
      continue;
    }
    if (errno != EEXIST) {
      return systemFailure(errno);
    }
    // EEXIST also comes back for a plain file, so the type is checked; stat() follows a link to
    // its folder.
    if (!isFolder(partial)) {
      return systemFailure(ENOTDIR);
    }
  }
  return Status::success();
}

Status claim(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateMode) == 0) {
    return Status::success();
  }
  if (errno != EEXIST) {
    return systemFailure(errno);
  }
  struct stat status {};
  // lstat() looks at the entry itself, so a link fails S_ISDIR below.
  if (::lstat(folder.c_str(), &status) != 0) {
    return systemFailure(errno);
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
    return Failure{"it is not a directory of this user's own"};
  }
  return Status::success();
}

}  // namespace KivoApp::PrivateFolder
