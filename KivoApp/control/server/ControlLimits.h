// The limits every transport of the control port enforces, in one place so the gRPC adapter and
// the gRPC-Web adapter refuse the same input the same way.
//
//   if (frameLength > ControlLimits::kMaxMessageBytes) call->finish(tooLarge(frameLength));
#pragma once

#include <chrono>
#include <cstddef>

namespace KivoApp::ControlLimits {

// Largest request message accepted (grpc's default); a larger one ends with status 8.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

// Largest HTTP/1.1 request head; a larger one gets 431 and the connection is closed.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// A connection that sends nothing, or only part of a request, for this long is closed.
inline constexpr std::chrono::seconds kIdleTimeout{30};

// A reply write to a gRPC-Web peer that has not completed for this long closes the connection,
// dropping what was still to be written: as long as a state stream's reader may lag.
inline constexpr std::chrono::seconds kWriteDeadline{10};

// grpc++ keeps threads that wake several times a second while it runs; once no gRPC call has
// been open for this long it stops. Short, as a restart costs a client one reconnect.
inline constexpr std::chrono::seconds kGrpcQuietTimeout{10};

// The cores grpc++ is told the machine has; it sizes its own thread pools from them (two
// callback pollers, two event-engine threads, executors of at most four threads).
inline constexpr unsigned kGrpcCores = 2;

// HTTP/2 settings the grpc++ server announces and enforces.
inline constexpr int kMaxConcurrentStreams = 100;
inline constexpr int kMaxFrameBytes = 16 * 1024;
inline constexpr std::chrono::hours kKeepaliveInterval{2};
inline constexpr std::chrono::seconds kKeepaliveTimeout{20};
inline constexpr std::chrono::minutes kMinClientPingInterval{5};
// grpc closes the connection once strikes exceed this: the second strike closes it.
inline constexpr int kMaxPingStrikes = 1;

// How long stop() lets open calls finish before the grpc++ server cancels them.
inline constexpr std::chrono::seconds kShutdownGrace{1};

// Text of the status a call gets when its request cannot be taken apart.
inline constexpr const char* kUndecodableRequest = "unknown error processing request";

}  // namespace KivoApp::ControlLimits
