// One step of a clip sequence (what the sequence runner plays) and its behaviour-file form.
// The engine builds steps from file steps, from star-notation clip lists or directly.
//
//   auto steps = SequenceStep::parse({"writeenter", "writeloop*"});  // second step persists
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace KivoApp {

// A clip step as written in the behaviour file (`sequence`, `exitSequence`).
struct SequenceStepDef {
  std::string clip;
  std::optional<bool> persist;
  std::optional<double> pause;
  std::optional<double> postPause;

  bool operator==(const SequenceStepDef&) const = default;
};

struct SequenceStep {
  std::string clip;      // shown when the step starts
  bool persist = false;  // stays until the sequence is cancelled; later steps never start
  double pause = 0;      // seconds waited after the clip is shown, before its play time
  double postPause = 0;  // seconds waited after the play time, before the next step
  double hold = 0;       // play time when positive, else the clip's catalogued duration

  bool operator==(const SequenceStep&) const = default;

  // File steps to runtime steps, same order; absent values become false / 0, hold is 0.
  static std::vector<SequenceStep> from(const std::vector<SequenceStepDef>& definitions);

  // Star notation: a trailing "*" (exactly one removed) marks a persistent step. Nothing is
  // trimmed or skipped.
  static std::vector<SequenceStep> parse(const std::vector<std::string>& entries);
};

}  // namespace KivoApp
