// The least, the middle and the greatest of a benchmark's repeated figures.
//
//   const KivoBench::Spread cpu = KivoBench::spreadOf(shares);  // cpu.median
#pragma once

#include <algorithm>
#include <vector>

namespace KivoBench {

struct Spread {
  double min = 0;
  double median = 0;  // the upper middle of an even count
  double max = 0;
};

// All 0 for no figures.
inline Spread spreadOf(std::vector<double> figures) {
  if (figures.empty()) {
    return {};
  }
  std::sort(figures.begin(), figures.end());
  return {figures.front(), figures[figures.size() / 2], figures.back()};
}

}  // namespace KivoBench
