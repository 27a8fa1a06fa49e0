#include "bench/process/ProcessUsage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

namespace KivoBench::ProcessUsage {

namespace {

// User plus system CPU seconds from a /proc stat file (of a process or of one thread).
double cpuSecondsIn(const std::filesystem::path& statFile) {
  std::ifstream stat(statFile);
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) {
    return 0;
  }
  // Fields after the command name, from the third (state) on: utime is the 14th, stime the 15th.
  std::istringstream fields(text.substr(nameEnd + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) {
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

double cpuSeconds(pid_t pid) {
  return cpuSecondsIn("/proc/" + std::to_string(pid) + "/stat");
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
    usage.cpuSeconds = cpuSecondsIn(task.path() / "stat");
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

double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stod(line.substr(6)) / 1024;
    }
  }
  return 0;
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
