// A channel that is never let go on one of gRPC's callback threads. grpc++ 1.51 stops its shared
// callback threads from the destructor of the last channel that made callback calls; run on one
// of those threads, the stop joins that thread with itself, fails unnoticed and frees their queue
// twice, and the process dies. A call can outlive the client that made it (a stream still open
// when the client and the call's handle are dropped): its end then holds the channel last.
//
//   channel_ = callbackSafe(std::move(channel));  // KivoClient and each of its calls hold this
//   ... noteCallbackThread();                     // first thing in every callback
#pragma once

#include <memory>

#include <grpcpp/impl/channel_interface.h>

namespace KivoAPI {

// `channel` itself, with one difference: when its last hold ends on a thread that has run a
// callback (see noteCallbackThread), the channel is let go on a short-lived thread of its own.
std::shared_ptr<grpc::ChannelInterface> callbackSafe(
    std::shared_ptr<grpc::ChannelInterface> channel);

// Marks the calling thread as one that runs gRPC callbacks, for good; cheap.
void noteCallbackThread();

}  // namespace KivoAPI
