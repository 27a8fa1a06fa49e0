/*
 * Turns file steps or star-notation names into runtime steps, one per entry, so an index in the
 * input is the same index in the result.
 */
#include "KivoApp/model/SequenceStep.h"

namespace KivoApp {

std::vector<SequenceStep> SequenceStep::from(const std::vector<SequenceStepDef>& definitions) {
  std::vector<SequenceStep> steps;
  steps.reserve(definitions.size());
  for (const auto& definition : definitions) {
    steps.push_back({.clip = definition.clip,
                     .persist = definition.persist.value_or(false),
                     .pause = definition.pause.value_or(0),
                     .postPause = definition.postPause.value_or(0),
                     .hold = 0});
  }
  return steps;
}

std::vector<SequenceStep> SequenceStep::parse(const std::vector<std::string>& entries) {
  std::vector<SequenceStep> steps;
  steps.reserve(entries.size());
  for (const auto& entry : entries) {
    // The empty check comes first because back() needs a character. "a**" gives the persistent
    // clip "a*", and "*" alone gives a persistent step with an empty name.
    const bool persistent = !entry.empty() && entry.back() == '*';
    steps.push_back(
        {.clip = persistent ? entry.substr(0, entry.size() - 1) : entry, .persist = persistent});
  }
  return steps;
}

}  // namespace KivoApp
