/*
 * Folds case one byte at a time through the header's char overload. Comparison checks sizes first,
 * because std::equal takes its length from a alone and would read past a shorter b.
 */
#include "KivoApp/model/AsciiText.h"

#include <algorithm>

namespace KivoApp {

std::string asciiLowercase(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return asciiLowercase(c); });
  return lowered;
}

bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLowercase(x) == asciiLowercase(y);
         });
}

}  // namespace KivoApp
