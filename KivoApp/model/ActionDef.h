// One entry of the behaviour file's `actions` list: how the engine may play an action on its
// own, which clip steps enter and leave a rest, and what a lie-down or posture swap leaves.
//
//   if (auto work = config.action("work"); work && work->variants) ...
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/model/SequenceStep.h"

namespace KivoApp {

// Only `id` is required; every other field stays absent unless the file gives it. Defaults
// are applied where the fields are used.
struct ActionDef {
  std::string id{};
  std::optional<std::string> category{};
  std::optional<std::string> loopType{};
  std::optional<double> weight{};
  std::optional<std::string> trigger{};
  std::optional<std::string> clip{};
  std::optional<std::vector<SequenceStepDef>> sequence{};
  std::optional<std::vector<SequenceStepDef>> exitSequence{};
  // Work variant name -> its clips in the star notation (see SequenceStep::parse).
  std::optional<std::map<std::string, std::vector<std::string>>> variants{};
  std::optional<std::string> holdAction{};
  std::optional<std::string> holdIdle{};
  std::optional<std::string> holdPosture{};
  std::optional<std::string> requiresIdle{};
  std::optional<std::string> requiresPosture{};
  std::optional<bool> lockClick{};

  bool operator==(const ActionDef&) const = default;
};

}  // namespace KivoApp
