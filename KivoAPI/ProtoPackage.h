// The protobuf package that the control protocol's messages and service live in; the generated
// C++ types are in the namespace of the same name.
//
//   static_assert(KivoAPI::protoPackage == "kivo");
#pragma once

#include <string_view>

namespace KivoAPI {

inline constexpr std::string_view protoPackage = "kivo";

}  // namespace KivoAPI
