#include "bench/process/ProcessUsage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace KivoBench::ProcessUsage {

namespace {

// CPU seconds one thread has run so far, from the scheduler's nanosecond count in its schedstat
// file (the first field); /proc's stat counts whole clock ticks, too coarse for a pet that runs
// a few milliseconds a second. 0 when it cannot be read.
double cpuSecondsIn(const std::filesystem::path& schedstatFile) {
  std::ifstream schedstat(schedstatFile);
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e9;
}

// The number in the field `label` (as "VmRSS:") of /proc/<pid>/status; 0 when it cannot be read.
double statusField(pid_t pid, const std::string& label) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(label, 0) == 0) {
      return std::stod(line.substr(label.size()));
    }
  }
  return 0;
}

}  // namespace

// The process's CPU-time clock counts every thread it ever had, in nanoseconds; summing the
// threads it has now would lose those that ended within a measuring window.
double cpuSeconds(pid_t pid) {
  clockid_t clock{};
  timespec spent{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &spent) != 0) {
    return 0;
  }
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

std::map<pid_t, ThreadUsage> threads(pid_t pid) {
  std::map<pid_t, ThreadUsage> found;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    ThreadUsage usage;
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, usage.name);
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        usage.switches += std::stol(line.substr(line.find(':') + 1));
      }
    }
    usage.cpuSeconds = cpuSecondsIn(task.path() / "schedstat");
    found[std::stoi(task.path().filename().string())] = usage;
  }
  return found;
}

void printThreadCosts(const std::map<pid_t, ThreadUsage>& before,
                      const std::map<pid_t, ThreadUsage>& after, double seconds) {
  for (const auto& [id, now] : after) {
    const auto earlier = before.find(id);
    const ThreadUsage start = earlier == before.end() ? ThreadUsage{} : earlier->second;
    const long woke = now.switches - start.switches;
    if (woke > 0) {
      std::printf("    thread %d (%s): %.1f wake-ups/s, %.2f %% of a core\n", id, now.name.c_str(),
                  static_cast<double>(woke) / seconds,
                  100 * (now.cpuSeconds - start.cpuSeconds) / seconds);
    }
  }
}

WakeUps::WakeUps(pid_t pid) : pid_(pid) {
  sample();
}

void WakeUps::sample() {
  for (const auto& [id, usage] : threads(pid_)) {
    latest_[id] = usage.switches;
  }
}

long WakeUps::total() const {
  long sum = 0;
  for (const auto& [id, switches] : latest_) {
    sum += switches;
  }
  return sum;
}

double residentMegabytes(pid_t pid) {
  return statusField(pid, "VmRSS:") / 1024;
}

double anonymousMegabytes(pid_t pid) {
  return statusField(pid, "RssAnon:") / 1024;
}

int threadCount(pid_t pid) {
  return static_cast<int>(statusField(pid, "Threads:"));
}

std::vector<std::pair<std::string, double>> residentByMapping(pid_t pid, double fileFloor) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, double> byName;
  std::string line;
  std::string name;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      double kilobytes = 0;
      fields >> kilobytes;
      byName[name] += kilobytes / 1024;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      // A mapping's header: range, permissions, offset, device, inode, then the optional path.
      std::string skipped;
      for (int i = 0; i < 4; ++i) {
        fields >> skipped;
      }
      name.clear();
      std::getline(fields >> std::ws, name);
      name = name.empty() ? "[anonymous]" : name;
    }
  }
  std::vector<std::pair<std::string, double>> kept;
  double smallFiles = 0;
  for (const auto& [mapping, megabytes] : byName) {
    if (mapping.starts_with('[') || megabytes >= fileFloor) {
      kept.emplace_back(mapping, megabytes);
    } else {
      smallFiles += megabytes;
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  if (smallFiles > 0) {
    kept.emplace_back("(other files)", smallFiles);
  }
  return kept;
}

}  // namespace KivoBench::ProcessUsage
