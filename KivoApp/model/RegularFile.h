// Reading a whole file from the sprite folder or the behaviour file's folder without letting
// what sits at the path block or exhaust the program: only a regular file is read, and only up
// to a size limit.
//
//   std::optional<std::string> png = readRegularFile(folder / "frame_037.png", 64 << 20);
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace KivoApp {

// Why a file gave no content.
enum class FileReadProblem {
  unreadable,  // nothing at the path, not a regular file, or reading failed
  tooLarge,    // more than the limit
};

// The whole content of the regular file at `path` (a link to one counts), else why there is
// none. Anything else at the path (a folder, a pipe, a device) counts as unreadable: it is
// opened without blocking and never read.
std::variant<std::string, FileReadProblem> readBoundedFile(const std::filesystem::path& path,
                                                           std::uintmax_t maxBytes);

// readBoundedFile() without the reason: absent for either problem.
std::optional<std::string> readRegularFile(
    const std::filesystem::path& path,
    std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

}  // namespace KivoApp
