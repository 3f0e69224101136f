#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <string>

class TempFolder {
 public:
  // The folder is named `prefix` followed by random characters.
  explicit TempFolder(const std::string& prefix = "vuv-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
