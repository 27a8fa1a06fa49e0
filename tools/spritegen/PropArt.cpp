/*
 * Holds the props as small character grids, one string per row and one character per art cell, and
 * computes the portal, whose width varies. Within each pattern all rows have the same length,
 * padded with spaces. A character absent from artSymbols() raises no error: FrameWriter gives it
 * index 0 and the cell comes out transparent.
 */
#include "PropArt.h"

#include <cmath>

namespace KivoApp::SpriteArt::PropArt {

const Pattern ball{" oo ", "oryo", "orro", " oo "};
const Pattern mouse{" oo    ", "okpko  ", "okkkkoo", " ooooo "};
const Pattern butterflyOpen{"oo oo", "mmomm", "mmomm", " o o "};
// Two cells narrower than the open shape, so it has to sit one column further right to stay
// centred: the middle is column 1 here and column 2 there.
const Pattern butterflyShut{" o ", "mom", "mom", " o "};
const Pattern heart{"r r", "rrr", " r "};
const Pattern bigHeart{" oo oo ", "orrorro", "orrrrro", " orrro ", "  oro  ", "   o   "};
const Pattern sparkle{" y ", "yyy", " y "};
const Pattern note{"  uu", "  u ", "  u ", "uuu ", "uu  "};
const Pattern tear{"u", "u"};
const Pattern angerMark{"r r", " r ", "r r"};
const Pattern desk{"oooooooooooooooo", "onnnnnnnnnnnnnno", "oooooooooooooooo",
                   " on          no ", " on          no ", " oo          oo "};
const Pattern paper{"oooooo", "owkwwo"};
const Pattern quill{" w", "ww", "w ", "k "};
const Pattern phoneLit{"oooo", "ollo", "ollo", "ollo", "oooo"};
// Same 4 x 5 outline as phoneLit, so either can replace the other at the same position.
const Pattern phoneDim{"oooo", "oclo", "ollo", "olco", "oooo"};
const Pattern needles{"k  k", " kk ", " kk ", "k  k"};
const Pattern yarn{" oo ", "ommo", "ommo", " oo "};
const Pattern comic{"oooooo", "oyryyo", "oyyyro", "oooooo"};
const Pattern fish{"f  ff ", "ffffff", "f  ff "};
const Pattern fishHanging{" f ", "fff", "fef", "fff", " f ", "f f"};
const Pattern cracker{"y yy", "yyyy", "y yy"};
const Pattern cloud{"  kk kk  ", " kzzkzzk ", "kzzzzzzzk", "kzzzzzzzk", " kzzzzzk ", "  kkkkk  "};
const Pattern puffSmall{"kk", "kk"};
const Pattern puffTiny{"k"};
const Pattern guitar{"      oo", "     ono", "    ono ", " ooon   ",
                     "oyyyo   ", "oyoyo   ", "oyyyo   ", " ooo    "};
const Pattern tv{"oooooooo", "occccclo", "occcccco", "occcccco",
                 "occcccco", "oooooooo", "   oo   ", "  oooo  "};
const Pattern tvLit{"oooooooo", "olllllco", "ollllllo", "ollllllo",
                    "ollllllo", "oooooooo", "   oo   ", "  oooo  "};
const Pattern popcorn{" wyw ", "wywyw", "orwro", "orwro", "orwro", "ooooo"};
const Pattern kernel{"w"};
const Pattern papers{"ooooooo", "owwwwwo", "owkkkwo", "owwwwwo", "owkkwwo", "ooooooo"};
const Pattern rubberStamp{" oo ", "onno", " oo ", "orro"};
const Pattern stampMark{"rr", "rr"};
const Pattern laptop{"oooooooooooo", "okkkkkkkkkko", "okkkkkkkkkko",
                     "okkkkkkkkkko", "oooooooooooo", "odddddddddddo"};
const Pattern camera{" oo   ", "oooooo", "odkkdo", "odkkdo", "oooooo"};
const Pattern flash{"y   y", " y y ", "  y  ", " y y ", "y   y"};
const Pattern camcorder{"ooooo  ", "oddddoo", "oddddko", "oddddoo", "ooooo  "};
const Pattern bowlFood{" nnnnnn ", "onnnnnno", "ouuuuuuo", " oooooo "};
// The blank first row keeps the height equal to bowlFood, so the lower rows line up when both use
// the same position.
const Pattern bowlWater{"        ", "occcccco", "ouuuuuuo", " oooooo "};
const Pattern glove{"oooo", "orro", "orro", "oooo"};
const Pattern partyHat{"  y  ", " omo ", " mym ", "omymo"};
const Pattern balloon{" ooo ", "orrro", "orrro", "orrro", " ooo ",
                      "  k  ", "  k  ", "  k  ", "  k  "};
const Pattern santaHat{"     ww", "  oooww", " orrro ", "orrrrro", "wwwwwww"};
const Pattern snowflake{"z"};
const Pattern wisp{" tt", "tg ", " gt", "tg ", " t "};
const Pattern speedLine{"kkk"};
const Pattern dust{"k k", " k "};
const Pattern hand{"  ouuuuo  ", "  ouuuuo  ", "  ouuuuo  ", " oSSSSSSo ",
                   "oSSSSSSSSo", "oSSSSSSSSo", " oSoSoSoo "};
const Pattern bubbleSmall{"uu", "uu"};
const Pattern bubbleBig{" uu ", "uzzu", "uzzu", " uu "};
const Pattern sweat{" u", "uu"};
const Pattern crumbs{"n n", " n "};

// Both halves return 3 rows, with the other half's rows left as spaces, so stamping them at one
// position joins them into a single ellipse. The width must not be negative, as the cast would
// turn it into a huge size; 0 gives three empty strings.
Pattern portal(int width, bool frontHalf) {
  Pattern rows(3, std::string(static_cast<std::size_t>(width), ' '));
  const double rx = width / 2.0;
  for (int y = 0; y < 3; ++y) {
    if ((y == 0) == frontHalf) {
      continue;  // the top row is the far rim, drawn behind the cat
    }
    for (int x = 0; x < width; ++x) {
      // Adding 0.5 measures from the cell's centre, which keeps the left and right sides
      // symmetric.
      const double nx = (x + 0.5 - rx) / rx;
      const double ny = (y + 0.5 - 1.5) / 1.5;
      const double r = nx * nx + ny * ny;
      if (r <= 1.0) {
        // The squared distance picks the ring. For width 8, row 1 reads mcddddcm. In row 0 ny
        // squared is 0.44, so x = 0 gives 0.77 + 0.44 = 1.21 and stays blank, x = 1 gives 0.84 and
        // m, and x = 2 gives 0.59 and c.
        rows[y][x] = r > 0.6 ? 'm' : (r > 0.3 ? 'c' : 'd');
      }
    }
  }
  return rows;
}

}  // namespace KivoApp::SpriteArt::PropArt
