// The shipped cat as data: its palette, the character grids of its parts and the pose
// description that clips animate. Every frame of the sprite set is drawn through drawCat().
//
//   Pose pose;  pose.eyes = Eyes::happy;  pose.dy = -2;
//   PixelCanvas frame = blankFrame();  drawCat(frame, pose);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KivoApp/model/Palette.h"
#include "KivoApp/model/PixelCanvas.h"

namespace KivoApp::SpriteArt {

// Art grid in cells, and pixels per cell on the 288 x 270 canvas.
inline constexpr int kGridWidth = 32;
inline constexpr int kGridHeight = 30;
inline constexpr int kCellPixels = 9;
inline constexpr int kCanvasWidth = kGridWidth * kCellPixels;
inline constexpr int kCanvasHeight = 270;
// Pixel row of the top of grid row 0 (the grid sits one pixel high so the ear tips of the
// sitting cat, grid row 4, start at canvas row 35).
inline constexpr int kGridTopPixel = -1;
// Grid rows of the sitting cat's ear tips and of the lowest paw row shared by every clip.
inline constexpr int kHeadTopRow = 4;
inline constexpr int kGroundRow = 25;
// Right-most grid column of the wall clips: nothing is drawn right of it.
inline constexpr int kWallColumn = 30;

// The colour of an art character; '.' and unknown characters are transparent.
Rgba artColour(char symbol);
// Every art character with a colour, in palette order (index 0 is transparent).
const std::string& artSymbols();

enum class Eyes { open, closed, half, happy, big, wide, angry, sad };
enum class Mouth { smile, open, yawn, hiss, tongue, chew };
enum class Ears { up, twitchLeft, twitchRight, flat };
// A front paw: resting, raised beside the head, reaching out sideways and up, stretched out
// level, held in front of the chest, or lifted to the mouth.
enum class Arm { down, up, reach, side, hold, face };
enum class Body { sit, loaf, curl, side, hang, belly, stand };
enum class Tail { rest, flickIn, flickOut, up, none };

struct Pose {
  Body body = Body::sit;
  int dx = 0;  // whole cat, in cells
  int dy = 0;
  int headDx = 0;  // head against the body
  int headDy = 0;
  Eyes eyes = Eyes::open;
  int lookX = 0;  // pupils, -1..1
  int lookY = 0;
  Mouth mouth = Mouth::smile;
  Ears ears = Ears::up;
  Arm left = Arm::down;  // screen-left paw
  Arm right = Arm::down;
  int leftLift = 0;  // extra rows a raised paw is lifted
  int rightLift = 0;
  Tail tail = Tail::rest;
  int squash = 0;       // rows taken off the cat's height (negative stretches), about the ground
  bool cheeks = true;   // blush marks
  bool puffed = false;  // spiky fur
  int walkStep = 0;     // side body: position in the walk cycle, 0..kWalkSteps-1
  bool walking = false;
  bool faceLeft = false;   // side body only
  bool tucked = false;     // resting loaf with the front paws tucked under
  bool screenLit = false;  // a screen's light on the muzzle
};

struct GridPoint {
  int x;
  int y;
};

// Top-left cell of the 2 x 2 front paw of a sitting cat in `pose` (dx, dy included), where
// props held in that paw go.
GridPoint pawAt(const Pose& pose, bool left);
// Top-left cell of the head of a sitting cat in `pose`.
GridPoint headAt(const Pose& pose);

inline constexpr int kWalkSteps = 13;

// A canvas of the art grid's size, all transparent.
PixelCanvas blankFrame();
// Draws the cat in `pose` over `canvas` (transparent cells of the cat leave it unchanged).
void drawCat(PixelCanvas& canvas, const Pose& pose);

// Copies the non-transparent cells of `layer` onto `canvas`, shifted by (dx, dy).
void overlay(PixelCanvas& canvas, const PixelCanvas& layer, int dx = 0, int dy = 0);
// Mirrors a pattern (rows of characters) left to right.
std::vector<std::string> mirrored(std::vector<std::string> pattern);
// Flips a pattern top to bottom.
std::vector<std::string> flipped(std::vector<std::string> pattern);
// Clears every cell right of `column` or below `row`.
void clearRightOf(PixelCanvas& canvas, int column);
void clearBelow(PixelCanvas& canvas, int row);
// Scales the drawing vertically about the ground row, taking `rows` off its height above it
// (negative `rows` stretches it).
void squashAboutGround(PixelCanvas& canvas, int rows, int topRow);
// Adds outline spikes around every drawn shape.
void puffOutline(PixelCanvas& canvas);

}  // namespace KivoApp::SpriteArt
