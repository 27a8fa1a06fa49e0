#include "KivoApp/model/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KivoApp {
namespace {

// Room to read at least this many bytes more once the buffer is full.
constexpr std::size_t kGrowthBytes = 64 * 1024;

// Reads all of `fd` into a buffer sized for `expectedBytes` (the size fstat reported), growing it
// when the file turns out longer.
std::variant<std::string, FileReadProblem> readAll(int fd, std::uintmax_t expectedBytes,
                                                   std::uintmax_t maxBytes) {
  // One byte beyond the expected size, so that the end (or growth) shows in the first read.
  std::string content(static_cast<std::size_t>(expectedBytes) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      content.resize(content.size() + std::max(content.size(), kGrowthBytes));
    }
    const ssize_t count = ::read(fd, content.data() + filled, content.size() - filled);
    if (count > 0) {
      filled += static_cast<std::size_t>(count);
      // A file that grows while it is read is held to the same limit.
      if (filled > maxBytes) {
        return FileReadProblem::tooLarge;
      }
      // A read that stops short at the size fstat gave has met the end: no read to see it.
      if (filled < content.size() && filled >= expectedBytes) {
        content.resize(filled);
        return content;
      }
    } else if (count == 0) {
      content.resize(filled);
      return content;
    } else if (errno != EINTR) {
      return FileReadProblem::unreadable;
    }
  }
}

}  // namespace

std::variant<std::string, FileReadProblem> readBoundedFile(const std::filesystem::path& path,
                                                           std::uintmax_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return FileReadProblem::unreadable;
  }
  std::variant<std::string, FileReadProblem> content = FileReadProblem::unreadable;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    content = size <= maxBytes ? readAll(fd, size, maxBytes) : FileReadProblem::tooLarge;
  }
  ::close(fd);
  return content;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::uintmax_t maxBytes) {
  auto content = readBoundedFile(path, maxBytes);
  if (auto* text = std::get_if<std::string>(&content)) {
    return std::move(*text);
  }
  return std::nullopt;
}

}  // namespace KivoApp
