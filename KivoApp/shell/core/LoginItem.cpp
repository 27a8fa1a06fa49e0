/*
 * Switches launch at login by writing or removing one entry file, with that file as the sole
 * record of the setting. A change first checks for an installed copy, then compares the wish with
 * what the entry on disk would do, and touches the disk only when they differ. The outcome is
 * logged either way.
 */
#include "KivoApp/shell/core/LoginItem.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KivoApp/shell/core/AtomicFile.h"
#include "KivoApp/shell/core/DesktopEntry.h"
#include "KivoApp/shell/core/PrivateFolder.h"

namespace KivoApp {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, as its first character is the terminator.
  if (value == nullptr || *value != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

std::filesystem::path homeFolder() {
  if (auto home = absoluteVariable("HOME")) {
    return *home;
  }
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16 << 10);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr) {
    // `pw_dir` points into `buffer`; the returned path copies the text before the buffer is freed.
    return found->pw_dir;
  }
  return "/";
}

// The entry's first bytes; absent when there is no readable regular file at the path. Opened
// without blocking, so a FIFO at the path cannot stall the menu.
std::optional<std::string> readEntry(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat status {};
  std::optional<std::string> text;
  // The type is checked on the open descriptor, so it describes the very file that is read even if
  // the path changes meanwhile.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string bytes(LoginItem::kMaxEntryBytes, '\0');
    // At most kMaxEntryBytes are taken, so a longer file is judged by its beginning. An empty file
    // gives empty text, which starts nothing.
    const ssize_t count = ::read(fd, bytes.data(), bytes.size());
    if (count >= 0) {
      bytes.resize(static_cast<std::size_t>(count));
      text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

LoginItem::LoginItem(std::optional<InstalledCopy> installed, std::filesystem::path autostartFolder,
                     Log& log)
    : installed_(std::move(installed)), autostartFolder_(std::move(autostartFolder)), log_(log) {}

std::filesystem::path LoginItem::autostartFolderOfUser() {
  const auto config = absoluteVariable("XDG_CONFIG_HOME");
  return (config ? *config : homeFolder() / ".config") / "autostart";
}

bool LoginItem::isEnabled() const {
  const auto text = readEntry(entryPath());
  return text && DesktopEntry::startsAtLogin(*text);
}

Status LoginItem::setEnabled(bool wanted) {
  if (!installed_) {
    log_.info(kNotSupportedLine);
    return Failure{std::string(kNotSupportedLine)};
  }
  Status changed = Status::success();
  // An entry that already starts something is not rewritten, which keeps edits made to it.
  // Likewise, turning off an entry that is already hidden leaves the file in place.
  if (wanted != isEnabled()) {
    changed = wanted ? writeEntry() : removeEntry();
  }
  if (!changed) {
    log_.error(std::string(kFailedPrefix) + changed.error());
    return changed;
  }
  log_.info(wanted ? kEnabledLine : kDisabledLine);
  return Status::success();
}

Result<std::filesystem::path> LoginItem::folderToOpen() const {
  if (Status created = PrivateFolder::create(autostartFolder_); !created) {
    return created.failure();
  }
  return autostartFolder_;
}

Status LoginItem::writeEntry() const {
  // Dereferences `installed_`, so setEnabled() must have ruled out a development run. Building the
  // text first means an unusable path fails before any folder is created.
  const auto entry = DesktopEntry::autostartEntry(installed_->executable.string());
  if (!entry) {
    return entry.failure();
  }
  if (Status created = PrivateFolder::create(autostartFolder_); !created) {
    return created;
  }
  return AtomicFile::write(entryPath(), entry.value(), AtomicFile::Durability::synced);
}

Status LoginItem::removeEntry() const {
  // An entry that is already gone counts as removed, for instance when something else deleted it
  // after the isEnabled() check.
  if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT) {
    return Failure{std::system_category().message(errno)};
  }
  return Status::success();
}

}  // namespace KivoApp
