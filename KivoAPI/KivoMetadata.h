// The method table of the service "kivo.Kivo": the 16 methods in service order with their
// paths and call types. Server routing and the client share these descriptors, so both sides
// agree entry for entry.
//
//   for (const MethodDescriptor& m : KivoServerMetadata::serviceDescriptor().methods) ...
//   KivoClientMetadata::Methods::getState.path == "/kivo.Kivo/GetState"
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace KivoAPI {

enum class CallType { unary, serverStreaming };

// One method: its name in the service, its request path and how many replies it sends.
struct MethodDescriptor {
  std::string_view name;
  std::string_view path;  // "/" + service full name + "/" + name
  CallType type = CallType::unary;

  bool operator==(const MethodDescriptor&) const = default;
};

struct ServiceDescriptor {
  std::string_view name;
  std::string_view fullName;
  std::vector<MethodDescriptor> methods;  // in service order

  bool operator==(const ServiceDescriptor&) const = default;
};

// The service's descriptors. Server and client read the same table.
struct KivoServiceMetadata {
  // A copy of the descriptor built once on first use (safe under concurrent first use): name
  // "Kivo", full name "kivo.Kivo", the 16 methods of Methods::all in order.
  static ServiceDescriptor serviceDescriptor();

  // One constant per method, named after its operation, and all of them in service order.
  struct Methods {
    static constexpr MethodDescriptor ping{"Ping", "/kivo.Kivo/Ping"};
    static constexpr MethodDescriptor getState{"GetState", "/kivo.Kivo/GetState"};
    static constexpr MethodDescriptor streamState{"StreamState", "/kivo.Kivo/StreamState",
                                                  CallType::serverStreaming};
    static constexpr MethodDescriptor listActions{"ListActions", "/kivo.Kivo/ListActions"};
    static constexpr MethodDescriptor triggerAction{"TriggerAction", "/kivo.Kivo/TriggerAction"};
    static constexpr MethodDescriptor playAnimation{"PlayAnimation", "/kivo.Kivo/PlayAnimation"};
    static constexpr MethodDescriptor say{"Say", "/kivo.Kivo/Say"};
    static constexpr MethodDescriptor setBehaviorMode{"SetBehaviorMode",
                                                      "/kivo.Kivo/SetBehaviorMode"};
    static constexpr MethodDescriptor setVisible{"SetVisible", "/kivo.Kivo/SetVisible"};
    static constexpr MethodDescriptor moveTo{"MoveTo", "/kivo.Kivo/MoveTo"};
    static constexpr MethodDescriptor recenter{"Recenter", "/kivo.Kivo/Recenter"};
    static constexpr MethodDescriptor setAppearance{"SetAppearance", "/kivo.Kivo/SetAppearance"};
    static constexpr MethodDescriptor listAppearances{"ListAppearances",
                                                      "/kivo.Kivo/ListAppearances"};
    static constexpr MethodDescriptor startTask{"StartTask", "/kivo.Kivo/StartTask"};
    static constexpr MethodDescriptor updateTask{"UpdateTask", "/kivo.Kivo/UpdateTask"};
    static constexpr MethodDescriptor completeTask{"CompleteTask", "/kivo.Kivo/CompleteTask"};

    static constexpr std::array<MethodDescriptor, 16> all{
        ping,          getState,      streamState,     listActions, triggerAction,
        playAnimation, say,           setBehaviorMode, setVisible,  moveTo,
        recenter,      setAppearance, listAppearances, startTask,   updateTask,
        completeTask};
  };

  static constexpr std::string_view serviceName = "Kivo";
  static constexpr std::string_view serviceFullName = "kivo.Kivo";
};

// The server's and the client's view of the service: one table, so they cannot drift apart.
using KivoServerMetadata = KivoServiceMetadata;
using KivoClientMetadata = KivoServiceMetadata;

}  // namespace KivoAPI
