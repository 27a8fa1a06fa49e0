// The one way the JSON files of the sprite folder (behavior.json, manifest.json, every
// meta.json) are read: only a regular file, only up to a size limit, and parsed with a nesting
// limit, so that no file at those paths can block the start or exhaust the program.
//
//   std::optional<Result<nlohmann::json>> manifest = JsonFile::read(root / "manifest.json");
//   if (manifest && *manifest) use(manifest->value());
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KivoApp/model/Result.h"

namespace KivoApp::JsonFile {

// Files larger than this are refused unread: the shipped behaviour file is 8 KiB, a clip's
// metadata some hundred bytes, and a parsed document takes about ten times its text.
inline constexpr std::uintmax_t maxBytes = 1 << 20;
// Deeper JSON is refused while it is parsed, before any value is built.
inline constexpr int maxNestingDepth = 256;

// One JSON document (UTF-8, an optional byte order mark skipped). A syntax error or nesting
// deeper than maxNestingDepth fails with a description that names the problem and quotes no
// raw bytes.
Result<nlohmann::json> parse(std::string_view bytes);

// The document in the file at `path` (a link to one counts). Absent when nothing readable is
// there: no entry, no regular file (a folder, a pipe, a device is never read), a read error. A
// Failure when the file holds more than maxBytes or does not parse().
std::optional<Result<nlohmann::json>> read(const std::filesystem::path& path);

}  // namespace KivoApp::JsonFile
