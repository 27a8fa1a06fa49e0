#include "KivoApp/behavior/LogNumbers.h"

#include <algorithm>
#include <cstdio>

#include "KivoApp/model/NumericConversion.h"

namespace KivoApp {

std::string logInteger(double value) {
  return std::to_string(saturatingInt64(value));
}

std::string logFixed(double value, int decimals) {
  // Room for the largest finite double printed in full plus the decimals.
  char buffer[400];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (length < 0) {
    return {};
  }
  return std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

}  // namespace KivoApp
