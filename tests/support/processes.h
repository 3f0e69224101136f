#pragma once
// The processes /proc shows, for tests that check what a browser left
// behind: children of this process, process groups, zombies included.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// A file of /proc, empty when it cannot be read: the process may end while
// it is read, which a stream reports by throwing.
inline std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Every process /proc shows, zombies included.
inline std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> result;
  DIR* dir = opendir("/proc");
  if (!dir) return result;
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadProcFile("/proc/" + std::string(entry->d_name) + "/stat");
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

