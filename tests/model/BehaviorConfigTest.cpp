/*
 * Checks that looking up an action or an idle state by id compares the whole text, case and blanks
 * included, and gives the first entry when two share an id. Each test fills a config in memory and
 * tells entries with equal ids apart by a second field.
 */
#include <gtest/gtest.h>

#include "KivoApp/model/BehaviorConfig.h"

namespace KivoApp {
namespace {

TEST(BehaviorConfig, ActionLookUpFindsTheFirstExactId) {
  BehaviorConfig config;
  config.actions = {ActionDef{.id = "groom", .clip = "first"},
                    ActionDef{.id = "groom ", .clip = "spaced"},
                    ActionDef{.id = "groom", .clip = "second"}};
  ASSERT_TRUE(config.action("groom"));
  EXPECT_EQ(config.action("groom")->clip, "first");
  EXPECT_EQ(config.action("groom ")->clip, "spaced");
  EXPECT_FALSE(config.action("Groom"));
  EXPECT_FALSE(config.action(""));
}

TEST(BehaviorConfig, IdleStateLookUpFindsTheFirstExactId) {
  BehaviorConfig config;
  config.profile.idleStates = {{.id = "sit", .action = "a", .posture = "sitting"},
                               {.id = "sit", .action = "b", .posture = "standing"}};
  ASSERT_TRUE(config.idleState("sit"));
  EXPECT_EQ(config.idleState("sit")->action, "a");
  EXPECT_FALSE(config.idleState("SIT"));
  EXPECT_FALSE(config.idleState("stand"));
}

}  // namespace
}  // namespace KivoApp
