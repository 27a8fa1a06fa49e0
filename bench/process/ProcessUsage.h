// What a running process costs, read from /proc: CPU seconds of all its threads and resident
// memory. The whole-process benchmarks compare the pet with Debian's oneko through these.
//
//   const double before = ProcessUsage::cpuSeconds(pid);
//   ... ;  double share = 100 * (ProcessUsage::cpuSeconds(pid) - before) / seconds;
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace KivoBench::ProcessUsage {

// User plus system CPU seconds of every thread of `pid` so far; 0 when it cannot be read.
double cpuSeconds(pid_t pid);

// Resident memory (VmRSS) in megabytes; 0 when it cannot be read.
double residentMegabytes(pid_t pid);

// Where the resident memory is, from /proc/<pid>/smaps: megabytes of the heap, of anonymous
// mappings (large allocations, thread stacks, arenas) and of each mapped file, largest first,
// the files under `fileFloor` megabytes summed as one line. Empty when it cannot be read.
std::vector<std::pair<std::string, double>> residentByMapping(pid_t pid, double fileFloor);

}  // namespace KivoBench::ProcessUsage
