// Numbers as the engine's log lines print them: whole numbers truncated toward zero (saturating,
// so the greatest finite double or an infinity never overflows), or a fixed number of decimals.
//
//   logInteger(1.9e308) == "9223372036854775807";  logFixed(2.25, 1) == "2.2"
#pragma once

#include <string>

namespace KivoApp {

// Truncated toward zero and clamped to the 64-bit range; NaN prints as 0.
std::string logInteger(double value);

// printf's "%.Nf" with N = `decimals`; non-finite values print as "nan", "inf" or "-inf".
std::string logFixed(double value, int decimals);

}  // namespace KivoApp
