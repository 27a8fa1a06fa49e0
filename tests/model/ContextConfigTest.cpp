/*
 * Checks how optional context settings become usable values. Unset timings give defaults and set
 * ones come through unchanged, bundle lists become sets looked up by kind, and variant lists are
 * looked up by activity, with movie borrowing from video and terminal from coding. Each test
 * builds a config in memory and reads it through the accessors.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/ContextConfig.h"

namespace KivoApp {
namespace {

using Names = std::vector<std::string>;
using Variants = std::map<std::string, Names>;

TEST(ContextConfig, EmptySectionGivesEveryDefault) {
  const ContextConfig context;
  EXPECT_EQ(context.audioSustain(), 2.5);
  EXPECT_EQ(context.movieIdle(), 60);
  EXPECT_EQ(context.debounce(), 3);
  EXPECT_EQ(context.cooldown(), 5);
  EXPECT_EQ(context.hold(), 15);
  EXPECT_EQ(context.breakCount(), 2);
  // An unset list has to read as an empty set, so callers need no separate test for a kind that
  // was left out.
  for (const char* kind : {"music", "video", "browser", "office", "coding", "terminal"}) {
    EXPECT_TRUE(context.bundles(kind).empty()) << kind;
  }
  for (auto activity :
       {SystemActivity::idle, SystemActivity::music, SystemActivity::video, SystemActivity::movie,
        SystemActivity::office, SystemActivity::coding, SystemActivity::terminal}) {
    EXPECT_TRUE(context.variantList(activity).empty()) << toString(activity);
  }
}

TEST(ContextConfig, TimingsPassThroughUnclamped) {
  // Zero and negative values would expose both clamping and a zero mistaken for "unset": a
  // movieIdleSec of 0 must stay 0 and not turn into the default 60.
  const ContextConfig context{.audioSustainSec = -1,
                              .movieIdleSec = 0,
                              .debounceSec = 0.5,
                              .cooldownSec = -5,
                              .holdSec = 0,
                              .breakActionsMax = -1};
  EXPECT_EQ(context.audioSustain(), -1);
  EXPECT_EQ(context.movieIdle(), 0);
  EXPECT_EQ(context.debounce(), 0.5);
  EXPECT_EQ(context.cooldown(), -5);
  EXPECT_EQ(context.hold(), 0);
  EXPECT_EQ(context.breakCount(), -1);
}

TEST(ContextConfig, BundlesListsEachKindOnceAndOnlyForKnownKinds) {
  const ContextConfig context{.music = Names{"a.music", "a.music", "b.music"},
                              .video = Names{"v"},
                              .browser = Names{"firefox"},
                              .office = Names{"o"},
                              .coding = Names{"c"},
                              .terminal = Names{"t"}};
  // Kinds match by exact text, so "Music" finds nothing. "movie" and "idle" name activities but
  // not bundle kinds, and like any unknown kind here they give an empty set rather than an error.
  const struct {
    const char* kind;
    std::set<std::string> expected;
  } cases[] = {
      {"music", {"a.music", "b.music"}},
      {"video", {"v"}},
      {"browser", {"firefox"}},
      {"office", {"o"}},
      {"coding", {"c"}},
      {"terminal", {"t"}},
      {"Music", {}},
      {"movie", {}},
      {"idle", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(context.bundles(c.kind), c.expected) << c.kind;
  }
}

TEST(ContextConfig, VariantListFallsBackOnlyFromMovieAndTerminal) {
  const Names v{"v1"};
  const Names m{"m1"};
  const Names c{"c1", "c2"};
  const Names i{"i1"};
  // An empty list counts as missing for the fallback: with movie empty and video holding v1, movie
  // gives v1, while a movie list holding m1 wins over video. Office has no fallback, so its empty
  // list stays empty even beside a filled coding list. An empty map and an absent one both give an
  // empty list.
  const struct {
    std::optional<Variants> variants;
    SystemActivity activity;
    Names expected;
  } cases[] = {
      {Variants{{"video", v}}, SystemActivity::movie, v},
      {Variants{{"video", v}}, SystemActivity::video, v},
      {Variants{{"video", v}}, SystemActivity::music, {}},
      {Variants{{"movie", {}}, {"video", v}}, SystemActivity::movie, v},
      {Variants{{"movie", m}, {"video", v}}, SystemActivity::movie, m},
      {Variants{{"movie", {}}}, SystemActivity::movie, {}},
      {Variants{{"coding", c}}, SystemActivity::terminal, c},
      {Variants{{"coding", c}}, SystemActivity::coding, c},
      {Variants{{"coding", c}}, SystemActivity::office, {}},
      {Variants{{"music", {}}}, SystemActivity::music, {}},
      {Variants{{"idle", i}}, SystemActivity::idle, i},
      {Variants{{"video", v}}, SystemActivity::idle, {}},
      {Variants{{"office", {}}, {"coding", c}}, SystemActivity::office, {}},
      {Variants{}, SystemActivity::movie, {}},
      {std::nullopt, SystemActivity::terminal, {}},
  };
  for (const auto& k : cases) {
    const ContextConfig context{.variants = k.variants};
    EXPECT_EQ(context.variantList(k.activity), k.expected) << toString(k.activity);
  }
}

}  // namespace
}  // namespace KivoApp
