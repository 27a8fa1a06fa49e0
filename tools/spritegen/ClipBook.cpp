/*
 * Holds the list of animation clips of a pixel-art cat and turns one frame of a clip into a
 * picture. The add functions append clips whose callbacks set the pose, and draw props behind or
 * ahead of the cat, from a frame's index and progress. drawFrame fills in a fresh Shot, runs the
 * callback and then stacks the back layer, the cat and the front layer. As callbacks work only
 * from the Shot and values they captured, frames can be drawn in any order. One-shots are built to
 * begin and end on poses that other clips share, often the plain sitting cat, so a pose changed at
 * a clip's end can break a join. A prop placed from a paw or the head must be drawn after the pose
 * fields that move it.
 */
#include "ClipBook.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PropArt.h"

namespace KivoApp::SpriteArt {
namespace {

namespace P = PropArt;
constexpr double kPi = 3.14159265358979323846;
// Columns the wall clips place the hidden cat at, so that its head peeks past the wall line.
constexpr int kPeekShift = 14;
constexpr int kGroundTop = kGroundRow;  // bottom row of props standing on the floor
// Column of the food and water bowls.
constexpr int kBowlX = 6;
// Sideways hops at least this far land crouched, so the ears stay out of the top-right corner.
constexpr int kFarHop = 3;

// lround takes halves away from zero, so 0.5 gives 1 and -0.5 gives -1. Swings to the left and
// right therefore come out equally wide.
int rounded(double value) {
  return static_cast<int>(std::lround(value));
}
// With a whole number of cycles the value at phase 1 equals that at phase 0, which lets a looping
// clip wrap without a jump.
double wave(double phase, double cycles = 1) {
  return std::sin(2 * kPi * phase * cycles);
}
// Both limits are excluded, so a frame exactly on `from` or `to` doesn't count.
bool between(double t, double from, double to) {
  return t > from && t < to;
}
// 0 at both ends of a one-shot, 1 through its middle half.
double plateau(double t) {
  // The ramp takes a quarter of the clip at each end. In a 14-frame clip frame 1 has t = 1/13 and
  // gives 0.31, frame 2 gives 0.62, frame 3 gives 0.92 and frame 4 reaches 1.
  return std::clamp(std::min(t, 1 - t) * 4, 0.0, 1.0);
}
// Height of a hop at progress `t` of the hop, as a (negative) row offset.
int hop(double t, double height) {
  // Progress outside 0..1 is clamped to a landed cat. With height 3, a quarter of the way gives
  // 2.12 and so -2, and halfway gives -3.
  return -rounded(height * std::sin(kPi * std::clamp(t, 0.0, 1.0)));
}
// False on the first and last frame, where the callbacks then leave the default sitting pose. A
// clip of one or two frames has no inner frame at all.
bool inner(const Shot& s) {
  return s.index > 0 && s.index < s.count - 1;
}
// Progress of a one-shot mapped onto the open middle (0 and 1 are the sitting ends).
bool active(const Shot& s, double from = 0.1, double to = 0.9) {
  // With the default limits a 20-frame clip is active on frames 2 to 17: frame 1 has t = 0.053 and
  // frame 18 has 0.947. Clips that test inner() for a prop and active() for the pose show the prop
  // a frame before the cat reacts and a frame after.
  return inner(s) && between(s.t, from, to);
}

// The values are positional and must follow the field order of ClipSpec. Fields that have no
// parameter here, such as wallClip, are set on the returned spec before it goes into the book.
ClipSpec once(std::string name, int frames, double fps, std::function<void(Shot&)> draw) {
  return {std::move(name), frames, fps, false, std::nullopt, 0, false, std::move(draw)};
}
// Differs from once() only in the loop flag. Callbacks of looping clips mostly use s.p or a
// remainder of s.index, whose period has to divide the frame count for a smooth wrap.
ClipSpec looping(std::string name, int frames, double fps, std::function<void(Shot&)> draw) {
  return {std::move(name), frames, fps, true, std::nullopt, 0, false, std::move(draw)};
}

// --- shared bits of poses -------------------------------------------------------------------

void blinkAt(Shot& s, std::initializer_list<int> frames) {
  // Touches the eyes only on a listed frame, so an expression set earlier survives on the others.
  // A number past the end of the clip simply never matches.
  for (const int f : frames) {
    if (s.index == f) {
      s.pose.eyes = Eyes::closed;
    }
  }
}

// Four seconds at 24 frames and 6 fps. The small movements are kept away from the first and last
// frames, so both show the plain sitting pose and the loop has no visible seam.
void sitIdle(Shot& s) {
  blinkAt(s, {9});
  if (s.index == 10) {
    s.pose.eyes = Eyes::half;
  }
  if (s.index == 15) {
    s.pose.ears = Ears::twitchLeft;
  }
  if (s.index == 16) {
    s.pose.ears = Ears::twitchRight;
  }
  if (s.index >= 18 && s.index <= 21) {
    s.pose.tail = s.index % 2 == 0 ? Tail::flickOut : Tail::flickIn;
  }
}

// The half-shut eyes are the base state and must be set before the blink on frames 12 and 13,
// which overrides them.
void restIdle(Shot& s) {
  s.pose.body = Body::loaf;
  s.pose.eyes = Eyes::half;
  if (s.index == 12 || s.index == 13) {
    s.pose.eyes = Eyes::closed;
  }
  if (s.index >= 17 && s.index <= 20) {
    s.pose.tail = s.index % 2 == 0 ? Tail::flickOut : Tail::flickIn;
  }
}

// Sitting down onto the belly (progress 0..1): squash, then the loaf.
void lowering(Shot& s, double progress) {
  // Below 0.55 the body type stays as it was and only the squash grows; from there the loaf takes
  // over with no squash. In the 10-frame "lie" clip frames 2, 3 and 4 squash by 1, 5 and 10 rows,
  // and frame 5 is the first loaf. Feeding in falling progress plays the same movement as getting
  // up.
  if (progress < 0.2) {
    return;
  }
  if (progress < 0.55) {
    s.pose.squash = rounded(14 * (progress - 0.2) / 0.35);
    return;
  }
  s.pose.body = Body::loaf;
}

void walker(Shot& s, int step, bool faceLeft) {
  s.pose.body = Body::side;
  s.pose.walking = true;
  // The % operator keeps the sign of its left side, so the second round brings a negative step
  // into 0..kWalkSteps-1: -1 becomes the last step.
  s.pose.walkStep = ((step % kWalkSteps) + kWalkSteps) % kWalkSteps;
  s.pose.faceLeft = faceLeft;
  s.pose.lookX = faceLeft ? -1 : 1;
  // The cosine runs through two periods per walk cycle, so the head goes between offset 0 and 1
  // twice, once for each half of the stride.
  s.pose.headDy = rounded(0.5 - 0.5 * std::cos(4 * kPi * s.pose.walkStep / double(kWalkSteps)));
}

// Sets the arm types only. The lifts are separate fields, and callers set them before asking pawAt
// for a position.
void holdBoth(Shot& s) {
  s.pose.left = Arm::hold;
  s.pose.right = Arm::hold;
}

// A prop held between both paws, `dy` rows above the paws.
void heldProp(Shot& s, const P::Pattern& prop, int dy = 0) {
  // The position comes from the pose as it is now, so arms, lifts and body offset must be final
  // before this call.
  const GridPoint paw = pawAt(s.pose, true);
  // Width is taken from the first row, so the pattern must not be empty and its rows should be
  // equally long.
  const int width = static_cast<int>(prop.front().size());
  // Centres the prop three columns right of the left paw's column; a width of 8 starts at paw.x -
  // 1. With dy = 0 its last row lands on paw.y + 1, the lower row of the two-row paw, and since dy
  // is added, a larger value moves the prop down.
  s.ahead(prop, paw.x + 3 - width / 2, paw.y - static_cast<int>(prop.size()) + 2 + dy);
}

// Redraws the paws over a held prop.
void pawsOver(Shot& s) {
  // The front layer covers the cat, so a held prop would hide the cat's own paws. Call this after
  // the prop and with the pose unchanged since, or the blocks land beside the paws.
  for (const bool left : {true, false}) {
    const GridPoint paw = pawAt(s.pose, left);
    s.ahead({"ww", "ww"}, paw.x, paw.y);
  }
}

void onePaw(Shot& s, const P::Pattern& prop, bool left, int dx = 0, int dy = 0) {
  // Uses the pose at the time of the call, so set this arm and its lift first; dx and dy then
  // shift the prop's top left corner from the paw's.
  const GridPoint paw = pawAt(s.pose, left);
  s.ahead(prop, paw.x + dx, paw.y + dy);
}

void floatUp(Shot& s, const P::Pattern& prop, int x, int fromRow, double progress) {
  // Over progress 0..1 the prop climbs six rows, so from row 14 it stands on row 11 at 0.5 and on
  // row 8 at 1.
  s.ahead(prop, x, fromRow - rounded(progress * 6));
}

// --- sessions: enter, loop and done built from one "busy" pose ------------------------------

// A session: `busy` draws the loop pose at loop phase p; enter blends in, done blends out.
struct Session {
  // Prefix of the three clip names: "write" gives "writeenter", "writeloop" and "writedone".
  std::string name;
  // The phase is in 0..1, short of 1, while looping, and 0 in the blends. A phase of -1 marks the
  // reach for the props, so a busy function must test p < 0 before it uses p as a phase.
  std::function<void(Shot&, double)> busy;  // pose and props at phase p
  int enterFrames = 12;
  // Many busy functions turn p back into a frame number with rounded(p * 16), so their beats count
  // on this default. A session with another loop length needs the matching factor, as the fish
  // sessions have with 12.
  int loopFrames = 16;
  int doneFrames = 12;
  double loopFps = 8;
};

void addSession(std::vector<ClipSpec>& book, const Session& session) {
  // Copied because the stored callbacks outlive `session`, which is often a temporary. Each of the
  // three clips then captures its own copy.
  const auto busy = session.busy;
  book.push_back(once(session.name + "enter", session.enterFrames, 10, [busy](Shot& s) {
    // Of the default 12 frames, 0 and 1 show the sitting cat, 2 to 4 the reach, and 5 to 11 the
    // pose at phase 0. That is exactly frame 0 of the loop, so the two clips join without a jump.
    if (s.t > 0.45) {
      busy(s, 0);
    } else if (s.t > 0.15) {
      // Set before busy() runs, so that busy() can still override the gaze.
      s.pose.lookY = 1;
      busy(s, -1);  // reaching for the props
    }
  }));
  // s.p stops short of 1, at 15/16 on the last of 16 frames, so the wrap to frame 0 doesn't show
  // the same phase twice.
  book.push_back(looping(session.name + "loop", session.loopFrames, session.loopFps,
                         [busy](Shot& s) { busy(s, s.p); }));
  book.push_back(once(session.name + "done", session.doneFrames, 10, [busy](Shot& s) {
    // Starts from the loop's phase 0 pose. With 12 frames the pose holds through frame 5, the
    // props are gone from frame 6 with a happy face, and frames 10 and 11 are the plain sitting
    // cat.
    if (s.t < 0.5) {
      busy(s, 0);
    } else if (s.t < 0.85) {
      s.pose.eyes = Eyes::happy;
    }
  }));
}

// --- the clip list --------------------------------------------------------------------------

void addIdleClips(std::vector<ClipSpec>& book) {
  book.push_back(looping("stand_sit", 24, 6, sitIdle));
  book.push_back(looping("sitrest", 24, 6, restIdle));
  // One frame per walk step, so the wrap from the last frame to the first is the same size of step
  // as the others. The spec is held in a variable because seconds and firstNumber have to be set
  // apart.
  ClipSpec walk = looping("walk", kWalkSteps, 12, [](Shot& s) { walker(s, s.index, false); });
  walk.seconds = 3.25;
  walk.firstNumber = 37;
  book.push_back(walk);
  book.push_back(once("stand", 10, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    s.pose.body = Body::stand;
    s.pose.lookX = 1;
    // A head shake: frames 3 to 6 throw the head left, right, left, right, and the dust jumps by a
    // row in the same rhythm.
    if (s.index >= 3 && s.index <= 6) {
      s.pose.headDx = s.index % 2 == 0 ? 1 : -1;
      s.pose.ears = Ears::flat;
      s.pose.eyes = Eyes::closed;
      s.ahead(P::dust, 3, 22 - s.index % 2);
    }
  }));
  book.push_back(looping("talk", 8, 8, [](Shot& s) {
    s.pose.mouth = s.index % 2 == 1 ? Mouth::open : Mouth::smile;
    // The head rises on frames 1 and 5. Both are odd, so it lifts only while the mouth is open.
    s.pose.headDy = s.index % 4 == 1 ? -1 : 0;
    blinkAt(s, {6});
  }));
  book.push_back(looping("dragged", 8, 8, [](Shot& s) {
    s.pose.body = Body::hang;
    s.pose.walkStep = s.index;
    // Blinks on frames 3 and 7, which gives two equal halves in the 8-frame loop.
    s.pose.eyes = s.index % 4 == 3 ? Eyes::closed : Eyes::wide;
    s.pose.mouth = Mouth::open;
    s.ahead(P::sweat, 6, 7 + s.index % 2);
  }));
  book.push_back(looping("sleeploop", 16, 4, [](Shot& s) {
    s.pose.body = Body::curl;
    s.pose.eyes = Eyes::closed;
    s.pose.headDx = -3;
    // One breath lasts 8 frames, two seconds at 4 fps, so the 16-frame loop holds two whole
    // breaths.
    s.pose.squash = s.index % 8 < 4 ? 0 : 1;
    // Swells from 0 to 3 at mid-loop and back. Frame 2 gives 0.44 and shows no bubble, frame 3
    // gives 0.93 and the small one, and frame 8 gives 3 and the big one.
    const int size = rounded(1.5 - 1.5 * std::cos(2 * kPi * s.p));
    if (size >= 2) {
      s.ahead(P::bubbleBig, 6, 18);
    } else if (size == 1) {
      s.ahead(P::bubbleSmall, 8, 19);
    }
  }));
  book.push_back(looping("idleloop", 20, 8, [](Shot& s) {
    const int i = s.index;
    if (i >= 2 && i <= 5) {
      s.pose.lookX = -1;
      // The eyes lead: they look left on frames 2 to 5, while the head follows on 3 and 4 only.
      // The glance to the right works the same way.
      s.pose.headDx = i >= 3 && i <= 4 ? -1 : 0;
    } else if (i >= 8 && i <= 11) {
      s.pose.lookX = 1;
      s.pose.headDx = i >= 9 && i <= 10 ? 1 : 0;
    } else if (i >= 13 && i <= 15) {
      s.pose.lookY = -1;
    }
    blinkAt(s, {17});
    // Five frames at rest and five flicked out, a period of 10 that fits twice into the 20 frames.
    s.pose.tail = i % 10 < 5 ? Tail::rest : Tail::flickOut;
  }));
  book.push_back(looping("swayidle", 24, 8, [](Shot& s) {
    // Rounds to -1, 0 or 1. The factor 1.2 makes the head lean once the sine passes about 0.42,
    // where a factor of 1 would wait until 0.5.
    s.pose.headDx = rounded(1.2 * wave(s.p));
    s.pose.lookX = s.pose.headDx;
    s.pose.tail =
        wave(s.p) > 0.3 ? Tail::flickIn : (wave(s.p) < -0.3 ? Tail::flickOut : Tail::rest);
    // Frames 6 and 18 are the two far points of the sway, where the sine is 1 and -1.
    blinkAt(s, {6, 18});
  }));
}

void portalRing(Shot& s, int width) {
  // The width formulas of both portal clips reach 0, so a closed portal is a normal input and
  // draws nothing.
  if (width <= 0) {
    return;
  }
  // Centred on column 16: a width of 20 starts at column 6.
  const int x = 16 - width / 2;
  // One part goes behind the cat and the other ahead of it, so the cat appears to pass through the
  // middle of the ring.
  s.behind(P::portal(width, false), x, kGroundTop - 2);
  s.ahead(P::portal(width, true), x, kGroundTop - 2);
}

void addPortalAndWallClips(std::vector<ClipSpec>& book) {
  book.push_back(once("portalin", 20, 12, [](Shot& s) {
    const int i = s.index;
    // Opens over frames 0 to 4 as 4, 8, 12, 16, 20, stays at 20 through frame 14, then closes as
    // 15, 10, 5, 0. The max() keeps the last frame, which would give -5, at 0.
    const int width = i < 5 ? 4 + i * 4 : (i < 15 ? 20 : std::max(0, 20 - (i - 14) * 5));
    portalRing(s, width);
    if (i < 5) {
      s.catShown = false;
    } else if (i < 11) {
      // The cat comes up four rows per frame, from 24 rows down on frame 5 to 4 rows down on frame
      // 10.
      s.pose.dy = (11 - i) * 4;
      s.pose.eyes = Eyes::wide;
      // Hides the part of the cat still below the ring. drawFrame applies the cut to the cat
      // alone, so the ring stays whole.
      s.catCutBelow = kGroundTop - 1;
    } else if (i < 14) {
      // The argument is 0.25, 0.5 and 0.75 on frames 11 to 13, a hop of 2, 3 and 2 rows out of the
      // portal; frame 14 then takes up the landing.
      s.pose.dy = hop((i - 10) / 4.0, 3);
      s.pose.eyes = Eyes::happy;
      s.pose.left = s.pose.right = Arm::up;
    } else if (i == 14) {
      s.pose.squash = 2;
    }
  }));
  book.push_back(once("portalout", 20, 12, [](Shot& s) {
    const int i = s.index;
    // Nothing on frames 0 to 2 while the cat crouches, then 6, 12 and 18, and 20 from frame 6
    // through 13. Closing gives 16, 12, 8, 4, 0, and max() holds the last frame at 0.
    const int width =
        i < 3 ? 0 : (i < 6 ? (i - 2) * 6 : (i < 14 ? 20 : std::max(0, 20 - (i - 13) * 4)));
    portalRing(s, width);
    if (i == 1 || i == 2) {
      s.pose.squash = 2 * i;
      s.pose.eyes = Eyes::happy;
    } else if (i >= 3 && i < 6) {
      s.pose.dy = hop((i - 2) / 4.0, 3);
      s.pose.left = s.pose.right = Arm::up;
      s.pose.eyes = Eyes::happy;
    } else if (i >= 6 && i < 13) {
      // Sinks four rows per frame, from 4 on frame 6 to 28 on frame 12. From frame 13 the cat
      // isn't drawn at all and the ring closes over an empty floor.
      s.pose.dy = (i - 5) * 4;
      s.pose.left = s.pose.right = Arm::up;
      s.pose.eyes = Eyes::closed;
      s.catCutBelow = kGroundTop - 1;
    } else if (i >= 13) {
      s.catShown = false;
    }
  }));
  // Peeking from behind the wall: the sitting cat shifted right, cut at the wall line.
  const auto peeking = [](Shot& s) {
    // All three wall clips use this pose where they meet: "walkoutright" ends in it, "peekright"
    // holds it and "peekout" begins with it. A change here keeps the joins intact; a change in
    // just one of the clips doesn't.
    s.pose.dx = kPeekShift;
    s.pose.lookX = -1;
    s.pose.headDx = -1;
    s.pose.tail = Tail::none;
  };
  ClipSpec walkout = once("walkoutright", 20, 12, [peeking](Shot& s) {
    const int i = s.index;
    if (i == 1) {
      s.pose.body = Body::stand;
      s.pose.lookX = 1;
    } else if (i >= 2 && i <= 16) {
      walker(s, i, false);
      // Two columns per frame, from 2 on frame 2 to 30 on frame 16, so the cat walks past the wall
      // line, where drawFrame wipes it.
      s.pose.dx = (i - 1) * 2;
    } else if (i > 16) {
      peeking(s);
      // Gives 6, 3 and 0 on frames 17 to 19, so the last frame is the exact peeking pose.
      s.pose.squash = (19 - i) * 3;  // rises behind the wall to peek back
    }
  });
  // Makes drawFrame clear everything right of the wall column; without it the shifted cat would
  // show in full.
  walkout.wallClip = true;
  book.push_back(walkout);
  ClipSpec peek = looping("peekright", 16, 6, [peeking](Shot& s) {
    peeking(s);
    blinkAt(s, {6});
    if (s.index == 11 || s.index == 12) {
      s.pose.ears = Ears::twitchLeft;
    }
    if (s.index >= 3 && s.index <= 4) {
      s.pose.lookY = 1;
    }
  });
  peek.wallClip = true;
  book.push_back(peek);
  ClipSpec peekout = once("peekout", 14, 12, [peeking](Shot& s) {
    const int i = s.index;
    if (i < 3) {
      peeking(s);
      s.pose.squash = 3 * i;  // ducks behind the wall before stepping out
    } else if (i < 12) {
      walker(s, i, true);
      // Walks back one column per frame, from 9 on frame 3 to 1 on frame 11. Frame 12 then sits at
      // offset 0 still looking left, and frame 13 is the plain pose.
      s.pose.dx = (11 - i) + 1;
    } else if (i == 12) {
      s.pose.lookX = -1;
    }
  });
  peekout.wallClip = true;
  book.push_back(peekout);
}

void addLookClips(std::vector<ClipSpec>& book) {
  // Directions are in screen terms: x is -1 for left and 1 for right, y is -1 for up and 1 for
  // down.
  const struct {
    const char* name;
    int x;
    int y;
  } looks[] = {{"lookright", 1, 0},    {"lookupright", 1, -1}, {"lookup", 0, -1},
               {"lookupleft", -1, -1}, {"lookleft", -1, 0},    {"lookdownleft", -1, 1},
               {"lookdown", 0, 1},     {"lookdownright", 1, 1}};
  for (const auto& look : looks) {
    // Copied into locals so the callback can hold plain values. The table is gone when this
    // function returns, and a captured reference to an entry would dangle.
    const int x = look.x;
    const int y = look.y;
    book.push_back(once(look.name, 16, 10, [x, y](Shot& s) {
      const double a = plateau(s.t);
      // Two stages from one ramp. With 16 frames the eyes and a one-column head turn show on
      // frames 1 to 14, and the stronger turn below on frames 3 to 12, so the head settles back in
      // the same steps it went out.
      if (a > 0.2) {
        s.pose.lookX = x;
        s.pose.lookY = y;
        s.pose.headDx = x;
      }
      if (a > 0.6) {
        s.pose.headDx = 2 * x;  // the head turns on past the eyes
        s.pose.headDy = y;
        s.pose.ears = x < 0 ? Ears::twitchLeft : (x > 0 ? Ears::twitchRight : Ears::up);
      }
      if (s.index == 8) {
        s.pose.eyes = Eyes::closed;
      }
    }));
  }
}

// One side of a mirrored pair: `left` is the screen-left version.
void addReactionPair(std::vector<ClipSpec>& book, const char* leftName, const char* rightName,
                     const std::function<void(Shot&, bool)>& draw) {
  // Both clips store their own copy of `draw`. The flag picks the side, so the callback has to
  // mirror its columns and directions itself.
  book.push_back(once(leftName, 14, 12, [draw](Shot& s) { draw(s, true); }));
  book.push_back(once(rightName, 14, 12, [draw](Shot& s) { draw(s, false); }));
}

// Returns a reference into the given pose so that callers can assign through it. It's valid only
// as long as that pose is.
Arm& sideArm(Pose& pose, bool left) {
  return left ? pose.left : pose.right;
}
int& sideLift(Pose& pose, bool left) {
  return left ? pose.leftLift : pose.rightLift;
}

void addReactionClips(std::vector<ClipSpec>& book) {
  book.push_back(once("reactup1", 14, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.lookY = -1;
    // A three-frame beat: the arm reaches, then goes up with a lift of 2, then stays up without
    // the lift.
    s.pose.right = s.index % 3 == 0 ? Arm::reach : Arm::up;
    s.pose.rightLift = s.index % 3 == 1 ? 2 : 0;
    s.pose.mouth = Mouth::open;
  }));
  book.push_back(once("reactup2", 14, 12, [](Shot& s) {
    const double a = plateau(s.t);
    // The ramp is 0 only on the first and last frame, so this leaves just those two in the default
    // pose.
    if (a <= 0) {
      return;
    }
    // Negative squash is the opposite of a crouch. The stretch grows by 1, 2 and 3 rows over
    // frames 1 to 3 and shrinks the same way at the end.
    s.pose.squash = -rounded(3 * a);
    s.pose.left = s.pose.right = Arm::up;
    s.pose.leftLift = s.pose.rightLift = s.index % 2;
    s.pose.lookY = -1;
    s.pose.headDy = -1;
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("reactup3", 14, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    if (s.t < 0.45) {
      s.pose.eyes = Eyes::wide;
      s.pose.ears = Ears::flat;
      s.pose.puffed = true;
      // Dividing by 0.45 maps this part of the clip onto one whole hop, so the cat is down again
      // before the happy part begins.
      s.pose.dy = hop(s.t / 0.45, 2);
      s.pose.tail = Tail::up;
    } else {
      s.pose.eyes = Eyes::happy;
      s.pose.headDx = s.index % 2 == 0 ? 1 : 0;
      s.ahead(P::heart, 25, 9 - s.index % 3);
    }
  }));
  book.push_back(once("reactdown", 14, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.headDy = 1;
    s.pose.lookY = 1;
    s.pose.left = Arm::hold;
    // On even frames the paw drops three rows and on odd ones it returns, which reads as patting
    // the floor.
    s.pose.leftLift = s.index % 2 == 0 ? -3 : 0;
  }));
  addReactionPair(book, "reactleft1", "reactright1", [](Shot& s, bool left) {
    if (!active(s)) {
      return;
    }
    const int dir = left ? -1 : 1;
    s.pose.lookX = dir;
    s.pose.headDx = dir;
    // The arm goes out on even frames, the same ones that draw the speed line below; both tests
    // must keep the same rhythm.
    sideArm(s.pose, left) = s.index % 2 == 0 ? Arm::side : Arm::reach;
    s.pose.ears = left ? Ears::twitchLeft : Ears::twitchRight;
    if (s.index % 2 == 0) {
      s.ahead(P::speedLine, left ? 0 : 29, 16);
    }
  });
  addReactionPair(book, "reactleft2", "reactright2", [](Shot& s, bool left) {
    const double a = plateau(s.t);
    if (a <= 0) {
      return;
    }
    const int dir = left ? -1 : 1;
    s.pose.lookX = dir;
    // The turn follows the ramp: 0.62 and 1.23 both round to one column on frames 1 and 2, and
    // frame 3 reaches two.
    s.pose.headDx = dir * rounded(2 * a);
    s.pose.headDy = s.index % 3 == 0 ? 1 : 0;
    s.pose.mouth = s.index % 3 == 0 ? Mouth::chew : Mouth::smile;
    s.pose.eyes = s.index % 4 == 2 ? Eyes::half : Eyes::open;
  });
  addReactionPair(book, "reactupleft", "reactupright", [](Shot& s, bool left) {
    if (!active(s)) {
      return;
    }
    s.pose.lookX = left ? -1 : 1;
    s.pose.lookY = -1;
    sideArm(s.pose, left) = Arm::reach;
    sideLift(s.pose, left) = s.index % 2 == 0 ? 2 : 0;
    s.pose.eyes = Eyes::big;
  });
  addReactionPair(book, "reactdownleft1", "reactdownright1", [](Shot& s, bool left) {
    if (!inner(s)) {
      return;
    }
    const int dir = left ? -1 : 1;
    s.pose.lookX = dir;
    s.pose.lookY = 1;
    if (s.t < 0.4) {
      s.pose.squash = 3;
      // On odd frames the crouched cat shifts one column away from its target, a wind-up before
      // the leap towards `dir`.
      s.pose.dx = s.index % 2 == 0 ? 0 : -dir;
    } else if (s.t < 0.75) {
      s.pose.dx = dir * 2;
      // The leap takes the span 0.4 to 0.75, so subtracting 0.4 and dividing by 0.35 gives hop() a
      // progress of 0..1.
      s.pose.dy = hop((s.t - 0.4) / 0.35, 2);
      holdBoth(s);
      s.pose.leftLift = s.pose.rightLift = -2;
      s.pose.eyes = Eyes::big;
    } else {
      s.pose.dx = dir;
    }
  });
  addReactionPair(book, "reactdownleft2", "reactdownright2", [](Shot& s, bool left) {
    if (!active(s)) {
      return;
    }
    const int dir = left ? -1 : 1;
    s.pose.lookX = dir;
    s.pose.lookY = 1;
    s.pose.headDx = dir;
    s.pose.headDy = 1;
    sideArm(s.pose, left) = Arm::side;
    sideLift(s.pose, left) = s.index % 2 == 0 ? -3 : -1;
  });
}

void addPostureClips(std::vector<ClipSpec>& book) {
  book.push_back(once("lie", 10, 10, [](Shot& s) { lowering(s, s.t); }));
  book.push_back(once("restenter", 10, 10, [](Shot& s) {
    // A loaf from the first frame on, which is how "lie" ends. The last frame has half-shut eyes
    // and the tail at rest, as on frame 0 of "sitrest".
    s.pose.body = Body::loaf;
    s.pose.eyes = s.t < 0.4 ? Eyes::open : (s.t < 0.7 ? Eyes::closed : Eyes::half);
    s.pose.tail = s.index % 3 == 1 ? Tail::flickOut : Tail::rest;
  }));
  book.push_back(once("swapsit", 8, 10, [](Shot& s) {
    lowering(s, s.t);
    if (s.t > 0.7) {
      s.pose.eyes = Eyes::half;
    }
  }));
  book.push_back(once("swapstand", 8, 10, [](Shot& s) {
    // Runs the lowering backwards. Over 8 frames it gives a loaf on frames 0 to 3, squashes of 9
    // and 3 on frames 4 and 5, and the sitting cat on 6 and 7.
    lowering(s, 1 - s.t);
    if (s.t < 0.3) {
      s.pose.eyes = Eyes::half;
    }
  }));
  book.push_back(once("sleepenter", 12, 10, [](Shot& s) {
    // The factor 1.6 finishes the lowering early and leaves time to curl up; the loaf appears once
    // t passes about 0.34.
    lowering(s, std::min(1.0, s.t * 1.6));
    if (s.t > 0.5) {
      s.pose.eyes = Eyes::half;
    }
    if (s.t > 0.75) {
      // Replaces the loaf that lowering() has just set, so it must come after it. Body, eyes and
      // head offset match frame 0 of "sleeploop", and "sleepdone" starts from the same values.
      s.pose.body = Body::curl;
      s.pose.eyes = Eyes::closed;
      s.pose.headDx = -3;
    }
  }));
  book.push_back(once("sleepdone", 14, 10, [](Shot& s) {
    const int i = s.index;
    if (i < 2) {
      s.pose.body = Body::curl;
      s.pose.eyes = Eyes::closed;
      s.pose.headDx = -3;
    } else if (i < 5) {
      s.pose.body = Body::loaf;
      s.pose.eyes = i == 2 ? Eyes::half : Eyes::open;
    } else if (i < 8) {
      s.pose.mouth = Mouth::yawn;
      s.pose.eyes = Eyes::closed;
    } else if (i < 11) {
      s.pose.left = s.pose.right = Arm::up;
      s.pose.squash = -2;
      s.pose.eyes = Eyes::closed;
    } else if (i < 13) {
      s.pose.eyes = Eyes::happy;
    }
  }));
  book.push_back(once("tuckenter", 10, 10, [](Shot& s) {
    lowering(s, std::min(1.0, s.t * 1.5));
    // By t = 0.6 the lowering stands at 0.9, so the body is already a loaf when the tuck begins.
    if (s.t > 0.6) {
      s.pose.tucked = true;
      s.pose.eyes = Eyes::half;
    }
  }));
  book.push_back(looping("tuckloop", 12, 4, [](Shot& s) {
    s.pose.body = Body::loaf;
    s.pose.tucked = true;
    // Two rounds of six frames: eyes shut for four, half open for two. The head dips during the
    // first three frames of each round.
    s.pose.eyes = s.index % 6 < 4 ? Eyes::closed : Eyes::half;
    s.pose.headDy = s.index % 6 < 3 ? 1 : 0;
  }));
  book.push_back(once("tuckdone", 10, 10, [](Shot& s) {
    // At t = 0.3 this gives 0.55, the point where lowering() leaves the loaf. The tuck below ends
    // at the same moment, so changing either 1.5 or 0.3 alone could tuck a cat that is already
    // rising.
    lowering(s, std::max(0.0, 1 - s.t * 1.5));
    if (s.t < 0.3) {
      s.pose.tucked = true;
      s.pose.eyes = Eyes::half;
    }
  }));
}

void addWorkClips(std::vector<ClipSpec>& book) {
  addSession(book, {"write", [](Shot& s, double p) {
                      // Drawn before the p < 0 test, so the desk is there while the cat is still
                      // reaching; the paper and quill come with the pose.
                      s.ahead(P::desk, 8, kGroundTop - 5);
                      if (p < 0) {
                        return;
                      }
                      s.ahead(P::paper, 10, kGroundTop - 6);
                      s.pose.right = Arm::hold;
                      // Four bobs per loop. Over its 16 frames the lift runs 1, 2, 1, 0 and
                      // repeats, and the quill follows because onePaw reads the pose afterwards.
                      s.pose.rightLift = 1 + rounded(wave(p, 4));
                      s.pose.lookY = 1;
                      s.pose.lookX = 1;
                      onePaw(s, P::quill, false, 1, -4);
                      // A line of up to three marks that starts over. On loop frame 5, p * 8 is
                      // 2.5, which rounds to 3 marks; on frame 7 it is 3.5, rounding to 4, and the
                      // remainder clears the line.
                      const int strokes = rounded(p * 8) % 4;
                      for (int k = 0; k < strokes; ++k) {
                        s.ahead({"d"}, 11 + k, kGroundTop - 5);
                      }
                    }});
  addSession(book, {"phone", [](Shot& s, double p) {
                      holdBoth(s);
                      s.pose.leftLift = s.pose.rightLift = 2;
                      if (p < 0) {
                        return;
                      }
                      s.pose.lookY = 1;
                      // p * 16 is the loop's frame number, so the screen is lit for five of every
                      // eight frames. The same test picks the phone pattern below, and both must
                      // agree.
                      s.pose.screenLit = rounded(p * 16) % 8 < 5;
                      s.pose.rightLift = 2 + (rounded(p * 16) % 4 == 1 ? 1 : 0);
                      heldProp(s, rounded(p * 16) % 8 < 5 ? P::phoneLit : P::phoneDim, 1);
                      pawsOver(s);
                    }});
  const auto knitting = [](Shot& s, double p) {
    // The ball jumps up a row on odd beats. The p >= 0 test keeps it still during the reach, when
    // p is only a marker.
    s.ahead(P::yarn, 3, kGroundTop - 3 - (p >= 0 && rounded(p * 8) % 2 == 1 ? 1 : 0));
    if (p < 0) {
      return;
    }
    holdBoth(s);
    s.pose.leftLift = rounded(wave(p, 2));
    // The mirror of the left paw: as halves round away from zero, the two lifts stay exactly
    // opposite.
    s.pose.rightLift = -rounded(wave(p, 2));
    s.pose.lookY = 1;
    s.pose.eyes = Eyes::half;
    heldProp(s, P::needles, 0);
    const GridPoint paw = pawAt(s.pose, true);
    for (int k = 0; k < 3; ++k) {
      s.ahead({"rr"}, paw.x + 2, paw.y + 2 + k);
    }
    s.ahead({"       m", "    mmm ", "  mm    ", " m      "}, paw.x - 8, paw.y + 1);
  };
  addSession(book, {"knit", knitting});
  // A one-shot that runs the session's drawing with t as its phase. On frames 1 and 14 it passes
  // -1, so only the yarn shows before and after the knitting. Its bare name doesn't clash with the
  // session's clips, as those carry a suffix.
  book.push_back(once("knit", 16, 10, [knitting](Shot& s) {
    if (active(s, 0.12, 0.88)) {
      knitting(s, s.t);
    } else if (inner(s)) {
      knitting(s, -1);
    }
  }));
}

void addFishClips(std::vector<ClipSpec>& book) {
  // Holding `book` by reference is fine because this helper is used only within the function; the
  // stored callbacks don't capture it.
  const auto fishSession = [&book](const std::string& name,
                                   std::function<void(Shot&, double)> busy) {
    Session session{name, std::move(busy)};
    session.enterFrames = 10;
    // The fish callbacks compute rounded(p * 12) to get the frame number, so this length and that
    // factor must change together.
    session.loopFrames = 12;
    session.doneFrames = 10;
    session.loopFps = 6;
    addSession(book, session);
  };
  fishSession("fish1", [](Shot& s, double p) {
    if (p < 0) {
      s.pose.left = Arm::hold;
      return;
    }
    holdBoth(s);
    s.pose.leftLift = s.pose.rightLift = 1;
    s.pose.lookY = 1;
    // Two frames of reading and two of giggling, three rounds in the 12-frame loop.
    const bool giggle = rounded(p * 12) % 4 >= 2;
    s.pose.eyes = giggle ? Eyes::happy : Eyes::open;
    s.pose.mouth = giggle ? Mouth::open : Mouth::smile;
    s.pose.headDy = giggle ? 1 : 0;
    heldProp(s, P::comic, 1);
    pawsOver(s);
  });
  fishSession("fish2", [](Shot& s, double p) {
    s.ahead(P::desk, 8, kGroundTop - 5);
    if (p < 0) {
      return;
    }
    s.pose.eyes = Eyes::closed;
    // One slow nod per loop: the head goes from 0 down to 2 rows at mid-loop and back.
    s.pose.headDy = rounded(1 - std::cos(2 * kPi * p));
    if (rounded(p * 12) % 6 >= 3) {
      s.ahead(P::bubbleBig, 7, 12);
    } else {
      s.ahead(P::bubbleSmall, 8, 13);
    }
  });
  fishSession("fish3", [](Shot& s, double p) {
    // A toy rod held up in the left paw, over the head; the fish dangles at the right, where
    // the right paw bats at it.
    s.pose.left = Arm::up;
    // Read after the arm goes up, so that the rod starts from the raised paw.
    const GridPoint grip = pawAt(s.pose, true);
    const int tipX = 24;
    const int rodY = grip.y - 6;
    s.behind({"n", "n", "n", "n", "n", "n"}, grip.x, rodY);
    // The level part of the rod, from the grip's column to the tip's, both included. It needs
    // grip.x to be no further right than tipX, since a negative count would turn into a huge size.
    s.behind({std::string(static_cast<std::size_t>(tipX - grip.x + 1), 'n')}, grip.x, rodY);
    if (p < 0) {
      return;
    }
    const int swing = rounded(1.5 * wave(p));
    constexpr int kLine = 7;
    for (int k = 1; k <= kLine; ++k) {
      // Integer division drops the fraction, which bends the line in steps. For a swing of 2, rows
      // 1 to 3 stay under the tip, rows 4 to 6 move one column and row 7 moves two, where the fish
      // hangs.
      s.ahead({"k"}, tipX + swing * k / kLine, rodY + k);
    }
    s.ahead(P::fishHanging, tipX - 1 + swing, rodY + kLine + 1);
    const int beat = rounded(p * 12) % 4;
    s.pose.right = beat == 1 ? Arm::reach : (beat == 2 ? Arm::side : Arm::down);
    s.pose.rightLift = beat == 2 ? 3 : 0;
    s.pose.lookX = 1;
    s.pose.eyes = Eyes::big;
    s.pose.mouth = beat == 1 ? Mouth::open : Mouth::smile;
  });
  fishSession("fish4", [](Shot& s, double p) {
    s.pose.right = Arm::face;
    onePaw(s, P::cracker, false, -1, 1);
    if (p < 0) {
      s.pose.right = Arm::hold;
      return;
    }
    const bool bite = rounded(p * 12) % 2 == 1;
    s.pose.mouth = bite ? Mouth::chew : Mouth::open;
    s.pose.eyes = Eyes::happy;
    if (bite) {
      s.ahead(P::crumbs, 12, 19);
    }
  });
  fishSession("fish5", [](Shot& s, double p) {
    s.ahead(P::puffTiny, 7, 9);
    if (p < 0) {
      return;
    }
    s.pose.lookY = -1;
    s.pose.lookX = -1;
    s.pose.eyes = rounded(p * 12) % 6 == 5 ? Eyes::closed : Eyes::half;
    // The cloud and the fish share this offset, so the fish stays inside; it's drawn after the
    // cloud to lie on top of it.
    const int bob = rounded(p * 12) % 4 < 2 ? 0 : 1;
    s.ahead(P::puffSmall, 5, 7);
    s.ahead(P::cloud, 0, bob);
    s.ahead(P::fish, 2, 2 + bob);
  });
}

void addActivityClips(std::vector<ClipSpec>& book) {
  const auto notes = [](Shot& s, double p) {
    s.ahead(P::note, 2, 12 - rounded(6 * p));
    // The second note runs half a loop ahead of the first, and fmod restarts it at p = 0.5, so one
    // note is always partway up when the other starts again.
    s.ahead(P::note, 24, 16 - rounded(6 * std::fmod(p + 0.5, 1.0)));
  };
  addSession(book, {"headphones", [notes](Shot& s, double p) {
                      const GridPoint head = headAt(s.pose);
                      if (p < 0) {
                        s.pose.left = Arm::hold;
                        s.ahead({"dddddd"}, head.x + 5, head.y + 10 + 8);
                        return;
                      }
                      s.pose.headDy = rounded(p * 16) % 4 < 2 ? 0 : 1;
                      s.pose.eyes = Eyes::closed;
                      // Asked for again because headDy has just changed. Using the earlier
                      // position would leave the headphones behind when the head bobs.
                      const GridPoint moved = headAt(s.pose);
                      s.ahead({"dddddddd"}, moved.x + 4, moved.y + 2);
                      s.ahead({"d", "d", "d"}, moved.x, moved.y + 2);
                      s.ahead({"d", "d", "d"}, moved.x + 15, moved.y + 2);
                      s.ahead({"ooo", "orr", "orr", "ooo"}, moved.x - 2, moved.y + 5);
                      s.ahead({"ooo", "rro", "rro", "ooo"}, moved.x + 15, moved.y + 5);
                      notes(s, p);
                    }});
  addSession(book, {"guitar", [notes](Shot& s, double p) {
                      if (p < 0) {
                        s.ahead(P::guitar, 2, kGroundTop - 7);
                        return;
                      }
                      holdBoth(s);
                      s.pose.rightLift = rounded(p * 16) % 2 == 0 ? 0 : 2;
                      s.pose.eyes = Eyes::happy;
                      s.ahead(P::guitar, 11, 15);
                      pawsOver(s);
                      notes(s, p);
                    }});
  addSession(book, {"tvwatch", [](Shot& s, double p) {
                      s.behind(p < 0 ? P::tv : P::tvLit, 0, kGroundTop - 7);
                      // Set before the p < 0 return, so the cat has already moved aside for the
                      // television while it settles.
                      s.pose.dx = 2;
                      if (p < 0) {
                        return;
                      }
                      s.pose.lookX = -1;
                      s.pose.headDx = -1;
                      const int beat = rounded(p * 16);
                      // The light on the cat falls on the first two frames of each four; the other
                      // two draw a strip on the screen instead.
                      s.pose.screenLit = beat % 4 < 2;
                      if (beat % 8 == 5) {
                        s.pose.eyes = Eyes::closed;
                      }
                      if (beat % 4 >= 2) {
                        s.behind({"cccc"}, 2, kGroundTop - 4);
                      }
                    }});
  addSession(book, {"popcorn", [](Shot& s, double p) {
                      s.pose.left = Arm::hold;
                      onePaw(s, P::popcorn, true, -2, -3);
                      if (p < 0) {
                        return;
                      }
                      const bool bite = rounded(p * 16) % 4 < 2;
                      s.pose.right = bite ? Arm::face : Arm::hold;
                      s.pose.mouth = bite ? Mouth::chew : Mouth::open;
                      s.pose.lookX = -1;
                      if (bite) {
                        // Drawn after the right arm is chosen, so the kernel sits at the paw by
                        // the face. It's left out on the frames where the paw goes down again.
                        onePaw(s, P::kernel, false, 0, 0);
                      }
                    }});
  addSession(book, {"paperwork", [](Shot& s, double p) {
                      s.ahead(P::papers, 1, kGroundTop - 5);
                      if (p < 0) {
                        return;
                      }
                      const int beat = rounded(p * 16) % 4;
                      s.pose.left = Arm::side;
                      s.pose.leftLift = beat < 2 ? 1 : -2;
                      s.pose.lookX = -1;
                      s.pose.lookY = 1;
                      onePaw(s, P::rubberStamp, true, 0, -4);
                      // These are the beats on which the left paw is lowered to -2, so the mark
                      // shows while the stamp is down.
                      if (beat >= 2) {
                        s.ahead(P::stampMark, 3, kGroundTop - 3);
                      }
                    }});
  addSession(book,
             {"laptop", [](Shot& s, double p) {
                if (p < 0) {
                  s.ahead({"oooooooooooo", "okkkkkkkkkko", "oooooooooooo"}, 10, kGroundTop - 2);
                  return;
                }
                holdBoth(s);
                const int beat = rounded(p * 16) % 2;
                // The lifts are 0 and 1 in turn, so one paw is up whenever the other is down.
                s.pose.leftLift = beat;
                s.pose.rightLift = 1 - beat;
                s.pose.screenLit = true;
                s.pose.lookY = 1;
                s.ahead(P::laptop, 10, kGroundTop - 5);
                pawsOver(s);
                // Moves one column per frame over columns 11 to 18 and starts over, twice in a
                // 16-frame loop. Drawn last, so it lies over the laptop.
                s.ahead({"cc"}, 11 + rounded(p * 16) % 8, kGroundTop - 4);
              }});
}

void addTableClips(std::vector<ClipSpec>& book) {
  book.push_back(once("groom", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.right = Arm::face;
    s.pose.eyes = Eyes::closed;
    // First the cat licks the paw, held one row low, then it moves the same paw up and down by the
    // face with lifts of 1 to 3.
    if (s.t < 0.5) {
      s.pose.mouth = s.index % 2 == 0 ? Mouth::tongue : Mouth::smile;
      s.pose.rightLift = -1;
    } else {
      s.pose.rightLift = 1 + s.index % 3;
      s.pose.headDx = s.index % 2;
    }
  }));
  book.push_back(once("stretchyawn", 20, 10, [](Shot& s) {
    const double a = plateau(s.t);
    if (a <= 0) {
      return;
    }
    s.pose.left = s.pose.right = Arm::up;
    s.pose.squash = -rounded(2 * a);
    s.pose.eyes = Eyes::closed;
    if (between(s.t, 0.35, 0.75)) {
      s.pose.mouth = Mouth::yawn;
    }
  }));
  book.push_back(once("playalone", 20, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    // Drawn on every inner frame, so the mouse is there before the cat turns to it. It glides from
    // column 3 to 6, back across to 0 and home to 3.
    s.ahead(P::mouse, 3 + rounded(3 * std::sin(kPi * s.t * 2)), kGroundTop - 3);
    if (!active(s)) {
      return;
    }
    s.pose.lookX = -1;
    s.pose.lookY = 1;
    s.pose.left = s.index % 3 == 0 ? Arm::side : Arm::hold;
    s.pose.leftLift = -2;
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("happy1", 16, 12, [](Shot& s) {
    if (!active(s, 0.05, 0.95)) {
      return;
    }
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
    // Doubling t and keeping the fraction makes two full hops; without fmod the second half would
    // be clamped to a landed cat.
    s.pose.dy = hop(std::fmod(s.t * 2, 1.0), 3);
    s.pose.tail = Tail::up;
  }));
  book.push_back(once("happy2", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.tail = s.index % 2 == 0 ? Tail::up : Tail::flickOut;
    s.pose.dx = s.index % 4 < 2 ? 1 : -1;
    s.pose.eyes = Eyes::happy;
    floatUp(s, P::heart, 4, 14, s.t);
    // Runs 0.4 ahead of the first heart and jumps back to its lowest row at t = 0.6, so the two
    // don't climb together.
    floatUp(s, P::heart, 25, 17, std::fmod(s.t + 0.4, 1.0));
  }));
  book.push_back(once("happy3", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const bool clap = s.index % 2 == 0;
    s.pose.left = s.pose.right = clap ? Arm::hold : Arm::side;
    s.pose.leftLift = s.pose.rightLift = 3;
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
    if (clap) {
      s.ahead(P::sparkle, 14, 14);
    }
  }));
  book.push_back(once("joy", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.eyes = s.t < 0.35 ? Eyes::big : Eyes::happy;
    s.pose.mouth = Mouth::open;
    s.pose.dy = s.t < 0.35 ? -1 : 0;
    s.ahead(P::sparkle, 3 + s.index % 2, 8);
    s.ahead(P::sparkle, 25, 11 - s.index % 2);
    s.ahead(P::sparkle, 5, 17 + s.index % 3);
  }));
  book.push_back(once("anger", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.puffed = true;
    s.pose.eyes = Eyes::angry;
    s.pose.mouth = s.index % 2 == 0 ? Mouth::hiss : Mouth::open;
    s.pose.ears = Ears::flat;
    s.pose.tail = Tail::up;
    s.pose.cheeks = false;
    s.pose.dx = s.index % 2;
    s.ahead(P::angerMark, 5, 7);
  }));
  book.push_back(once("sorrow", 18, 8, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.ears = Ears::flat;
    s.pose.eyes = Eyes::sad;
    s.pose.headDy = 1;
    s.pose.cheeks = false;
    // The tear slides down four rows and starts again. "sobface" has two such tears with a period
    // of three, one a step ahead of the other.
    s.ahead(P::tear, 12, 13 + s.index % 4);
  }));
  book.push_back(once("cheer", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = s.pose.right = Arm::up;
    s.pose.leftLift = s.pose.rightLift = s.index % 2;
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
    s.pose.dy = s.index % 4 == 1 ? -1 : 0;
  }));
  book.push_back(once("scared", 14, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.eyes = Eyes::wide;
    s.pose.ears = Ears::flat;
    s.pose.puffed = true;
    s.pose.tail = Tail::up;
    s.pose.mouth = Mouth::open;
    // The whole hop fits into the first half of the clip; afterwards the cat trembles no further
    // and stays on the floor.
    s.pose.dy = s.t < 0.5 ? hop(s.t / 0.5, 4) : 0;
    s.ahead(P::sweat, 24, 6);
  }));
  book.push_back(once("sobface", 18, 8, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = s.pose.right = Arm::face;
    s.pose.leftLift = s.pose.rightLift = 2;
    s.pose.ears = Ears::flat;
    s.pose.dy = s.index % 2;
    s.ahead(P::tear, 9, 13 + s.index % 3);
    s.ahead(P::tear, 22, 14 + (s.index + 1) % 3);
  }));
  book.push_back(once("childday", 20, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    // The head isn't moved anywhere in this clip, so one reading holds for the hat in all the
    // inner frames.
    const GridPoint head = headAt(s.pose);
    s.ahead(P::partyHat, head.x + 6, head.y - 3);
    if (!active(s)) {
      return;
    }
    s.pose.left = Arm::up;
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
    const GridPoint paw = pawAt(s.pose, true);
    s.ahead(P::balloon, paw.x - 3, paw.y - 9 + s.index % 2);
  }));
  book.push_back(once("gangnam", 24, 12, [](Shot& s) {
    if (!active(s, 0.05, 0.95)) {
      return;
    }
    holdBoth(s);
    s.pose.leftLift = 2;
    s.pose.rightLift = 1;
    s.pose.dy = s.index % 2 == 0 ? -1 : 0;
    // Integer division changes side every four frames, while the bounce above changes on each
    // frame.
    s.pose.dx = (s.index / 4) % 2 == 0 ? -1 : 1;
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
  }));
  book.push_back(once("christmas", 20, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    const GridPoint head = headAt(s.pose);
    s.ahead(P::santaHat, head.x + 5, head.y - 1);
    for (int k = 0; k < 7; ++k) {
      // Spreads the seven flakes over different columns without random numbers: 3, 14, 0, 11, 22,
      // 8 and 19. The picture is therefore the same on each run.
      const int x = (k * 11 + 3) % 25;
      // Each flake falls a row per frame from its own starting row and wraps to the top after row
      // 23.
      const int y = (k * 7 + s.index) % 24;
      s.behind(P::snowflake, x, y);
    }
    if (!active(s)) {
      return;
    }
    s.pose.eyes = Eyes::happy;
    s.pose.lookY = -1;
    s.pose.mouth = s.index % 4 < 2 ? Mouth::open : Mouth::smile;
  }));
  book.push_back(once("stinkdance", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = s.index % 4 < 2 ? Arm::side : Arm::up;
    s.pose.right = s.index % 4 < 2 ? Arm::up : Arm::side;
    s.pose.dx = s.index % 4 < 2 ? -1 : 1;
    s.pose.eyes = Eyes::happy;
    s.pose.tail = Tail::up;
    // The wisps rise and restart with periods of six, six and four frames; the second is half a
    // period off the first.
    s.ahead(P::wisp, 3, 20 - s.index % 6);
    s.ahead(P::wisp, 27, 22 - (s.index + 3) % 6);
    s.ahead(P::wisp, 6, 14 - s.index % 4);
  }));
  book.push_back(once("takeoff", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const double a = plateau(s.t);
    s.pose.left = s.pose.right = s.index % 2 == 0 ? Arm::side : Arm::reach;
    s.pose.dy = -rounded(3 * a);
    s.pose.eyes = Eyes::closed;
    s.pose.mouth = Mouth::open;
    if (a > 0.5) {
      for (const int x : {9, 15, 20}) {
        // The streaks move down as the cat moves up, so the gap widens with the lift. At full
        // height they start on row 26, or 25 on odd frames, which makes them flicker.
        s.behind({"k", "k"}, x, 26 - 3 + rounded(3 * a) - s.index % 2);
      }
    }
  }));
  book.push_back(once("boxing", 18, 10, [](Shot& s) {
    for (const bool left : {true, false}) {
      if (!active(s)) {
        continue;
      }
      // The left paw strikes on the first two frames of each four and the right on the other two,
      // so exactly one arm is out at a time.
      const bool jab = (s.index % 4 < 2) == left;
      sideArm(s.pose, left) = jab ? Arm::side : Arm::hold;
      sideLift(s.pose, left) = jab ? 2 : 4;
    }
    if (active(s)) {
      s.pose.eyes = Eyes::angry;
      // A second pass, run once both arms are final, since the gloves are placed from the pose.
      // The offset of -1 sets each glove around the paw's corner.
      for (const bool left : {true, false}) {
        const GridPoint paw = pawAt(s.pose, left);
        s.ahead(P::glove, paw.x - 1, paw.y - 1);
      }
    }
  }));
  book.push_back(once("bounce", 16, 12, [](Shot& s) {
    if (!active(s, 0.05, 0.95)) {
      return;
    }
    // Three hops; with 16 frames t * 3 grows by 0.2 per frame, so each hop takes five. The squash
    // below falls on the frame where a hop starts.
    const double phase = std::fmod(s.t * 3, 1.0);
    s.pose.dy = hop(phase, 2);
    s.pose.squash = phase < 0.12 ? 2 : 0;
    s.pose.eyes = Eyes::happy;
  }));
  book.push_back(once("wiggle", 16, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.squash = 2;
    s.pose.dx = s.index % 2 == 0 ? 1 : -1;
    s.pose.tail = s.index % 2 == 0 ? Tail::flickOut : Tail::flickIn;
    // The eyes move against the body, so the gaze seems to stay on one spot while the cat sways.
    s.pose.lookX = -s.pose.dx;
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("pawwave", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.right = s.index % 2 == 0 ? Arm::up : Arm::reach;
    s.pose.eyes = Eyes::happy;
    s.pose.mouth = Mouth::open;
  }));
  book.push_back(once("chasetail", 20, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    // Active frames start at 2, so the remainder is never negative. The cat alternates between a
    // standing view, facing right and then left, and a front view, which reads as turning round.
    const int phase = (s.index - 1) % 4;
    if (phase == 0 || phase == 2) {
      s.pose.body = Body::stand;
      s.pose.faceLeft = phase == 2;
      s.pose.lookX = phase == 2 ? 1 : -1;
      s.pose.eyes = Eyes::big;
    } else {
      s.pose.eyes = phase == 1 ? Eyes::wide : Eyes::happy;
      s.pose.tail = Tail::up;
    }
    s.ahead(P::speedLine, 2, 22);
    s.ahead(P::speedLine, 27, 21);
  }));
  book.push_back(once("knead", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    holdBoth(s);
    s.pose.leftLift = s.index % 2 == 0 ? -2 : 0;
    s.pose.rightLift = s.index % 2 == 0 ? 0 : -2;
    s.pose.eyes = Eyes::closed;
    s.pose.headDy = s.index % 2;
    if (s.index % 4 == 0) {
      s.ahead(P::heart, 24, 10);
    }
  }));
  book.push_back(once("batpaw", 16, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const int beat = s.index % 4;
    s.pose.left = beat == 0 ? Arm::up : (beat == 1 ? Arm::reach : Arm::down);
    s.pose.right = beat == 2 ? Arm::up : (beat == 3 ? Arm::reach : Arm::down);
    s.pose.lookY = -1;
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("pounce", 20, 12, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    s.pose.eyes = Eyes::big;
    // Crouch, leap, landing. The leap fills the span 0.45 to 0.75, hence the shift and the
    // division by 0.3 that give hop() its 0..1.
    if (s.t < 0.45) {
      s.pose.squash = 4;
      s.pose.dx = s.index % 2;
      s.pose.tail = s.index % 2 == 0 ? Tail::flickOut : Tail::flickIn;
    } else if (s.t < 0.75) {
      s.pose.dy = hop((s.t - 0.45) / 0.3, 3);
      s.pose.dx = -2;
      s.pose.left = s.pose.right = Arm::reach;
    } else {
      s.pose.dx = -1;
      s.pose.squash = 2;
      holdBoth(s);
      s.pose.leftLift = s.pose.rightLift = -3;
      s.pose.eyes = Eyes::happy;
    }
  }));
  book.push_back(once("spin", 16, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const int phase = (s.index - 1) % 4;
    // Front, right, front, left: phases 0 and 2 keep the sitting body and only 1 and 3 switch to
    // the standing one.
    if (phase == 1 || phase == 3) {
      s.pose.body = Body::stand;
      s.pose.faceLeft = phase == 3;
    }
    s.pose.eyes = Eyes::happy;
  }));
  const auto stretch = [](Shot& s) {
    const double a = plateau(s.t);
    if (a > 0) {
      s.pose.left = s.pose.right = Arm::up;
      s.pose.squash = -rounded(2 * a);
      s.pose.eyes = Eyes::closed;
    }
  };
  book.push_back(once("slack1", 14, 10, stretch));
  book.push_back(once("slack2", 20, 8, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.eyes = Eyes::half;
    s.pose.lookY = -1;
    s.pose.mouth = Mouth::chew;
    s.pose.headDx = s.index % 8 < 4 ? 0 : 1;
  }));
  book.push_back(once("slack3", 20, 8, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.eyes = Eyes::closed;
    // Two nods in the clip, each down to two rows and back.
    s.pose.headDy = rounded(1 - std::cos(2 * kPi * s.t * 2));
    s.ahead(s.index % 4 < 2 ? P::bubbleSmall : P::bubbleBig, 9, 12);
  }));
  book.push_back(once("slack4", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = Arm::face;
    s.pose.eyes = Eyes::closed;
    s.pose.leftLift = s.index % 3;
    s.pose.mouth = s.index % 2 == 0 ? Mouth::tongue : Mouth::smile;
    s.pose.headDx = -(s.index % 2);
  }));
  book.push_back(once("slack5", 18, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    // The outer stages are tested first, so the order matters: the second test also holds for
    // frames near the ends. Going in and coming out pass through crouch, loaf and belly in
    // mirrored order.
    if (s.t < 0.2 || s.t > 0.85) {
      s.pose.squash = 5;
    } else if (s.t < 0.35 || s.t > 0.7) {
      s.pose.body = Body::loaf;
    } else {
      s.pose.body = Body::belly;
      s.pose.eyes = Eyes::happy;
    }
  }));
  book.push_back(once("slack6", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = Arm::face;
    s.pose.leftLift = -1;
    s.pose.mouth = s.index % 2 == 0 ? Mouth::chew : Mouth::open;
    s.pose.eyes = Eyes::closed;
  }));
  book.push_back(once("slack7", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const int dir = s.t < 0.5 ? -1 : 1;
    s.pose.headDx = 2 * dir;
    s.pose.lookX = dir;
    s.pose.ears = dir < 0 ? Ears::twitchLeft : Ears::twitchRight;
  }));
  book.push_back(once("lazystretch", 20, 10, [](Shot& s) {
    const double a = plateau(s.t);
    if (a <= 0) {
      return;
    }
    s.pose.left = s.pose.right = Arm::side;
    s.pose.leftLift = s.pose.rightLift = -2;
    // Positive here, unlike the other stretches: the cat flattens by up to four rows with its paws
    // out to the sides.
    s.pose.squash = rounded(4 * a);
    s.pose.eyes = Eyes::closed;
    s.pose.tail = Tail::up;
    if (between(s.t, 0.4, 0.7)) {
      s.pose.mouth = Mouth::yawn;
    }
  }));
  book.push_back(once("lazystretch2", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.body = Body::stand;
    s.pose.eyes = Eyes::closed;
    s.pose.squash = between(s.t, 0.3, 0.7) ? -1 : 1;
    s.pose.mouth = between(s.t, 0.4, 0.6) ? Mouth::yawn : Mouth::smile;
  }));
  book.push_back(once("ballplay", 20, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    // One swing to the right as far as column 20, back through 14 and on to 8 in the second half.
    const int x = 14 + rounded(6 * std::sin(2 * kPi * s.t));
    s.ahead(P::ball, x, kGroundTop - 3);
    if (!active(s)) {
      return;
    }
    const bool toLeft = x < 14;
    sideArm(s.pose, toLeft) = Arm::hold;
    sideLift(s.pose, toLeft) = -2;
    // Looks straight down while the ball is on columns 13 to 15, so the eyes don't flip as it
    // passes the middle.
    s.pose.lookX = x < 13 ? -1 : (x > 15 ? 1 : 0);
    s.pose.lookY = 1;
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("batball", 16, 12, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    // The clamp keeps the ball at rest until t = 0.3 and after 0.9. In between it flies out five
    // columns and up three rows, both greatest halfway, and returns to column 22.
    const double flight = std::clamp((s.t - 0.3) / 0.6, 0.0, 1.0);
    const int x = 22 + rounded(5 * std::sin(kPi * flight));
    s.ahead(P::ball, x, kGroundTop - 3 + hop(flight, 3));
    if (!active(s)) {
      return;
    }
    s.pose.lookX = 1;
    s.pose.lookY = flight > 0 && flight < 1 ? 0 : 1;
    if (between(s.t, 0.15, 0.4)) {
      s.pose.right = Arm::side;
      s.pose.rightLift = -2;
    }
    s.pose.eyes = Eyes::big;
  }));
  book.push_back(once("sniffscratch", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.lookY = 1;
    if (s.t < 0.45) {
      s.pose.headDy = 2;
      s.pose.mouth = s.index % 2 == 0 ? Mouth::chew : Mouth::smile;
      s.pose.eyes = Eyes::half;
    } else {
      s.pose.left = Arm::hold;
      s.pose.leftLift = s.index % 2 == 0 ? -3 : -1;
      s.ahead(P::dust, 9 + s.index % 2, 23 - s.index % 2);
    }
  }));
  book.push_back(once("butterflyplay1", 24, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    const double angle = 2 * kPi * s.t;
    const int x = 15 + rounded(10 * std::sin(angle));
    // Twice the frequency of x, so the path is a figure of eight between columns 5 and 25 and rows
    // 1 and 7.
    const int y = 4 + rounded(3 * std::sin(angle * 2));
    // Only the drawn column is limited to 20, to keep the wings clear of the right edge; the gaze
    // and the paw below go by the full x.
    s.ahead(s.index % 2 == 0 ? P::butterflyOpen : P::butterflyShut, std::min(x, 20), y);
    if (!active(s)) {
      return;
    }
    s.pose.lookX = x < 13 ? -1 : (x > 17 ? 1 : 0);
    s.pose.lookY = -1;
    s.pose.eyes = Eyes::big;
    if (s.index % 6 == 3) {
      // Of the active frames this hits 3, 9 and 15. The butterfly is on the right for the first
      // two and on the left for the third, and the paw on that side reaches out.
      sideArm(s.pose, x < 15) = Arm::reach;
    }
  }));
  book.push_back(once("plead", 18, 8, [](Shot& s) {
    const double a = plateau(s.t);
    if (a <= 0) {
      return;
    }
    s.pose.eyes = Eyes::big;
    holdBoth(s);
    s.pose.leftLift = s.pose.rightLift = 3;
    s.pose.headDy = rounded(a);
    s.pose.squash = -rounded(a);
    s.pose.mouth = Mouth::smile;
  }));
  book.push_back(once("jump", 16, 12, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    if (s.t < 0.2) {
      s.pose.squash = 3;
    } else if (s.t < 0.75) {
      // Maps the span 0.2 to 0.75 onto one hop. The body is stretched while rising and normal
      // while falling, and the landing squash follows.
      const double flight = (s.t - 0.2) / 0.55;
      s.pose.dy = hop(flight, 4);
      s.pose.squash = flight < 0.5 ? -2 : 0;
      s.pose.left = s.pose.right = Arm::up;
      s.pose.eyes = Eyes::happy;
    } else {
      s.pose.squash = s.t < 0.87 ? 2 : 0;
    }
  }));
  const auto sideJump = [](Shot& s, int dir) {
    if (!inner(s)) {
      return;
    }
    const double a = std::sin(kPi * s.t);
    // Out and back in one sweep. In 16 frames the shift is 1 and 2 on frames 1 and 2 and reaches 3
    // on frame 3, so the crouch lasts from frame 3 to 12 and the hops show only near the ends.
    s.pose.dx = dir * rounded(5 * a);
    if (std::abs(s.pose.dx) >= kFarHop) {
      s.pose.squash = 4;  // lands crouched on the far side, clear of the top-right corner
    } else {
      s.pose.dy = hop(std::fmod(s.t * 2, 1.0), 2);
    }
    s.pose.lookX = dir;
    s.pose.eyes = Eyes::happy;
    s.pose.left = s.pose.right = Arm::reach;
  };
  book.push_back(once("jumpleft", 16, 12, [sideJump](Shot& s) { sideJump(s, -1); }));
  book.push_back(once("jumpright", 16, 12, [sideJump](Shot& s) { sideJump(s, 1); }));
  book.push_back(once("headpat", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    const bool down = s.index % 4 < 2;
    // The hand and the head use the same beat, so the head sinks as the hand comes down.
    s.ahead(P::hand, 11, down ? 1 : -1);
    s.pose.eyes = Eyes::happy;
    s.pose.headDy = down ? 1 : 0;
    s.pose.ears = Ears::flat;
    if (s.index % 4 == 0) {
      s.ahead(P::heart, 25, 10);
    }
  }));
  book.push_back(once("tailstretch", 20, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    if (s.t < 0.5) {
      // The cat's own tail is removed because the literal pattern below draws it stretched out in
      // front, where the paw holds it.
      s.pose.tail = Tail::none;
      s.pose.left = Arm::hold;
      s.pose.leftLift = -3;
      s.pose.eyes = Eyes::wide;
      s.pose.lookY = 1;
      s.ahead({"oooooooooo", "obbbbbbsso", "oooooooooo"}, 12, 22);
    } else {
      s.pose.left = s.pose.right = Arm::up;
      s.pose.squash = -2;
      s.pose.eyes = Eyes::closed;
    }
  }));
  book.push_back(once("rollover", 20, 10, [](Shot& s) {
    if (!inner(s)) {
      return;
    }
    if (s.t < 0.2 || s.t > 0.85) {
      s.pose.body = Body::loaf;
    } else {
      s.pose.body = Body::belly;
      s.pose.walkStep = s.index;
      s.pose.eyes = Eyes::happy;
      s.pose.dx = rounded(std::sin(2 * kPi * s.t));
    }
  }));
  book.push_back(once("scratchear", 18, 12, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.right = Arm::up;
    s.pose.rightLift = s.index % 2 == 0 ? 0 : 2;
    s.pose.headDx = 1;
    s.pose.eyes = Eyes::closed;
    s.pose.ears = Ears::twitchRight;
  }));
  book.push_back(once("lickpit", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.left = Arm::up;
    s.pose.headDx = -2;
    s.pose.headDy = 1;
    s.pose.eyes = Eyes::closed;
    s.pose.mouth = s.index % 2 == 0 ? Mouth::tongue : Mouth::smile;
  }));
  book.push_back(once("heart", 16, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    holdBoth(s);
    s.pose.leftLift = s.pose.rightLift = 5;
    s.pose.eyes = Eyes::happy;
    if (s.t > 0.4) {
      // Rises from row 3 to row 0 as t goes from 0.4 to 0.9; max() keeps the row from turning
      // negative.
      s.ahead(P::bigHeart, 12, std::max(0, 3 - rounded((s.t - 0.4) * 6)));
    }
  }));
  // Head lowered to a bowl at the front left; `mouth` on even frames, a smile between.
  const auto atTheBowl = [](Shot& s, const P::Pattern& bowl, Mouth mouth,
                            const P::Pattern& splash) {
    if (!inner(s)) {
      return;
    }
    // The bowl is there on all inner frames, while the head goes down to it only on the active
    // ones.
    s.ahead(bowl, kBowlX, kGroundTop - 3);
    if (!active(s)) {
      return;
    }
    s.pose.headDx = -4;
    s.pose.headDy = 6;
    s.pose.eyes = Eyes::closed;
    s.pose.mouth = s.index % 2 == 0 ? mouth : Mouth::open;
    // The splash takes the odd frames, between those on which the given mouth shows, one row above
    // the bowl's top.
    if (s.index % 2 == 1) {
      s.ahead(splash, kBowlX + 1, kGroundTop - 4);
    }
  };
  book.push_back(once("eat", 20, 10,
                      [atTheBowl](Shot& s) { atTheBowl(s, P::bowlFood, Mouth::chew, P::crumbs); }));
  book.push_back(once("drink", 20, 10, [atTheBowl](Shot& s) {
    atTheBowl(s, P::bowlWater, Mouth::tongue, {"z    z"});
  }));
  book.push_back(once("screenshot", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    holdBoth(s);
    s.pose.leftLift = s.pose.rightLift = 4;
    heldProp(s, P::camera, 1);
    pawsOver(s);
    // The flash and the shut eyes cover frames 8 to 11 of the 18, roughly the middle of the pose.
    if (between(s.t, 0.45, 0.65)) {
      s.ahead(P::flash, 14, 6);
      s.pose.eyes = Eyes::closed;
    }
  }));
  book.push_back(once("screenrecord", 18, 10, [](Shot& s) {
    if (!active(s)) {
      return;
    }
    s.pose.right = Arm::hold;
    s.pose.rightLift = 3;
    s.pose.lookX = 1;
    onePaw(s, P::camcorder, false, 1, -2);
    // Draws the paw again over the camera, as pawsOver() would for both. It has to come after the
    // camera, and the light after it.
    onePaw(s, {"ww", "ww"}, false, 0, 0);
    if (s.index % 4 < 2) {
      onePaw(s, {"rr"}, false, 3, -1);  // the recording light
    }
  }));
}

// A new group of clips takes effect only when it's called here. Nothing checks for two clips with
// the same name.
std::vector<ClipSpec> buildBook() {
  std::vector<ClipSpec> book;
  addIdleClips(book);
  addPortalAndWallClips(book);
  addLookClips(book);
  addReactionClips(book);
  addPostureClips(book);
  addWorkClips(book);
  addFishClips(book);
  addActivityClips(book);
  addTableClips(book);
  return book;
}

}  // namespace

const std::vector<ClipSpec>& clipBook() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid and later calls cost nothing.
  static const std::vector<ClipSpec> book = buildBook();
  return book;
}

PixelCanvas drawFrame(const ClipSpec& clip, int index) {
  // A fresh Shot for each frame gives each callback the default pose and its own layers, so
  // nothing carries over from the frame before.
  Shot shot;
  shot.index = index;
  shot.count = clip.frames;
  // t reaches 1 on the last frame, which suits one-shots, while p below stops one step short for
  // loops: frame 19 of 20 has t = 1 and p = 0.95. The test avoids dividing by zero for a single
  // frame; p still needs at least one.
  shot.t = clip.frames > 1 ? index / double(clip.frames - 1) : 0;
  shot.p = index / double(clip.frames);
  clip.draw(shot);
  PixelCanvas frame = shot.back;
  if (shot.catShown) {
    // The cat gets a canvas of its own so that the cut removes only its pixels and leaves the
    // props behind it alone.
    PixelCanvas cat = blankFrame();
    drawCat(cat, shot.pose);
    if (shot.catCutBelow) {
      clearBelow(cat, *shot.catCutBelow);
    }
    overlay(frame, cat);
  }
  // Laid on after the cat and outside the test above, so props ahead still show when the cat is
  // hidden.
  overlay(frame, shot.front);
  if (clip.wallClip) {
    // Comes last, so that it trims the cat and the props on both layers alike.
    clearRightOf(frame, kWallColumn);
  }
  return frame;
}

}  // namespace KivoApp::SpriteArt
