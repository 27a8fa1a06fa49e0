// Moves the pointer round a slow ellipse with xdotool until destroyed, as a hand moves a mouse:
// one step every kStep.
//
//   const KivoBench::MovingPointer pointer({960, 540}, {600, 400});
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace KivoBench {

class MovingPointer {
 public:
  static constexpr auto kStep = std::chrono::milliseconds(20);

  struct Pixels {
    int x;
    int y;
  };

  MovingPointer(Pixels centre, Pixels radius)
      : thread_([this, centre, radius] {
          for (int step = 0; !stopping_; ++step) {
            const double angle = step * 0.05;
            const int x = centre.x + static_cast<int>(radius.x * std::cos(angle));
            const int y = centre.y + static_cast<int>(radius.y * std::sin(angle));
            std::system(
                ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str());
            std::this_thread::sleep_for(kStep);
          }
        }) {}
  ~MovingPointer() {
    stopping_ = true;
    thread_.join();
  }
  MovingPointer(const MovingPointer&) = delete;
  MovingPointer& operator=(const MovingPointer&) = delete;

 private:
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace KivoBench
