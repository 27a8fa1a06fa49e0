/*
 * Checks the two ways of building sequence steps: parse() reads a trailing star as the persist
 * flag, and from() fills in values that a definition leaves out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/SequenceStep.h"

namespace KivoApp {
namespace {

// Only the very last character counts, and nothing is trimmed: "writeloop**" keeps one star in its
// name, and "* " ends in a space, so it stays whole.
TEST(SequenceStep, ParseRemovesExactlyOneTrailingStar) {
  const struct {
    std::string entry;
    std::string clip;
    bool persist;
  } cases[] = {
      {"writeloop*", "writeloop", true},
      {"writeloop**", "writeloop*", true},
      {"*", "", true},
      {"* ", "* ", false},
      {"  lie", "  lie", false},
      {"", "", false},
      {"a*b", "a*b", false},
  };
  for (const auto& c : cases) {
    const auto steps = SequenceStep::parse({c.entry});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], (SequenceStep{.clip = c.clip, .persist = c.persist}))
        << '"' << c.entry << '"';
  }
}

// Absent values become false or 0, while a given pause of -1 is kept.
TEST(SequenceStep, FromKeepsOrderAndFillsAbsentValues) {
  EXPECT_TRUE(SequenceStep::from({}).empty());
  const std::vector<SequenceStepDef> definitions{
      {.clip = "lie", .persist = std::nullopt, .pause = std::nullopt, .postPause = std::nullopt},
      {.clip = "loop", .persist = true, .pause = -1, .postPause = 2.5}};
  EXPECT_EQ(SequenceStep::from(definitions),
            (std::vector<SequenceStep>{
                {.clip = "lie", .persist = false, .pause = 0, .postPause = 0, .hold = 0},
                {.clip = "loop", .persist = true, .pause = -1, .postPause = 2.5, .hold = 0}}));
}

}  // namespace
}  // namespace KivoApp
