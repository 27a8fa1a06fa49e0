#include "KivoApp/shell/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace KivoApp {

// The library is thread-safe, and its configuration is process-wide: Qt's own first call
// then only finds it.
FontConfigWarmUp::FontConfigWarmUp() : worker_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() {
  finish();
}

void FontConfigWarmUp::finish() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

}  // namespace KivoApp
