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

// Most connections the front door holds open at once (undecided ones and gRPC-Web sessions).
// A local control port serves a few programs; this leaves room for thousands of readers while
// bounding what one client can make the pet hold. At the cap a new connection is still served:
// the oldest connections without a request in hand are closed to make room.
inline constexpr std::size_t kMaxConnections = 4096;

// Descriptors the cap leaves to the rest of the process whatever the limit: the X11 and D-Bus
// connections, the log, sprite files being read, grpc++'s pollers and wake-up pipes. The cap is
// kMaxConnections or what the descriptor limit less these gives room for, whichever is smaller.
inline constexpr std::size_t kReservedDescriptors = 256;

// A relayed HTTP/2 connection holds the client's socket and both ends of grpc++'s loopback
// connection.
inline constexpr std::size_t kDescriptorsPerConnection = 3;

// Once this many connections were open at once and the open ones have fallen to a
// kFloodShrink-th of the most seen, the memory they used is handed back to the system.
inline constexpr std::size_t kFloodConnections = 64;
inline constexpr std::size_t kFloodShrink = 4;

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

// What an HTTP/2 client may do before grpc++ sees its frames (grpc++ has no switch for these).
// More than kMaxStreamResets RST_STREAM frames from the client within kStreamResetWindow get the
// connection a GOAWAY (ENHANCE_YOUR_CALM) and close it: a client that cancels calls now and then
// never comes near it; one that opens and resets streams at once reaches it within milliseconds.
inline constexpr int kMaxStreamResets = 32;
inline constexpr std::chrono::seconds kStreamResetWindow{1};
// The header list size grpc++ announces (its default, which the server keeps).
inline constexpr std::size_t kMaxHeaderListBytes = 8192;
// A header block (HEADERS and its CONTINUATION frames) may carry up to this many payload bytes:
// the list limit plus as much again for padding, priority and HPACK's coding, so a block that
// fits one frame is never cut and grpc++ refuses a too-long list itself; a larger one gets
// GOAWAY (ENHANCE_YOUR_CALM). So does a block still open after kHeaderBlockTimeout: a client
// sends a block in one go.
inline constexpr std::size_t kMaxHeaderBlockBytes = 2 * kMaxHeaderListBytes;
inline constexpr std::chrono::seconds kHeaderBlockTimeout{2};
// Bytes the relay holds per direction and connection, read but not yet written to the other
// side; it reads no more from a side until they are written.
inline constexpr std::size_t kRelayBufferBytes = 32 * 1024;
// Streams a client may have open that the server has not ended: a client that keeps to the
// announced kMaxConcurrentStreams never has more; the margin covers the time before it has the
// server's SETTINGS. More get GOAWAY (ENHANCE_YOUR_CALM).
inline constexpr std::size_t kMaxOpenStreams = 4 * kMaxConcurrentStreams;
// How long a refused connection may take to reach a frame boundary towards the client for its
// GOAWAY, and how much more of the client's bytes it reads and drops after the GOAWAY (so that
// its close does not reset the connection under the GOAWAY), before it is closed regardless.
inline constexpr std::chrono::seconds kGoawayLinger{1};
inline constexpr std::size_t kGoawayLingerBytes = 2 * kRelayBufferBytes;

// How long stop() lets open calls finish before the grpc++ server cancels them.
inline constexpr std::chrono::seconds kShutdownGrace{1};

// Text of the status a call gets when its request cannot be taken apart.
inline constexpr const char* kUndecodableRequest = "unknown error processing request";

}  // namespace KivoApp::ControlLimits
