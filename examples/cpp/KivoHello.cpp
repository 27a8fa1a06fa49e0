// kivo-hello [TEXT]: a small client of a running pet. Pings its control port, lets the cat say
// TEXT (default "Hello from C++") and prints the pet's state. The port is the one the pet uses:
// KIVO_HOST (default 127.0.0.1) and KIVO_PORT (default 50519). Exits 1 when a call fails.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "KivoAPI/KivoClient.h"

namespace {

std::string environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

template <class Reply>
bool failed(const char* method, const KivoAPI::CallResult<Reply>& result) {
  if (result.ok()) {
    return false;
  }
  std::cerr << method << " failed: " << result.status.error_message() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string target =
      environment("KIVO_HOST", "127.0.0.1") + ":" + environment("KIVO_PORT", "50519");
  KivoAPI::CallOptions options;
  options.timeout = std::chrono::seconds(5);
  KivoAPI::KivoClient pet(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()), options);

  const auto pong = pet.ping({}).get();
  if (failed("Ping", pong)) {
    return 1;
  }
  std::cout << "ping: " << pong.reply.message() << "\n";

  kivo::SayRequest say;
  say.set_text(argc > 1 ? argv[1] : "Hello from C++");
  say.set_duration_seconds(4);
  const auto said = pet.say(say).get();
  if (failed("Say", said)) {
    return 1;
  }
  std::cout << "say: " << said.reply.message() << "\n";

  const auto state = pet.getState({}).get();
  if (failed("GetState", state)) {
    return 1;
  }
  const kivo::Snapshot& snapshot = state.reply;
  std::cout << "state: " << kivo::State_Name(snapshot.state()) << ", appearance "
            << snapshot.appearance() << ", bubble \"" << snapshot.bubble_text() << "\", at ("
            << snapshot.x() << ", " << snapshot.y() << ")\n";
  return 0;
}
