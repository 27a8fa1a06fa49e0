#include "KivoApp/behavior/TickGrid.h"

#include <utility>

namespace KivoApp {

int64_t TickGrid::firstFrom(Instant at) const {
  const auto since = (at - start_).count();
  const auto period = period_.count();
  return since <= 0 ? 0 : static_cast<int64_t>((since + period - 1) / period);
}

Timer TickGrid::schedule(MainLoop& loop, int64_t index, std::function<void(int64_t index)> task,
                         double slack) const {
  const Duration wait = time(index) - loop.now();
  double seconds = 0;
  if (wait > Duration::zero()) {
    // Half a clock tick more, so that after()'s conversion back to clock ticks, which rounds
    // down, lands on the tick itself.
    constexpr double kHalfTick =
        0.5 * MainLoop::Clock::period::num / static_cast<double>(MainLoop::Clock::period::den);
    seconds = std::chrono::duration<double>(wait).count() + kHalfTick;
  }
  return loop.afterAbout(seconds, slack, [task = std::move(task), index] { task(index); });
}

}  // namespace KivoApp
