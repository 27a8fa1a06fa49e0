/*
 * Checks the text form, order and hashing of the model's enumerations. A shared helper compares a
 * hand-written table with each enumeration, going from value to text and back, so a renamed, moved
 * or added case fails until the table is changed too. Further tests cover inexact text, which
 * enumerations offer a list of all their cases, and use as keys in hashed containers.
 */
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/PetEnums.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;

template <class E>
using TextTable = std::vector<std::pair<E, std::string_view>>;

// Every case's text is its case name, and that text parses back to the same case.
template <class E>
void expectTextValues(const TextTable<E>& table) {
  // A case added to the names but not to the table is caught here. The assertion leaves only this
  // helper, so the tables of the other enumerations are still checked.
  ASSERT_EQ(table.size(), EnumText<E>::names.size()) << "the table lists every case";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& [value, text] = table[i];
    // The numeric value must equal the row, so reordering cases fails even when all texts are
    // right: PetState::walking, for instance, has to stay 2.
    EXPECT_EQ(static_cast<std::size_t>(value), i) << text << " keeps its position";
    EXPECT_EQ(toString(value), text);
    EXPECT_EQ(fromString<E>(text), value) << text;
  }
}

TEST(PetEnums, TextValuesAreTheCaseNamesInOrder) {
  // Each call names its enumeration because the compiler cannot deduce E from a braced list.
  expectTextValues<Posture>({{Posture::standing, "standing"},
                             {Posture::sitting, "sitting"},
                             {Posture::sleeping, "sleeping"},
                             {Posture::working, "working"}});
  expectTextValues<PetState>({{PetState::idle, "idle"},
                              {PetState::lookingAtCursor, "lookingAtCursor"},
                              {PetState::walking, "walking"},
                              {PetState::sleeping, "sleeping"},
                              {PetState::busy, "busy"},
                              {PetState::emoting, "emoting"},
                              {PetState::dragging, "dragging"}});
  expectTextValues<BehaviorMode>({{BehaviorMode::autonomous, "autonomous"},
                                  {BehaviorMode::focused, "focused"},
                                  {BehaviorMode::doNotDisturb, "doNotDisturb"}});
  expectTextValues<Facing>({{Facing::center, "center"},
                            {Facing::left, "left"},
                            {Facing::right, "right"},
                            {Facing::up, "up"},
                            {Facing::down, "down"}});
  expectTextValues<WallSide>({{WallSide::left, "left"}, {WallSide::right, "right"}});
  expectTextValues<SystemActivity>({{SystemActivity::idle, "idle"},
                                    {SystemActivity::music, "music"},
                                    {SystemActivity::video, "video"},
                                    {SystemActivity::movie, "movie"},
                                    {SystemActivity::office, "office"},
                                    {SystemActivity::coding, "coding"},
                                    {SystemActivity::terminal, "terminal"}});
  expectTextValues<MediaOverlay>({{MediaOverlay::none, "none"},
                                  {MediaOverlay::music, "music"},
                                  {MediaOverlay::video, "video"}});
}

TEST(PetEnums, ParsingAcceptsOnlyTheExactText) {
  for (std::string_view text :
       {"Standing", "STANDING", " standing", "standing ", "stand", "standings", ""}) {
    EXPECT_EQ(fromString<Posture>(text), std::nullopt) << "'" << text << "'";
  }
  // These names have capitals inside, so the lowercase forms show that parsing does not ignore
  // case there either.
  EXPECT_EQ(fromString<PetState>("lookingatcursor"), std::nullopt);
  EXPECT_EQ(fromString<BehaviorMode>("donotdisturb"), std::nullopt);
}

// Both enumerations contain "music" and "video", so "none" is a text that shows each parses
// against its own names; the activity for nothing going on is idle.
TEST(PetEnums, NoneIsAMediaOverlayButNotASystemActivity) {
  EXPECT_EQ(fromString<MediaOverlay>("none"), MediaOverlay::none);
  EXPECT_EQ(fromString<SystemActivity>("none"), std::nullopt);
}

// True when allCases<E> can be named for E. It turns what would be a compile error into a false
// value that a static_assert can test.
template <class E>
concept HasAllCases = requires {
  allCases<E>;
};

TEST(PetEnums, AllCasesListsEveryCaseInOrderForTheModelEnumerationsOnly) {
  EXPECT_THAT(allCases<Posture>, ElementsAre(Posture::standing, Posture::sitting, Posture::sleeping,
                                             Posture::working));
  EXPECT_THAT(allCases<PetState>, ElementsAre(PetState::idle, PetState::lookingAtCursor,
                                              PetState::walking, PetState::sleeping, PetState::busy,
                                              PetState::emoting, PetState::dragging));
  EXPECT_THAT(allCases<BehaviorMode>, ElementsAre(BehaviorMode::autonomous, BehaviorMode::focused,
                                                  BehaviorMode::doNotDisturb));
  EXPECT_THAT(allCases<Facing>,
              ElementsAre(Facing::center, Facing::left, Facing::right, Facing::up, Facing::down));
  EXPECT_THAT(allCases<WallSide>, ElementsAre(WallSide::left, WallSide::right));
  // Giving either of these two enumerations a case list would stop the build here, so leaving them
  // out is part of what is checked.
  static_assert(!HasAllCases<SystemActivity>);
  static_assert(!HasAllCases<MediaOverlay>);
}

TEST(PetEnums, EqualCasesHashAlikeSoTheyKeyHashedContainers) {
  const std::unordered_set<PetState> states(allCases<PetState>.begin(), allCases<PetState>.end());
  // A case listed twice would collapse in the set and make it smaller than the list.
  EXPECT_EQ(states.size(), allCases<PetState>.size());
  for (PetState state : allCases<PetState>) {
    // The second value takes the way through text and back, so equal cases reached by different
    // routes must share a hash. Dereferencing is fine because the text comes from toString and
    // parses again.
    EXPECT_EQ(std::hash<PetState>{}(state),
              std::hash<PetState>{}(*fromString<PetState>(toString(state))));
    EXPECT_TRUE(states.contains(state));
  }
  // The repeated music counts as one key, so a single element remains.
  const std::unordered_set<SystemActivity> activities{SystemActivity::music, SystemActivity::music};
  EXPECT_EQ(activities.size(), 1u);
}

}  // namespace
}  // namespace KivoApp
