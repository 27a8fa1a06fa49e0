/*
 * Turns a call's path and raw bytes into a typed operation call by way of a static route table.
 * handle() scans the table and passes the call to the matching route, which parses the bytes into
 * its own request type and, if that works, calls the provider's operation. The shared RpcCall is
 * captured by the reply callback or handed to the stream, so an answer can still be sent after
 * handle() has returned.
 */
#include "KivoApp/control/KivoAsyncProvider.h"

#include <array>
#include <string_view>
#include <utility>

#include "KivoAPI/KivoMetadata.h"

namespace KivoApp {
namespace {

using Methods = KivoAPI::KivoServerMetadata::Methods;
using Route = std::function<void(KivoAsyncProvider&, std::shared_ptr<RpcCall>, std::string)>;

struct Entry {
  std::string_view path;
  Route route;
};

template <class Request>
bool decode(const std::string& bytes, Request& request, RpcCall& call) {
  if (request.ParseFromString(bytes)) {
    return true;
  }
  // The call is finished here, so a caller that gets false must return without answering.
  call.finish({RpcStatus::kInternal, KivoAsyncProvider::kUndecodableMessage});
  return false;
}

// Request and Reply are deduced from the operation's signature, so a table row needs only the
// method and a member pointer. The call through that pointer is virtual and reaches the concrete
// service's override.
template <class Request, class Reply>
Entry unary(const KivoAPI::MethodDescriptor& method,
            void (KivoAsyncProvider::*operation)(Request, KivoAsyncProvider::Respond<Reply>)) {
  return {method.path, [operation](KivoAsyncProvider& provider, std::shared_ptr<RpcCall> call,
                                   std::string bytes) {
            Request request;
            if (!decode(bytes, request, *call)) {
              return;
            }
            (provider.*operation)(std::move(request),
                                  [call](Reply reply) { call->reply(reply.SerializeAsString()); });
          }};
}

Entry streamState() {
  return {Methods::streamState.path,
          [](KivoAsyncProvider& provider, std::shared_ptr<RpcCall> call, std::string bytes) {
            kivo::StreamStateRequest request;
            if (!decode(bytes, request, *call)) {
              return;
            }
            provider.streamState(std::move(request),
                                 std::make_shared<ResponseStream<kivo::Snapshot>>(call));
          }};
}

// In service order, so the first exact match is the method's own entry.
const std::array<Entry, Methods::all.size()>& routes() {
  using P = KivoAsyncProvider;
  // A new method needs a row here: the size follows Methods::all, and a missing row would still
  // compile, as an entry with an empty path and route.
  static const std::array<Entry, Methods::all.size()> table{
      unary(Methods::ping, &P::ping),
      unary(Methods::getState, &P::getState),
      streamState(),
      unary(Methods::listActions, &P::listActions),
      unary(Methods::triggerAction, &P::triggerAction),
      unary(Methods::playAnimation, &P::playAnimation),
      unary(Methods::say, &P::say),
      unary(Methods::setBehaviorMode, &P::setBehaviorMode),
      unary(Methods::setVisible, &P::setVisible),
      unary(Methods::moveTo, &P::moveTo),
      unary(Methods::recenter, &P::recenter),
      unary(Methods::setAppearance, &P::setAppearance),
      unary(Methods::listAppearances, &P::listAppearances),
      unary(Methods::startTask, &P::startTask),
      unary(Methods::updateTask, &P::updateTask),
      unary(Methods::completeTask, &P::completeTask),
  };
  return table;
}

}  // namespace

void KivoAsyncProvider::handle(std::shared_ptr<RpcCall> call, std::string request) {
  const std::string& path = call->method();
  for (const Entry& entry : routes()) {
    if (entry.path == path) {
      entry.route(*this, std::move(call), std::move(request));
      return;
    }
  }
  // Reached only when no path matched, so `call` has not been moved from.
  call->finish({RpcStatus::kUnimplemented, "'" + path + "' is not implemented"});
}

}  // namespace KivoApp
