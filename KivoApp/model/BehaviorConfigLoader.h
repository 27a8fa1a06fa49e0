// Finds "behavior.json" in the sprite folder, decodes it and keeps the result per profile id
// for the life of the object; a missing or broken file gives the built-in fallback profile.
// Main thread only; one process-wide instance, tests build their own over a fixture folder.
//
//   const BehaviorConfig config = BehaviorConfigLoader::shared().load("cat");
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "KivoApp/model/BehaviorConfig.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/Result.h"
#include "KivoApp/model/SpriteFolder.h"

namespace KivoApp {

class BehaviorConfigLoader {
 public:
  static constexpr std::string_view fileName = "behavior.json";

  // Looks for the sprite folder under `location` and logs to `log`, which must outlive it.
  BehaviorConfigLoader(BundleLocation location, Log& log);
  BehaviorConfigLoader(const BehaviorConfigLoader&) = delete;
  BehaviorConfigLoader& operator=(const BehaviorConfigLoader&) = delete;

  // Built over the running executable's folders and Log::shared() on first use.
  static BehaviorConfigLoader& shared();

  // Never fails. The first load of an id reads the file (or takes the fallback profile), keeps
  // the result under that id and logs "behavior config loaded: ..."; later loads of the id
  // return the kept value without touching the file system or logging.
  BehaviorConfig load(const std::string& profileId);

  // The built-in profile "cat" used when the file is missing or cannot be decoded; no actions.
  static BehaviorConfig fallbackProfile();

 private:
  // The decoded file at `file`, else a Failure whose description is the error line to log: the
  // file is missing, unreadable or undecodable.
  static Result<BehaviorConfig> loadFile(const std::filesystem::path& file);

  BundleLocation location_;
  Log& log_;
  std::map<std::string, BehaviorConfig, std::less<>> cache_;
};

}  // namespace KivoApp
