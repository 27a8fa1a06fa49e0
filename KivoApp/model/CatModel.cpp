/*
 * Builds the cat as a character grid by painting a few cells over a constant drawing. canvas()
 * starts from base(), adds the cheeks, then takes one of three paths: carets, closed eyes, or open
 * eyes shifted by lookOffset(). The cell constants are tied to the drawing in base(), so moving
 * the head there needs matching coordinates here.
 */
#include "KivoApp/model/CatModel.h"

#include <algorithm>

namespace KivoApp::CatModel {
namespace {

constexpr char kOutline = 'o';
constexpr char kEye = 'e';
constexpr char kCheek = 'c';

// A zero-based column and row in base(); y grows downwards, so looking up is -1.
struct Cell {
  int x;
  int y;
};

// Left and right features mirror each other across the head: paired columns add up to 27, as in 9
// + 18 and 10 + 17.
constexpr Cell kLeftCheek{9, 7};
constexpr Cell kRightCheek{18, 7};
constexpr Cell kLeftEye{10, 6};
constexpr Cell kRightEye{17, 6};
constexpr Cell kLeftCaret[] = {{9, 7}, {10, 6}, {11, 7}};
constexpr Cell kRightCaret[] = {{16, 7}, {17, 6}, {18, 7}};

// Where the open eyes move for a facing, relative to the centred eyes.
Cell lookOffset(Facing facing) {
  switch (facing) {
    case Facing::left:
      return {-1, 0};
    case Facing::right:
      return {1, 0};
    case Facing::up:
      return {0, -1};
    case Facing::down:
      return {0, 1};
    case Facing::center:
      break;
  }
  return {0, 0};
}

void drawClosedEye(PixelCanvas& canvas, Cell eye) {
  canvas.set(kOutline, eye.x, eye.y);
}

}  // namespace

const std::vector<std::string>& base() {
  static const std::vector<std::string> rows{
      ".........bbb.....bb.............", ".........bbo....obb.............",
      "........obboooooobbo............", "........obbbbbbbbbbo............",
      ".......obbbbbbbbbbbbo...........", ".......bbbbbbbbbbbbbb...........",
      ".......bbbbbbbbbbbbbb...........", ".......bbbbbobbobbbbb...........",
      "......obbbbbboobbbbbbo..........", "......obbbbbbbbbbbbbbo..........",
      ".....obbbbbbbbbbbbbbbo..........", ".....obbbbbbbbbbbbbbbo..........",
      ".....obbbbbbbbbbbbbbbo.obo......", ".....obbbbbbbbbbbbbbbo.obb......",
      ".....obbbbbbbbbbbbbbbo..bb......", ".....obbbbbbbbbbbobbbo..bb......",
      ".....obbbbbbbbobbobbbooobb......", ".......bbbbobbobbobbobbbo.......",
      ".......ooobboooboooooooo........",
  };
  return rows;
}

int width() {
  std::size_t longest = 0;
  for (const std::string& row : base()) {
    longest = std::max(longest, row.size());
  }
  return static_cast<int>(longest);
}

int height() {
  return static_cast<int>(base().size());
}

PixelCanvas canvas(PetState state, Facing facing, bool blink) {
  PixelCanvas cat(base());
  cat.set(kCheek, kLeftCheek.x, kLeftCheek.y);
  cat.set(kCheek, kRightCheek.x, kRightCheek.y);
  // Must follow the cheeks, because the outer caret ends at (9, 7) and (18, 7) overwrite them. The
  // early return makes emoting win over blink and facing.
  if (state == PetState::emoting) {
    for (const Cell cell : kLeftCaret) {
      cat.set(kOutline, cell.x, cell.y);
    }
    for (const Cell cell : kRightCaret) {
      cat.set(kOutline, cell.x, cell.y);
    }
    return cat;
  }
  if (blink || state == PetState::sleeping) {
    drawClosedEye(cat, kLeftEye);
    drawClosedEye(cat, kRightEye);
    return cat;
  }
  const Cell offset = lookOffset(facing);
  // Facing down puts this eye at (10, 7), right beside the cheek at (9, 7); a larger shift could
  // cover it.
  cat.set(kEye, kLeftEye.x + offset.x, kLeftEye.y + offset.y);
  cat.set(kEye, kRightEye.x + offset.x, kRightEye.y + offset.y);
  return cat;
}

}  // namespace KivoApp::CatModel
