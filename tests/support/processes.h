#pragma once
// The processes /proc shows, for tests that check what a browser left
// behind: children of this process, process groups, zombies included.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process /proc shows, zombies included.
inline std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> result;
  DIR* dir = opendir("/proc");
  if (!dir) return result;
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, group = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) != 3) continue;
    result.push_back({pid, parent, group});
  }
  closedir(dir);
  return result;
}

inline std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  for (const ProcessInfo& p : Processes()) {
    if (p.parent == getpid()) pids.push_back(p.pid);
  }
  return pids;
}

inline bool GroupGone(pid_t group) {
  for (const ProcessInfo& p : Processes()) {
    if (p.group == group) return false;
  }
  return true;
}

