// Where the control server listens, as the environment asks: KIVO_HOST and KIVO_PORT. The
// application reads it once when it starts the server.
//
//   ControlEndpoint endpoint = ControlEndpoint::fromEnvironment();
//   KivoServer server(service, endpoint.host, endpoint.port, Log::shared());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KivoApp {

struct ControlEndpoint {
  static constexpr std::int64_t kDefaultPort = 50519;
  static constexpr std::string_view kDefaultHost = "127.0.0.1";

  std::string host{kDefaultHost};
  // Not range-checked: 0, negative values and values above 65535 reach the server as they are.
  std::int64_t port = kDefaultPort;

  bool operator==(const ControlEndpoint&) const = default;

  // The host is KIVO_HOST whenever it is set, the empty text included (the server then fails
  // to resolve it; it never binds every interface), else kDefaultHost. The port is portFrom()
  // of KIVO_PORT. Nothing is logged.
  static ControlEndpoint fromEnvironment();

  // A whole base-10 number: one optional "+" or "-", then ASCII digits and nothing else, within
  // the signed 64-bit range. Anything else, and an absent text, gives kDefaultPort.
  static std::int64_t portFrom(std::optional<std::string_view> text);
};

}  // namespace KivoApp
