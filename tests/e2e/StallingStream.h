// A state stream whose reader gets stuck: it subscribes, reads nothing for a while, then takes
// whatever arrived until the call ends. A pet that bounds its backlog ends such a call with
// RESOURCE_EXHAUSTED once the reader has lagged past its limit.
//
//   auto outcome = StallingStream::runOnce(stub, std::chrono::seconds(15), stopping);
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <grpcpp/support/status.h>

#include "KivoAPI/kivo.grpc.pb.h"

namespace KivoTest {

class StallingStream {
 public:
  struct Outcome {
    grpc::Status status;
    std::size_t received = 0;  // snapshots taken after the stall
  };

  // How long the reader drains after its stall before it gives up on the call ending.
  static constexpr std::chrono::seconds kDrainLimit{60};

  // One subscription that stalls for `stall`; absent when `stopping` became true meanwhile
  // (the call is cancelled then).
  static std::optional<Outcome> runOnce(kivo::Kivo::Stub& stub, std::chrono::milliseconds stall,
                                        const std::atomic<bool>& stopping);
};

}  // namespace KivoTest
