#include "KivoApp/behavior/TickGrid.h"

namespace KivoApp {

int64_t TickGrid::firstFrom(Instant at) const {
  const auto since = (at - start_).count();
  const auto period = period_.count();
  return since <= 0 ? 0 : static_cast<int64_t>((since + period - 1) / period);
}

double TickGrid::secondsUntil(const MainLoop& loop, int64_t index) const {
  const Duration wait = time(index) - loop.now();
  if (wait <= Duration::zero()) {
    return 0;
  }
  // Half a clock tick more, so that after()'s conversion back to clock ticks, which rounds down,
  // lands on the tick itself.
  constexpr double kHalfTick =
      0.5 * MainLoop::Clock::period::num / static_cast<double>(MainLoop::Clock::period::den);
  return std::chrono::duration<double>(wait).count() + kHalfTick;
}

}  // namespace KivoApp
