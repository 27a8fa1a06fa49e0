// ASCII-only case handling for names, ids and protocol words. Bytes outside A-Z are left as they
// are, so UTF-8 text passes through unchanged and no locale is consulted.
//
//   asciiLowercase("Groom") == "groom";  asciiEqualsIgnoringCase("PNG", "png") == true
#pragma once

#include <string>
#include <string_view>

namespace KivoApp {

constexpr char asciiLowercase(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : c;
}

std::string asciiLowercase(std::string_view text);

bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace KivoApp
