/*
 * Range-checks a port before narrowing it, and joins host and port into one text.
 */
#include "KivoApp/control/server/ListenAddress.h"

#include <limits>

namespace KivoApp::ListenAddress {

Result<std::uint16_t> checkedPort(std::int64_t port) {
  if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
    return Failure{"port " + std::to_string(port) + " is outside 0-65535"};
  }
  return static_cast<std::uint16_t>(port);
}

std::string format(const std::string& host, std::int64_t port) {
  // Expects a bare host: "[::1]" would get a second pair of brackets.
  const bool ipv6Literal = host.find(':') != std::string::npos;
  return (ipv6Literal ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace KivoApp::ListenAddress
