// The program entry: the offline render modes first (no display needed, so they run beside a
// pet), then one pet per user, then the application.
#include <iostream>

#include <malloc.h>

#include "KivoApp/model/Log.h"
#include "KivoApp/shell/KivoApplication.h"
#include "KivoApp/shell/core/InstanceLock.h"
#include "KivoApp/shell/core/KivoMain.h"
#include "KivoApp/shell/core/ProcessResources.h"

namespace {

// Blocks from this size on get mappings of their own. Fixed, because glibc otherwise raises the
// threshold past the first large block freed: decoded and scaled sprite frames then come from
// the heap, and the frames the caches drop leave holes there that are never handed back.
constexpr int kOwnMappingBytes = 64 << 10;

}  // namespace

int main(int argc, char** argv) {
  KivoApp::ProcessResources::prepare();
  if (const auto status = KivoApp::KivoMain::runOfflineMode(argc, argv)) {
    return *status;
  }
  const KivoApp::InstanceLock lock = KivoApp::InstanceLock::acquire();
  switch (lock.status()) {
    case KivoApp::InstanceLock::Status::heldElsewhere:
      std::cerr << KivoApp::InstanceLock::kAlreadyRunningLine << std::endl;
      return 0;
    case KivoApp::InstanceLock::Status::unavailable:
      KivoApp::Log::shared().info("single-instance lock unavailable: " + lock.problem());
      break;
    case KivoApp::InstanceLock::Status::held:
      break;
  }
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  return KivoApp::KivoApplication::run(argc, argv);
}
