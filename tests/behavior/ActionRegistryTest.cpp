/*
 * Checks the registry's lookup rules: registrations are listed in order with duplicates kept, ids
 * match exactly, and trigger reports whether an entry was found. Where it matters which handler
 * ran, the handlers record it in locals captured by reference.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/ActionRegistry.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;

// Joins both fields into one string, so a single ElementsAre checks ids, titles and their order.
std::vector<std::string> idsAndTitles(const ActionRegistry& registry) {
  std::vector<std::string> entries;
  for (const auto& action : registry.all()) {
    entries.push_back(action.id + "/" + action.title);
  }
  return entries;
}

TEST(ActionRegistry, EmptyRegistryListsNothingAndTriggersNothing) {
  ActionRegistry registry;
  EXPECT_TRUE(registry.all().empty());
  EXPECT_FALSE(registry.trigger("groom"));
  EXPECT_FALSE(registry.trigger(""));
}

TEST(ActionRegistry, KeepsEveryRegistrationAndLastOneOfAnIdWins) {
  ActionRegistry registry;
  std::vector<std::string> ran;
  registry.registerAction("a", "A1", [&] { ran.push_back("A1"); });
  registry.registerAction("b", "B", [&] { ran.push_back("B"); });
  // Reusing "a" adds a third entry instead of replacing the first, yet trigger("a") runs A2 alone.
  registry.registerAction("a", "A2", [&] { ran.push_back("A2"); });

  EXPECT_THAT(idsAndTitles(registry), ElementsAre("a/A1", "b/B", "a/A2"));
  EXPECT_TRUE(registry.trigger("a"));
  EXPECT_TRUE(registry.trigger("b"));
  EXPECT_THAT(ran, ElementsAre("A2", "B"));
}

TEST(ActionRegistry, TriggerMatchesIdsExactly) {
  ActionRegistry registry;
  int runs = 0;
  registry.registerAction("groom", "Groom", [&] { ++runs; });
  // Case folding, trimming or prefix matching would each let one of these through and raise runs.
  for (const char* near : {"Groom", " groom", "groom ", "gro"}) {
    EXPECT_FALSE(registry.trigger(near)) << "'" << near << "' must not match";
  }
  EXPECT_EQ(runs, 0);
}

TEST(ActionRegistry, TriggerReportsTrueEvenWhenTheHandlerDoesNothing) {
  ActionRegistry registry;
  // An empty id is an ordinary key once registered; on an empty registry the same trigger returns
  // false.
  registry.registerAction("", "", [] {});
  EXPECT_TRUE(registry.trigger(""));
}

}  // namespace
}  // namespace KivoApp
