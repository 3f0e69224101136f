/*
 * Edits one setting in the browser profile's JSON preferences. The function makes the profile
 * folder, loads the preferences or starts from an empty object, and walks to the nested dock
 * setting, creating objects on the way. If the value differs, the whole document is written to a
 * temporary file that then replaces the original. Failures return false with a message built from
 * errno.
 */
#include "engine/devtools/undocked_devtools.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "runtime/system/private_folder.h"
#include "runtime/text/ustring.h"

namespace engine::devtools {

namespace {

// The browser's profile inside the user-data folder, as it names it when
// started without --profile-directory.
constexpr char kProfileFolder[] = "Default";
constexpr char kPreferencesFile[] = "Preferences";
// The front end keeps its settings as JSON text.
constexpr char kUndocked[] = "\"undocked\"";

// The value at `key`, made an object when it is anything else.
nlohmann::json& ObjectAt(nlohmann::json& parent, const char* key) {
  // Indexing inserts null for a missing key, which the next line turns into an object; `parent`
  // must itself be an object or null, or the library throws.
  nlohmann::json& value = parent[key];
  if (!value.is_object()) value = nlohmann::json::object();
  return value;
}

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool PreferUndockedDevTools(const std::string& userDataFolder, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  const std::string folder = userDataFolder + "/" + kProfileFolder;
  if (!runtime::MakePrivateFolder(runtime::FromUtf8(folder), error)) return false;
  const std::string path = folder + "/" + kPreferencesFile;

  nlohmann::json preferences = nlohmann::json::object();
  if (std::ifstream in(path, std::ios::binary); in) {
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return Fail(error, "cannot read " + path);
    preferences = nlohmann::json::parse(text.str(), nullptr, false);
    // With exceptions off, malformed text parses to a discarded value, which is no object either.
    if (!preferences.is_object()) return true;
  } else if (errno != ENOENT) {
    return Fail(error, "cannot open " + path);
  }
  nlohmann::json& dockState = ObjectAt(ObjectAt(preferences, "devtools"), "preferences")["currentDockState"];
  // Already set, so the file is not rewritten.
  if (dockState == kUndocked) return true;
  dockState = kUndocked;

  // Written aside and renamed: the browser never finds half a file.
  const std::string written = preferences.dump();
  const std::string aside = path + ".vuv-" + std::to_string(getpid());
  // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW refuses a symbolic link there.
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(error, "cannot write " + aside);
  std::size_t done = 0;
  while (done < written.size()) {
    const ssize_t count = write(fd, written.data() + done, written.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // close and unlink may overwrite errno, which Fail reads for its message.
      const int writeError = errno;
      close(fd);
      unlink(aside.c_str());
      errno = writeError;
      return Fail(error, "cannot write " + aside);
    }
    done += static_cast<std::size_t>(count);
  }
  // A failed close skips the rename, so the old preferences stay in place.
  if (close(fd) != 0 || std::rename(aside.c_str(), path.c_str()) != 0) {
    const int writeError = errno;
    unlink(aside.c_str());
    errno = writeError;
    return Fail(error, "cannot write " + path);
  }
  return true;
}

}  // namespace engine::devtools
