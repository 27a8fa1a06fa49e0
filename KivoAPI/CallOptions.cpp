/*
 * Writes one call's settings into its gRPC context, turning the relative timeout into an absolute
 * deadline on the system clock.
 */
#include "KivoAPI/CallOptions.h"

#include <grpcpp/client_context.h>

namespace KivoAPI {

void CallOptions::applyTo(grpc::ClientContext& context) const {
  if (timeout) {
    context.set_deadline(std::chrono::system_clock::now() + *timeout);
  }
  for (const auto& [key, value] : metadata) {
    context.AddMetadata(key, value);
  }
  context.set_wait_for_ready(waitForReady);
}

}  // namespace KivoAPI
