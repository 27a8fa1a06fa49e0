/*
 * Builds the endpoint from two environment variables, where a port text that does not parse as a
 * whole falls back to the default without an error.
 */
#include "KivoApp/shell/core/ControlEndpoint.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace KivoApp {
namespace {

// Keeps unset apart from set but empty. The view points into the environment's own storage, so
// callers copy or parse it at once.
std::optional<std::string_view> environment(const char* name) {
  if (const char* value = std::getenv(name)) {
    return std::string_view(value);
  }
  return std::nullopt;
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

ControlEndpoint ControlEndpoint::fromEnvironment() {
  ControlEndpoint endpoint;
  if (auto host = environment("KIVO_HOST")) {
    endpoint.host = *host;
  }
  endpoint.port = portFrom(environment("KIVO_PORT"));
  return endpoint;
}

std::int64_t ControlEndpoint::portFrom(std::optional<std::string_view> text) {
  if (!text) {
    return kDefaultPort;
  }
  std::string_view digits = *text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) {
    // from_chars rejects a leading plus, so the sign is dropped here; a second sign, as in "+-5",
    // then fails the digit check.
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) {
    return kDefaultPort;
  }
  // from_chars takes the minus sign itself, so the most negative value parses without overflow.
  const std::string_view number = negative ? *text : digits;
  std::int64_t port = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), port);
  // Catches overflow: 9223372036854775808 is all digits but one above the 64-bit maximum, so it
  // gives the default port.
  if (error != std::errc() || end != number.data() + number.size()) {
    return kDefaultPort;
  }
  return port;
}

}  // namespace KivoApp
