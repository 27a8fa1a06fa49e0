// Per-call settings of a client call: deadline, request metadata and whether to wait for the
// channel to become ready. A client holds defaults; a call may bring its own instead.
//
//   CallOptions options;
//   options.timeout = std::chrono::seconds(2);
//   client.getState({}, options);
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grpc {
class ClientContext;
}

namespace KivoAPI {

struct CallOptions {
  // Deadline measured from the start of the call; absent: no deadline.
  std::optional<std::chrono::milliseconds> timeout;
  // Sent as request headers, in order; keys must be lower-case ASCII as gRPC requires.
  std::vector<std::pair<std::string, std::string>> metadata;
  // Queue the call until the channel connects instead of failing at once while it cannot.
  bool waitForReady = false;

  // Writes these settings into a fresh, not yet started call context.
  void applyTo(grpc::ClientContext& context) const;

  bool operator==(const CallOptions&) const = default;
};

}  // namespace KivoAPI
