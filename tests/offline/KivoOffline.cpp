// kivo-offline [arguments]: the program entry's first step on its own, for the process tests of
// the render modes. Runs a render mode as the application would and exits with its status;
// other arguments (the application mode) exit with kApplicationMode and write nothing.
#include "KivoApp/shell/core/KivoMain.h"

namespace {

constexpr int kApplicationMode = 3;

}  // namespace

int main(int argc, char** argv) {
  return KivoApp::KivoMain::runOfflineMode(argc, argv).value_or(kApplicationMode);
}
