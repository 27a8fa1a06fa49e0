// libFuzzer target for the behaviour-file decoder: any bytes must give a value or a failure,
// never a crash, and whatever decodes must survive being written back and decoded again.
//
//   scripts/fuzz 60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KivoApp/model/BehaviorConfigCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using KivoApp::BehaviorConfigCodec;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = BehaviorConfigCodec::decode(bytes);
  if (decoded) {
    const auto again = BehaviorConfigCodec::decode(BehaviorConfigCodec::encode(decoded.value()));
    if (!again || !(again.value() == decoded.value())) {
      __builtin_trap();
    }
  }
  return 0;
}
