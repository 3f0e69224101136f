/*
 * Finds a Chromium executable and reads its version by running it. FindBrowserExecutable tries
 * either the given place or the folders from SearchFolders, testing each candidate on disk.
 * BrowserVersion starts the chosen program with a pipe as its output, collects the text under a
 * deadline and passes it to ParseBrowserVersion. No state is shared between calls, and failures
 * come back as an empty optional.
 */
#include "engine/devtools/browser_locator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/devtools/child_process.h"

namespace engine::devtools {

namespace {

constexpr std::string_view kHeadlessFirst[] = {"chromium-headless-shell", "chromium"};
constexpr std::string_view kWindowedFirst[] = {"chromium", "chromium-headless-shell"};

bool IsExecutableFile(const std::string& path) {
  // stat follows links, so a link to a program counts. The regular-file test is needed because
  // folders usually carry the execute bit too.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsScript(const std::string& path) {
  char start[2] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that can be executed but not read counts as a program.
  if (fd < 0) return false;
  bool script = read(fd, start, 2) == 2 && start[0] == '#' && start[1] == '!';
  close(fd);
  return script;
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view part = rest.substr(0, colon);
      // Empty parts of PATH are skipped, so "/a::/b" gives "/a" and "/b" and the current directory
      // is not searched.
      if (!part.empty()) folders.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.emplace_back("/usr/bin");
  std::error_code ec;
  std::vector<std::string> libFolders;
  // With the error code a missing or unreadable /usr/lib gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("chromium")) libFolders.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes the choice repeatable.
  std::sort(libFolders.begin(), libFolders.end());
  folders.insert(folders.end(), libFolders.begin(), libFolders.end());
  return folders;
}

}  // namespace

std::optional<std::string> FindBrowserExecutable(std::string_view folder, BrowserPreference preference) {
  const auto& names = preference == BrowserPreference::kWindowed ? kWindowedFirst : kHeadlessFirst;
  if (!folder.empty()) {
    std::string given(folder);
    if (IsExecutableFile(given)) return given;
    for (std::string_view name : names) {
      std::string candidate = (std::filesystem::path(given) / name).string();
      if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
  }
  // A wrapper script that runs the browser without exec would hide the
  // browser's pid from us, so the program itself wins over a script of the
  // same name found earlier (Debian's /usr/bin/chromium-headless-shell).
  std::vector<std::string> folders = SearchFolders();
  // Names are the outer loop, so preference outranks kind: a script of the first name wins over a
  // program of the second.
  for (std::string_view name : names) {
    std::optional<std::string> script;
    for (const std::string& dir : folders) {
      std::string candidate = (std::filesystem::path(dir) / name).string();
      if (!IsExecutableFile(candidate)) continue;
      if (!IsScript(candidate)) return candidate;
      if (!script) script = candidate;
    }
    if (script) return script;
  }
  return std::nullopt;
}

// Accepts a token only if it starts and ends at white space or the text's edge and has an inner
// point. "Chromium 1.2.3 built" gives "1.2.3"; "v1.2", "1.2-beta", "1..2" and "12." give nothing,
// the last because its trailing point is trimmed.
std::optional<std::string> ParseBrowserVersion(std::string_view output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    bool tokenStart = i == 0 || std::isspace(static_cast<unsigned char>(output[i - 1]));
    if (!tokenStart || !std::isdigit(static_cast<unsigned char>(output[i]))) continue;
    std::size_t end = i;
    int dots = 0;
    while (end < output.size() &&
           (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == '.')) {
      if (output[end] == '.') ++dots;
      ++end;
    }
    std::string_view token = output.substr(i, end - i);
    while (!token.empty() && token.back() == '.') {
      token.remove_suffix(1);
      --dots;
    }
    bool ends = end == output.size() || std::isspace(static_cast<unsigned char>(output[end]));
    if (dots >= 1 && ends && token.find("..") == std::string_view::npos) return std::string(token);
  }
  return std::nullopt;
}

std::optional<std::string> BrowserVersion(const std::string& executable,
                                          std::chrono::milliseconds timeout) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = SpawnChild({executable, "--version"}, {{out[1], 1}}, nullptr);
  // The parent's copy of the write end must go, or the read below would never see the end of
  // output.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return std::nullopt;
  }
  // Read until end of output or the deadline; a hung child is killed.
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool finished = false;
  // Reaching the size limit leaves `finished` false, so such a child is killed and yields no
  // version, just like one that hangs.
  while (!finished && text.size() < 4096) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) finished = true;
    else text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Output can end before the process does, so it gets two more seconds to exit. Only the fact
  // that it ended counts; its exit status is not examined.
  auto status = finished ? WaitForChild(pid, std::chrono::seconds(2)) : std::nullopt;
  if (!status) {
    KillAndReap(pid);
    return std::nullopt;
  }
  return ParseBrowserVersion(text);
}

}  // namespace engine::devtools
