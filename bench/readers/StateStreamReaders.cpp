// The peers of the fan-out benchmark, in a process of their own as real peers are:
//
//   StateStreamReaders PORT STREAMS CONNECTIONS
//
// opens STREAMS StateStream calls on 127.0.0.1:PORT spread evenly over CONNECTIONS connections
// and reads them all on one completion-queue thread. It prints "ready" once every stream has
// its first message (the current snapshot), then, each time every stream has one message more,
// a line with the arrival time of that message on each stream (steady-clock nanoseconds, the
// same clock in every process). It runs until it is killed; a stream that ends prints "ended".
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "KivoAPI/kivo.grpc.pb.h"

namespace {

struct Reader {
  std::unique_ptr<kivo::Kivo::Stub> stub;
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientAsyncReader<kivo::Snapshot>> stream;
  kivo::Snapshot snapshot;
  bool started = false;
  std::int64_t received = 0;
  std::int64_t lastArrival = 0;
};

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t argument(const char* text) {
  std::int64_t value = 0;
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size() ? value : 0;
}

void printLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: StateStreamReaders PORT STREAMS CONNECTIONS\n", stderr);
    return 2;
  }
  const std::int64_t port = argument(argv[1]);
  const std::int64_t streams = argument(argv[2]);
  const std::int64_t connections = argument(argv[3]);
  if (port <= 0 || streams <= 0 || connections <= 0) {
    std::fputs("PORT, STREAMS and CONNECTIONS must be positive numbers\n", stderr);
    return 2;
  }

  std::vector<std::shared_ptr<grpc::Channel>> channels;
  for (std::int64_t i = 0; i < connections; ++i) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // a connection of its own
    channels.push_back(grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                                 grpc::InsecureChannelCredentials(), arguments));
  }
  grpc::CompletionQueue queue;
  std::vector<std::unique_ptr<Reader>> readers;
  for (std::int64_t i = 0; i < streams; ++i) {
    auto reader = std::make_unique<Reader>();
    reader->stub = kivo::Kivo::NewStub(channels[static_cast<std::size_t>(i % connections)]);
    reader->stream =
        reader->stub->PrepareAsyncStreamState(&reader->context, kivo::StreamStateRequest(), &queue);
    reader->stream->StartCall(reader.get());
    readers.push_back(std::move(reader));
  }

  // Every event is "the call started" or "a message arrived" for the reader it names.
  std::int64_t reported = 0;      // messages per stream reported so far
  std::int64_t behind = streams;  // streams that lack message `reported + 1`
  void* tag = nullptr;
  bool ok = false;
  while (queue.Next(&tag, &ok)) {
    auto* reader = static_cast<Reader*>(tag);
    if (!ok) {
      printLine("ended");
      return 1;
    }
    if (reader->started) {
      reader->lastArrival = steadyNanoseconds();
      if (++reader->received == reported + 1 && --behind == 0) {
        std::string line;
        if (reported == 0) {
          line = "ready";
        } else {
          for (const auto& each : readers) {
            line += std::to_string(each->lastArrival) + " ";
          }
        }
        printLine(line);
        ++reported;
        behind = std::count_if(readers.begin(), readers.end(),
                               [&](const auto& each) { return each->received <= reported; });
      }
    }
    reader->started = true;
    reader->stream->Read(&reader->snapshot, reader);
  }
  return 0;
}
