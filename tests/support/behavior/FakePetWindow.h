// A pet window for controller tests: attached to its controller while it lives, it records
// what the controller asked of the window and answers the nearest wall as a test sets it.
//
//   FakePetWindow window(world.pet());
//   world.pet().hideToWall(std::nullopt, true);
//   EXPECT_THAT(window.slides, ElementsAre(std::pair{WallSide::right, true}));
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/PetWindow.h"

namespace KivoTest {

class FakePetWindow : public KivoApp::PetWindow {
 public:
  explicit FakePetWindow(KivoApp::PetController& pet);
  ~FakePetWindow() override;
  FakePetWindow(const FakePetWindow&) = delete;
  FakePetWindow& operator=(const FakePetWindow&) = delete;

  void petChanged(const KivoApp::PetSnapshot& snapshot) override;
  void moveWindow(double x, double y) override;
  void recenter() override;
  void slideToWall(KivoApp::WallSide side, bool walk) override;
  void stopWallSlide() override;
  KivoApp::WallSide nearestWallSide() const override;

  // What the controller asked for, in order.
  int changes = 0;
  std::vector<std::pair<double, double>> moves;
  int recenters = 0;
  std::vector<std::pair<KivoApp::WallSide, bool>> slides;
  int slideStops = 0;

  // Run inside moveWindow and slideToWall after the call is recorded: a window that reports
  // where it landed, or checks what the controller did first.
  std::function<void(double x, double y)> onMove;
  std::function<void(KivoApp::WallSide side, bool walk)> onSlide;
  // The answer of nearestWallSide().
  std::function<KivoApp::WallSide()> nearestSide = [] { return KivoApp::WallSide::right; };

 private:
  KivoApp::PetController& pet_;
};

}  // namespace KivoTest
