#pragma once
// The browser's helper processes that live as long as it does: the GPU
// process and the network and storage services. One that exits has failed
// (the browser starts another when it needs one); the environment raises
// ProcessFailed for it on every view. Renderers are their pages' concern
// (page_health.h); helpers the browser starts for a single job come and go
// normally and are not watched.

#include <functional>
#include <map>
#include <string>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/lifetime.h"
#include "engine/public/webview2.h"

namespace engine::loader {

class ProcessWatch {
 public:
  using Failed = std::function<void(COREWEBVIEW2_PROCESS_FAILED_KIND)>;

  ProcessWatch(engine::devtools::DevToolsConnection& connection, Failed failed);
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ~ProcessWatch() { lifetime_.End(); }

  // From the environment's ticker: asks the browser for its processes.
  void Check();

 private:
  void Compare(const nlohmann::json& processes);

  engine::devtools::DevToolsConnection& connection_;
  Failed failed_;
  bool asking_ = false;
  std::map<int, std::string> watched_;  // process id -> its type
  Lifetime lifetime_;
};

}  // namespace engine::loader
