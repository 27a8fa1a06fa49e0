// What a running process costs, read from /proc: CPU seconds of all its threads and resident
// memory. The whole-process benchmarks compare the pet with Debian's oneko through these.
//
//   const double before = ProcessUsage::cpuSeconds(pid);
//   ... ;  double share = 100 * (ProcessUsage::cpuSeconds(pid) - before) / seconds;
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace KivoBench::ProcessUsage {

// CPU seconds (user and system, to the nanosecond) of the whole process `pid` so far, threads
// that already ended included (the pet stops grpc++'s threads when gRPC goes quiet). 0 when it
// cannot be read.
double cpuSeconds(pid_t pid);

// One thread's name and what it cost so far: context switches (voluntary and involuntary, each
// a wake-up) and CPU seconds, user and system.
struct ThreadUsage {
  std::string name;
  long switches = 0;
  double cpuSeconds = 0;
};

// Every thread of `pid` now, by thread id; empty when they cannot be read.
std::map<pid_t, ThreadUsage> threads(pid_t pid);

// What each thread cost from `before` to `after` (threads that started in between from zero),
// printed one line per thread that woke: id, name, wake-ups per second and share of one core.
void printThreadCosts(const std::map<pid_t, ThreadUsage>& before,
                      const std::map<pid_t, ThreadUsage>& after, double seconds);

// Wake-ups (context switches) of every thread the process had while it was sampled: each
// sample keeps each thread's latest count, so a thread that ended after a sample still counts up
// to it (/proc keeps nothing of a thread once it has ended).
class WakeUps {
 public:
  // Takes the first sample.
  explicit WakeUps(pid_t pid);
  void sample();
  // The sum of the kept counts.
  long total() const;

 private:
  pid_t pid_;
  std::map<pid_t, long> latest_;
};

// Resident memory (VmRSS) in megabytes; 0 when it cannot be read.
double residentMegabytes(pid_t pid);
// Anonymous resident memory (RssAnon: heap, stacks, arenas) in megabytes; 0 when it cannot be
// read.
double anonymousMegabytes(pid_t pid);
// How many threads the process has now; 0 when it cannot be read.
int threadCount(pid_t pid);

// Where the resident memory is, from /proc/<pid>/smaps: megabytes of the heap, of anonymous
// mappings (large allocations, thread stacks, arenas) and of each mapped file, largest first,
// the files under `fileFloor` megabytes summed as one line. Empty when it cannot be read.
std::vector<std::pair<std::string, double>> residentByMapping(pid_t pid, double fileFloor);

}  // namespace KivoBench::ProcessUsage
