// What a running process costs, read from /proc: CPU seconds of all its threads and resident
// memory. The whole-process benchmarks compare the pet with Debian's oneko through these.
//
//   const double before = ProcessUsage::cpuSeconds(pid);
//   ... ;  double share = 100 * (ProcessUsage::cpuSeconds(pid) - before) / seconds;
#pragma once

#include <sys/types.h>

namespace KivoBench::ProcessUsage {

// User plus system CPU seconds of every thread of `pid` so far; 0 when it cannot be read.
double cpuSeconds(pid_t pid);

// Resident memory (VmRSS) in megabytes; 0 when it cannot be read.
double residentMegabytes(pid_t pid);

}  // namespace KivoBench::ProcessUsage
