// The window the pet is shown in, as the controller drives it: the controller decides where the
// cat goes and this window puts it there. The pet panel is the real one; tests attach a fake.
//
//   controller->attachWindow(panel);   // every broadcast now reaches panel.petChanged first
//   controller->hideToWall(std::nullopt, true);  // panel.nearestWallSide(), panel.slideToWall()
#pragma once

#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/PetSnapshot.h"

namespace KivoApp {

// Main thread only, like the controller that calls it. Positions are screen points with the
// origin at the bottom left of the primary screen; the window origin is its bottom-left corner.
class PetWindow {
 public:
  virtual ~PetWindow() = default;

  // Called first by every broadcast, with the snapshot being broadcast.
  virtual void petChanged(const PetSnapshot& snapshot) = 0;
  // Moves the window origin to (x, y) at once and reports the position and the cat's centre
  // back to the controller before returning.
  virtual void moveWindow(double x, double y) = 0;
  // Puts the window at its home place and reports it.
  virtual void recenter() = 0;
  // Slides the window to its hiding place at `side`, as a walk when `walk`.
  virtual void slideToWall(WallSide side, bool walk) = 0;
  // Stops a running wall slide where it is: the cat comes out.
  virtual void stopWallSlide() = 0;
  // The wall the cat is nearer to.
  virtual WallSide nearestWallSide() const = 0;

 protected:
  PetWindow() = default;
  PetWindow(const PetWindow&) = default;
  PetWindow& operator=(const PetWindow&) = default;
};

}  // namespace KivoApp
