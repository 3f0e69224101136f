#include "bench/process_memory.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

namespace {

struct ProcessStat {
  char state = 0;
  pid_t parent = 0;
};

// The state and parent in /proc/<pid>/stat: the fields after the command
// name in parentheses (which may hold spaces and parentheses itself).
std::optional<ProcessStat> StatOf(const std::filesystem::path& stat) {
  std::ifstream in(stat);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  ProcessStat read;
  if (!(rest >> read.state >> read.parent)) return std::nullopt;
  return read;
}

}  // namespace

std::vector<pid_t> DescendantProcesses() {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // A process that has ended but is not reaped yet holds no memory.
    const auto stat = StatOf(entry.path() / "stat");
    if (stat && stat->state != 'Z') children.emplace(stat->parent, std::stoi(name));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> next{getpid()};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    const auto [begin, end] = children.equal_range(parent);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

std::optional<std::int64_t> DescendantsPss() {
  std::int64_t total = 0;
  for (const pid_t pid : DescendantProcesses()) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    bool read = false;
    while (std::getline(in, line)) {
      if (!line.starts_with("Pss:")) continue;
      total += std::stoll(line.substr(4)) * 1024;  // "Pss:   1234 kB"
      read = true;
      break;
    }
    // A process that ended meanwhile has nothing left to count; one whose
    // accounting cannot be read would make the sum wrong.
    if (!read && std::filesystem::exists("/proc/" + std::to_string(pid))) return std::nullopt;
  }
  return total;
}

}  // namespace bench
