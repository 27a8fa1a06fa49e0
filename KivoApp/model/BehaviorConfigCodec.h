// Strict conversion between the bytes of a behaviour file and a BehaviorConfig: the loader
// decodes with it; encoding writes the same keys back and leaves absent optional fields out.
//
//   Result<BehaviorConfig> decoded = BehaviorConfigCodec::decode(bytes);
//   if (!decoded) log.error("behavior.json decode failed: " + decoded.error());
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KivoApp/model/BehaviorConfig.h"
#include "KivoApp/model/JsonFile.h"
#include "KivoApp/model/Result.h"

namespace KivoApp {

class BehaviorConfigCodec {
 public:
  // Deeper JSON is refused while it is parsed, so no input can exhaust the stack.
  static constexpr int maxNestingDepth = JsonFile::maxNestingDepth;

  // Decodes one JSON document (UTF-8). Keys match field names exactly; unknown keys are
  // ignored; an optional key that is null counts as absent; a missing or null required key,
  // a value of the wrong JSON type, a fractional or out-of-range integer, invalid JSON or
  // UTF-8, a number too large for a double, or nesting deeper than maxNestingDepth fails the
  // whole document with a description that names the key path (e.g.
  // "profile.idleStates[2].posture"). When an object repeats a key, the last value counts.
  // Nothing is validated, clamped or completed.
  static Result<BehaviorConfig> decode(std::string_view bytes);
  // The same for a document already parsed (JsonFile::parse() or JsonFile::read()).
  static Result<BehaviorConfig> decodeDocument(const nlohmann::json& document);

  // Compact JSON that decodes back to an equal configuration. JSON cannot hold what a value
  // built in code may: bytes that are not UTF-8 are written as U+FFFD, NaN and infinity as null.
  static std::string encode(const BehaviorConfig& config);
};

}  // namespace KivoApp
