/*
 * Raises the soft descriptor limit, then caps malloc's arenas; a failed call is not reported.
 */
#include "KivoApp/shell/core/ProcessResources.h"

#include <malloc.h>
#include <sys/resource.h>

namespace KivoApp::ProcessResources {

void prepare() {
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
      descriptors.rlim_cur < descriptors.rlim_max) {
    // The hard limit stays as read; only the soft one changes.
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  ::mallopt(M_ARENA_MAX, kMallocArenas);
}

}  // namespace KivoApp::ProcessResources
