/*
 * Pins the cat's pixel grid by sampling single characters from the canvas drawn for a state, a
 * facing and a blink flag. The tests cover the grid size, open eyes that shift with the facing,
 * closed eyes and the emoting face.
 */
#include <gtest/gtest.h>

#include "KivoApp/model/CatModel.h"

namespace {

using KivoApp::Facing;
using KivoApp::PetState;
namespace CatModel = KivoApp::CatModel;

TEST(CatModelTest, BaseIsThirtyTwoByNineteen) {
  EXPECT_EQ(CatModel::width(), 32);
  EXPECT_EQ(CatModel::height(), 19);
  const auto cat = CatModel::canvas(PetState::idle, Facing::center, false);
  EXPECT_EQ(cat.width, 32);
  EXPECT_EQ(cat.height, 19);
}

TEST(CatModelTest, OpenEyesFollowTheFacing) {
  struct Case {
    Facing facing;
    int leftX, rightX, y;
  };
  // Measured from the centre eyes at (10,6) and (17,6), a facing moves both eyes by one pixel:
  // left gives columns 9 and 16, up gives row 5.
  for (const Case c : {Case{Facing::center, 10, 17, 6}, Case{Facing::left, 9, 16, 6},
                       Case{Facing::right, 11, 18, 6}, Case{Facing::up, 10, 17, 5},
                       Case{Facing::down, 10, 17, 7}}) {
    const auto cat = CatModel::canvas(PetState::idle, c.facing, false);
    EXPECT_EQ(cat.charAt(c.leftX, c.y), 'e') << toString(c.facing);
    EXPECT_EQ(cat.charAt(c.rightX, c.y), 'e') << toString(c.facing);
  }
}

TEST(CatModelTest, SleepingOrBlinkingClosesTheEyesWithCheeksKept) {
  struct Case {
    PetState state;
    bool blink;
  };
  for (const Case c : {Case{PetState::sleeping, false}, Case{PetState::sleeping, true},
                       Case{PetState::idle, true}, Case{PetState::walking, true}}) {
    // Open eyes facing right would sit at columns 11 and 18, so 'o' at 10 and 17 shows that closed
    // eyes ignore the facing.
    const auto cat = CatModel::canvas(c.state, Facing::right, c.blink);
    EXPECT_EQ(cat.charAt(10, 6), 'o') << toString(c.state);
    EXPECT_EQ(cat.charAt(17, 6), 'o') << toString(c.state);
    EXPECT_EQ(cat.charAt(11, 6), 'b') << "no open eye for " << toString(c.state);
    EXPECT_EQ(cat.charAt(9, 7), 'c');
    EXPECT_EQ(cat.charAt(18, 7), 'c');
  }
}

TEST(CatModelTest, EmotingDrawsCaretsOverTheCheeksWhateverTheBlink) {
  for (const bool blink : {false, true}) {
    const auto cat = CatModel::canvas(PetState::emoting, Facing::center, blink);
    // Each eye is a three-pixel caret, the left one peaking at (10,6) with feet at (9,7) and
    // (11,7). The outer feet, at columns 9 and 18, cover the cheek pixels.
    for (const auto& [x, y] : {std::pair{9, 7}, {10, 6}, {11, 7}, {16, 7}, {17, 6}, {18, 7}}) {
      EXPECT_EQ(cat.charAt(x, y), 'o') << x << "," << y << " blink " << blink;
    }
  }
}

}  // namespace
