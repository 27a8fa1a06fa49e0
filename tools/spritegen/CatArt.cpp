/*
 * Draws one cat frame by stacking character layers, where a character names a palette colour and a
 * later layer covers an earlier one. drawCat() builds the cat on its own blank grid: the body for
 * the pose, then the head, then whatever must lie over the head, then spikes, mirroring, squash
 * and the final shift onto the caller's canvas. Most limbs, tails and trunks start as cell lists
 * from addStroke(), addBlock() and addBelly(), which outlinedShape() turns into a ringed layer;
 * heads and the sitting body come from fixed grids that are patched per pose. pawAt() and headAt()
 * repeat the sitting cat's placement sums, so props follow the drawing only while both use the
 * same origins and arm paths.
 */
#include "CatArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace KivoApp::SpriteArt {
namespace {

constexpr char kClear = PixelCanvas::kClear;
// The drawing code writes these symbols directly, so each needs an entry in kSwatches: artColour()
// turns an unlisted symbol transparent.
constexpr char kOutline = 'o';
constexpr char kFur = 'b';
constexpr char kStripe = 's';
constexpr char kCream = 'w';
constexpr char kScreenLight = 'l';

struct Cell {
  int x;
  int y;
};

struct Swatch {
  char symbol;
  Rgba colour;
};

// One colourway: a ginger tabby with a cream muzzle and chest, and the props' colours.
constexpr std::array<Swatch, 21> kSwatches{{
    {'o', {46, 30, 30, 255}},    {'b', {242, 158, 78, 255}},  {'s', {206, 112, 48, 255}},
    {'w', {255, 244, 228, 255}}, {'h', {255, 255, 255, 255}}, {'e', {40, 32, 46, 255}},
    {'p', {246, 146, 162, 255}}, {'r', {222, 58, 62, 255}},   {'y', {252, 210, 70, 255}},
    {'g', {104, 192, 92, 255}},  {'u', {82, 142, 232, 255}},  {'n', {150, 98, 56, 255}},
    {'k', {152, 152, 166, 255}}, {'d', {68, 68, 84, 255}},    {'l', {200, 242, 255, 255}},
    {'c', {80, 218, 228, 255}},  {'m', {172, 98, 214, 255}},  {'t', {176, 206, 86, 255}},
    {'f', {130, 180, 222, 255}}, {'S', {250, 206, 170, 255}}, {'z', {222, 236, 255, 255}},
}};

// The sitting cat's head, eyes left out (drawn per pose); 16 x 11 cells.
const std::vector<std::string> kHead{
    " oo          oo ", "obbo        obbo", "obpbo      obpbo", "obppboooooobppbo",
    "obbbbsbssbsbbbbo", "obbbbbbbbbbbbbbo", "obbbbbbbbbbbbbbo", "obbbbbbbbbbbbbbo",
    "opbbbbwppwbbbbpo", "obbbbwowwowbbbbo", " obbbwwwwwwbbbo ",
};
// The sitting body with both front paws down; 16 x 11 cells, below the head.
const std::vector<std::string> kSitBody{
    "  obbwwwwwwbbo  ", "  obbwwwwwwbbo  ", " obbbwwwwwwbbbo ", " obbbwwwwwwbbbo ",
    " obsbbwwwwbbsbo ", "obbsbbwwwwbbsbbo", "obbbbowwwwobbbbo", "obbbbowwwwobbbbo",
    "obbbowwoowwobbbo", "obbbowwoowwobbbo", " oooooooooooooo ",
};

// The head in profile, facing right, for the side views; eye left out. 15 x 11 cells.
const std::vector<std::string> kSideHead{
    "   oo    oo    ", "  obbo  obpo   ", "  obpbooobppo  ", " obbbbbbbbbbbo ",
    "obbsbsbbbbbbbo ", "obbbbbbbbbbbbo ", "obbbbbbbbbbbbwo", "opbbbbbbbwwwwpo",
    "obbbbbbbwwwowo ", " oobbbbbwwwwo  ", "   ooooooooo   ",
};
// Top-left of the single 2 x 2 eye, counted inside kSideHead.
constexpr Cell kSideEye{10, 5};

// Where the head and the sitting body start on the grid.
constexpr Cell kHeadOrigin{8, kHeadTopRow};
// The 11 is the row count of kHead, so the body starts at row 15, right under the chin. Its own 11
// rows then end on row 25, which is kGroundRow.
constexpr Cell kBodyOrigin{8, kHeadTopRow + 11};
constexpr Cell kLeftEye{3, 6};  // top-left of each 2 x 2 eye, in the head
constexpr Cell kRightEye{11, 6};

// Fills `cells` with `fill` on a fresh layer and rings the shape with outline.
PixelCanvas outlinedShape(const std::vector<std::pair<Cell, char>>& cells) {
  // Later entries overwrite earlier ones at the same cell. Callers rely on this by adding the fur
  // stroke first and the cream paw or striped tail tip after it.
  PixelCanvas layer = blankFrame();
  for (const auto& [cell, fill] : cells) {
    layer.set(fill, cell.x, cell.y);
  }
  // The ring goes into a copy while the tests read `layer`. Testing the copy would let fresh
  // outline cells count as shape and spread the outline across the grid.
  PixelCanvas ring = layer;
  for (int y = 0; y < layer.height; ++y) {
    for (int x = 0; x < layer.width; ++x) {
      if (layer.charAt(x, y) != kClear) {
        continue;
      }
      // All eight neighbours count, so the outline also closes around corners. A shape one cell in
      // size gets a full 3 x 3 block.
      bool touches = false;
      for (int oy = -1; oy <= 1 && !touches; ++oy) {
        for (int ox = -1; ox <= 1 && !touches; ++ox) {
          touches = layer.charAt(x + ox, y + oy) != kClear;  // '.' outside the grid
        }
      }
      if (touches) {
        ring.set(kOutline, x, y);
      }
    }
  }
  return ring;
}

// Cells of a two-cell-thick stroke through `points`.
void addStroke(std::vector<std::pair<Cell, char>>& cells, const std::vector<Cell>& points,
               char fill) {
  // Fewer than two points add nothing. Neighbouring segments share an end point, so some cells are
  // listed twice, which does no harm because they carry the same fill.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Cell a = points[i];
    const Cell b = points[i + 1];
    // One step per cell along the longer axis leaves no gaps. The floor of 1 keeps the division
    // below valid when both points coincide. From (13, 8) to (16, 7) there are 3 steps, giving
    // (13, 8), (14, 8), (15, 7) and (16, 7).
    const int steps = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1});
    for (int s = 0; s <= steps; ++s) {
      const int x = a.x + static_cast<int>(std::lround((b.x - a.x) * s / double(steps)));
      const int y = a.y + static_cast<int>(std::lround((b.y - a.y) * s / double(steps)));
      // Each point is the top-left of a 2 x 2 block, so the stroke extends right and down from the
      // path. Paw and tail tip blocks use the same anchor and therefore line up with the stroke's
      // end.
      for (const Cell c : {Cell{x, y}, Cell{x + 1, y}, Cell{x, y + 1}, Cell{x + 1, y + 1}}) {
        cells.push_back({c, fill});
      }
    }
  }
}

void addBlock(std::vector<std::pair<Cell, char>>& cells, Cell topLeft, int w, int h, char fill) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      cells.push_back({{topLeft.x + x, topLeft.y + y}, fill});
    }
  }
}

// An ellipse of fur with a cream belly below `bellyFrom` and stripes across the top.
void addBelly(std::vector<std::pair<Cell, char>>& cells, double cx, double cy, double rx, double ry,
              double bellyFrom, bool bellyUp) {
  for (int y = 0; y < kGridHeight; ++y) {
    for (int x = 0; x < kGridWidth; ++x) {
      // Tests the cell's centre, hence the 0.5. For the loaf, cy 21.5 and ry 3.6 accept rows 18 to
      // 24, so the outline added later reaches row 25, the ground row.
      const double nx = (x + 0.5 - cx) / rx;
      const double ny = (y + 0.5 - cy) / ry;
      if (nx * nx + ny * ny > 1.0) {
        continue;
      }
      // With `bellyUp` the cream lies above `bellyFrom` instead of below it. The limit on nx keeps
      // a fur margin at both flanks.
      const bool belly = bellyUp ? (y + 0.5 < bellyFrom && std::abs(nx) < 0.7)
                                 : (y + 0.5 > bellyFrom && std::abs(nx) < 0.75);
      // Stripes take every third grid column, counted from the grid's edge and not from the
      // ellipse. On an upturned belly the cream claims the middle of the upper rows first, so
      // stripes can appear only at the flanks.
      const bool stripe = !belly && (x % 3 == 0) && ny < -0.2;
      cells.push_back({{x, y}, belly ? kCream : (stripe ? kStripe : kFur)});
    }
  }
}

void drawEyes(PixelCanvas& head, const Pose& pose) {
  for (const Cell eye : {kLeftEye, kRightEye}) {
    const bool left = eye.x == kLeftEye.x;
    // The eyes mirror each other, so the brows of the sad and angry faces are placed by nearness
    // to the nose instead of by left and right.
    const int inner = left ? eye.x + 1 : eye.x;  // the column nearer the nose
    const int outer = left ? eye.x : eye.x + 1;
    switch (pose.eyes) {
      case Eyes::open:
      case Eyes::sad: {
        // The look offset moves the eye itself, highlight included, and applies to the open and
        // sad eyes alone. The sad brows stay at the unshifted position.
        const Cell at{eye.x + pose.lookX, eye.y + pose.lookY};
        head.stamp({"he", "ee"}, at.x, at.y);
        if (pose.eyes == Eyes::sad) {
          // The brow rises towards the nose, one row higher at the inner column. The angry case
          // slopes the other way, and its inner cell covers the top of the eye.
          head.set(kOutline, inner, eye.y - 2);
          head.set(kOutline, outer, eye.y - 1);
        }
        break;
      }
      case Eyes::closed:
        head.stamp({"oo"}, eye.x, eye.y + 1);
        break;
      case Eyes::half:
        head.stamp({"oo", "ee"}, eye.x, eye.y);
        break;
      case Eyes::happy:
        head.stamp({" oo ", "o  o"}, eye.x - 1, eye.y);
        break;
      case Eyes::big:
        // The 3 x 3 eye grows outward: the left one covers columns 2 to 4 and the right one 11 to
        // 13. The inner edges stay put, so the gap over the nose keeps its width.
        head.stamp({"hee", "eee", "eeh"}, left ? eye.x - 1 : eye.x, eye.y - 1);
        break;
      case Eyes::wide:
        head.stamp({"www", "wew", "www"}, left ? eye.x - 1 : eye.x, eye.y - 1);
        break;
      case Eyes::angry:
        head.stamp({"ee", "ee"}, eye.x, eye.y);
        head.set(kOutline, outer, eye.y - 1);
        head.set(kOutline, inner, eye.y);
        break;
    }
  }
}

// The smile is already part of kHead, so it needs no stamp. The other mouths overwrite the
// muzzle's last two rows, 9 and 10, or just one of them.
void drawMouth(PixelCanvas& head, Mouth mouth) {
  switch (mouth) {
    case Mouth::smile:
      break;
    case Mouth::open:
      head.stamp({"oppo", " oo "}, 6, 9);
      break;
    case Mouth::yawn:
      head.stamp({"oppo", "oppo"}, 6, 9);
      break;
    case Mouth::hiss:
      head.stamp({"owwo", "oppo"}, 6, 9);
      break;
    case Mouth::tongue:
      head.stamp({"pp"}, 7, 10);
      break;
    case Mouth::chew:
      head.stamp({"woow"}, 6, 9);
      break;
  }
}

void drawEars(PixelCanvas& head, Ears ears) {
  switch (ears) {
    case Ears::up:
      break;
    case Ears::twitchLeft:
      // Moves the ear tip one cell outward, from columns 1 and 2 to columns 0 and 1. The '.'
      // erases the old tip cell, whereas a space in a pattern leaves the cell below as it is.
      head.stamp({"oo.", "obbo"}, 0, 0);
      break;
    case Ears::twitchRight:
      head.stamp({".oo", "obbo"}, 13, 0);
      // The pattern's second row starts at column 13 and so leaves fur in column 15, the head's
      // last column. The outline is put back there.
      head.set(kOutline, 15, 1);
      head.set(kFur, 14, 1);
      break;
    case Ears::flat:
      head.stamp({"................", "................", "ooo..........ooo", "obpo........opbo"},
                 0, 0);
      // The full-width pattern above also wiped the top of the skull in row 3, so its outline is
      // drawn again in columns 5 to 10.
      head.stamp({"oooooo"}, 5, 3);
      break;
  }
}

// The profile has fewer expressions than the front head: half eyes look closed, wide eyes look
// big, and sad or angry eyes look open. Mouth, cheeks, look offsets, screen light and ear twitches
// have no effect here.
PixelCanvas sideHeadLayer(const Pose& pose) {
  PixelCanvas head(kSideHead);
  for (std::string& row : head.rows) {
    std::replace(row.begin(), row.end(), ' ', kClear);
  }
  switch (pose.eyes) {
    case Eyes::closed:
    case Eyes::half:
      head.stamp({"oo"}, kSideEye.x, kSideEye.y + 1);
      break;
    case Eyes::happy:
      head.stamp({" oo ", "o  o"}, kSideEye.x - 1, kSideEye.y);
      break;
    case Eyes::big:
    case Eyes::wide:
      head.stamp({"hee", "eee"}, kSideEye.x - 1, kSideEye.y);
      break;
    default:
      head.stamp({"he", "ee"}, kSideEye.x, kSideEye.y);
      break;
  }
  if (pose.ears == Ears::flat) {
    head.stamp({"...............", "...oo....oo...."}, 0, 0);
  }
  return head;
}

PixelCanvas headLayer(const Pose& pose) {
  PixelCanvas head(kHead);
  // The grids are padded with spaces; these become kClear so that the layer has one background
  // symbol, as the generated layers do.
  for (std::string& row : head.rows) {
    std::replace(row.begin(), row.end(), ' ', kClear);
  }
  drawEars(head, pose.ears);
  drawEyes(head, pose);
  drawMouth(head, pose.mouth);
  if (!pose.cheeks) {
    // The blush is part of kHead, so leaving it out means painting these two cells as fur.
    head.set(kFur, 1, 8);
    head.set(kFur, 14, 8);
  }
  // Must follow the eyes and mouth: the swap recolours every cream cell, including the whites of
  // wide eyes and the teeth of a hiss.
  if (pose.screenLit) {
    for (std::string& row : head.rows) {
      std::replace(row.begin(), row.end(), kCream, kScreenLight);
    }
  }
  return head;
}

// Shoulder and paw of a raised front paw, relative to the sitting body's origin.
std::pair<Cell, Cell> armPath(Arm arm, bool left) {
  // The paths are written for the left arm. A point is the left column of a two-cell-wide stroke,
  // so mirroring in the 16-column body gives 14 - x, not 15 - x: columns 3 and 4 become 11 and 12.
  const auto side = [left](Cell c) { return left ? c : Cell{14 - c.x, c.y}; };
  switch (arm) {
    case Arm::up:
      return {side({3, 2}), side({-1, -7})};
    case Arm::reach:
      return {side({3, 2}), side({-4, -3})};
    case Arm::side:
      return {side({3, 2}), side({-4, 2})};
    case Arm::hold:
      return {side({3, 2}), side({5, 4})};
    case Arm::face:
      return {side({3, 2}), side({6, -3})};
    case Arm::down:
      break;
  }
  // A resting paw has no stroke; both points name the paw already painted in kSitBody. pawAt()
  // needs this position for props beside a lowered paw.
  return {side({5, 8}), side({5, 8})};
}

// Paints fur and cream over the leg's outline and paw in kSitBody, so a raised arm doesn't leave a
// third paw on the floor. The two halves meet between columns 7 and 8, so either side can be
// erased alone.
void eraseSittingPaw(PixelCanvas& body, bool left) {
  if (left) {
    body.stamp({"bww", "bww"}, 5, 6);
    body.stamp({"bbww", "bbww"}, 4, 8);
  } else {
    body.stamp({"wwb", "wwb"}, 8, 6);
    body.stamp({"wwbb", "wwbb"}, 8, 8);
  }
}

PixelCanvas armLayer(Arm arm, bool left, int lift, Cell bodyOrigin) {
  const auto [shoulder, paw] = armPath(arm, left);
  const Cell from{bodyOrigin.x + shoulder.x, bodyOrigin.y + shoulder.y};
  // The lift raises the paw end while the shoulder stays fixed, so the arm stretches or tilts
  // instead of moving as a whole. pawAt() subtracts the same lift.
  const Cell to{bodyOrigin.x + paw.x, bodyOrigin.y + paw.y - lift};
  std::vector<std::pair<Cell, char>> cells;
  addStroke(cells, {from, to}, kFur);
  addBlock(cells, to, 2, 2, kCream);
  return outlinedShape(cells);
}

// Every path starts at the same point inside the body's outline. The body is drawn over that root,
// so the tail seems to come from behind and only its free end moves between poses.
std::vector<Cell> sittingTail(Tail tail, Cell body) {
  const auto at = [body](int x, int y) { return Cell{body.x + x, body.y + y}; };
  switch (tail) {
    case Tail::flickIn:
      return {at(13, 8), at(16, 7), at(17, 4), at(15, 2)};
    case Tail::flickOut:
      return {at(13, 8), at(16, 7), at(18, 5), at(19, 3)};
    case Tail::up:
      return {at(13, 8), at(16, 6), at(17, 2), at(16, -1)};
    case Tail::rest:
    case Tail::none:
      break;
  }
  return {at(13, 8), at(16, 7), at(17, 4), at(17, 2)};
}

// Needs at least one point, since the last one places the striped tip.
PixelCanvas tailLayer(const std::vector<Cell>& points) {
  std::vector<std::pair<Cell, char>> cells;
  addStroke(cells, points, kFur);
  const Cell tip = points.back();
  addBlock(cells, tip, 2, 2, kStripe);
  return outlinedShape(cells);
}

void drawSitting(PixelCanvas& cat, const Pose& pose) {
  const Cell body{kBodyOrigin.x, kBodyOrigin.y};
  if (pose.tail != Tail::none) {
    overlay(cat, tailLayer(sittingTail(pose.tail, body)));
  }
  PixelCanvas sit(kSitBody);
  for (std::string& row : sit.rows) {
    std::replace(row.begin(), row.end(), ' ', kClear);
  }
  if (pose.left != Arm::down) {
    eraseSittingPaw(sit, true);
  }
  if (pose.right != Arm::down) {
    eraseSittingPaw(sit, false);
  }
  overlay(cat, sit, body.x, body.y);
  // A raised head keeps its neck: the body's top row reaches up to the chin.
  for (int row = body.y + pose.headDy; row < body.y; ++row) {
    // With headDy = -2 this fills rows 13 and 14. A head that is level or lowered leaves the loop
    // empty, and the head drawn afterwards covers any overlap.
    overlay(cat, PixelCanvas({sit.rows.front()}), body.x, row);
  }
}

void drawArms(PixelCanvas& cat, const Pose& pose, Cell body) {
  if (pose.left != Arm::down) {
    overlay(cat, armLayer(pose.left, true, pose.leftLift, body));
  }
  if (pose.right != Arm::down) {
    overlay(cat, armLayer(pose.right, false, pose.rightLift, body));
  }
}

// A lying or resting cat seen from the front: a wide loaf with the head lowered onto it.
void drawLoaf(PixelCanvas& cat, const Pose& pose, bool curled) {
  std::vector<std::pair<Cell, char>> cells;
  if (pose.tail != Tail::none && !curled) {
    // Rows grow downward, so flicking out lowers the free end of the tail by one row and flicking
    // in raises it by one. Other visible tails keep the resting height.
    const int flick = pose.tail == Tail::flickOut ? 1 : (pose.tail == Tail::flickIn ? -1 : 0);
    PixelCanvas tail = tailLayer({{23, 21}, {26, 21}, {27, 19 + flick}, {26, 17 + flick}});
    overlay(cat, tail);
  }
  addBelly(cells, 16, 21.5, 10.5, 3.6, 22.6, false);
  overlay(cat, outlinedShape(cells));
  // A curled cat shows neither paws nor this tail; drawCat() adds its tail after the head.
  if (!curled && !pose.tucked) {
    std::vector<std::pair<Cell, char>> paws;
    addBlock(paws, {11, 23}, 3, 1, kCream);
    addBlock(paws, {18, 23}, 3, 1, kCream);
    overlay(cat, outlinedShape(paws));
  }
}

void drawCurlTail(PixelCanvas& cat) {
  overlay(cat, tailLayer({{25, 20}, {25, 23}, {20, 23}, {12, 23}, {9, 22}}));
}

// The side view, facing right: a long body, four legs stepping through the walk cycle, the
// tail up behind; the head is the front head turned to look ahead.
void drawSide(PixelCanvas& cat, const Pose& pose) {
  constexpr double kPi = 3.14159265358979323846;
  const double phase = pose.walkStep / double(kWalkSteps);
  // Gives a leg's forward reach and lift at its point in the cycle. The sine swings the paw
  // between -2 and 2 columns, and the cosine is positive while the paw travels forward, so it's
  // off the ground on the forward swing and down while moving back. At step 0, offset 0 gives
  // reach 0 and lift 1; offset 0.5 gives reach 0 and lift 0.
  const auto stride = [&](double offset) {
    if (!pose.walking) {
      return std::pair{0, 0};
    }
    const double angle = 2 * kPi * (phase + offset);
    const int reach = static_cast<int>(std::lround(1.6 * std::sin(angle)));
    const int lift = std::cos(angle) > 0.35 ? 1 : 0;
    return std::pair{reach, lift};
  };
  const double tailSway = pose.walking ? std::sin(2 * kPi * phase) : 0.0;
  const int sway = static_cast<int>(std::lround(tailSway));
  // The two lower points stay fixed and the upper two sway by at most one column, so the tail
  // bends without leaving the body.
  overlay(cat, tailLayer({{7, 17}, {5, 14}, {5 + sway, 11}, {6 + sway, 8}}));
  // Far legs first (darker), then the body, then the near legs.
  const struct {
    // Diagonal legs share an offset: the near hind leg moves with the far front leg, and the other
    // two follow half a cycle later.
    int hipX;
    double offset;
    bool near;
  } legs[] = {{8, 0.5, false}, {17, 0.0, false}, {6, 0.0, true}, {15, 0.5, true}};
  const auto drawLeg = [&](int hipX, double offset, bool near) {
    const auto [reach, lift] = stride(offset);
    std::vector<std::pair<Cell, char>> cells;
    addStroke(cells, {{hipX, 19}, {hipX + reach, 23 - lift}}, near ? kFur : kStripe);
    // The paw is two rows high, so without lift it fills rows 23 and 24 and its outline rests on
    // row 25, the ground row.
    addBlock(cells, {hipX + reach, 23 - lift}, 2, 2, kCream);
    overlay(cat, outlinedShape(cells));
  };
  for (const auto& leg : legs) {
    if (!leg.near) {
      drawLeg(leg.hipX, leg.offset, false);
    }
  }
  std::vector<std::pair<Cell, char>> body;
  addBelly(body, 12.5, 17.5, 8.5, 3.8, 19.2, false);
  overlay(cat, outlinedShape(body));
  for (const auto& leg : legs) {
    if (leg.near) {
      drawLeg(leg.hipX, leg.offset, true);
    }
  }
}

// On its back: belly up, paws in the air, the head upside down at the left.
void drawBelly(PixelCanvas& cat, const Pose& pose) {
  overlay(cat, tailLayer({{26, 22}, {28, 20}, {28, 17}}));
  std::vector<std::pair<Cell, char>> body;
  addBelly(body, 19.5, 21.5, 8, 3.6, 21.0, true);
  overlay(cat, outlinedShape(body));
  // Odd and even steps swap which paws are high: the four paws start at rows 13, 14, 13, 14 and
  // then at 14, 13, 14, 13.
  const int kick = pose.walkStep % 2;
  for (const auto& [hip, paw] :
       {std::pair{Cell{14, 19}, Cell{13, 13 + kick}}, std::pair{Cell{17, 19}, Cell{17, 14 - kick}},
        std::pair{Cell{21, 19}, Cell{21, 13 + kick}},
        std::pair{Cell{24, 19}, Cell{25, 14 - kick}}}) {
    std::vector<std::pair<Cell, char>> leg;
    addStroke(leg, {hip, paw}, kFur);
    addBlock(leg, paw, 2, 2, kCream);
    overlay(cat, outlinedShape(leg));
  }
  // The flip is top to bottom only, so left and right features keep their sides. The 11 rows end
  // on the ground row with the ear tips lowest. The head offsets of the pose aren't used for this
  // body.
  PixelCanvas head(flipped(headLayer(pose).rows));
  overlay(cat, head, 1, kGroundRow - 10);
}

// Held up by the scruff: the body hangs below the head, paws dangling.
void drawHanging(PixelCanvas& cat, const Pose& pose) {
  // Each paddle position lasts two steps, so a full cycle takes four.
  const int paddle = pose.walkStep % 4 < 2 ? 0 : 1;
  overlay(cat, tailLayer({{18, 21}, {20, 23}, {21, 24}}));
  std::vector<std::pair<Cell, char>> body;
  addBelly(body, 16, 19, 5.5, 4.6, 17.5, false);
  for (const auto& [hip, paw] : {std::pair{Cell{12, 21}, Cell{12, 23 - paddle}},
                                 std::pair{Cell{18, 21}, Cell{18, 22 + paddle - 1}}}) {
    // The hind legs join the trunk's cell list before the outline is made, so no line separates
    // them from the body. The front legs below are outlined on their own and stand out against it.
    addStroke(body, {hip, paw}, kFur);
    addBlock(body, paw, 2, 1, kCream);
  }
  overlay(cat, outlinedShape(body));
  for (const auto& [shoulder, paw] : {std::pair{Cell{11, 16}, Cell{9, 19 + paddle}},
                                      std::pair{Cell{19, 16}, Cell{21, 20 - paddle}}}) {
    std::vector<std::pair<Cell, char>> arm;
    addStroke(arm, {shoulder, paw}, kFur);
    addBlock(arm, paw, 2, 2, kCream);
    overlay(cat, outlinedShape(arm));
  }
}

}  // namespace

// Repeats the sum in armLayer() and adds the whole-cat shift. A left paw that is up with lift 1
// and dy = -2 is at x = 8 - 1 = 7 and y = 15 - 7 - 1 - 2 = 5. Squash isn't included, so a prop on
// a squashed cat needs its own adjustment.
GridPoint pawAt(const Pose& pose, bool left) {
  const Cell paw = armPath(left ? pose.left : pose.right, left).second;
  const int lift = left ? pose.leftLift : pose.rightLift;
  return {kBodyOrigin.x + paw.x + pose.dx, kBodyOrigin.y + paw.y - lift + pose.dy};
}

GridPoint headAt(const Pose& pose) {
  return {kHeadOrigin.x + pose.headDx + pose.dx, kHeadOrigin.y + pose.headDy + pose.dy};
}

Rgba artColour(char symbol) {
  // Symbols are case-sensitive: 's' and 'S' are different colours.
  for (const Swatch& swatch : kSwatches) {
    if (swatch.symbol == symbol) {
      return swatch.colour;
    }
  }
  return Palette::kTransparent;
}

const std::string& artSymbols() {
  // Built once, on the first call. A symbol's index is its place in kSwatches plus one, so
  // reordering that table renumbers the palette.
  static const std::string symbols = [] {
    std::string all(1, kClear);
    for (const Swatch& swatch : kSwatches) {
      all.push_back(swatch.symbol);
    }
    return all;
  }();
  return symbols;
}

PixelCanvas blankFrame() {
  return PixelCanvas::blank(kGridWidth, kGridHeight);
}

void overlay(PixelCanvas& canvas, const PixelCanvas& layer, int dx, int dy) {
  for (int y = 0; y < layer.height; ++y) {
    for (int x = 0; x < layer.width; ++x) {
      const char symbol = layer.charAt(x, y);
      // Background cells are passed over, so an overlay can add or recolour cells but can't erase
      // them.
      if (symbol != kClear && symbol != PixelCanvas::kSkip) {
        canvas.set(symbol, x + dx, y + dy);
      }
    }
  }
}

// Each row is reversed within its own length, so rows must be padded to equal width or the shorter
// ones shift sideways.
std::vector<std::string> mirrored(std::vector<std::string> pattern) {
  for (std::string& row : pattern) {
    std::reverse(row.begin(), row.end());
  }
  return pattern;
}

std::vector<std::string> flipped(std::vector<std::string> pattern) {
  std::reverse(pattern.begin(), pattern.end());
  return pattern;
}

void clearRightOf(PixelCanvas& canvas, int column) {
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = column + 1; x < canvas.width; ++x) {
      canvas.set(kClear, x, y);
    }
  }
}

void clearBelow(PixelCanvas& canvas, int row) {
  for (int y = row + 1; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      canvas.set(kClear, x, y);
    }
  }
}

void squashAboutGround(PixelCanvas& canvas, int rows, int topRow) {
  if (rows == 0) {
    return;
  }
  // Squashing reads rows above the one being written, which the loop has already replaced, so it
  // reads from a copy.
  const PixelCanvas source = canvas;
  const double height = kGroundRow - topRow + 1;
  // The floor of 1 keeps the divisor positive when `rows` is as large as the height or larger.
  const double scaled = std::max(height - rows, 1.0);
  for (int y = 0; y <= kGroundRow; ++y) {
    const double fromGround = (kGroundRow - y) * height / scaled;
    // Each target row takes the nearest source row, so squashing drops rows and stretching repeats
    // them. With topRow 4 the height is 22; for rows = 2, target row 6 reads 25 - round(19 * 22 /
    // 20) = 4, which moves the ear tips down two rows. Row 25 maps to itself, and rows below it
    // aren't touched.
    const int sourceRow = kGroundRow - static_cast<int>(std::lround(fromGround));
    for (int x = 0; x < canvas.width; ++x) {
      canvas.set(sourceRow >= 0 ? source.charAt(x, sourceRow) : kClear, x, y);
    }
  }
}

void puffOutline(PixelCanvas& canvas) {
  // Neighbours are read from the copy, so a new spike can't start another one beside it.
  const PixelCanvas source = canvas;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      // The remainder picks every third column and shifts by one column per row: 0, 3, 6 in row 0
      // and 1, 4, 7 in row 1. Rows from the ground down get no spikes, which keeps the feet level.
      if (source.charAt(x, y) != kClear || (x + 2 * y) % 3 != 0 || y > kGroundRow - 1) {
        continue;
      }
      for (const Cell n : {Cell{x - 1, y}, Cell{x + 1, y}, Cell{x, y - 1}, Cell{x, y + 1}}) {
        if (source.charAt(n.x, n.y) == kOutline) {
          canvas.set(kOutline, x, y);
          break;
        }
      }
    }
  }
}

void drawCat(PixelCanvas& canvas, const Pose& pose) {
  // Drawn on a separate grid because the spikes, mirroring and squash act on a whole canvas and
  // would otherwise change what the caller has already drawn.
  PixelCanvas cat = blankFrame();
  Cell head{kHeadOrigin.x + pose.headDx, kHeadOrigin.y + pose.headDy};
  switch (pose.body) {
    case Body::sit:
      drawSitting(cat, pose);
      break;
    case Body::loaf:
    case Body::curl:
      drawLoaf(cat, pose, pose.body == Body::curl);
      // The lying body is low, so the head drops to rows 12 to 22 and overlaps it.
      head.y += 8;
      break;
    case Body::side:
    case Body::stand:
      drawSide(cat, pose);
      head = {head.x + 2, head.y + 3};
      break;
    case Body::hang:
      drawHanging(cat, pose);
      break;
    case Body::belly:
      drawBelly(cat, pose);
      break;
  }
  if (pose.body == Body::side || pose.body == Body::stand) {
    overlay(cat, sideHeadLayer(pose), head.x, head.y);
  } else if (pose.body != Body::belly) {
    overlay(cat, headLayer(pose), head.x, head.y);
  }
  // Comes after the head so that the tail wraps in front of the chin.
  if (pose.body == Body::curl) {
    drawCurlTail(cat);
  }
  if (pose.body == Body::sit) {
    // Comes after the head so that a paw lifted to the mouth covers the face.
    drawArms(cat, pose, kBodyOrigin);
  }
  if (pose.puffed) {
    puffOutline(cat);
  }
  if ((pose.body == Body::side || pose.body == Body::stand) && pose.faceLeft) {
    // Mirrors about the middle of the grid before the shift below, so dx moves the cat in the same
    // screen direction whichever way it faces.
    cat = PixelCanvas(mirrored(cat.rows));
  }
  // The scale is based on the sitting cat's height for every body, so a lower pose loses fewer
  // rows than `squash` says.
  squashAboutGround(cat, pose.squash, kHeadTopRow);
  overlay(canvas, cat, pose.dx, pose.dy);
}

}  // namespace KivoApp::SpriteArt
