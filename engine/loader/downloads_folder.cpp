/*
 * Picks an existing folder where it can, from the home folder, the user-dirs.dirs entry and what
 * is on disk. All of it is read afresh on each call, and no folder is created here.
 */
#include "engine/loader/downloads_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace engine::loader {

namespace {

std::string HomeFolder() {
  // An unset, empty or relative HOME is passed over for the real user's password entry.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOWNLOAD_DIR="$HOME/Downloads" from user-dirs.dirs: absolute, or
// relative to the home folder; nothing else is taken.
std::string FromUserDirs(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    // The key must open the line, so a commented-out entry does not match; the first match
    // decides.
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // With home /home/u, $HOME/Files becomes /home/u/Files; 5 is the length of "$HOME".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value.front() != '/' || value.find("/../") != std::string::npos) return {};
    return value;
  }
  return {};
}

}  // namespace

std::string DefaultDownloadsFolder() {
  const std::string home = HomeFolder();
  const std::string named = FromUserDirs(home);
  // A named folder that is missing gives the home folder, without trying Downloads.
  if (!named.empty()) return IsFolder(named) ? named : home;
  // Without a user-dirs file, the XDG tools' own default name.
  return IsFolder(home + "/Downloads") ? home + "/Downloads" : home;
}

}  // namespace engine::loader
