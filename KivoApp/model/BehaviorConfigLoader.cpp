/*
 * Finds, reads and caches behaviour configurations. A load starts from the built-in fallback and
 * replaces it only when the file under the sprites root reads and decodes completely; failures are
 * logged rather than returned. Whatever comes out is stored under the requested id, so a fallback
 * taken once keeps being returned for that id and the file is not tried again.
 */
#include "KivoApp/model/BehaviorConfigLoader.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "KivoApp/model/BehaviorConfigCodec.h"
#include "KivoApp/model/ClipNames.h"
#include "KivoApp/model/JsonFile.h"

namespace KivoApp {
namespace {

constexpr std::string_view kLoadedLine = "behavior config loaded: profile=";
constexpr std::string_view kActionsPart = " actions=";
constexpr std::string_view kNotFoundLine = "behavior.json not found at ";
constexpr std::string_view kDecodeFailedLine = "behavior.json decode failed: ";

}  // namespace

BehaviorConfigLoader::BehaviorConfigLoader(BundleLocation location, Log& log)
    : location_(std::move(location)), log_(log) {}

BehaviorConfigLoader& BehaviorConfigLoader::shared() {
  // Built on the first call; the language guarantees a single construction even if several threads
  // arrive together.
  static BehaviorConfigLoader instance(BundleLocation::ofRunningExecutable(), Log::shared());
  return instance;
}

BehaviorConfig BehaviorConfigLoader::load(const std::string& profileId) {
  // A hit returns a copy and logs nothing; the loaded line appears once per id.
  if (const auto kept = cache_.find(profileId); kept != cache_.end()) {
    return kept->second;
  }
  BehaviorConfig config = fallbackProfile();
  // Without a sprite folder the fallback profile is taken silently.
  if (const auto root = findSpritesRoot(location_)) {
    auto loaded = loadFile(*root / fileName);
    if (loaded) {
      config = std::move(loaded).value();
    } else {
      log_.error(loaded.error());
    }
  }
  // config is moved from here, so everything below reads the cached entry. The lookup above
  // missed, so emplace does insert.
  const auto& stored = cache_.emplace(profileId, std::move(config)).first->second;
  // The id logged is the one inside the configuration, which may differ from the requested
  // profileId.
  log_.info(std::string(kLoadedLine) + stored.profile.id + std::string(kActionsPart) +
            std::to_string(stored.actions.size()));
  return stored;
}

// JsonFile::read answers in two layers: an empty outer value is reported as not found, while an
// inner failure is reported together with decoding errors under the decode-failed prefix.
Result<BehaviorConfig> BehaviorConfigLoader::loadFile(const std::filesystem::path& file) {
  const auto document = JsonFile::read(file);
  if (!document) {
    std::error_code ignored;
    // The error_code overload returns an empty path on failure instead of throwing, and the
    // message then shows the path as given.
    const auto absolute = std::filesystem::absolute(file, ignored);
    return Failure{std::string(kNotFoundLine) + (absolute.empty() ? file : absolute).string()};
  }
  auto decoded = *document ? BehaviorConfigCodec::decodeDocument(document->value())
                           : Result<BehaviorConfig>(document->failure());
  if (!decoded) {
    return Failure{std::string(kDecodeFailedLine) + decoded.error()};
  }
  return decoded;
}

// Has no actions, so action() finds nothing in it. defaultIdle must name one of the idleStates
// ids, here "stand". Members not listed keep their defaults, and designated initialisers must
// follow the declaration order of the structs.
BehaviorConfig BehaviorConfigLoader::fallbackProfile() {
  return BehaviorConfig{
      .profile =
          {
              .id = "cat",
              .tick = 0.2,
              .idleStates = {{.id = "stand",
                              .action = std::string(ClipNames::standSit),
                              .posture = "standing"},
                             {.id = "sit",
                              .action = std::string(ClipNames::sitRest),
                              .posture = "sitting"}},
              .defaultIdle = "stand",
              .idleFiller =
                  CadenceDef{
                      .action = std::string(ClipNames::idleLoop), .everyMin = 1, .everyMax = 3},
              .idleLoops = std::vector<std::string>{std::string(ClipNames::idleLoop),
                                                    std::string(ClipNames::swayIdle)},
              .lookAtCursorEvery = RangeDef{.min = 3, .max = 8},
              .randomActionEvery = RangeDef{.min = 5, .max = 18},
              .idleActionEvery = RangeDef{.min = 1, .max = 3},
              .idleLoopWeight = 8,
              .longActionThreshold = 6,
              .longActionWeight = 0.35,
              .mediumActionWeight = 1,
              .nap = NapDef{.chance = 0.2, .min = 25, .max = 55},
              .busyVariants = std::vector<std::string>{"write", "phone"},
              .restVariants = std::vector<std::string>{"sleep", "tuck"},
              .activity = 1,
              .idleSleepAfter = 20,
              .actionGap = 0.5,
          },
      .actions = {},
  };
}

}  // namespace KivoApp
