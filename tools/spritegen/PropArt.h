// The props and effects of the shipped set as character grids (spaces are see-through), in
// the cat's palette: toys, work tools, food, hats, hearts and the portal.
//
//   shot.ahead(PropArt::ball, 20, 22);
#pragma once

#include <string>
#include <vector>

namespace KivoApp::SpriteArt::PropArt {

using Pattern = std::vector<std::string>;

extern const Pattern ball, mouse, butterflyOpen, butterflyShut, heart, bigHeart, sparkle, note,
    tear, angerMark, desk, paper, quill, phoneLit, phoneDim, needles, yarn, comic, fish,
    fishHanging, cracker, cloud, puffSmall, puffTiny, guitar, tv, tvLit, popcorn, kernel, papers,
    rubberStamp, stampMark, laptop, camera, flash, camcorder, bowlFood, bowlWater, glove, partyHat,
    balloon, santaHat, snowflake, wisp, speedLine, dust, hand, bubbleSmall, bubbleBig, sweat,
    crumbs;

// A portal on the ground `width` cells wide centred on column `centre`: the back half of the
// ring (behind the cat) or the front half.
Pattern portal(int width, bool frontHalf);

}  // namespace KivoApp::SpriteArt::PropArt
