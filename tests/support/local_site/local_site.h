#pragma once
// For tests that drive a real browser: a site on loopback and a free port
// nothing listens on.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace test_support {

class LocalSite {
 public:
  // `setup` may add handlers of its own; they take precedence over pages.
  explicit LocalSite(const std::function<void(httplib::Server&)>& setup = {});
  ~LocalSite();
  // Serves `html` at `path`.
  void Page(const std::string& path, const std::string& html);
  std::string Url(const std::string& path) const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
};

// An http address on loopback where nothing listens.
std::string RefusedUrl();

}  // namespace test_support
